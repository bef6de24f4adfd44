// Judging a disk by a template, putting one in force, and the console flows that do so.
#pragma once

#include "disk/records.hpp"

namespace kestro::disk {

// diagnosis.cpp
void require_scheduler(const Template& target);
// What a template that passed `require_scheduler` asks of this disk.
Tuning tuning_for(const DiskInfo& info, const Template& target);
Diagnosis diagnose_disk(const std::string& disk_name, const Template& target);

// application.cpp
Template build_template_for_disk(const std::string& disk_name, Template base);
Diagnosis apply_config_from_template(const std::string& disk_name, const Template& target,
                                     const std::string& backup_dir, bool apply_system_settings, bool persist);
Diagnosis apply_recommended_config(const std::string& disk_name, const std::string& backup_dir);

// prompts.cpp
// The position in a list numbered from 1. For any other answer it prints what is wrong.
std::optional<size_t> chosen_position(const std::string& answer, size_t count, const char* before_complaint);
void exit_if_cancelled(const std::function<void()>& work);
std::string select_disk_interactive(const std::vector<DiskInfo>& disks);
// Lists the disks and runs `flow` for the one chosen. A disk error of `flow` ends the run with status 1.
void with_chosen_disk(const std::function<void(const std::string&)>& flow);
void print_tuning(const Tuning& tuning);

// repair_flow.cpp, restore_flow.cpp
void disk_fix();
void disk_restore();

}  // namespace kestro::disk
