#pragma once

#include "support/python.hpp"

namespace kestro::accelkit {

// `args` is the parsed command line.
inline void install(nb::handle args) { py::from("kestro.accelkit", "Accelkit").attr("install")(args); }

}  // namespace kestro::accelkit
