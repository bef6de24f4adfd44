// What the operator starts.
#pragma once

#include "support/python.hpp"

namespace kestro::dov {

// install.cpp
bool is_vinto_installed();
void install();
void reinstall();

// upgrade.cpp
// True when there was no stack to upgrade.
std::optional<bool> upgrade(const std::string& tag);
void backup_config_files();
Strings image_repositories();
nb::object get_vinto_updates();

// uninstall.cpp
void uninstall();

// pin.cpp
void share();
void create_pin_file(const std::string& pin);
// The empty text when no PIN was shared.
std::string read_pin();

}  // namespace kestro::dov
