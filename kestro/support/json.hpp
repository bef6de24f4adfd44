#pragma once

#include "support/python.hpp"

namespace kestro::json {

struct Style {
    std::optional<int> indent;
    bool ensure_ascii = true;
    bool others_as_text = false;  // what JSON can't hold is written as a text (`as_text`)
};

// A date and time as it is printed (2024-05-01 13:45:10), anything else as the interpreter shows it.
inline nb::object as_text(nb::handle value) {
    if (nb::isinstance(value, py::from("datetime", "datetime"))) return nb::str(value);
    return nb::repr(value);
}

// About how many objects decoding `text` makes: each holds some 50 to 100 bytes, whatever its length in the text.
std::size_t values_in(std::string_view text);

// Raises `json.JSONDecodeError`, which is a ValueError.
inline nb::object parse(std::string_view text) { return py::from("json", "loads")(text); }

inline std::string render(nb::handle value, const Style& style = {}) {
    const nb::object fallback = style.others_as_text ? nb::cpp_function(&as_text) : nb::none();
    return py::as_text(py::from("json", "dumps")(value, "indent"_a = style.indent,
                                                 "ensure_ascii"_a = style.ensure_ascii, "default"_a = fallback));
}

}  // namespace kestro::json
