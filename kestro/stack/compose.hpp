// The compose command lines of a stack, ready for `os_system`.
#pragma once

#include "stack/layout.hpp"

namespace kestro::stack {

// `docker compose -f <file>... <action>`, with the main file first.
std::string compose_line(const Stack& stack, std::string_view action);
// For an action that starts containers. The origin's main file comes last, so that it overrides the packetizer's.
std::string compose_start_line(const Stack& stack, std::string_view action);

// The short identifiers of the stack's containers, running or not; not those of another compose file that gives its
// containers the stack's project name.
Strings containers_of(const Stack& stack);

// Docker removes no network that a running container uses, and the stack would stay down: while containers that are
// not the stack's use its network, this names them and ends the run with status 1, before anything changes. Where the
// network can't be listed, taking the stack down reports what is wrong.
void refuse_foreign_containers(const Stack& stack);

constexpr const char* kComposeUp = "up -d --remove-orphans";

// Takes the containers down, then removes the stack's network; refuses first as `refuse_foreign_containers` does.
// `name` is "Origin" or "Edge".
void down_containers(const Stack& stack, std::string_view name);
// The same when the compose files may be missing, broken or not the ones that the containers came from.
void force_down_containers(const Stack& stack, std::string_view name);
// `name` as in "Pulling docker images <name>".
void pull_images(const Stack& stack, std::string_view name);

}  // namespace kestro::stack
