#include "dov/storage.hpp"

#include "dov/fstab.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kestro::dov {
namespace {

using text::cat;

constexpr const char* kMountPoint = "/var/www/storage";
constexpr const char* kFstab = "/etc/fstab";
constexpr const char* kVolume = "/dev/mapper/vinto-storage";
constexpr int kNotStarted = 127;
constexpr int kTimedOut = 124;

// Edits the table in steps, each a whole replacement of the file.
class MountTable {
public:
    explicit MountTable(bool keep_copy) : copy_pending_(keep_copy) {}

    void remove(const SourceTest& applies = {}) { store(without_mount(content(), kMountPoint, applies)); }

    static bool holds_a_mount() {
        const std::string table = content();
        return without_mount(table, kMountPoint) != table;
    }

    void replace(std::string_view entry) {
        const std::string others = without_mount(content(), kMountPoint);
        store(cat(others, others.empty() || others.ends_with('\n') || entry.starts_with('\n') ? "" : "\n", entry));
    }

private:
    static std::string content() { return files::read_if_exists(kFstab).value_or(""); }

    void store(const std::string& table) {
        if (std::exchange(copy_pending_, false) && files::exists(kFstab)) files::copy(kFstab, cat(kFstab, ".bkp"));
        if (table != content()) files::write(kFstab, table);
    }

    bool copy_pending_;
};

[[noreturn]] void raise_failed(int status, const Strings& command, const std::string& output,
                               const std::optional<std::string>& error = {}) {
    errors::raise(py::from("subprocess", "CalledProcessError")(status, command, output, error));
}

// Nobody sees a question in captured output, so a command that asks one (dpkg does) gets the end of its input.
// `timeout` says nothing when the time is up, so its status gets words of ours.
void run_captured(const Strings& command, std::string_view when_timed_out = {}) {
    std::optional<process::Result> result;
    const auto not_started = errors::attempt(PyExc_OSError, [&] {
        result = process::run(command, {.out = process::Stream::capture, .err = process::Stream::merge, .input = ""});
    });
    if (not_started) raise_failed(kNotStarted, command, not_started->text());
    if (result->ok()) return;
    std::string said = result->out;
    if (result->status == kTimedOut && !when_timed_out.empty()) said += cat(said.empty() ? "" : "\n", when_timed_out);
    raise_failed(result->status, command, said, result->err);
}

// Mounting over the share would hide it, and leave it mounted after the next unmount.
void require_unmounted() {
    if (top_mount_type(files::read("/proc/self/mountinfo"), files::real_path(kMountPoint))) {
        errors::raise(PyExc_ValueError, cat(kMountPoint, " is a mount point already: unmount it first"));
    }
}

void run_checked(const Strings& command) { process::run(command, {.check = true}); }

void require_plain(const std::string& value) {
    if (process::operand(value).empty() || text::has_control_character(value)) {
        errors::raise(PyExc_ValueError, "Invalid NFS host or directory: " + py::repr(py::str(value)));
    }
}

void require_block_device(const std::string& device) {
    const auto found = files::status(process::operand(device));
    if (!found || !S_ISBLK(found->st_mode)) errors::raise(PyExc_ValueError, device + " is not a block device");
}

// The names under which the table may know a file system that lies directly on the device.
Strings names_of(const std::string& device) {
    const std::string by_uuid = "/dev/disk/by-uuid/";
    Strings names{device, files::real_path(device)};
    for (const std::string& uuid : files::is_directory(by_uuid) ? files::list(by_uuid) : Strings{}) {
        if (files::real_path(by_uuid + uuid) == names[1]) names.push_back("UUID=" + uuid);
    }
    return names;
}

std::string volume_uuid() {
    const Strings command{"blkid", "-s", "UUID", "-o", "value", kVolume};
    const process::Result found = process::run(command, process::kCapture);
    std::string uuid = text::strip(found.out);
    if (!found.ok() || uuid.empty()) raise_failed(found.ok() ? 1 : found.status, command, found.out + found.err);
    return uuid;
}

}  // namespace

void mount_storage(const std::string& host, const std::string& directory) {
    require_plain(host);
    require_plain(directory);
    require_unmounted();
    const std::string source = cat(host, ':', directory);
    run_captured({"sudo", "apt-get", "install", "nfs-common", "-y"});
    run_captured({"sudo", "mkdir", "-p", kMountPoint});
    run_captured({"timeout", "-k", "4", "1", "showmount", "-e", host},
                 cat("showmount -e ", host, ": no answer within 1 second"));
    run_captured({"sudo", "mount", source, kMountPoint});
    // The line that it replaces, of an LVM volume for example, is kept in the copy.
    MountTable(MountTable::holds_a_mount()).replace(cat(fstab_field(source), ' ', kMountPoint, " nfs defaults 0 0\n"));
}

// A line for a file system that is gone would stop the next boot, so it goes as soon as its file system does.
void mount_lvm_storage(const std::string& device) {
    require_block_device(device);
    const Strings device_names = names_of(device);
    MountTable table(true);

    process::run({"vgchange", "-an", "vinto"});
    if (process::run({"vgremove", "vinto", "-y"}).ok()) {
        table.remove([](const std::string& source) {
            return source.starts_with("UUID=") || source == kVolume || source == "/dev/vinto/storage";
        });
    }
    process::run({"pvremove", device, "-y"});
    run_checked({"pvcreate", device, "-y"});
    table.remove([&](const std::string& source) { return text::is_one_of(source, device_names); });

    run_checked({"vgcreate", "vinto", device, "-y"});
    run_checked({"lvcreate", "-l", "100%FREE", "-n", "storage", "vinto"});
    run_checked({"mkfs.ext4", kVolume});
    run_checked({"mkdir", "-p", kMountPoint});
    run_checked({"mount", kVolume, kMountPoint});
    table.replace(cat("\nUUID=", volume_uuid(), ' ', kMountPoint, " ext4 errors=remount-ro 0       1\n"));
}

int unmount_storage() {
    if (!process::succeeds({"sudo", "umount", kMountPoint})) {
        console::print("Error on unmount");
        return 1;
    }
    if (const auto error = errors::attempt(PyExc_OSError, [] { MountTable(true).remove(); })) {
        console::print(error->text());
        console::print("Error on remove mount from fstab");
        return 1;
    }
    return 0;
}

}  // namespace kestro::dov
