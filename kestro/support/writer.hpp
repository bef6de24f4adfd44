// What `files::write` is made of, for a caller that streams its content or decides every attribute.
#pragma once

#include "support/descriptor.hpp"

namespace kestro::files {

struct Attributes {
    mode_t mode;
    uid_t owner = static_cast<uid_t>(-1);  // ours
    gid_t group = static_cast<gid_t>(-1);
    std::optional<double> modified;
};

// Each replaces whatever has that name in one step; a symbolic link there is replaced, not followed.
void replace(const std::string& path, const Attributes& attributes, const std::function<void(const Descriptor&)>& fill);
void replace_with_symlink(const std::string& path, const std::string& target, const Attributes& attributes);
void replace_with_hard_link(const std::string& path, const std::string& target);

void set_directory_attributes(const std::string& path, const Attributes& attributes);

}  // namespace kestro::files
