#include "support/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "support/descriptor.hpp"
#include "support/errors.hpp"
#include "support/text.hpp"

namespace kestro::files {
namespace {

nb::object os_call(const char* module_name, const char* function, const std::string& path) {
    return py::call_blocking(py::from(module_name, function), nb::make_tuple(path));
}

mode_t type_of(const std::string& path) {
    const auto found = status(path);
    return found ? found->st_mode & S_IFMT : 0;
}

}  // namespace

std::string join(std::string_view directory, std::string_view name) {
    return text::cat(directory, directory.empty() || directory.ends_with('/') ? "" : "/", name);
}

std::string base_name(std::string_view path) { return std::string(path.substr(path.rfind('/') + 1)); }

std::string parent(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == path.npos ? "." : std::string(path.substr(0, std::max<size_t>(slash, 1)));
}

bool is_single_component(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && !text::contains_any(name, std::string_view("/\0", 2));
}

std::string real_path(const std::string& path) { return py::as_text(os_call("os.path", "realpath", path)); }

std::optional<struct stat> status(const std::string& path) {
    struct stat found{};
    bool ok = path.find('\0') == path.npos;
    if (ok) py::without_gil([&] { ok = ::stat(path.c_str(), &found) == 0; });
    return ok ? std::optional(found) : std::nullopt;
}

bool exists(const std::string& path) { return type_of(path) != 0; }

bool is_file(const std::string& path) { return type_of(path) == S_IFREG; }

bool is_directory(const std::string& path) { return type_of(path) == S_IFDIR; }

bool is_symlink(const std::string& path) { return py::truthy(os_call("os.path", "islink", path)); }

double modification_time(const std::string& path) { return nb::cast<double>(os_call("os.path", "getmtime", path)); }

Strings list_unsorted(const std::string& directory) { return nb::cast<Strings>(os_call("os", "listdir", directory)); }

Strings list(const std::string& directory) {
    Strings names = list_unsorted(directory);
    std::sort(names.begin(), names.end());
    return names;
}

std::string read(const std::string& path) { return Descriptor(path, O_RDONLY).read_all(); }

void require_regular(const std::string& path) {
    const auto found = status(path);
    if (!found || S_ISREG(found->st_mode)) return;
    const bool directory = S_ISDIR(found->st_mode);
    const nb::object target = is_symlink(path) ? py::str(real_path(path)) : nb::none();
    errors::raise(nb::handle(PyExc_OSError)(directory ? EISDIR : EINVAL,
                                            directory ? "Is a directory" : "Not a regular file", py::str(path),
                                            nb::none(), target));
}

std::string read_regular(const std::string& path) {
    require_regular(path);
    return read(path);
}

std::optional<std::string> read_if_exists(const std::string& path) {
    std::optional<std::string> content;
    (void)errors::attempt(PyExc_FileNotFoundError, [&] { content = read(path); });
    return content;
}

void make_directories(const std::string& path) { py::from("os", "makedirs")(path, "exist_ok"_a = true); }

void change_mode(const std::string& path, mode_t mode) {
    system_call(path, [&] { return ::chmod(path.c_str(), mode); });
}

void remove(const std::string& path) {
    system_call(path, [&] { return ::unlink(path.c_str()); });
}

void remove_directory_if_empty(const std::string& path) {
    py::without_gil([&] { ::rmdir(path.c_str()); });
}

bool remove_if_exists(const std::string& path) {
    return !errors::attempt(PyExc_FileNotFoundError, [&] { remove(path); });
}

}  // namespace kestro::files
