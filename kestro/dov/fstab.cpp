#include "dov/fstab.hpp"

#include "support/text.hpp"

namespace kestro::dov {
namespace {

// As the kernel writes a path in its tables, and as fstab wants its fields.
std::string octal_escaped(std::string_view path) {
    std::string escaped;
    for (const char c : path) {
        switch (c) {
            case ' ': escaped += "\\040"; break;
            case '\t': escaped += "\\011"; break;
            case '\n': escaped += "\\012"; break;
            case '\\': escaped += "\\134"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::string fstab_field(std::string_view value) {
    const std::string field = octal_escaped(value);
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

// A line holds the mount point fifth, and the type right after the separator that ends the optional fields.
std::optional<std::string> top_mount_type(std::string_view mountinfo, std::string_view mount_point) {
    const std::string wanted = octal_escaped(mount_point);
    std::optional<std::string> type;
    for (const std::string& line : text::lines(mountinfo)) {
        const Strings fields = text::split(line, " ");
        if (fields.size() < 7 || fields[4] != wanted) continue;
        const auto separator = std::find(fields.begin() + 6, fields.end(), "-");
        if (separator != fields.end() && separator + 1 != fields.end()) type = *(separator + 1);
    }
    return type;
}

}  // namespace kestro::dov
