// The files: udev rules, sysctl.conf, backups and templates.
#pragma once

#include "disk/records.hpp"

namespace kestro::disk {

constexpr const char* kRulesDirectory = "/etc/udev/rules.d";
constexpr const char* kSysctlFile = "/etc/sysctl.conf";
constexpr const char* kBackupDirectory = "/usr/local/etc/kestro/vinto-disk-config-backup";
constexpr Number kBackupsKept = 5;

// rules.cpp
std::string persist_disk_config(const std::string& disk_name, const Tuning& tuning, const std::string& directory);
// A mapping of the settings that the rule holds, or None.
nb::object check_persisted_disk_config(const std::string& disk_name, const std::string& directory);
bool remove_persisted_disk_config(const std::string& disk_name, const std::string& directory);

// dirty_ratios.cpp
void persist_dirty_ratios(Number dirty_background_ratio, Number dirty_ratio, const std::string& file);

// backups.cpp
std::string ensure_backup_dir(const std::string& directory);
std::string backup_current_config(const std::string& disk_name, const std::string& directory);
// Newest first.
Strings list_backups(const std::string& disk_name, const std::string& directory);
Number cleanup_old_backups(const std::string& disk_name, Number keep_last, const std::string& directory);
// Leaves `kBackupsKept`, and `newest` among them even when the clock has gone back since the others were made.
void rotate_backups(const std::string& disk_name, const std::string& directory, const std::string& newest);

// restore.cpp
// Returns what it has put in force.
Tuning restore_config_from_backup(const std::string& disk_name, const std::string& file);
std::string restore_latest_backup(const std::string& disk_name, const std::string& directory);

// template_files.cpp
Template load_template_from_file(const std::string& file);
void save_template_to_file(const Template& target, const std::string& file);

}  // namespace kestro::disk
