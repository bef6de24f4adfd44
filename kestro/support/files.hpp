// Files and directories. Failures raise the OSError subclass that Python would.
#pragma once

#include <sys/stat.h>

#include "support/python.hpp"

namespace kestro::files {

constexpr mode_t kSecret = 0600;

std::string join(std::string_view directory, std::string_view name);
std::string base_name(std::string_view path);
std::string parent(std::string_view path);
// A name that stays inside the directory it is joined to.
bool is_single_component(std::string_view name);
std::string real_path(const std::string& path);

// These follow symbolic links, and never raise.
std::optional<struct stat> status(const std::string& path);
bool exists(const std::string& path);
bool is_file(const std::string& path);
bool is_directory(const std::string& path);
bool is_symlink(const std::string& path);

// Seconds since the epoch.
double modification_time(const std::string& path);
// The names in a directory, sorted.
Strings list(const std::string& directory);
// In the order that the file system gives.
Strings list_unsorted(const std::string& directory);
std::string read(const std::string& path);
// Nothing when the file does not exist; other failures raise.
std::optional<std::string> read_if_exists(const std::string& path);
// Raises the OSError that names `path`, and where a link there leads, when what is there is not a regular file (a
// device, a FIFO, a socket, a directory). Nothing there is no error.
void require_regular(const std::string& path);
// Reads a regular file only: anything else is refused as above, and not opened, since opening a FIFO waits.
std::string read_regular(const std::string& path);

// Replaces the file in one step: a kill or a full disk leaves the old one or the new one. It follows a
// symbolic link and keeps the old file's mode and owner; `mode` is for a new file. What is not a regular file, also
// behind a link, is refused as `require_regular` does, and stays as it was.
void write(const std::string& path, std::string_view content, mode_t mode = 0644);
// The same, with the source's content, mode and owner.
void copy(const std::string& source, const std::string& target);
// What a killed `write` may have left behind.
bool is_unfinished_write(std::string_view name);
// For logs.
void append(const std::string& path, std::string_view content);
// Empties a log where it is, or makes it: whoever appends to it goes on at its new end.
void empty(const std::string& path);
// For kernel attributes, which can't be renamed over.
void write_in_place(const std::string& path, std::string_view content);
// Gives a finished file its name, and makes that last.
void rename(const std::string& source, const std::string& target);

void make_directories(const std::string& path);
void change_mode(const std::string& path, mode_t mode);
void remove(const std::string& path);
// False when there was nothing to remove.
bool remove_if_exists(const std::string& path);
void remove_directory_if_empty(const std::string& path);
// Follows no symbolic link, accepts a missing path, and leaves a mount point in place, empty.
void remove_tree(const std::string& path);

}  // namespace kestro::files
