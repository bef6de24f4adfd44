#pragma once

namespace kestro::outpost {

void create_prometheus_directory();
void up_containers_edge();
void down_containers_edge();
void restart_containers_edge();
void docker_compose_pull();

}  // namespace kestro::outpost
