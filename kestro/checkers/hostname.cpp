#include "checkers/checkers.hpp"

namespace kestro::checkers {
namespace {

constexpr const char* kHostnamePattern = "^(?=.{1,253}$)(?!-)([a-z0-9]+(-[a-z0-9]+)*)$";

const Strings kForbiddenRoots = {"pramet", "cdn",   "solvik",  "hostname", "solvikvod", "solvik-dov",
                                 "dov",    "vinto", "brivane", "origin",   "vod",       "edge"};

}  // namespace

void define_hostname_rules(nb::module_& module) {
    module.attr("HOSTNAME_REGEX") = py::from("re", "compile")(kHostnamePattern, py::from("re", "IGNORECASE"));
    module.attr("FORBIDDEN_ROOTS") = nb::tuple(nb::cast(kForbiddenRoots));
}

bool is_valid_hostname(nb::handle value) {
    if (!py::truthy(value)) return false;
    const nb::object name = value.attr("strip")();
    // Ignoring case, the pattern takes a few letters outside ASCII for "i", "k" and "s".
    return py::truthy(name.attr("isascii")()) &&
           py::truthy(py::from("kestro.checkers", "HOSTNAME_REGEX").attr("fullmatch")(name));
}

bool has_forbidden_root(nb::handle value) {
    const std::string name = py::as_text(value.attr("lower")().attr("strip")());
    return std::any_of(kForbiddenRoots.begin(), kForbiddenRoots.end(),
                       [&](const std::string& root) { return name == root || name.starts_with(root + '-'); });
}

bool validate_hostname(nb::handle value) { return is_valid_hostname(value) && !has_forbidden_root(value); }

}  // namespace kestro::checkers
