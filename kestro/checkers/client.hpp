#pragma once

#include "support/machine.hpp"
#include "support/python.hpp"
#include "support/text.hpp"

namespace kestro::checkers {

inline nb::object get(const char* validator) { return py::from("kestro.checkers", validator); }

inline bool accepts(const char* validator, std::string_view value) { return py::truthy(get(validator)(value)); }

// `validate_hostname` takes the 253 characters of a name in DNS; the kernel takes fewer.
inline bool accepts_machine_name(std::string_view value) {
    return accepts("validate_hostname", value) && text::length(text::strip(value)) <= machine::kLongestHostName;
}

// Six hexadecimal digits, or the empty text.
inline std::string validate_color(std::string_view value) { return py::as_text(get("validate_color")(value)); }

inline Strings forbidden_roots() { return nb::cast<Strings>(get("FORBIDDEN_ROOTS")); }

}  // namespace kestro::checkers
