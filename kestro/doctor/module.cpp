#include "support/module.hpp"

#include "casebook/client.hpp"
#include "decorators/client.hpp"
#include "doctor/checks.hpp"
#include "gateprobe/client.hpp"
#include "support/errors.hpp"
#include "toolbelt/client.hpp"

namespace kestro::doctor {
namespace {

struct KestroDoctor {};

void construct(nb::pointer_and_handle<KestroDoctor> self) {
    new (self.p) KestroDoctor;
    initialise(self.h);
}

void bind_imports(nb::module_& m) {
    py::require({"yaml", "distro", "requests", "nginxparser_eb"});
    m.attr("firewall") = gateprobe::type();
    m.attr("utils") = toolbelt::type();
    m.attr("Casebook") = casebook::type();
    py::reexport(m, "kestro.hostprobe", {"ContainerManager"});
    py::reexport(m, "kestro.exceptions",
                 {"MailSettingsError", "BackupNotFoundError", "DockerContainerUpError", "DockerServiceError",
                  "VintoNotInstalledError", "DockerApiError", "DockerTimeoutError", "CentralError"});
    py::reexport(m, "kestro.decorators", {"require_valid_hostname"});
    // This module is no package, but an import looks here again once it has loaded the parent.
    py::set(py::from("sys", "modules"), KESTRO_MODULE_PATH ".utils", py::module(toolbelt::kModule));
}

void define_checks(nb::class_<KestroDoctor>& doctor) {
    doctor.def(
        "get_peering_ip_list", [](Self, const std::string& path) { return get_peering_ip_list(path); },
        "engine_path"_a);
    doctor.def("check_peering_ports", &check_peering_ports, "api"_a = nb::none());
    doctor.def("check_firewall_update", &check_firewall_update);
    doctor.def("check_player_config", [](Self) { return check_player_config(); });
    doctor.def("get_nginx_upstreams", &get_nginx_upstreams, "upstream_type"_a);
    doctor.def("get_vod_upstreams", &get_vod_upstreams);
    doctor.def(
        "check_package_sources",
        [](Self self, nb::handle docker) { return check_package_sources(self, py::truthy(docker)); },
        "docker"_a = nb::none());
    doctor.def("check_zemo_vod_address", &check_zemo_vod_address, "check_field"_a);
    doctor.def("check_kestro_packages", &check_kestro_packages);
    doctor.def("fix_ubuntu_issues", [](Self) { fix_ubuntu_issues(); });
    doctor.def("check_mailserver", &check_mailserver);
    doctor.def("check_mtu", [](Self) { return check_mtu(); });
    doctor.def(
        "get_inodes_usage", [](Self, const std::string& path) { return get_inodes_usage(path); }, "path"_a = "/");
    doctor.def("check_storage", &check_storage);
    doctor.def(
        "get_port_status_list", [](Self, nb::handle ip, nb::handle ports) { return get_port_status_list(ip, ports); },
        "ip"_a.none(), "port_list"_a);
    doctor.def("get_edge_port_status_list", &get_edge_port_status_list);
}

void define_results(nb::class_<KestroDoctor>& doctor) {
    doctor.def("_distribution", &distribution_section);
    doctor.def("_origin", &origin_section);
    doctor.def("_edge", &edge_section);
    doctor.def("_vod", &vod_section);
    doctor.def("get_vinto_json", &get_vinto_json);
    doctor.def("get_solvik_json", &get_solvik_json);
}

void define_handlers(nb::class_<KestroDoctor>& doctor) {
    doctor.def("_get_services", &show_services, "args"_a.none());
    doctor.def("_get_peering_api", &show_peering_api, "args"_a.none());
    doctor.def("_get_peering", &show_peering, "args"_a.none());
    doctor.def("_get_vod_check", [](Self self) { show_missing_images(self); });
    doctor.def("_container_info", &show_containers, "args"_a.none());
    doctor.def("_doctor", &run_doctor, "args"_a.none());
    doctor.def("_vinto", &run_vinto, "args"_a.none());
    decorators::require_valid_hostname(doctor,
                                       {"_get_services", "_get_peering", "_container_info", "_doctor", "_vinto"});
}

}  // namespace
}  // namespace kestro::doctor

KESTRO_MODULE(m) {
    using namespace doctor;
    m.doc() = "The diagnosis of a streaming or recording server.";
    bind_imports(m);
    errors::define_class(m, "EngineNotFoundError");

    nb::class_<KestroDoctor> diagnosis(m, "KestroDoctor", "Runs the checks of this node's role.", nb::dynamic_attr());
    diagnosis.def("__init__", &construct);
    define_checks(diagnosis);
    define_results(diagnosis);
    define_handlers(diagnosis);
    m.attr("DoctorManager") = diagnosis;
}
