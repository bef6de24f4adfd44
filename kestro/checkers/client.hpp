#pragma once

#include "support/python.hpp"

namespace kestro::checkers {

inline nb::object get(const char* validator) { return py::from("kestro.checkers", validator); }

inline bool accepts(const char* validator, std::string_view value) { return py::truthy(get(validator)(value)); }

// Six hexadecimal digits, or the empty text.
inline std::string validate_color(std::string_view value) { return py::as_text(get("validate_color")(value)); }

inline Strings forbidden_roots() { return nb::cast<Strings>(get("FORBIDDEN_ROOTS")); }

}  // namespace kestro::checkers
