#pragma once

#include "support/python.hpp"

namespace kestro::decorators {

// Puts the host-name guard around functions of a module, or methods of a class.
inline void require_valid_hostname(nb::handle owner, std::initializer_list<const char*> names) {
    const nb::object guard = py::from("kestro.decorators", "require_valid_hostname");
    for (const char* name : names) owner.attr(name) = guard(owner.attr(name));
}

}  // namespace kestro::decorators
