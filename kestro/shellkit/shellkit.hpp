/*
 * Declares the helpers that the Python module exposes. `LogFile` is an optional path, and `Blocks`
 * keeps nginx directives under the upstream name or location they belong to.
 */
#pragma once

#include "support/python.hpp"

namespace kestro::shellkit {

using LogFile = std::optional<std::string>;
using Blocks = OrderedMap<Strings>;

// console.cpp
void print_logging(const std::string& msg, const LogFile& log_file = {});
void separator(const LogFile& log_file);
void print_separator(const std::string& msg, const LogFile& log_file);
void os_system(const std::string& cmd, const std::string& error_text, const LogFile& log_file);
void docker_system_prune(const LogFile& log_file, bool all);
// Asks until `validate_function` returns something other than an empty string, and returns that
// value, not the typed answer.
nb::object input_validating(const std::string& msg, nb::handle validate_function, bool secret);

// templates.cpp
Blocks upstreams_origin(const std::string& origin_ip);
Blocks upstreams_edge(const std::string& edge_ip, const std::string& origin_ip);
Blocks locations_origin();
Blocks locations_edge(const std::string& domain, const std::string& organization);
// `ssl` adds the redirect to HTTPS; the TLS server itself comes from `server443`.
Strings server80(const std::string& domain, bool ssl);
Strings server443(const std::string& domain);
Strings server2336();

// certificate.cpp
bool generate_ssl(const std::string& domain, int cert_issuer);

}  // namespace kestro::shellkit
