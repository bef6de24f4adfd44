// The texts of the rclone mount's systemd unit and of docker's drop-in.
#pragma once

#include "support/python.hpp"

namespace kestro::dov {

constexpr const char* kMountUnit = "rclone-startup-mount";
constexpr const char* kRcloneConfig = "/root/.config/rclone/rclone.conf";

std::string render_mount_unit(const std::string& remote, const std::string& local);

// The drop-in is also the file that `systemctl edit docker` writes, so only our own lines come and go.
std::string with_mount_dependency(std::string_view drop_in);
std::string without_mount_dependency(std::string_view drop_in);

}  // namespace kestro::dov
