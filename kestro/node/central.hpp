// The link to the central management server.
#pragma once

#include "support/python.hpp"

namespace kestro::agent {

// Seconds to connect, and to wait for each read.
using Timeout = std::pair<double, double>;
constexpr Timeout kCentralTimeout{6, 20};

// The module's `CENTRAL`; empty when the setting is missing.
std::string central_address();
OrderedMap<std::string> initial_headers(std::string_view version);
// Puts the identifier from `conf`/node.uuid into the module's `HEADERS`.
void load_identity(const std::string& conf);
// The server's decoded answer. Every failure is a CentralError.
nb::object report_inventory(nb::handle index, Timeout timeout = kCentralTimeout);

}  // namespace kestro::agent
