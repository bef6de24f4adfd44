#pragma once

#include "support/python.hpp"

namespace kestro::dirlogin {

// The groups that list the user. `self.ldap3` is the client package, `auth` an `Authentication`.
Strings authenticate(nb::handle self, nb::handle auth);

}  // namespace kestro::dirlogin
