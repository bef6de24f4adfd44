// The disks and the kernel as they are now. Nothing here outlasts a reboot.
#pragma once

#include "disk/records.hpp"

namespace kestro::disk {

constexpr const char* kBlockDirectory = "/sys/block";
constexpr const char* kNrRequests = "queue/nr_requests";

// sysfs.cpp
std::string sysfs_path(const std::string& disk_name);
bool disk_exists(const std::string& disk_name);
void require_disk(const std::string& disk_name);
bool has_attribute(const std::string& disk_name, const std::string& attribute);
std::string read_attribute(const std::string& disk_name, const std::string& attribute);
// ValueError when it holds something else.
Number read_number(const std::string& disk_name, const std::string& attribute);
// The kernel keeps a queue's depths and sizes in 32 bits.
constexpr Number kMostCount = 0xFFFFFFFF;
// The number in `text`, which `source` holds. One beyond 0 to `most` is no value a kernel gives: it is as unreadable
// as a word (ValueError), and no sum made with it can overflow.
Number kernel_number(const std::string& text, std::string_view source, Number most = kMostCount);
Number read_count(const std::string& disk_name, const std::string& attribute, Number most = kMostCount);
void write_attribute(const std::string& disk_name, const std::string& attribute, const std::string& value);

// detection.cpp
Number disk_size(const std::string& disk_name);
bool is_rotational(const std::string& disk_name);
std::string detect_disk_type(const std::string& disk_name);
std::optional<std::string> disk_model(const std::string& disk_name);
DiskInfo detect_disk_info(const std::string& disk_name);
std::vector<DiskInfo> detect_all_disks();

// layers.cpp
Strings detect_intermediate_layers(const std::string& disk_name);

// queue.cpp
std::string current_scheduler(const std::string& disk_name);
Strings available_schedulers(const std::string& disk_name);
QueueSettings get_current_config(const std::string& disk_name);
std::pair<Number, Number> nr_requests_limits(const std::string& disk_name);
OrderedMap<Number> get_nr_requests_info(const std::string& disk_name);
void set_scheduler(const std::string& disk_name, const std::string& scheduler);
void set_nomerges(const std::string& disk_name, Number value);
void set_nr_requests(const std::string& disk_name, Number value);
void set_read_ahead_kb(const std::string& disk_name, Number value);

// Where a disk states no upper limit for nr_requests, we assume one. A value that it has held needs no such guess.
enum class Values : char { untried, recorded };
// Stops at the first value that is refused, and undoes nothing.
void set_tuning(const std::string& disk_name, const Tuning& tuning, Values values);

// capacity.cpp
Number io_queue_depth(const std::string& disk_name);
Number estimate_max_nr_requests(const std::string& disk_name);
Number find_max_nr_requests(const std::string& disk_name);

// dirty_ratios.cpp
OrderedMap<Number> get_current_dirty_ratios();
void set_dirty_ratios(Number dirty_background_ratio, Number dirty_ratio);

}  // namespace kestro::disk
