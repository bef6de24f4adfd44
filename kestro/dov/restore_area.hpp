#pragma once

#include "support/python.hpp"

namespace kestro::dov {

// The trees into which a restore may write. An archive is outside input, and containers can leave symbolic
// links in these trees, so places are judged as the kernel would resolve them.
class RestoreArea {
public:
    explicit RestoreArea(const Strings& trees);

    // Where a member of that name goes, with no link in its directory; nothing when that is outside.
    std::optional<std::string> place_of(std::string_view member_name);
    // For a directory member, which may be a tree itself.
    std::optional<std::string> directory_of(std::string_view member_name);
    bool allows_symlink(const std::string& place, const std::string& target) const;
    // After a link was made or replaced, directories may lead elsewhere.
    void forget_directories() { real_directories_.clear(); }

private:
    std::optional<std::string> resolved(const std::string& directory);

    Strings trees_;
    Strings real_trees_;
    std::map<std::string, std::string> real_directories_;
};

}  // namespace kestro::dov
