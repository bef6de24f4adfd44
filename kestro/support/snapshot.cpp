#include "support/snapshot.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "support/descriptor.hpp"
#include "support/files.hpp"
#include "support/writer.hpp"

namespace kestro::files {
namespace {

// As many as the kernel follows in one path.
constexpr int kMostLinks = 40;

std::optional<struct stat> link_status(const std::string& path) {
    struct stat found{};
    bool ok = path.find('\0') == path.npos;
    if (ok) py::without_gil([&] { ok = ::lstat(path.c_str(), &found) == 0; });
    return ok ? std::optional(found) : std::nullopt;
}

std::string link_target(const std::string& path) {
    for (std::string target(256, '\0');; target.resize(target.size() * 2)) {
        const long size = system_call(path, [&] { return ::readlink(path.c_str(), target.data(), target.size()); });
        if (static_cast<size_t>(size) < target.size()) return target.substr(0, size);
    }
}

// A link's target is relative to the directory that holds the link, as the kernel finds that directory.
std::string destination(const std::string& link, const std::string& target) {
    const std::string named = target.starts_with('/') ? target : join(parent(link), target);
    return join(real_path(parent(named)), base_name(named));
}

std::string content_of(const std::string& path, const struct stat& status) {
    return S_ISLNK(status.st_mode) ? link_target(path) : Descriptor(path, O_RDONLY | O_NOFOLLOW).read_all();
}

}  // namespace

Snapshot::Snapshot(const std::string& path) {
    std::string next = path;
    for (int links = 0; links <= kMostLinks; ++links) {
        const auto found = link_status(next);
        if (!found || !(S_ISLNK(found->st_mode) || S_ISREG(found->st_mode))) return;
        entries_.push_back({next, *found, content_of(next, *found)});
        if (S_ISREG(found->st_mode)) return;
        next = destination(next, entries_.back().content);
    }
}

bool Snapshot::is_unchanged(const Entry& entry) {
    const auto now = link_status(entry.path);
    if (!now || now->st_mode != entry.status.st_mode || now->st_uid != entry.status.st_uid ||
        now->st_gid != entry.status.st_gid) {
        return false;
    }
    return content_of(entry.path, *now) == entry.content;
}

void Snapshot::put_back() const {
    for (const Entry& entry : entries_) {
        if (is_unchanged(entry)) continue;
        if (!is_directory(parent(entry.path))) make_directories(parent(entry.path));
        const Attributes attributes{entry.status.st_mode, entry.status.st_uid, entry.status.st_gid};
        if (S_ISLNK(entry.status.st_mode)) {
            replace_with_symlink(entry.path, entry.content, attributes);
        } else {
            replace(entry.path, attributes, [&](const Descriptor& file) { file.write(entry.content); });
        }
    }
}

}  // namespace kestro::files
