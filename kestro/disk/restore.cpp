// Putting a backup in force again.
#include "disk/failures.hpp"
#include "disk/live.hpp"
#include "disk/stored.hpp"
#include "support/files.hpp"
#include "support/json.hpp"

namespace kestro::disk {
namespace {

constexpr const char* kRestoreFailed = "Failed to restore config from backup";

struct Backup {
    nb::dict metadata;
    nb::dict config;
};

Backup parse_backup(const std::string& content) {
    const nb::dict document = mapping_in(json::parse(text::decode(content)), "a backup");
    const auto section = [&](const char* name) { return mapping_in(py::get(document, name, nb::dict()), name); };
    return {section("metadata"), section("config")};
}

Tuning parse_tuning(const nb::dict& config) {
    const auto number = [&](const char* name) { return number_in(py::at(config, name), name); };
    std::string scheduler = text_in(py::at(config, "scheduler"), "scheduler");
    return {std::move(scheduler), number("nomerges"), number("nr_requests"), number("read_ahead_kb")};
}

}  // namespace

Tuning restore_config_from_backup(const std::string& disk_name, const std::string& file) {
    require_disk(disk_name);
    if (!files::exists(file)) refuse("Backup file '", file, "' not found");
    const Backup backup = explained(PyExc_Exception, text::cat("Failed to read backup file '", file, "'"),
                                    [&] { return parse_backup(files::read_regular(file)); });
    const nb::object owner = py::get(backup.metadata, "disk_name");
    if (!owner.equal(py::str(disk_name))) refuse("Backup is for disk '", py::text(owner), "', not '", disk_name, "'");

    Tuning tuning =
        explained(either(PyExc_KeyError, PyExc_TypeError), kRestoreFailed, [&] { return parse_tuning(backup.config); });
    explained(exceptions::type(kConfigurationError), kRestoreFailed,
              [&] { set_tuning(disk_name, tuning, Values::recorded); });
    return tuning;
}

std::string restore_latest_backup(const std::string& disk_name, const std::string& directory) {
    require_disk(disk_name);
    const Strings backups = list_backups(disk_name, directory);
    if (backups.empty()) refuse("No backups found for disk '", disk_name, "' in '", directory, "'");
    restore_config_from_backup(disk_name, backups.front());
    return backups.front();
}

}  // namespace kestro::disk
