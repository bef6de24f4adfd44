// Each domain's colours, as the environment file holds them.
#pragma once

#include <array>

#include "stack/env_text.hpp"

namespace kestro::dov {

struct ColorRole {
    const char* key;         // in `color_dict`
    const char* env_prefix;  // followed by the domain
    const char* label;
};

constexpr std::array<ColorRole, 4> kColorRoles{{
    {"light_color_primary", "VITE_WEB_PRIMARY_COLOR_LIGHT_", "Tema Claro Cor Primária"},
    {"light_color_secondary", "VITE_WEB_SECONDARY_COLOR_LIGHT_", "Tema Claro Cor Secundária"},
    {"dark_color_primary", "VITE_WEB_PRIMARY_COLOR_DARK_", "Tema Escuro Cor Primária"},
    {"dark_color_secondary", "VITE_WEB_SECONDARY_COLOR_DARK_", "Tema Escuro Cor Secundária"},
}};

// Six hexadecimal digits under each role's key.
using Colors = OrderedMap<std::string>;

struct Themes {
    Strings domains;  // with or without a scheme
    OrderedMap<Colors> colors;
};

Themes read_themes(const stack::Values& env);
// These rewrite a domain's lines where they stand, and add the missing ones at the end. A domain without colours
// is a KeyError.
std::string with_themes(std::string_view env_text, const Themes& themes, const std::string& isp_name);
std::string with_colors(std::string_view env_text, const std::string& bare_domain, const Colors& colors);

}  // namespace kestro::dov
