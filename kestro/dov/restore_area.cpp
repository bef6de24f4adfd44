#include "dov/restore_area.hpp"

#include "support/files.hpp"
#include "support/text.hpp"

namespace kestro::dov {
namespace {

Strings components(std::string_view path) {
    Strings names = text::split(path, "/");
    std::erase_if(names, [](const std::string& name) { return name.empty() || name == "."; });
    return names;
}

std::optional<std::string> absolute(std::string_view member_name) {
    const Strings names = components(member_name);
    if (member_name.starts_with('/') || text::is_one_of("..", names) || member_name.find('\0') != member_name.npos) {
        return std::nullopt;
    }
    return '/' + text::join(names, "/");
}

bool is_within(const Strings& trees, const std::string& path) {
    return std::any_of(trees.begin(), trees.end(),
                       [&](const std::string& tree) { return (path + '/').starts_with(tree); });
}

}  // namespace

RestoreArea::RestoreArea(const Strings& trees) : trees_(trees) {
    // An operator may have moved a whole tree to another disk and left a link.
    for (const std::string& tree : trees) real_trees_.push_back(files::join(files::real_path(tree), ""));
}

std::optional<std::string> RestoreArea::place_of(std::string_view member_name) {
    const auto path = absolute(member_name);
    const auto directory = path ? resolved(files::parent(*path)) : std::nullopt;
    if (!directory) return std::nullopt;
    return files::join(*directory, files::base_name(*path));
}

std::optional<std::string> RestoreArea::directory_of(std::string_view member_name) {
    const auto path = absolute(member_name);
    return path ? resolved(*path) : std::nullopt;
}

bool RestoreArea::allows_symlink(const std::string& place, const std::string& target) const {
    // A ".." after a name could be led outside by a later member that turns the name into a link.
    const Strings names = components(target);
    const auto first_name =
        std::find_if(names.begin(), names.end(), [](const std::string& name) { return name != ".."; });
    if (target.empty() || target.find('\0') != target.npos || std::count(first_name, names.end(), "..") > 0)
        return false;
    return is_within(real_trees_,
                     files::real_path(target.starts_with('/') ? target : files::join(files::parent(place), target)));
}

std::optional<std::string> RestoreArea::resolved(const std::string& directory) {
    if (!is_within(trees_, directory)) return std::nullopt;
    const auto [known, is_new] = real_directories_.try_emplace(directory);
    if (is_new) known->second = files::real_path(directory);
    return is_within(real_trees_, known->second) ? std::optional(known->second) : std::nullopt;
}

}  // namespace kestro::dov
