// What a stack needs of the host's own services.
#pragma once

#include "stack/layout.hpp"

namespace kestro::stack {

void configure_logrotate(const Stack& stack);
// Docker's network and logging, the stack's log rotation, then a restart of docker.
void configure_docker_and_logs(const Stack& stack);
void prune_docker(const Stack& stack);

}  // namespace kestro::stack
