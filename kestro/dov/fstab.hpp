// The texts of /etc/fstab and of the kernel's table of mounts.
#pragma once

#include "support/python.hpp"

namespace kestro::dov {

using SourceTest = std::function<bool(const std::string& source)>;

std::string fstab_field(std::string_view value);
// Matches the mount-point field only: other file systems may have "storage" in their names. With `applies`,
// only the entries whose source it accepts go.
std::string without_mount(std::string_view fstab, std::string_view mount_point, const SourceTest& applies = {});

// The type of the file system mounted last on `mount_point`, from the text of /proc/self/mountinfo.
std::optional<std::string> top_mount_type(std::string_view mountinfo, std::string_view mount_point);

}  // namespace kestro::dov
