// Backup archives: pax tar in one gzip stream, by `tarfile` over zlib-ng.
#pragma once

#include "support/python.hpp"

namespace kestro::dov {

struct Tree {
    std::string directory;
    std::string left_out;  // the name of subdirectories that are not entered, at any depth
};

// archive_writer.cpp
// The archive is whole and on the disk when this returns, and gone when it raises.
void write_archive(const std::string& path, const std::vector<Tree>& trees);

// archive_reader.cpp
class ArchiveReader {
public:
    // Reads the whole archive once, and raises when any of it is damaged or missing.
    explicit ArchiveReader(const std::string& path);
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Hands each `TarInfo` to `take`, with the `TarFile` from which its content can be read meanwhile.
    void for_each(const std::function<void(nb::handle archive, nb::handle member)>& take) const;

private:
    nb::object file_;  // stays open, so that what was checked is what is extracted
    py::Finally close_;
    nb::object tar_;  // remembers the members, which are thus parsed only once
    nb::object end_of_members_;
};

// extraction.cpp
// Writes the members that belong inside the trees of `area`, and logs the others. Gives how many it left out.
// The files of `secrets` that it writes are 0600, whatever their members say.
size_t extract(const ArchiveReader& archive, const Strings& area, const Strings& secrets);

}  // namespace kestro::dov
