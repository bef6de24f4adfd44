#pragma once

#include "support/python.hpp"

namespace kestro::hostprobe {

// "Toolbelt" or "StorageUtils", from where this build of the module finds them.
nb::object utility_class(const char* name);

// The installed stacks as they were when it was made, and their containers as they are now.
struct ContainerManager {
    ContainerManager();

    nb::list list_active_containers() const;
    nb::object container_info(const std::string& name) const;
    Strings list_container_names() const;
    std::string get_server_ip_address(const std::string& path) const;

    nb::list docker_compose_path;
    std::string ip_address;
    std::string server_mode;
    nb::object client;
};

struct StorageAnalyzer {
    explicit StorageAnalyzer(std::string directory);

    std::optional<OrderedMap<std::string>> get_filesystem_info() const;
    nb::object get_disk_usage() const;
    nb::dict analyze() const;
    bool test_writable() const;

    std::string path;
    nb::object utils;
};

}  // namespace kestro::hostprobe
