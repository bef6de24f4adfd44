// The command and its handlers. `args` is the parsed command line.
#pragma once

#include "support/python.hpp"

namespace kestro::agent {

void run_command_line();

void update(nb::handle args);
void daemon(nb::handle args);

void install(nb::handle args);
void uninstall(nb::handle args);
void upgrade(nb::handle args);
void restart(nb::handle args);
void docker_login(nb::handle args);

void vinto(nb::handle args);
void source(nb::handle args);

inline bool flag(nb::handle args, const char* name) { return py::truthy(args.attr(name)); }
inline Strings words(nb::handle args, const char* name) { return nb::cast<Strings>(args.attr(name)); }

}  // namespace kestro::agent
