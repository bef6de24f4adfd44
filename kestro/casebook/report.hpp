#pragma once

#include "support/python.hpp"

namespace kestro::casebook {

// Sends the root logger to the diagnosis log, emptied first, and to standard error.
void route_logging();
// Logs a diagnosis. With `docker` None it ends with the summary of outdated packages.
void write_report(nb::handle result, nb::handle engine, nb::handle docker);

}  // namespace kestro::casebook
