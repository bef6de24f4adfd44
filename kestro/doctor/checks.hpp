// The single checks of a diagnosis.
#pragma once

#include "doctor/diagnosis.hpp"

namespace kestro::doctor {

// The node's own resources.
double get_inodes_usage(const std::string& path = "/");
nb::list check_mtu();
nb::dict check_storage(Self self);
bool check_zemo_vod_address(Self self, const std::string& field);
nb::object check_firewall_update(Self self);

// Its neighbours' ports.
nb::list get_port_status_list(nb::handle ip, nb::handle ports);
nb::list get_edge_port_status_list(Self self);
// Nothing when the peer file can't be used, which is logged.
std::optional<Strings> get_peering_ip_list(const std::string& engine_path);
// Gives the result with a true `api`, and logs it otherwise.
nb::object check_peering_ports(Self self, nb::handle api);

// Its packages.
void set_expected_sources(Self self);
nb::list check_package_sources(Self self, bool docker = false);
// None after a failure, which is logged.
nb::object check_kestro_packages(Self self);

// The services that it runs.
nb::object get_nginx_upstreams(Self self, const std::string& type);
nb::object get_vod_upstreams(Self self);
OrderedMap<std::string> check_player_config();
nb::list check_mailserver(Self self);

}  // namespace kestro::doctor
