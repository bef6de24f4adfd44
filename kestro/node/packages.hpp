// The node's apt packages. An index maps each name to its "current" version and, if there is one, a "latest".
#pragma once

#include "support/python.hpp"

namespace kestro::agent {

constexpr const char* kOwnPackage = "kestro";
// For an apt command that downloads or installs.
constexpr double kAptSeconds = 600;

// Every installed package, with "latest" empty.
nb::dict check_packages();
// Fills in "latest" from what apt knows now, and returns the same index.
nb::object check_upgrades(const nb::object& index);
// Says why when it gives false.
bool is_package_updated(const std::string& name);

// Goes by the first three numbers, and is false as soon as it meets anything else. The whole fleet upgrades by this
// rule, so a new revision ("1.2.0-2") deliberately does not count.
bool is_upgrade(const std::string& current, const std::string& latest);
// Whether the central server's answer offers a newer version of an installed package.
bool has_upgrades(nb::handle index, nb::handle answer);

}  // namespace kestro::agent
