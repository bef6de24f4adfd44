#include "dov/fstab.hpp"

#include "support/text.hpp"

namespace kestro::dov {

std::string fstab_field(std::string_view value) {
    const std::string field = text::replace(text::replace(value, "\\", "\\134"), " ", "\\040");
    return field.starts_with('#') ? "\\043" + field.substr(1) : field;
}

std::string without_mount(std::string_view fstab, std::string_view mount_point, const SourceTest& applies) {
    std::string kept;
    for (const std::string& line : text::raw_lines(fstab)) {
        Strings fields = text::split(text::replace(text::strip(line, "\r\n"), "\t", " "), " ");
        std::erase(fields, "");
        const bool is_ours = fields.size() > 1 && !fields[0].starts_with('#') &&
                             text::strip(fields[1], "/") == text::strip(mount_point, "/");
        if (!is_ours || (applies && !applies(fields[0]))) kept += line;
    }
    return kept;
}

}  // namespace kestro::dov
