// The records as the logic sees them, and their way to and from the classes that the host sees.
#pragma once

#include "support/python.hpp"

namespace kestro::disk {

using Number = long long;

struct DiskInfo {
    std::string name;
    std::string disk_type;
    Number size_bytes = 0;
    std::optional<std::string> model;
    Strings intermediate_layers;
    bool is_rotational = false;

    // The device chooses its model text. A control character in it becomes a blank, so that the text stays on its
    // line: in a rule's comment, and on a terminal, where it could move the cursor and forge a line.
    std::string model_or(const char* fallback) const {
        std::string shown = model && !model->empty() ? *model : fallback;
        std::replace_if(shown.begin(), shown.end(), [](unsigned char c) { return c < ' '; }, ' ');
        return shown;
    }
};

// What can be set on a disk's request queue.
struct Tuning {
    std::string scheduler;
    Number nomerges = 0;
    Number nr_requests = 0;
    Number read_ahead_kb = 0;
};

constexpr const char* kTuningNames[] = {"scheduler", "nomerges", "nr_requests", "read_ahead_kb"};

struct QueueSettings {
    Tuning tuning;
    Strings available_schedulers;
};

struct Template {
    std::optional<std::string> scheduler;
    Number nomerges = 2;
    Number nr_requests = 512;
    Number read_ahead_kb = 8192;
    Number dirty_background_ratio = 5;
    Number dirty_ratio = 10;
    bool use_disk_type_scheduler = true;
};

struct Diagnosis {
    DiskInfo disk_info;
    QueueSettings current_settings;
    Strings warnings;
    Strings recommendations;
    Number estimated_max_nr_requests = 0;
    Number ideal_nr_requests = 0;

    bool is_optimal() const { return recommendations.empty(); }
};

inline std::string device_path(std::string_view disk_name) { return "/dev/" + std::string(disk_name); }

inline std::string recommended_scheduler(std::string_view disk_type) {
    return disk_type == "ssd" || disk_type == "nvme" ? "none" : "mq-deadline";
}

// Gives the module its enumerations, its record classes and DEFAULT_TEMPLATE.
void define_classes(nb::module_& module);

// Each runs the checks of its class.
nb::object to_record(const DiskInfo& info);
nb::object to_record(const QueueSettings& settings);
nb::object to_record(const Template& target);
nb::object to_record(const Diagnosis& diagnosis);
nb::list to_records(const std::vector<DiskInfo>& disks);
nb::object to_path(const std::string& path);
nb::list to_paths(const Strings& paths);
nb::object to_disk_type(const std::string& value);
nb::list to_layers(const Strings& values);

// Only what a listing shows: name, type, size and model.
std::vector<DiskInfo> listed_disks(nb::handle records);
// None stands for DEFAULT_TEMPLATE. The class checks nothing, so a field of the wrong type is refused here.
Template template_of(nb::handle record);

// The members of a template file, and back; a missing one keeps its default, a wrong type is a TypeError.
nb::dict template_members(const Template& target);
Template parse_template(nb::handle members);

// A value of a decoded document, or a TypeError that names it. A truth value is no number.
nb::dict mapping_in(nb::handle value, std::string_view name);
std::string text_in(nb::handle value, std::string_view name);
Number number_in(nb::handle value, std::string_view name);

}  // namespace kestro::disk
