// The screens on which the operator describes an origin.
#pragma once

#include "dov/environment.hpp"
#include "stack/screens.hpp"

namespace kestro::dov {

// Edits the identity, the domains and their colours; false, after the cancellation message, on Cancel.
bool ask_installation(const Dialog& dialog, const stack::IdentityForm& form, Installation& installation);

}  // namespace kestro::dov
