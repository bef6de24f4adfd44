// Which disks there are, and of what kind.
#include <limits>

#include "disk/failures.hpp"
#include "disk/live.hpp"
#include "support/files.hpp"
#include "support/pattern.hpp"
#include "support/process.hpp"

namespace kestro::disk {
namespace {

// The kernel gives a disk's size in units of 512 bytes, whatever the disk's own block size. A size
// of 1953525168 therefore means 1000204886016 bytes.
constexpr Number kSectorBytes = 512;
// The kernel counts a disk's bytes in a signed 64-bit number.
constexpr Number kMostSectors = std::numeric_limits<Number>::max() / kSectorBytes;
// Leaves out loop, RAM and device-mapper devices as well as partitions: `sda1` and `nvme0n1p2`
// match, `sda` and `nvme0n1` do not.
constexpr const char* kNoWholeDisk = R"(loop|ram|dm-|(sd|hd|vd)[a-z]+\d+$|nvme\d+n\d+p\d+$)";

std::string model_by_sysfs(const std::string& disk_name) {
    std::string model;
    (void)errors::attempt(exceptions::type(kConfigurationError),
                          [&] { model = read_attribute(disk_name, "device/model"); });
    return model;
}

// A missing `lsblk`, one that takes longer than five seconds or one that fails gives an empty
// model, which means unknown; the model is not worth failing a detection for.
std::string model_by_lsblk(const std::string& disk_name) {
    std::string model;
    (void)errors::attempt(either(PyExc_FileNotFoundError, py::from("subprocess", "TimeoutExpired")), [&] {
        const auto answer = process::run({"lsblk", "-dno", "MODEL", device_path(disk_name)}, process::capture_for(5));
        if (answer.ok()) model = text::strip(answer.out);
    });
    return model;
}

DiskInfo examine(const std::string& disk_name) {
    DiskInfo info{.name = disk_name, .disk_type = detect_disk_type(disk_name), .size_bytes = disk_size(disk_name)};
    info.is_rotational = is_rotational(disk_name);
    info.model = disk_model(disk_name);
    info.intermediate_layers = detect_intermediate_layers(disk_name);
    // The record is built and thrown away. Its rules raise for a name such as `sr0`, which passes
    // the pattern for whole disks, and so keep it out of the list of all disks.
    to_record(info);  // for its checks
    return info;
}

}  // namespace

Number disk_size(const std::string& disk_name) {
    // The largest sector count allowed is the one whose product with 512 still fits in a `Number`,
    // so the multiplication cannot overflow.
    return explained(
        either(exceptions::type(kConfigurationError), PyExc_ValueError), "Failed to get disk size",
        [&] { return read_count(disk_name, "size", kMostSectors) * kSectorBytes; }, kDetectionError);
}

bool is_rotational(const std::string& disk_name) {
    return explained(
        exceptions::type(kConfigurationError), "Failed to check if disk is rotational",
        [&] { return read_attribute(disk_name, "queue/rotational") == "1"; }, kDetectionError);
}

std::string detect_disk_type(const std::string& disk_name) {
    if (!disk_exists(disk_name)) {
        exceptions::raise(kNotFound, text::cat("Disk '", disk_name, "' not found in ", kBlockDirectory));
    }
    // The name settles it for NVMe, without reading the rotational flag. For other disks an
    // unreadable flag gives `unknown` here, but `examine` reads the flag again without that
    // fallback and fails.
    if (disk_name.starts_with("nvme")) return "nvme";
    std::string type = "unknown";
    (void)errors::attempt(exceptions::type(kDetectionError), [&] { type = is_rotational(disk_name) ? "hdd" : "ssd"; });
    return type;
}

std::optional<std::string> disk_model(const std::string& disk_name) {
    // The file in sysfs comes first, so a process is started only when that gives nothing.
    for (const auto source : {model_by_sysfs, model_by_lsblk}) {
        if (std::string model = source(disk_name); !model.empty()) return model;
    }
    return std::nullopt;
}

DiskInfo detect_disk_info(const std::string& disk_name) {
    // Stands outside the wrapper, so a bad disk name keeps its own kind of error and is not turned
    // into a detection error.
    require_disk(disk_name);
    return explained(
        PyExc_Exception, text::cat("Failed to detect disk info for '", disk_name, "'"),
        [&] { return examine(disk_name); }, kDetectionError);
}

// Never fails for a single disk: one that cannot be examined is left out, and an unreadable
// directory gives an empty list. The order is that of the directory, unsorted.
std::vector<DiskInfo> detect_all_disks() {
    Strings names;
    (void)errors::attempt(PyExc_OSError, [&] { names = files::list_unsorted(kBlockDirectory); });
    std::vector<DiskInfo> disks;
    for (const std::string& name : names) {
        if (pattern::match(kNoWholeDisk, name)) continue;
        (void)errors::attempt([&] { disks.push_back(detect_disk_info(name)); });
    }
    return disks;
}

}  // namespace kestro::disk
