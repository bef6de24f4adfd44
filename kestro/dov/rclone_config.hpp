// rclone's configuration file, which we write ourselves so that no password passes on a command line.
#pragma once

#include "support/python.hpp"

namespace kestro::dov {

// The file with the section `name` in place of any that it had, and every other line kept. Raises ValueError
// for a value that rclone would read back otherwise, or that would add lines of its own.
std::string with_remote(std::string_view config, std::string_view name, const OrderedMap<std::string>& settings);

// The configuration file that `rclone config file` names.
std::string config_path_of(std::string_view answer);

}  // namespace kestro::dov
