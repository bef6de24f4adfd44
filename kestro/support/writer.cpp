#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "support/descriptor.hpp"
#include "support/files.hpp"
#include "support/text.hpp"

namespace kestro::files {
namespace {

// The final "~" makes apt, logrotate, udev and nginx pass over a file that a kill left behind.
constexpr std::string_view kUnfinished = ".kestro~";

std::string temporary_name(const std::string& target) {
    const std::string token = py::as_text(py::from("os", "urandom")(6).attr("hex")());
    return join(parent(target), text::cat('.', token, kUnfinished));
}

void take_owner(const Descriptor& file, const std::string& path, const struct stat& model) {
    // Only root can give a file away; for anyone else it is theirs, as any new file would be.
    system_call(path,
                [&] { return ::fchown(file.number(), model.st_uid, model.st_gid) == 0 || errno == EPERM ? 0 : -1; });
}

void replace(const std::string& target, const std::optional<struct stat>& model, mode_t mode,
             const std::function<void(const Descriptor&)>& fill) {
    const std::string temporary = temporary_name(target);
    // A missing or closed directory is reported under the name that the caller knows.
    system_call(target, [&] { return ::eaccess(parent(target).c_str(), W_OK); });
    Descriptor file(temporary, O_WRONLY | O_CREAT | O_EXCL, kSecret);
    const py::Finally discard([&] { ::unlink(temporary.c_str()); });
    fill(file);
    if (model) take_owner(file, target, *model);
    system_call(target, [&] { return ::fchmod(file.number(), model ? model->st_mode & 07777 : mode); });
    file.sync();
    file.close();
    rename(temporary, target);
}

void write_with(const std::string& path, int flags, std::string_view content) {
    Descriptor file(path, O_WRONLY | flags, 0644);
    file.write(content);
    file.close();
}

}  // namespace

void write(const std::string& path, std::string_view content, mode_t mode) {
    const std::string target = is_symlink(path) ? real_path(path) : path;
    replace(target, status(target), mode, [&](const Descriptor& file) { file.write(content); });
}

void copy(const std::string& source, const std::string& target) {
    const Descriptor original(source, O_RDONLY);
    struct stat model{};
    system_call(source, [&] { return ::fstat(original.number(), &model); });
    replace(target, model, kSecret,
            [&](const Descriptor& file) { original.read_blocks([&](std::string_view block) { file.write(block); }); });
}

bool is_unfinished_write(std::string_view name) { return name.ends_with(kUnfinished); }

void append(const std::string& path, std::string_view content) { write_with(path, O_CREAT | O_APPEND, content); }

void write_in_place(const std::string& path, std::string_view content) { write_with(path, O_TRUNC, content); }

void rename(const std::string& source, const std::string& target) {
    system_call(target, [&] { return std::rename(source.c_str(), target.c_str()); });
    Descriptor(parent(target), O_RDONLY | O_DIRECTORY).sync();
}

}  // namespace kestro::files
