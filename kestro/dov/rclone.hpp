// Remote storage through rclone. There is one such mount at a time.
#pragma once

#include "support/python.hpp"

namespace kestro::dov {

// rclone.cpp
void mount_storage_rclone_sftp(const std::string& host, nb::handle port, const std::string& user,
                               const std::string& password, const std::string& local_directory,
                               const std::string& remote_directory);
void add_rclone_mount_to_startup(const std::string& remote, const std::string& local);
void unmount_storage_rclone(const std::string& directory);

// dropbox.cpp
void mount_dropbox_storage(const std::string& local_directory, const std::string& remote_directory);
// Starts rclone's web flow, which outlives the call, and gives its address under "auth_url".
OrderedMap<std::string> authorize_dropbox();
bool is_dropbox_authorized();

}  // namespace kestro::dov
