#pragma once

#include <sys/types.h>

#include "support/python.hpp"

namespace kestro::files {

// Makes a system call about `path` without the GIL, again after a signal, and raises its OSError.
long system_call(const std::string& path, const std::function<long()>& call);

// An open file.
class Descriptor {
public:
    // Errors name `shown_path` when there is one.
    Descriptor(const std::string& path, int flags, mode_t mode = 0666, const std::string& shown_path = "");
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();

    int number() const { return number_; }
    void read_blocks(const std::function<void(std::string_view)>& take) const;
    std::string read_all() const;
    void write(std::string_view data) const;
    void sync() const;
    // Some file systems report a failed write only here.
    void close();

private:
    std::string path_;
    int number_;
};

}  // namespace kestro::files
