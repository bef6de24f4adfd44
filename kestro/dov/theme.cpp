#include "dov/theme.hpp"

#include "support/errors.hpp"
#include "support/text.hpp"

namespace kestro::dov {
namespace {

using stack::without_scheme;
using text::cat;

constexpr std::string_view kNamePrefix = "VITE_WEB_SERVER_NAME_";

const Colors& colors_of(const Themes& themes, const std::string& bare_domain) {
    if (const Colors* colors = themes.colors.find(bare_domain)) return *colors;
    for (const auto& [domain, colors] : themes.colors) {
        if (without_scheme(domain) == bare_domain) return colors;
    }
    errors::raise(PyExc_KeyError, bare_domain);
}

stack::Values color_values(const std::string& bare_domain, const Colors& colors) {
    stack::Values values;
    for (const ColorRole& role : kColorRoles) {
        if (!colors.contains(role.key)) errors::raise(PyExc_KeyError, role.key);
        values.emplace_back(role.env_prefix + bare_domain, '#' + text::strip(colors.get(role.key), "#"));
    }
    return values;
}

// Like `with_values`, but a key that has no line gets one at the end.
std::string with_all_values(std::string_view env_text, const stack::Values& values) {
    std::string result = stack::with_values(env_text, values);
    const stack::Values present = stack::parse_env(result);
    for (const auto& [key, value] : values) {
        if (present.contains(key)) continue;
        if (!result.empty() && !result.ends_with('\n')) result += '\n';
        result += cat(key, '=', value, '\n');
    }
    return result;
}

stack::Values theme_values(const Themes& themes, const std::string& isp_name) {
    stack::Values values;
    for (const std::string& listed : themes.domains) {
        const std::string domain = without_scheme(listed);
        values.entry(cat(kNamePrefix, domain)) = isp_name;
        for (const auto& [key, value] : color_values(domain, colors_of(themes, domain))) values.entry(key) = value;
    }
    return values;
}

}  // namespace

Themes read_themes(const stack::Values& env) {
    Themes themes;
    for (const auto& entry : env) {
        if (!entry.first.starts_with(kNamePrefix)) continue;
        const std::string domain = entry.first.substr(kNamePrefix.size());
        themes.domains.push_back(domain);
        for (const ColorRole& role : kColorRoles) {
            const std::string stored = env.get(role.env_prefix + domain);
            themes.colors.entry(domain).entry(role.key) = text::replace(text::replace(stored, "\"", ""), "#", "");
        }
    }
    return themes;
}

std::string with_themes(std::string_view env_text, const Themes& themes, const std::string& isp_name) {
    return with_all_values(env_text, theme_values(themes, isp_name));
}

std::string with_colors(std::string_view env_text, const std::string& bare_domain, const Colors& colors) {
    return with_all_values(env_text, color_values(bare_domain, colors));
}

}  // namespace kestro::dov
