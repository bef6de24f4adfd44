#pragma once

#include "support/python.hpp"

namespace kestro::accelkit::installer {

// A step that fails raises, and no later one runs; the GPU variant without a CUDA toolkit raises before the first.
void install(nb::handle args);
// "major.minor", or the empty text when there is no usable CUDA toolkit.
std::string get_cuda_version();

}  // namespace kestro::accelkit::installer
