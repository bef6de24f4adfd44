// Calls into `kestro.node`, which is imported only when one of them runs.
#pragma once

#include "support/python.hpp"

namespace kestro::node {

constexpr const char* kConfigDirectory = "/etc/kestro";

inline nb::object get(const char* name) { return py::from("kestro.node", name); }

// Puts the node's identifier into the request headers.
inline void load(std::string_view conf = kConfigDirectory) { get("load")(conf); }
inline OrderedMap<std::string> headers() { return nb::cast<OrderedMap<std::string>>(get("HEADERS")); }

// The package index: each installed package's "current" and "latest" version, by name.
inline nb::object check_packages() { return get("check_packages")(); }
inline nb::object check_upgrades(nb::handle index) { return get("check_upgrades")(index); }
// Reports the index to the central server, and returns its answer.
inline nb::object central_update(nb::handle index) { return get("Central")().attr("update")(index); }

}  // namespace kestro::node
