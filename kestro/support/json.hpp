#pragma once

#include "support/python.hpp"

namespace kestro::json {

struct Style {
    std::optional<int> indent;
    bool ensure_ascii = true;
    bool others_as_text = false;  // what JSON can't hold is written as its text
};

// Raises `json.JSONDecodeError`, which is a ValueError.
inline nb::object parse(std::string_view text) { return py::from("json", "loads")(text); }

inline std::string render(nb::handle value, const Style& style = {}) {
    const nb::object fallback = style.others_as_text ? py::from("builtins", "str") : nb::none();
    return py::as_text(py::from("json", "dumps")(value, "indent"_a = style.indent,
                                                 "ensure_ascii"_a = style.ensure_ascii, "default"_a = fallback));
}

}  // namespace kestro::json
