#include <fcntl.h>
#include <unistd.h>

#include "support/descriptor.hpp"
#include "support/files.hpp"

namespace kestro::files {
namespace {

std::string without_final_slashes(std::string path) {
    while (path.size() > 1 && path.ends_with('/')) path.pop_back();
    return path;
}

// Works from the parent's descriptor, so that a link swapped in on the way leads nowhere else.
// False when a mount point had to stay.
bool remove_entry(int directory, const std::string& name, const std::string& path) {
    py::check_signals();
    bool is_tree = false;
    system_call(path, [&] {
        const int result = ::unlinkat(directory, name.c_str(), 0);
        is_tree = result != 0 && errno == EISDIR;
        return is_tree || (result != 0 && errno == ENOENT) ? 0 : result;
    });
    if (!is_tree) return true;

    const int tree = static_cast<int>(system_call(
        path, [&] { return ::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
    const py::Finally close([&] { ::close(tree); });
    bool removed = true;
    for (const auto& entry : nb::cast<Strings>(py::call_blocking(py::from("os", "listdir"), nb::make_tuple(tree)))) {
        removed &= remove_entry(tree, entry, join(path, entry));
    }
    if (!removed) return false;
    system_call(path, [&] {
        removed = ::unlinkat(directory, name.c_str(), AT_REMOVEDIR) == 0;
        return removed || errno == EBUSY ? 0 : -1;
    });
    return removed;
}

}  // namespace

void remove_tree(const std::string& path) {
    // With its final slash, a symbolic link would name its target.
    const std::string name = without_final_slashes(path);
    remove_entry(AT_FDCWD, name, name);
}

}  // namespace kestro::files
