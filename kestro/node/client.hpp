// Calls into `kestro.node`, which is imported only when one of them runs.
#pragma once

#include "support/python.hpp"

namespace kestro::node {

constexpr const char* kConfigDirectory = "/etc/kestro";

inline nb::object get(const char* name) { return py::from("kestro.node", name); }

// Puts the node's identifier into the request headers.
inline void load(std::string_view conf = kConfigDirectory) { get("load")(conf); }
inline OrderedMap<std::string> headers() { return nb::cast<OrderedMap<std::string>>(get("HEADERS")); }

// The package index: each installed package's "current" and "latest" version, by name.
inline nb::object check_packages() { return get("check_packages")(); }
inline nb::object check_upgrades(nb::handle index) { return get("check_upgrades")(index); }
// Reports the index to the central server, and returns its answer.
inline nb::object central_update(nb::handle index) { return get("Central")().attr("update")(index); }

struct Package {
    std::string name;
    std::string current;
    std::string latest;  // empty when there is nothing newer
};

// The installed ones of the packages that the answer names, in its order.
inline std::vector<Package> managed_packages(nb::handle index, nb::handle answer) {
    std::vector<Package> packages;
    for (const nb::handle package : py::as_list(py::at(answer, "packages"))) {
        const nb::object name = py::at(package, "name");
        if (!py::contains(index, name)) continue;
        const nb::object versions = index[name];
        packages.push_back({py::as_text(name), py::as_text(versions["current"]), py::as_text(versions["latest"])});
    }
    return packages;
}

}  // namespace kestro::node
