#include "support/module.hpp"

#include "outpost/compose.hpp"
#include "outpost/environment.hpp"
#include "outpost/flows.hpp"
#include "outpost/interface.hpp"
#include "outpost/origin_link.hpp"
#include "outpost/web_ports.hpp"
#include "stack/bindings.hpp"
#include "stack/code_host.hpp"

namespace kestro::outpost {
namespace {

struct Outpost {};

void define_flows(nb::class_<Outpost>& edge) {
    edge.def_static("install", &install);
    edge.def_static("reinstall", &reinstall);
    edge.def_static("is_vinto_installed", &is_vinto_installed);
    edge.def_static("sync", &outpost::sync);
    edge.def_static("gate_up", &gate_up);
    edge.def_static("upgrade", &upgrade, "tag"_a = "latest");
    edge.def_static("backup_config_files", &backup_config_files);
    edge.def_static("get_vinto_edge_updates", &get_vinto_edge_updates);
    edge.def_static("uninstall", &uninstall);
}

void define_wizard_steps(nb::class_<Outpost>& edge) {
    edge.def_static("load_origin_info_if_same_host", &load_origin_info_if_same_host);
    edge.def_static("confirm_or_edit_info", &interface::confirm_or_edit_info, "d"_a, "info"_a);
    edge.def_static("select_cert_issuer", &interface::select_cert_issuer, "d"_a);
    edge.def_static(
        "resolve_secret_and_domains",
        [](const nb::object& d, const std::string& ip) { return resolve_secret_and_domains(Dialog(d), ip); }, "d"_a,
        "ip_origin"_a);
    edge.def_static("handle_domains", &interface::handle_domains, "d"_a, "domain_list_from_origin"_a,
                    "domain_list"_a = nb::none(), "organization_list"_a = nb::none());
    edge.def_static("ensure_gitlab_login", [] { stack::ensure_login(kEdge); });
    edge.def_static("finalize_setup", &interface::finalize_setup, "uuid"_a, "hostname"_a, "isp_name"_a, "ip_edge"_a,
                    "ip_origin"_a, "secret_key"_a, "docker_mtu"_a.none(), "domain_list"_a, "organization_list"_a,
                    "ssl"_a, "cert_issuer"_a.none());
}

void define_environment(nb::class_<Outpost>& edge) {
    edge.def_static("get_data", &get_data, "uuid"_a.none(), "hostname"_a.none(), "isp_name"_a.none(), "ip"_a.none(),
                    "ip_origin"_a, "secret_key"_a.none(), "docker_mtu"_a.none() = stack::kDefaultMtu);
    edge.def_static("configure_env", &configure_env, "info_data"_a);
    edge.def_static("setup_env", &setup_env, "info_data"_a);
    edge.def_static("generate_jwt_from_env", &generate_jwt_from_env);
    edge.def_static("get_jwt_with_info", &get_jwt_with_info);
    edge.def_static("configure_docker_mtu", &configure_docker_mtu, "docker_mtu"_a);
}

void define_containers(nb::class_<Outpost>& edge) {
    edge.def_static("create_prometheus_directory", &create_prometheus_directory);
    edge.def_static("get_docker_compose_edge", [] { stack::download_compose_files(kEdge); });
    edge.def_static("docker_compose_pull", &docker_compose_pull);
    edge.def_static("up_containers_edge", &up_containers_edge);
    edge.def_static("down_containers_edge", &down_containers_edge);
    edge.def_static("restart_containers_edge", &restart_containers_edge);

    edge.def_static("create_nginx_conf", &interface::create_nginx_conf, "ip"_a, "domain_list"_a, "ip_origin"_a, "ssl"_a,
                    "organization_list"_a, "cert_issuer"_a.none());
    edge.def_static("get_domain_and_org_list", &get_domain_and_org_list);
    edge.def_static("check_nginx_ports", [](const nb::object& d) { return check_nginx_ports(Dialog(d)); }, "d"_a);
    edge.def_static("copy_solvik_nginx_conf", &copy_solvik_nginx_conf);
}

}  // namespace
}  // namespace kestro::outpost

KESTRO_MODULE(m) {
    using namespace outpost;
    m.doc() = "The installer of the edge stack.";
    // A helper that the platform's module lacks fails the load, not an install half-way.
    py::reexport(m, "kestro.functions",
                 {"CertIssuer",
                  "configure_docker_logging",
                  "configure_docker_network",
                  "configure_prometheus_files",
                  "configure_rtmp_forwarding",
                  "create_bridge_network",
                  "docker_system_prune",
                  "docker_volumes_prune",
                  "edit_docker_compose_tags",
                  "generate_ssl",
                  "get_vinto_images_updates",
                  "get_prometheus_files",
                  "get_user_confirmation",
                  "get_user_input",
                  "gitlab_login",
                  "is_docker_compose_running",
                  "locations_edge",
                  "os_system",
                  "print_logging",
                  "print_separator",
                  "remove_bridge_network",
                  "remove_directory",
                  "restart_docker_service",
                  "separator",
                  "server80",
                  "server443",
                  "update_hostname",
                  "upstreams_edge"});
    py::reexport(m, "kestro.checkers",
                 {"validate_domain", "validate_hostname", "validate_ip", "validate_ip_in_machine_interfaces",
                  "validate_isp_name", "validate_organization", "validate_pass_gitlab", "validate_pin",
                  "validate_user_gitlab", "validate_uuid"});

    nb::class_<Outpost> installer(m, "Outpost", "Installs, configures, operates and removes the edge stack.");
    stack::define_shared_members<kEdge>(installer);
    installer.attr("origin_env") = stack::kOrigin.env_file();
    installer.attr("origin_info") = stack::kOrigin.record_file();
    installer.attr("log_file") = kEdge.log;
    installer.attr("image_repositories") = image_repositories();
    define_flows(installer);
    define_wizard_steps(installer);
    define_environment(installer);
    define_containers(installer);
}
