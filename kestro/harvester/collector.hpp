// The methods of `Harvester`. Its state is the Python object's attributes, which a host may change.
#pragma once

#include "support/python.hpp"

namespace kestro::harvester {

void initialise(nb::handle self, const char* doctor_class);
// Starts the thread, which is a daemon only if the caller's is.
void start(nb::handle self);
// One pass after another, with the pause that the module's `COLLECT_INTERVAL` gives between them.
[[noreturn]] void collect(nb::handle self, const char* module_path);

}  // namespace kestro::harvester
