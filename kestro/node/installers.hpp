// The two recording stacks, as the commands see them.
#pragma once

#include "dov/client.hpp"
#include "outpost/client.hpp"
#include "stack/layout.hpp"

namespace kestro::agent {

struct Installer {
    const char* word;  // on the command line
    const stack::Stack& stack;
    void (*install)();
    void (*uninstall)();
    void (*upgrade)(std::string_view tag);
    nb::object (*image_updates)();
    void (*pull)();
    void (*bring_up)();
    void (*set_mtu)(long long mtu);
};

inline constexpr Installer kInstallers[] = {
    {"vinto", stack::kOrigin, dov::install, dov::uninstall, dov::upgrade, dov::get_vinto_updates,
     dov::docker_compose_pull, dov::up_containers_origin, dov::configure_docker_mtu},
    {"vinto-edge", stack::kEdge, outpost::install, outpost::uninstall, outpost::upgrade,
     outpost::get_vinto_edge_updates, outpost::docker_compose_pull, outpost::up_containers_edge,
     outpost::configure_docker_mtu},
};

}  // namespace kestro::agent
