// Whatever holds the web ports before the edge's proxy does.
#pragma once

#include "support/dialog.hpp"

namespace kestro::outpost {

// True when the installation can't go on: a program holds port 80 or 443, or the check failed.
bool check_nginx_ports(const Dialog& dialog);
// Takes the host's own nginx files over into the proxy's directory.
void copy_solvik_nginx_conf();

}  // namespace kestro::outpost
