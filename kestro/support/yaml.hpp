#pragma once

#include "support/python.hpp"

namespace kestro::yaml {

// Raises `yaml.YAMLError`.
inline nb::object parse(std::string_view text) { return py::from("yaml", "safe_load")(text); }
// The same, with `name` where the errors would say "<unicode string>".
inline nb::object parse(std::string_view text, std::string_view name) {
    const nb::object stream = py::from("io", "StringIO")(py::str(text));
    stream.attr("name") = name;
    return py::from("yaml", "safe_load")(stream);
}

// Block style, with the keys in their order.
inline std::string render(nb::handle value) {
    return py::as_text(py::from("yaml", "safe_dump")(value, "default_flow_style"_a = false, "sort_keys"_a = false,
                                                     "allow_unicode"_a = true));
}

}  // namespace kestro::yaml
