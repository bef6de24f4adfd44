// The signed settings record: one HS256 token, under a key that is tied to the node's identity.
#pragma once

#include "stack/env_text.hpp"
#include "stack/layout.hpp"

namespace kestro::stack {

std::string jwt_key();
void save_jwt_with_info(const Stack& stack, nb::handle info_data);

// The verified record as `interpret` gives it back, or the text "env file not found". A missing record is
// first rebuilt by `regenerate`; one that was signed for another node ends the run.
nb::object get_jwt_with_info(const Stack& stack, const std::function<void()>& regenerate,
                             const std::function<nb::object(nb::object)>& interpret);
// The payload, whoever signed it.
nb::object read_unverified_record(const Stack& stack);

// The values of an environment file; a ValueError names the first of `keys` that it lacks.
Values required_values(const Stack& stack, std::string_view content, const Strings& keys);
// From what `get_jwt_with_info` gave; raises when that was no record.
Identity recorded_identity(nb::handle info_data);

}  // namespace kestro::stack
