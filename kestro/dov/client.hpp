#pragma once

#include "support/python.hpp"

namespace kestro::dov {

inline nb::object member(const char* name) { return py::from("kestro.dov", "Dov").attr(name); }

inline nb::object get_vinto_updates() { return member("get_vinto_updates")(); }

}  // namespace kestro::dov
