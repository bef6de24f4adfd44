#pragma once

#include "support/python.hpp"

namespace kestro::doctor {

// A diagnosis object, by either name of its class. Making one empties the diagnosis log and sends logging there.
inline nb::object make(const char* class_name) { return py::from("kestro.doctor", class_name)(); }

// Each of these, when called, builds a result dictionary.
inline nb::object recording_builder(nb::handle diagnosis) { return diagnosis.attr("get_vinto_json"); }
inline nb::object streaming_builder(nb::handle diagnosis) { return diagnosis.attr("get_solvik_json"); }

}  // namespace kestro::doctor
