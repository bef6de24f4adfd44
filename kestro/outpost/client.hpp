#pragma once

#include "support/python.hpp"

namespace kestro::outpost {

inline nb::object member(const char* name) { return py::from("kestro.outpost", "Outpost").attr(name); }

inline void install() { member("install")(); }
inline void uninstall() { member("uninstall")(); }
inline void upgrade(std::string_view tag) { member("upgrade")(tag); }
inline nb::object get_vinto_edge_updates() { return member("get_vinto_edge_updates")(); }
inline void docker_compose_pull() { member("docker_compose_pull")(); }
inline void up_containers_edge() { member("up_containers_edge")(); }
inline void configure_docker_mtu(long long mtu) { member("configure_docker_mtu")(mtu); }

inline void sync() { member("sync")(); }
inline void gate_up() { member("gate_up")(); }

}  // namespace kestro::outpost
