// The edge's settings: the record, and the environment file that is filled from it.
#pragma once

#include "stack/layout.hpp"

namespace kestro::outpost {

using stack::kEdge;

// The arguments are stored as they come: an MTU read from the file is a text.
nb::dict get_data(nb::handle uuid, nb::handle hostname, nb::handle isp_name, nb::handle ip,
                  const std::string& ip_origin, nb::handle secret_key, nb::handle docker_mtu);
nb::dict record_of(const stack::Identity& node, const std::string& secret_key, nb::handle docker_mtu);
// Raises for a missing setting, or a missing identity file, that the record needs.
void require_record_prerequisites();

void generate_jwt_from_env();
nb::object get_jwt_with_info();
void configure_env(nb::handle info_data);
void setup_env(nb::handle info_data);
void configure_docker_mtu(long long docker_mtu);

}  // namespace kestro::outpost
