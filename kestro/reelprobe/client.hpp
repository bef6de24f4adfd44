#pragma once

#include "support/python.hpp"

namespace kestro::reelprobe {

// A `VodsMissingImages` for this node. It reads the engine's configuration and the node's identity.
inline nb::object make_probe() {
    const nb::object module = py::module("kestro.reelprobe");
    return module.attr("VodsMissingImages")(module.attr("VodClientAPI")(module.attr("Env")()));
}

inline nb::object get_missing(nb::handle probe, std::string_view directory) {
    return probe.attr("get_missing")(directory);
}

}  // namespace kestro::reelprobe
