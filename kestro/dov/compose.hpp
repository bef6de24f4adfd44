#pragma once

namespace kestro::dov {

void up_containers_origin();
void down_containers_origin();
void restart_containers_origin();
// Reports a failure in the log and returns.
void restart_packetizer_containers_origin();
void docker_compose_pull();

}  // namespace kestro::dov
