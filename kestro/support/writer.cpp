#include "support/writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "support/files.hpp"
#include "support/text.hpp"

namespace kestro::files {
namespace {

// The final "~" makes apt, logrotate, udev and nginx pass over a file that a kill left behind.
// The name must not begin with a dot: logrotate's pattern would then miss it.
constexpr std::string_view kUnfinished = ".kestro~";

// Has `make` create the entry under a temporary name, which then becomes `target`.
void stage(const std::string& target, const std::function<void(const std::string&)>& make) {
    // A missing or closed directory is reported under the name that the caller knows.
    system_call(target, [&] { return ::eaccess(parent(target).c_str(), W_OK); });
    const std::string token = py::as_text(py::from("os", "urandom")(6).attr("hex")());
    const std::string temporary = join(parent(target), text::cat(token, kUnfinished));
    const py::Finally discard([&] { ::unlink(temporary.c_str()); });
    make(temporary);
    rename(temporary, target);
}

// Only root can give a file away; for anyone else it is theirs, as any new file would be.
int unless_forbidden(int chown_result) { return chown_result != 0 && errno == EPERM ? 0 : chown_result; }

void apply(const Descriptor& file, const std::string& path, const Attributes& attributes) {
    system_call(path, [&] { return unless_forbidden(::fchown(file.number(), attributes.owner, attributes.group)); });
    system_call(path, [&] { return ::fchmod(file.number(), attributes.mode & 07777); });
    if (!attributes.modified) return;
    const double seconds = std::floor(*attributes.modified);
    const timespec time{static_cast<time_t>(seconds), static_cast<long>((*attributes.modified - seconds) * 1e9)};
    const timespec times[] = {time, time};
    system_call(path, [&] { return ::futimens(file.number(), times); });
}

Attributes attributes_of(const struct stat& model) { return {model.st_mode, model.st_uid, model.st_gid}; }

void write_with(const std::string& path, int flags, std::string_view content) {
    Descriptor file(path, O_WRONLY | flags, 0644);
    file.write(content);
    file.close();
}

}  // namespace

void replace(const std::string& path, const Attributes& attributes,
             const std::function<void(const Descriptor&)>& fill) {
    stage(path, [&](const std::string& temporary) {
        Descriptor file(temporary, O_WRONLY | O_CREAT | O_EXCL, kSecret, path);
        fill(file);
        apply(file, path, attributes);
        file.sync();
        file.close();
    });
}

void replace_with_symlink(const std::string& path, const std::string& target, const Attributes& attributes) {
    stage(path, [&](const std::string& temporary) {
        system_call(path, [&] { return ::symlink(target.c_str(), temporary.c_str()); });
        system_call(path,
                    [&] { return unless_forbidden(::lchown(temporary.c_str(), attributes.owner, attributes.group)); });
    });
}

void replace_with_hard_link(const std::string& path, const std::string& target) {
    stage(path, [&](const std::string& temporary) {
        system_call(path, [&] { return ::link(target.c_str(), temporary.c_str()); });
    });
}

void set_directory_attributes(const std::string& path, const Attributes& attributes) {
    apply(Descriptor(path, O_RDONLY | O_DIRECTORY), path, attributes);
}

void write(const std::string& path, std::string_view content, mode_t mode) {
    // A rename would put the new file in place of a device, or of what a link names: udev masks a rule with a link
    // to /dev/null.
    require_regular(path);
    const std::string target = is_symlink(path) ? real_path(path) : path;
    const auto old = status(target);
    replace(target, old ? attributes_of(*old) : Attributes{mode}, [&](const Descriptor& file) { file.write(content); });
}

void copy(const std::string& source, const std::string& target) {
    const Descriptor original(source, O_RDONLY);
    struct stat model{};
    system_call(source, [&] { return ::fstat(original.number(), &model); });
    replace(target, attributes_of(model),
            [&](const Descriptor& file) { original.read_blocks([&](std::string_view block) { file.write(block); }); });
}

bool is_unfinished_write(std::string_view name) { return name.ends_with(kUnfinished); }

void append(const std::string& path, std::string_view content) { write_with(path, O_CREAT | O_APPEND, content); }

void empty(const std::string& path) { write_with(path, O_CREAT | O_TRUNC, ""); }

void write_in_place(const std::string& path, std::string_view content) { write_with(path, O_TRUNC, content); }

void rename(const std::string& source, const std::string& target) {
    system_call(target, [&] { return std::rename(source.c_str(), target.c_str()); });
    Descriptor(parent(target), O_RDONLY | O_DIRECTORY).sync();
}

}  // namespace kestro::files
