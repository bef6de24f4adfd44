// How an edge learns its origin's secret key and domains.
#pragma once

#include "support/dialog.hpp"

namespace kestro::outpost {

// The secret key, and the domains.
using OriginData = std::pair<std::string, Strings>;

// local_origin.cpp
// Empty when this machine carries no origin.
nb::dict load_origin_info_if_same_host();

// pin.cpp
// From the origin on this machine, else by PIN. Cancel ends the run.
OriginData resolve_secret_and_domains(const Dialog& dialog, const std::string& ip_origin);
void sync();

}  // namespace kestro::outpost
