#include "dov/rclone.hpp"

#include "dov/compose.hpp"
#include "dov/fstab.hpp"
#include "dov/mount_unit.hpp"
#include "dov/rclone_config.hpp"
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
constexpr const char* kNoRemote = "Failed to create the rclone remote storage_sftp";
constexpr std::string_view kEncrypted = "# Encrypted rclone configuration File";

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

// Its standard error may repeat what it was given, so a failure says no more than this.
std::string rclone_answer(const Strings& command, const std::optional<std::string>& input = {}) {
    const auto result = errors::or_nothing(
        [&] { return process::run(command, {.out = Stream::capture, .err = Stream::discard, .input = input}); });
    if (!result || !result->ok()) errors::raise(PyExc_Exception, kNoRemote);
    return result->out;
}

// What rclone keeps in its configuration is obscured, not encrypted: the password reaches rclone on its standard
// input, and the file alone, 0600 as rclone makes it, holds what stands for it.
void create_sftp_remote(const std::string& host, const std::string& user, const std::string& password,
                        const std::string& port) {
    if (text::contains_any(password, "\r\n")) errors::raise(PyExc_ValueError, "The SFTP password must be one line");
    const std::string config = config_path_of(rclone_answer({"rclone", "config", "file"}));
    const std::string old = files::read_if_exists(config).value_or("");
    if (old.starts_with(kEncrypted))
        errors::raise(PyExc_Exception, text::cat(kNoRemote, ": ", config, " is encrypted"));
    const std::string obscured = text::strip(rclone_answer({"rclone", "obscure", "-"}, password + '\n'));
    if (obscured.empty() || text::has_white_space(obscured)) errors::raise(PyExc_Exception, kNoRemote);
    const std::string config_text = with_remote(
        old, "storage_sftp", {{"type", "sftp"}, {"host", host}, {"user", user}, {"pass", obscured}, {"port", port}});
    files::make_directories(files::parent(config));
    files::write(config, config_text, files::kSecret);
}

}  // namespace

void mount_storage_rclone_sftp(const std::string& host, nb::handle port, const std::string& user,
                               const std::string& password, const std::string& local_directory,
                               const std::string& remote_directory) {
    process::operand(local_directory);
    create_sftp_remote(host, user, password, py::text(port));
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
