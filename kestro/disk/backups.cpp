// Copies of a disk's queue settings, one JSON file each.
#include "disk/failures.hpp"
#include "disk/live.hpp"
#include "disk/stored.hpp"
#include "support/clock.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/machine.hpp"

namespace kestro::disk {
namespace {

constexpr const char* kExtension = ".json";

std::string name_prefix(const std::string& disk_name) { return disk_name + "_backup_"; }

// Names tell whole seconds only, so this waits while the present one is taken.
std::string unused_path(const std::string& disk_name, const std::string& directory) {
    for (;; clock::sleep(0.1)) {
        std::string path =
            files::join(directory, name_prefix(disk_name) + clock::format_now("%Y%m%d_%H%M%S") + kExtension);
        if (!files::exists(path)) return path;
    }
}

// The settings pass through the pydantic record before they are dumped, so values that break its
// rules raise here and no file is written.
std::string render_backup(const DiskInfo& info, const QueueSettings& settings) {
    const nb::object mapping = py::from("builtins", "dict");
    const nb::object disk = mapping("type"_a = info.disk_type, "model"_a = info.model, "size_bytes"_a = info.size_bytes,
                                    "is_rotational"_a = info.is_rotational);
    const nb::object metadata = mapping("disk_name"_a = info.name, "timestamp"_a = clock::iso_now(),
                                        "hostname"_a = machine::host_name(), "disk_info"_a = disk);
    return json::render(mapping("metadata"_a = metadata, "config"_a = to_record(settings).attr("model_dump")()),
                        {.indent = 2});
}

// Expects the newest first and leaves the first `kept` alone. With five paths and `kept` 3 it
// removes the last two; with `kept` at or above the size it removes none. A file that cannot be
// removed is passed over and not counted.
Number delete_after(const Strings& backups, size_t kept) {
    Number deleted = 0;
    for (size_t i = kept; i < backups.size(); ++i) {
        if (!errors::attempt(PyExc_OSError, [&] { files::remove(backups[i]); })) ++deleted;
    }
    return deleted;
}

}  // namespace

std::string ensure_backup_dir(const std::string& directory) {
    files::make_directories(directory);
    return directory;
}

std::string backup_current_config(const std::string& disk_name, const std::string& directory) {
    require_disk(disk_name);
    ensure_backup_dir(directory);
    const DiskInfo info = detect_disk_info(disk_name);
    const QueueSettings settings = get_current_config(disk_name);
    // The name is chosen after the disk has been read, since detection can take seconds and the
    // name tells the time.
    std::string path = unused_path(disk_name, directory);
    explained(PyExc_OSError, text::cat("Failed to write backup file '", path, "'"),
              [&] { files::write(path, render_backup(info, settings)); });
    return path;
}

Strings list_backups(const std::string& disk_name, const std::string& directory) {
    // A name that is not one path component, or a directory that is not there, gives an empty list
    // and no error.
    if (!files::is_single_component(disk_name) || !files::is_directory(directory)) return {};
    // Sorted by modification time, newest first, and not by the time in the name. It is a multimap
    // because two files may share a time, and a plain map would lose one of them.
    std::multimap<std::pair<time_t, long>, std::string, std::greater<>> by_time;
    for (const std::string& name : files::list_unsorted(directory)) {
        // The prefix includes `_backup_`, so the files of `sdaa` are not taken for those of `sda`.
        if (!name.starts_with(name_prefix(disk_name)) || !name.ends_with(kExtension)) continue;
        const std::string path = files::join(directory, name);
        // A file that vanished after the directory was listed has no status and is left out.
        if (const auto found = files::status(path)) {
            by_time.emplace(std::pair{found->st_mtim.tv_sec, found->st_mtim.tv_nsec}, path);
        }
    }
    Strings paths;
    for (const auto& entry : by_time) paths.push_back(entry.second);
    return paths;
}

Number cleanup_old_backups(const std::string& disk_name, Number keep_last, const std::string& directory) {
    // A negative number would turn into a huge `size_t` below and silently keep everything. Zero
    // is allowed and deletes every backup of the disk.
    if (keep_last < 0) errors::raise(PyExc_ValueError, "keep_last must not be negative");
    return delete_after(list_backups(disk_name, directory), static_cast<size_t>(keep_last));
}

void rotate_backups(const std::string& disk_name, const std::string& directory, const std::string& newest) {
    Strings others = list_backups(disk_name, directory);
    // The new backup is taken out by its exact path, so it survives even if a changed clock makes
    // it look older than the rest. It fills one of the places kept, hence one fewer for the
    // others. The comparison works because both paths are joined from the same directory.
    std::erase(others, newest);
    delete_after(others, kBackupsKept - 1);
}

}  // namespace kestro::disk
