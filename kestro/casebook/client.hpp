#pragma once

#include "support/python.hpp"

namespace kestro::casebook {

// The class `Casebook`.
inline nb::object type() { return py::from("kestro.casebook", "Casebook"); }

inline void set_loggger() { type().attr("set_loggger")(); }

// Ends with the summary of outdated packages.
inline void write_streaming_report(nb::handle result, nb::handle engine) {
    type().attr("get_casebook")(result, engine);
}
inline void write_recording_report(nb::handle result) {
    type().attr("get_casebook")(result, nb::none(), "docker"_a = true);
}

}  // namespace kestro::casebook
