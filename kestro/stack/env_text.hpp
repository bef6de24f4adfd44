// The text of an environment file. A line belongs to a key when it begins with the key and "=".
#pragma once

#include "stack/layout.hpp"

namespace kestro::stack {

using Values = OrderedMap<std::string>;

constexpr const char* kMask = "********";

// Every key with its whole, stripped value; a later line replaces an earlier one.
Values parse_env(std::string_view content);
// The value on the key's first line, or the empty text.
std::string env_value(std::string_view content, std::string_view key);
// Raises ValueError for a value that would spill into another line.
void require_single_lines(const Values& values);
// Rewrites the lines of the given keys and keeps every other byte; adds no line.
std::string with_values(std::string_view content, const Values& values);

Identity identity_of(const Values& values);

bool is_secret_key(std::string_view key);
std::string with_secrets_masked(std::string_view content);

// A domain or an address as the files hold it.
std::string without_scheme(std::string_view address);

}  // namespace kestro::stack
