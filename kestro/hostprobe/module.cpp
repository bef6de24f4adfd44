#include "support/module.hpp"

#include "hostprobe/probes.hpp"
#include "toolbelt/client.hpp"

namespace {

// The `vinto` build takes its utilities from the diagnosis engine, and only when it needs them.
constexpr bool kIsVinto = std::string_view(KESTRO_MODULE_PATH) == "kestro.vinto";

}  // namespace

nanobind::object kestro::hostprobe::utility_class(const char* name) {
    return py::from(kIsVinto ? "kestro.doctor.utils" : toolbelt::kModule, name);
}

KESTRO_MODULE(m) {
    using namespace hostprobe;

    m.doc() = "Looks at a recording server's stacks, containers and storage.";
    py::reexport(m, "docker.errors", {"NotFound", "DockerException"});
    if (!kIsVinto) {
        m.attr("utils") = utility_class("Toolbelt");
        m.attr("StorageUtils") = utility_class("StorageUtils");
    }
    py::reexport(m, "kestro.exceptions", {"VintoNotInstalledError", "DockerApiError"});

    nb::class_<ContainerManager>(m, "ContainerManager")
        .def(nb::init<>())
        .def_rw("docker_compose_path", &ContainerManager::docker_compose_path)
        .def_rw("ip_address", &ContainerManager::ip_address)
        .def_rw("server_mode", &ContainerManager::server_mode)
        .def_rw("client", &ContainerManager::client)
        .def("list_active_containers", &ContainerManager::list_active_containers)
        .def("container_info", &ContainerManager::container_info, "container_name"_a)
        .def("list_container_names", &ContainerManager::list_container_names)
        .def("get_server_ip_address", &ContainerManager::get_server_ip_address, "path"_a);

    nb::class_<StorageAnalyzer>(m, "StorageAnalyzer")
        .def(nb::init<std::string>(), "path"_a = "/var/www/storage")
        .def_rw("path", &StorageAnalyzer::path)
        .def_rw("utils", &StorageAnalyzer::utils)
        .def("get_filesystem_info", &StorageAnalyzer::get_filesystem_info, "Obtém informações do sistema de arquivos.")
        .def("get_disk_usage", &StorageAnalyzer::get_disk_usage, "Calcula uso do disco.")
        .def("analyze", &StorageAnalyzer::analyze, "Realiza análise completa do armazenamento.")
        .def("_test_writable", &StorageAnalyzer::test_writable, "Testa se o diretório é gravável.");
}
