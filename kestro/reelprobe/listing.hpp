#pragma once

#include "support/python.hpp"

namespace kestro::reelprobe {

struct File {
    std::string name;
    long long size;  // of a symbolic link, its own
};

// What `ls` would show, in no order. A directory that can't be read is logged and counts as empty.
std::vector<File> list_files(const std::string& directory);

}  // namespace kestro::reelprobe
