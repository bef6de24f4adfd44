#pragma once

#include "support/python.hpp"

namespace kestro::hostprobe {

inline nb::object get(const char* name) { return py::from("kestro.hostprobe", name); }

// A `ContainerManager`, which the functions below take as `manager`.
inline nb::object make_container_manager() { return get("ContainerManager")(); }

inline std::string server_mode(nb::handle manager) { return py::as_text(manager.attr("server_mode")); }
inline std::string ip_address(nb::handle manager) { return py::as_text(manager.attr("ip_address")); }
inline nb::object docker_compose_path(nb::handle manager) { return manager.attr("docker_compose_path"); }
inline nb::object list_active_containers(nb::handle manager) { return manager.attr("list_active_containers")(); }
// None when there is no such container.
inline nb::object container_info(nb::handle manager, std::string_view name) {
    return manager.attr("container_info")(name);
}

// A `StorageAnalyzer` of the default storage directory.
inline nb::object make_storage_analyzer() { return get("StorageAnalyzer")(); }
inline nb::object analyze(nb::handle analyzer) { return analyzer.attr("analyze")(); }

}  // namespace kestro::hostprobe
