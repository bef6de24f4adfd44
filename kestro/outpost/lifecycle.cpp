#include "functions/client.hpp"
#include "outpost/compose.hpp"
#include "outpost/environment.hpp"
#include "outpost/flows.hpp"
#include "stack/code_host.hpp"
#include "stack/dated_copies.hpp"
#include "stack/env_file.hpp"
#include "stack/host_settings.hpp"
#include "stack/record.hpp"
#include "stack/steps.hpp"
#include "support/console.hpp"
#include "support/files.hpp"
#include "support/settings.hpp"

namespace kestro::outpost {
namespace {

using functions::print_separator;

void refresh_prometheus_files(const stack::Identity& node) {
    functions::get_prometheus_files(settings::require("GITLAB_TOKEN"), kEdge.prometheus_directory());
    functions::configure_prometheus_files(node.hostname, node.uuid, node.ip_edge, kEdge.prometheus_directory());
}

}  // namespace

bool is_vinto_installed() { return files::is_file(kEdge.record_file()); }

bool finalize_setup(const Installation& installation) {
    const stack::Identity& node = installation.node;
    const Proxy proxy{node.ip_edge, node.ip_origin, installation.sites, installation.issuer};
    const nb::object mtu = py::truthy(installation.docker_mtu) ? installation.docker_mtu : nb::int_(stack::kDefaultMtu);
    const nb::dict record = record_of(node, installation.secret_key, mtu);
    stack::require_code_host(kEdge);
    stack::require_single_lines(stack::env_fields(record));
    require_valid(proxy);

    stack::create_config_directory(kEdge);
    create_prometheus_directory();
    stack::create_logs_directory(kEdge);
    stack::create_logs_nginx_directory(kEdge);
    refresh_prometheus_files(node);

    stack::save_jwt_with_info(kEdge, record);
    if (!stack::reuse_env(kEdge)) setup_env(record);

    stack::configure_docker_and_logs(kEdge);
    functions::update_hostname(node.hostname, kEdge.log);
    stack::download_compose_files(kEdge);
    up_containers_edge();
    const bool certified = create_nginx_conf(proxy);
    functions::configure_rtmp_forwarding(node.ip_origin);
    return certified;
}

void upgrade(const std::string& tag) {
    if (!files::is_file(kEdge.compose_file())) {
        print_separator("OUTPOST update ignored, has no docker compose file", kEdge.log);
        return;
    }
    stack::require_code_host(kEdge);
    print_separator("Upgrading Outpost to " + tag, kEdge.log);
    stack::create_env_bkp(kEdge);
    const nb::object record = get_jwt_with_info();
    const stack::Identity node = stack::recorded_identity(record);
    setup_env(record);
    stack::configure_docker_and_logs(kEdge);
    functions::configure_rtmp_forwarding(node.ip_origin);

    backup_config_files();
    stack::download_compose_files(kEdge);
    functions::edit_docker_compose_tags(kEdge.compose_file(), tag);
    docker_compose_pull();
    refresh_prometheus_files(node);
    up_containers_edge();

    print_separator("Upgraded Outpost", kEdge.log);
    stack::prune_docker(kEdge);
}

void backup_config_files() { stack::backup_config_files(kEdge, {kEdge.directory, kEdge.nginx_directory()}); }

void uninstall() {
    if (!is_vinto_installed()) console::fail("Não foi encontrado uma instalação do VINTO-EDGE para desinstalar");
    down_containers_edge();
    functions::docker_system_prune_all(kEdge.log);
    functions::remove_directory(kEdge.directory);
    console::print("VINTO-EDGE uninstalled.");
}

Strings image_repositories() { return stack::image_repositories({{74, 46}, {31, 66}, {74, 46}, {31, 66}}); }

nb::object get_vinto_edge_updates() {
    return functions::get_vinto_images_updates(settings::get("GITLAB_TOKEN"), image_repositories());
}

}  // namespace kestro::outpost
