#include "support/descriptor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "support/errors.hpp"

namespace kestro::files {

long system_call(const std::string& path, const std::function<long()>& call) {
    if (path.find('\0') != path.npos) errors::raise(PyExc_ValueError, "embedded null byte");
    for (;;) {
        long result = 0;
        py::without_gil([&] { result = call(); });
        if (result >= 0) return result;
        if (errno != EINTR) errors::raise_os_error(path);
        py::check_signals();
    }
}

Descriptor::Descriptor(const std::string& path, int flags, mode_t mode, const std::string& shown_path)
    : path_(shown_path.empty() ? path : shown_path),
      number_(static_cast<int>(system_call(path_, [&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); }))) {}

Descriptor::~Descriptor() {
    if (number_ >= 0) ::close(number_);
}

void Descriptor::read_blocks(const std::function<void(std::string_view)>& take) const {
    char block[1 << 16];
    while (const long size = system_call(path_, [&] { return ::read(number_, block, sizeof block); })) {
        take({block, static_cast<size_t>(size)});
        py::check_signals();
    }
}

std::string Descriptor::read_all() const {
    std::string content;
    read_blocks([&](std::string_view block) { content += block; });
    return content;
}

void Descriptor::write(std::string_view data) const {
    while (!data.empty()) {
        data.remove_prefix(system_call(path_, [&] { return ::write(number_, data.data(), data.size()); }));
    }
}

void Descriptor::sync() const {
    system_call(path_, [&] { return ::fsync(number_); });
}

void Descriptor::close() {
    const int number = std::exchange(number_, -1);
    // After EINTR the descriptor is closed all the same, and its number may already be someone else's.
    system_call(path_, [&] { return ::close(number) == 0 || errno == EINTR ? 0 : -1; });
}

}  // namespace kestro::files
