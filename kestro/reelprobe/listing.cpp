// An image directory holds hundreds of thousands of files, so it is read without making Python objects.
#include "reelprobe/listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "support/console.hpp"
#include "support/descriptor.hpp"
#include "support/errors.hpp"

namespace kestro::reelprobe {
namespace {

// Entries between two looks for Ctrl-C.
constexpr int kBatchSize = 4096;

// As a system call: 1 while there is more, 0 at the end, -1 with `errno`.
long read_batch(DIR* directory, std::vector<File>& found) {
    for (int count = 0; count < kBatchSize; ++count) {
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (!entry) return errno == 0 ? 0 : -1;
        if (entry->d_name[0] == '.') continue;
        struct stat status{};
        const int descriptor = ::dirfd(directory);
        if (descriptor < 0) return -1;
        if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        found.push_back({entry->d_name, status.st_size});
    }
    return 1;
}

std::vector<File> read_directory(const std::string& path) {
    DIR* directory = nullptr;
    files::system_call(path, [&] {
        directory = ::opendir(path.c_str());
        return directory ? 0 : -1;
    });
    const py::Finally close([&] { ::closedir(directory); });
    std::vector<File> found;
    while (files::system_call(path, [&] { return read_batch(directory, found); })) py::check_signals();
    return found;
}

}  // namespace

std::vector<File> list_files(const std::string& directory) {
    std::vector<File> found;
    const auto error = errors::attempt(PyExc_OSError, [&] { found = read_directory(directory); });
    if (error) log::error(error->text());
    return found;
}

}  // namespace kestro::reelprobe
