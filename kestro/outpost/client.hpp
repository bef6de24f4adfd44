#pragma once

#include "support/python.hpp"

namespace kestro::outpost {

inline nb::object member(const char* name) { return py::from("kestro.outpost", "Outpost").attr(name); }

inline nb::object get_vinto_edge_updates() { return member("get_vinto_edge_updates")(); }

}  // namespace kestro::outpost
