// Coroutines for `asyncio`, made of C++ steps.
#pragma once

#include "support/python.hpp"

namespace kestro::coroutine {

// Does a piece of the work and returns what to await before the next piece, or None.
using Step = std::function<nb::object()>;

// A module that makes coroutines calls this as it loads.
void define_type(nb::module_& module);
// Nothing runs until the result is awaited.
nb::object make(std::vector<Step> steps);
// `asyncio.run`, for any awaitable.
void run(nb::handle awaitable);

}  // namespace kestro::coroutine
