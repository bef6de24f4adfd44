// A file as it is now, with the symbolic links that lead to it, so that what a program changes can be undone.
#pragma once

#include <sys/stat.h>

#include "support/python.hpp"

namespace kestro::files {

class Snapshot {
public:
    // Keeps each link on the way from `path` and the regular file at its end; it stops where nothing is, or
    // something else.
    explicit Snapshot(const std::string& path);

    // Puts back what changed: each link's target, the file's content, mode and owner. What was not there stays as it
    // is now.
    void put_back() const;

private:
    struct Entry {
        std::string path;
        struct stat status;   // of the entry itself, not of what it names
        std::string content;  // a link's target, or the file's bytes
    };
    static bool is_unchanged(const Entry& entry);

    std::vector<Entry> entries_;
};

}  // namespace kestro::files
