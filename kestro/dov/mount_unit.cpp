#include "dov/mount_unit.hpp"

#include "support/text.hpp"

namespace kestro::dov {
namespace {

using text::cat;

const Strings kDependency = {cat("After=", kMountUnit, ".service"), cat("Requires=", kMountUnit, ".service")};

std::string escaped(char c) {
    constexpr std::string_view kHex = "0123456789abcdef";
    switch (c) {
        case '"':
        case '\\': return {'\\', c};
        case '%':
        case '$': return {c, c};
        case '\n': return "\\n";
        default: return c >= 0 && c < ' ' ? cat("\\x", kHex[c / 16], kHex[c % 16]) : std::string{c};
    }
}

// One argument of a command in a unit file.
std::string argument(const std::string& value) {
    if (value == ";") return "\\;";
    if (!value.empty() && !text::has_white_space(value) && !text::has_control_character(value) &&
        !text::contains_any(value, "\"'\\%$")) {
        return value;
    }
    std::string quoted;
    for (const char c : value) quoted += escaped(c);
    return cat('"', quoted, '"');
}

}  // namespace

std::string render_mount_unit(const std::string& remote, const std::string& local) {
    return cat("[Unit]\n", "Description=Rclone mount for ", kMountUnit, '\n', "After=network-online.target\n",
               "Wants=network-online.target\n\n", "[Service]\n", "Type=simple\n", "ExecStart=/usr/bin/rclone mount ",
               argument(remote), ' ', argument(local), " \\\n", "    --config ", kRcloneConfig, " \\\n",
               "    --vfs-cache-mode writes \\\n", "    --allow-non-empty \\\n",
               "    --dir-perms 0777 --file-perms 0777 --allow-other\n", "ExecStop=/bin/fusermount -u ",
               argument(local), '\n', "Restart=always\n", "User=root\n", "Group=root\n\n", "[Install]\n",
               "WantedBy=default.target\n");
}

std::string with_mount_dependency(std::string_view drop_in) {
    const std::string others = without_mount_dependency(drop_in);
    return cat(others, others.empty() || others.ends_with('\n') ? "" : "\n", "[Unit]\n", text::join(kDependency, "\n"),
               '\n');
}

std::string without_mount_dependency(std::string_view drop_in) {
    Strings kept;
    bool after_ours = false;
    // Our section heading goes too, unless someone has put lines of their own under it.
    const auto end_section = [&] {
        if (after_ours && !kept.empty() && text::strip(kept.back()) == "[Unit]") kept.pop_back();
    };
    for (const std::string& line : text::raw_lines(drop_in)) {
        const std::string stripped = text::strip(line);
        if (stripped.starts_with('[')) end_section();
        after_ours = text::is_one_of(stripped, kDependency);
        if (!after_ours) kept.push_back(line);
    }
    end_section();
    return text::join(kept, "");
}

}  // namespace kestro::dov
