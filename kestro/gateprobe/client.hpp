#pragma once

#include "support/python.hpp"

namespace kestro::gateprobe {

// The class `Gateprobe`.
inline nb::object type() { return py::from("kestro.gateprobe", "Gateprobe"); }

// The firewall report; it has a "CRITICAL" list only when something serious was found.
inline nb::object diagnose(nb::handle server_mode) { return type().attr("diagnose")(server_mode); }

}  // namespace kestro::gateprobe
