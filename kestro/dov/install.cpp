#include "dov/alerts.hpp"
#include "dov/compose.hpp"
#include "dov/directories.hpp"
#include "dov/flows.hpp"
#include "dov/manager.hpp"
#include "dov/paths.hpp"
#include "dov/questions.hpp"
#include "dov/services.hpp"
#include "functions/client.hpp"
#include "stack/code_host.hpp"
#include "stack/host_settings.hpp"
#include "stack/record.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace kestro::dov {
namespace {

constexpr const char* kEdgeLabel = "Edge";

const stack::IdentityForm kInstallForm{"Preencha as informações:", 20, 25, true, &stack::Identity::ip_origin};
const stack::IdentityForm kReinstallForm{"Deseja alterar alguma informação?", 20, 25, false,
                                         &stack::Identity::ip_origin};

// Better now than after the operator has filled in every screen, or half-way through the steps.
void require_prerequisites() {
    stack::require_code_host(kOrigin);
    settings::require("BASE_DOMAIN");
    stack::jwt_key();
}

void provision(const Installation& installation) {
    const stack::Identity& node = installation.node;
    create_directories();
    create_nimble_initial_conf();
    get_grafana_files();
    configure_grafana_files(node.ip_origin);
    refresh_prometheus_files(node);
    functions::adjust_redis_data_permission();
    stack::download_compose_files(kOrigin);

    const nb::dict record = with_stored_extras(get_data(installation));
    stack::save_jwt_with_info(kOrigin, record);
    setup_env(record);

    stack::configure_docker_and_logs(kOrigin);
    functions::update_hostname(node.hostname);
    create_nginx_conf(node.ip_origin);
    up_containers_origin();
    refresh_alert_manager_files(node.ip_origin);
}

std::string summary_of(const Strings& domains) {
    std::string lines = "Domínios:\n";
    for (const std::string& domain : domains) lines += text::cat("- ", domain, '\n');
    return lines;
}

void first_install() {
    require_prerequisites();
    const Dialog dialog = stack::open_dialog("Instalação VINTO");
    dialog.message("Iniciando instalação VINTO. Escolha OK para continuar.");
    Installation installation;
    if (!ask_installation(dialog, kInstallForm, installation)) return;
    stack::ensure_login(kOrigin);
    const stack::Identity& node = installation.node;
    if (!stack::confirm_installation(dialog, node, summary_of(installation.themes.domains))) return;

    provision(installation);
    add_edge_info_to_dov(node.ip_origin, node.ip_edge, stack::without_scheme(installation.themes.domains.front()),
                         kEdgeLabel);
    stack::prune_docker(kOrigin);
}

}  // namespace

bool is_vinto_installed() { return files::is_file(kOrigin.env_file()); }

void install() {
    stack::require_root();
    errors::exit_on_interrupt(2, is_vinto_installed() ? reinstall : first_install);
}

void reinstall() {
    Installation installation = installation_from(stack::parse_env(files::read(kOrigin.env_file())));
    require_prerequisites();
    if (!ask_installation(stack::open_reinstall_dialog(), kReinstallForm, installation)) return;
    stack::ensure_login(kOrigin);
    provision(installation);
    stack::prune_docker(kOrigin);
}

}  // namespace kestro::dov
