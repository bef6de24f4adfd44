// The installation's settings. Names are given without their "KESTRO_".
#pragma once

#include "support/python.hpp"

namespace kestro::settings {

// Called once, as a module loads: the environment, then /etc/kestro/settings.env, then the package's defaults.
void load();

// Empty when the setting is missing.
std::string get(std::string_view name);
// The setting as a `str` whose representation hides it: `help()` shows a class attribute by its representation.
nb::object secret(std::string_view name);
// Raises a RuntimeError that says `missing_text` when it is missing.
std::string require(std::string_view name);
void require_all(std::initializer_list<std::string_view> names);
// Names the setting and the file it belongs in.
std::string missing_text(std::string_view name);

// The host name in CENTRAL; empty when that is missing.
std::string central_host();
// For a message in Portuguese: that host name, or words that say why there is none.
std::string central_in_words();

}  // namespace kestro::settings
