#include "dov/alerts.hpp"
#include "dov/compose.hpp"
#include "dov/environment.hpp"
#include "dov/flows.hpp"
#include "dov/paths.hpp"
#include "dov/services.hpp"
#include "functions/client.hpp"
#include "stack/code_host.hpp"
#include "stack/dated_copies.hpp"
#include "stack/host_settings.hpp"
#include "stack/record.hpp"
#include "support/files.hpp"
#include "support/settings.hpp"

namespace kestro::dov {

using functions::print_separator;

std::optional<bool> upgrade(const std::string& tag) {
    if (!files::is_file(kOrigin.compose_file())) {
        print_separator("DOV ORIGIN update ignored, has no docker compose file");
        return true;
    }
    stack::require_code_host(kOrigin);
    print_separator("Upgrading DOV Origin to " + tag);
    backup_config_files();
    stack::create_env_bkp(kOrigin);
    const nb::object record = get_jwt_with_info();
    const stack::Identity node = stack::recorded_identity(record);
    setup_env(record);
    stack::configure_docker_and_logs(kOrigin);

    get_grafana_files();
    configure_grafana_files(node.ip_origin);
    get_nimble_conf();
    functions::adjust_redis_data_permission();
    stack::download_compose_files(kOrigin);
    functions::edit_docker_compose_tags(kOrigin.compose_file(), tag);
    docker_compose_pull();
    refresh_prometheus_files(node);
    up_containers_origin();
    refresh_alert_manager_files(node.ip_origin);

    print_separator("Upgraded DOV Origin");
    stack::prune_docker(kOrigin);
    return std::nullopt;
}

void backup_config_files() {
    Strings directories{kOrigin.directory, kNimbleDirectory, kOrigin.nginx_directory(),
                        kDatabaseDirectory + "manager/database/"};
    directories.insert(directories.end(), stack::kRedisDirectories.begin(), stack::kRedisDirectories.end());
    std::erase_if(directories, [](const std::string& directory) { return !files::is_directory(directory); });
    stack::backup_config_files(kOrigin, directories);
}

Strings image_repositories() {
    return stack::image_repositories({{77, 42},
                                      {31, 61},
                                      {78, 60},
                                      {93, 59},
                                      {72, 50},
                                      {80, 44},
                                      {79, 45},
                                      {82, 47},
                                      {106, 79},
                                      {121, 89},
                                      {124, 93},
                                      {126, 95}});
}

nb::object get_vinto_updates() {
    return functions::get_vinto_images_updates(settings::get("GITLAB_TOKEN"), image_repositories());
}

}  // namespace kestro::dov
