#pragma once

#include "support/errors.hpp"

namespace kestro::exceptions {

inline nb::object type(const char* name) { return py::from("kestro.exceptions", name); }

[[noreturn]] inline void raise(const char* name, std::string_view message) { errors::raise(type(name), message); }

[[noreturn]] inline void raise(const char* name) { errors::raise(type(name)); }

}  // namespace kestro::exceptions
