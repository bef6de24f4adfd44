#include "dov/rclone.hpp"

#include "dov/compose.hpp"
#include "dov/fstab.hpp"
#include "dov/mount_unit.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kestro::dov {
namespace {

using process::Stream;
using text::cat;

const std::string kUnitFile = cat("/etc/systemd/system/", kMountUnit, ".service");
constexpr const char* kDropIn = "/etc/systemd/system/docker.service.d/override.conf";
constexpr std::string_view kRcloneType = "fuse.rclone";

void run_or_raise(const Strings& command) {
    if (!process::succeeds(command)) errors::raise(PyExc_Exception, "Failed to run " + process::command_line(command));
}

// False when docker did not depend on the mount.
bool release_docker() {
    const std::string drop_in = files::read_if_exists(kDropIn).value_or("");
    const std::string others = without_mount_dependency(drop_in);
    if (others == drop_in) return false;
    text::strip(others).empty() ? files::remove(kDropIn) : files::write(kDropIn, others);
    return true;
}

// The unit's stop has mostly unmounted rclone already, and what is left there may be the storage that it covered.
bool holds_other_mount(const std::string& directory) {
    const auto type = top_mount_type(files::read("/proc/self/mountinfo"), files::real_path(directory));
    if (!type || *type == kRcloneType) return false;
    console::print(text::cat("Error unmounting: ", directory, " holds a ", *type, " file system, not an rclone mount"));
    return true;
}

void unmount_lazily(const std::string& directory) {
    if (holds_other_mount(directory)) return;
    const auto result = errors::or_nothing([&] {
        return process::run({"sudo", "umount", "--lazy", directory}, {.out = Stream::capture, .err = Stream::merge});
    });
    if (!result || !result->ok()) console::print("Error unmounting: " + (result ? result->out : ""));
}

}  // namespace

void mount_storage_rclone_sftp(const std::string& host, nb::handle port, const std::string& user,
                               const std::string& password, const std::string& local_directory,
                               const std::string& remote_directory) {
    process::operand(local_directory);
    // Without --obscure, rclone takes a long password that looks like Base64 for one that is obscured already.
    // Its output repeats the settings, so none of it goes into the error.
    if (!process::succeeds({"rclone", "config", "create", "storage_sftp", "sftp", "host=" + host, "user=" + user,
                            "pass=" + password, "port=" + py::text(port), "--obscure"},
                           process::kSilent)) {
        errors::raise(PyExc_Exception, "Failed to create the rclone remote storage_sftp");
    }
    add_rclone_mount_to_startup("storage_sftp:" + remote_directory, local_directory);
}

void add_rclone_mount_to_startup(const std::string& remote, const std::string& local) {
    files::write(kUnitFile, render_mount_unit(process::operand(remote), process::operand(local)));
    files::make_directories(files::parent(kDropIn));
    files::write(kDropIn, with_mount_dependency(files::read_if_exists(kDropIn).value_or("")));
    run_or_raise({"systemctl", "daemon-reload"});
    run_or_raise({"systemctl", "enable", kMountUnit});
    process::start({"systemctl", "start", kMountUnit});
    restart_packetizer_containers_origin();
}

void unmount_storage_rclone(const std::string& directory) {
    process::operand(directory);
    // First of all: docker stops together with a unit that it requires. An earlier call may have dropped the
    // lines and failed to reload.
    if (release_docker() || files::exists(kUnitFile)) run_or_raise({"systemctl", "daemon-reload"});
    for (const char* verb : {"stop", "disable"})
        process::succeeds({"systemctl", verb, kMountUnit}, {.err = Stream::discard});
    files::remove_if_exists(kUnitFile);
    unmount_lazily(directory);
    process::succeeds({"systemctl", "daemon-reload"});
    restart_packetizer_containers_origin();
}

}  // namespace kestro::dov
