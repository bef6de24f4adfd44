// The udev rule that gives a disk its settings again at each boot.
#include "disk/failures.hpp"
#include "disk/live.hpp"
#include "disk/stored.hpp"
#include "support/clock.hpp"
#include "support/files.hpp"
#include "support/pattern.hpp"
#include "support/process.hpp"

namespace kestro::disk {
namespace {

std::string rule_path(const std::string& disk_name, const std::string& directory) {
    return files::join(directory, text::cat("60-kestro-disk-", disk_name, ".rules"));
}

bool has_rule(const std::string& disk_name, const std::string& directory) {
    return files::is_single_component(disk_name) && files::exists(rule_path(disk_name, directory));
}

// Anything else could end its quotes, or be a pattern or a substitution to udev.
void require_plain_name(const char* kind, const std::string& name) {
    if (!pattern::full_match("[A-Za-z0-9_-]+", name)) refuse("Invalid ", kind, " name: ", py::repr(py::str(name)));
}

std::string render_rule(const DiskInfo& info, const Tuning& tuning, const std::string& generated) {
    const Strings lines = {
        text::cat("# Kestro Disk Optimization Rule for ", info.name),
        text::cat("# Generated: ", generated),
        text::cat("# Disk: ", info.model_or("Unknown"), " (", info.disk_type, ')'),
        "",
        "# Match disk by name",
        text::cat("KERNEL==\"", info.name, "\", SUBSYSTEM==\"block\", ACTION==\"add|change\", \\"),
        text::cat("  ATTR{queue/scheduler}=\"", tuning.scheduler, "\", \\"),
        text::cat("  ATTR{queue/nomerges}=\"", tuning.nomerges, "\", \\"),
        text::cat("  ATTR{queue/nr_requests}=\"", tuning.nr_requests, "\", \\"),
        text::cat("  ATTR{queue/read_ahead_kb}=\"", tuning.read_ahead_kb, '"'),
    };
    return text::join(lines, "\n") + '\n';
}

nb::dict parse_rule(const std::string& rule) {
    nb::dict settings;
    for (const std::string_view name : kTuningNames) {
        const auto found = pattern::search(text::cat(R"(ATTR\{queue/)", name, R"re(\}="([^"]+)")re"), rule);
        if (!found) continue;
        const nb::object value = py::str((*found)[1]);
        py::set(settings, name, name == "scheduler" ? value : py::from("builtins", "int")(value));
    }
    return settings;
}

void reload_rules() {
    explained(py::from("subprocess", "CalledProcessError"), "Failed to reload udev rules",
              [] { process::run({"udevadm", "control", "--reload-rules"}, {.timeout = 5, .check = true}); });
}

}  // namespace

std::string persist_disk_config(const std::string& disk_name, const Tuning& tuning, const std::string& directory) {
    require_plain_name("scheduler", tuning.scheduler);
    explained(PyExc_OSError, text::cat("Failed to create udev rules directory '", directory, "'"),
              [&] { files::make_directories(directory); });
    const DiskInfo info = detect_disk_info(disk_name);
    require_plain_name("disk", disk_name);
    std::string path = rule_path(disk_name, directory);
    explained(PyExc_OSError, text::cat("Failed to write udev rule to '", path, "'"), [&] {
        files::write(path, render_rule(info, tuning, clock::iso_now()));
        reload_rules();
    });
    return path;
}

nb::object check_persisted_disk_config(const std::string& disk_name, const std::string& directory) {
    if (!has_rule(disk_name, directory)) return nb::none();
    const std::string path = rule_path(disk_name, directory);
    const nb::object settings =
        explained(either(PyExc_OSError, PyExc_ValueError), text::cat("Failed to read udev rule '", path, "'"),
                  [&] { return parse_rule(text::decode(files::read(path))); });
    return py::truthy(settings) ? settings : nb::none();
}

bool remove_persisted_disk_config(const std::string& disk_name, const std::string& directory) {
    if (!has_rule(disk_name, directory)) return false;
    const std::string path = rule_path(disk_name, directory);
    explained(PyExc_OSError, text::cat("Failed to remove udev rule '", path, "'"), [&] {
        files::remove(path);
        reload_rules();
    });
    return true;
}

}  // namespace kestro::disk
