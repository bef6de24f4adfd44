#pragma once

#include "support/python.hpp"

namespace kestro::dov {

// Changes the colours that are not empty and has the web container made anew. Refusals are `HTTPException`s.
void change_colors(const std::string& domain, const std::string& light_color_primary,
                   const std::string& light_color_secondary, const std::string& dark_color_primary,
                   const std::string& dark_color_secondary);
// A coroutine that starts the shell commands two seconds apart, and waits for none of them.
nb::object execute_async_commands(const Strings& commands);

}  // namespace kestro::dov
