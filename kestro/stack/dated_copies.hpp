// Copies of configuration files, kept beside them as <name>.<time>.bkp.
#pragma once

#include "stack/layout.hpp"

namespace kestro::stack {

// One copy of the environment file, stamped with the seconds since the epoch.
void create_env_bkp(const Stack& stack);
// Copies every file of the directories and keeps its newest copies. A copy that fails ends the run.
void backup_config_files(const Stack& stack, const Strings& directories);

}  // namespace kestro::stack
