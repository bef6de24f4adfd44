#include "dov/rclone_config.hpp"

#include "support/errors.hpp"
#include "support/text.hpp"

namespace kestro::dov {
namespace {

using text::cat;

// rclone trims the blanks around a value, and may take a quotation mark in front for the start of a quoted one.
std::string plain(const std::string& key, const std::string& value) {
    const bool read_alike = text::strip(value) == value && !value.starts_with('"') && !value.starts_with('\'') &&
                            !value.starts_with('`') && !text::has_control_character(value);
    if (!read_alike)
        errors::raise(PyExc_ValueError, cat("rclone can't hold this ", key, ": ", py::repr(py::str(value))));
    return value;
}

std::string section(std::string_view name, const OrderedMap<std::string>& settings) {
    std::string lines = cat('[', name, "]\n");
    for (const auto& [key, value] : settings) lines += cat(key, " = ", plain(key, value), '\n');
    return lines + '\n';
}

}  // namespace

std::string with_remote(std::string_view config, std::string_view name, const OrderedMap<std::string>& settings) {
    const std::string ours = section(name, settings);
    const std::string heading = cat('[', name, ']');
    std::string kept;
    std::optional<size_t> place;
    bool in_ours = false;
    for (const std::string& line : text::raw_lines(config)) {
        const std::string stripped = text::strip(line);
        if (stripped.starts_with('[')) in_ours = stripped == heading;
        if (in_ours && !place) place = kept.size();
        if (!in_ours) kept += line;
    }
    if (place) return kept.insert(*place, ours);
    if (!kept.empty() && !kept.ends_with('\n')) kept += '\n';
    if (!kept.empty() && !kept.ends_with("\n\n")) kept += '\n';
    return kept + ours;
}

std::string config_path_of(std::string_view answer) {
    const Strings lines = text::lines(text::strip(answer));
    const std::string path = lines.empty() ? "" : text::strip(lines.back());
    if (!path.starts_with('/')) errors::raise(PyExc_ValueError, "rclone named no configuration file");
    return path;
}

}  // namespace kestro::dov
