#pragma once

#include "support/python.hpp"

namespace kestro::disk {

constexpr const char* kModule = "kestro.disk";

// The console flows. Either may end the run.
inline void run_repair_flow() { py::from(kModule, "disk_fix")(); }
inline void run_restore_flow() { py::from(kModule, "disk_restore")(); }

}  // namespace kestro::disk
