// nginx blocks as text.
#pragma once

#include "support/python.hpp"

namespace kestro::stack {

constexpr const char* kUpstreamsFile = "upstreams.conf";

std::string render_upstreams(const OrderedMap<Strings>& upstreams);
// Without a line end after its closing brace.
std::string render_server(const Strings& directives, const OrderedMap<Strings>& locations);

}  // namespace kestro::stack
