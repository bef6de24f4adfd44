#include "support/module.hpp"

#include "functions/platform.hpp"
#include "shellkit/issuers.hpp"
#include "support/coroutine.hpp"
#include "support/files.hpp"

KESTRO_MODULE(m) {
    using namespace platform;
    m.doc() = "What the installers ask of the machine, of docker and of the operator.";
    py::reexport(m, "kestro.shellkit",
                 {"print_logging", "separator", "print_separator", "os_system", "docker_system_prune",
                  "input_validating", "upstreams_origin", "upstreams_edge", "locations_origin", "locations_edge",
                  "server80", "server443", "server2336", "generate_ssl"});
    coroutine::define_type(m);
    const auto log_file = "log_file"_a = nb::none();

    const OrderedMap<int> issuers{{"Sem_Certificado", shellkit::kNoCertificate},
                                  {"LetsEncrypt", shellkit::kLetsEncrypt},
                                  {"ZeroSSL", shellkit::kZeroSsl}};
    m.attr("CertIssuer") = py::from("enum", "Enum")("CertIssuer", issuers, "module"_a = m.attr("__name__"));
    m.attr("PRODUCTS") = OrderedMap<std::string>{{"solvik", "solvik"}, {"vinto", "vinto"}};

    m.def("configure_docker_network", &configure_docker_network, "network"_a = nb::none());
    m.def("configure_docker_logging", &configure_docker_logging);
    m.def("restart_docker_service", &restart_docker_service);
    m.def("docker_volumes_prune", &docker_volumes_prune, log_file);

    m.def("create_bridge_network", &create_bridge_network, "stack"_a);
    m.def("remove_bridge_network", &remove_bridge_network, "stack"_a);
    m.def("is_docker_compose_running", &is_docker_compose_running, "compose_file"_a);
    m.def("compose_recreate", &compose_recreate, "stack"_a);
    m.def("compose_restart", &compose_restart, "stack"_a);

    m.def("gitlab_login", &gitlab_login, "user_gitlab"_a, "pass_gitlab"_a, log_file);
    m.def("edit_docker_compose_tags", &edit_docker_compose_tags, "compose_file"_a, "tag"_a);
    m.def("get_vinto_images_updates", &get_vinto_images_updates, "token"_a, "repositories"_a);

    m.def("update_hostname", &update_hostname, "hostname"_a, log_file);
    m.def("is_apt_service_installed", &is_apt_service_installed, "package"_a);
    m.def("get_product_from_machine", &get_product_from_machine);
    m.def("adjust_redis_data_permission", &adjust_redis_data_permission);
    m.def("check_storage_async", &check_storage_async);
    m.def("remove_directory", &files::remove_tree, "path"_a);

    m.def("get_prometheus_files", &get_prometheus_files, "token"_a, "directory"_a);
    m.def("configure_prometheus_files", &configure_prometheus_files, "hostname"_a, "uuid"_a, "ip"_a, "directory"_a);
    m.def("configure_rtmp_forwarding", &configure_rtmp_forwarding, "ip_origin"_a);

    m.def("get_user_input", &get_user_input, "dialog"_a, "text"_a, "validator"_a, "error_text"_a, "password"_a = false);
    m.def("get_user_confirmation", &get_user_confirmation, "dialog"_a, "msg"_a);
}
