// The lists of the `vinto` command's actions.
#pragma once

#include "support/python.hpp"

namespace kestro::agent {

// For `--help`.
std::string vinto_help();
// After an unknown action.
std::string vinto_usage();
std::string gate_usage();

}  // namespace kestro::agent
