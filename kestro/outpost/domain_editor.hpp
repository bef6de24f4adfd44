#pragma once

#include "outpost/server_file.hpp"
#include "support/dialog.hpp"

namespace kestro::outpost {

// Lets the operator pick among the origin's domains and name each one's organisation. Cancel ends the run.
Sites handle_domains(const Dialog& dialog, const Strings& origin_domains, Sites sites);
// Where the editor starts when the edge serves nothing yet.
Sites without_organizations(const Strings& domains);

}  // namespace kestro::outpost
