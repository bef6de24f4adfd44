// Regular expressions, by Python's `re`.
#pragma once

#include "support/python.hpp"

namespace kestro::pattern {

// The whole match, then each group; a group that took no part is empty.
using Groups = Strings;

std::optional<Groups> search(std::string_view expression, std::string_view text);
std::optional<Groups> match(std::string_view expression, std::string_view text);
std::optional<Groups> full_match(std::string_view expression, std::string_view text);
std::vector<Groups> find_all(std::string_view expression, std::string_view text);
std::string escape(std::string_view literal);

}  // namespace kestro::pattern
