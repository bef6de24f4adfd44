// The room that an address pool leaves docker on this node.
#pragma once

#include "support/python.hpp"

namespace kestro::platform {

// Raises ValueError, naming what stands there, when the pool `network` (an IPv4Network) cut into subnets of `size`
// bits leaves docker too few of them for the networks it makes here. `docker0_kept`: docker keeps its bridge's
// address when it restarts (it does with live-restore).
void refuse_crowded_pool(const std::string& typed, nb::handle network, int size, bool docker0_kept);

}  // namespace kestro::platform
