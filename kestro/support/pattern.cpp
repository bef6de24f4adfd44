#include "support/pattern.hpp"

namespace kestro::pattern {
namespace {

Groups groups_of(nb::handle found) {
    Groups groups{py::as_text(found.attr("group")())};
    for (const nb::handle group : found.attr("groups")("")) groups.push_back(py::as_text(group));
    return groups;
}

std::optional<Groups> first(const char* function, std::string_view expression, std::string_view text) {
    const nb::object found = py::from("re", function)(expression, text);
    if (found.is_none()) return std::nullopt;
    return groups_of(found);
}

}  // namespace

std::optional<Groups> search(std::string_view expression, std::string_view text) {
    return first("search", expression, text);
}

std::optional<Groups> match(std::string_view expression, std::string_view text) {
    return first("match", expression, text);
}

std::optional<Groups> full_match(std::string_view expression, std::string_view text) {
    return first("fullmatch", expression, text);
}

std::vector<Groups> find_all(std::string_view expression, std::string_view text) {
    std::vector<Groups> all;
    for (const nb::handle found : py::from("re", "finditer")(expression, text)) all.push_back(groups_of(found));
    return all;
}

std::string escape(std::string_view literal) { return py::as_text(py::from("re", "escape")(literal)); }

}  // namespace kestro::pattern
