#include "support/module.hpp"

#include "dov/alerts.hpp"
#include "dov/backup.hpp"
#include "dov/colors.hpp"
#include "dov/compose.hpp"
#include "dov/directories.hpp"
#include "dov/environment.hpp"
#include "dov/flows.hpp"
#include "dov/manager.hpp"
#include "dov/paths.hpp"
#include "dov/rclone.hpp"
#include "dov/services.hpp"
#include "dov/storage.hpp"
#include "stack/bindings.hpp"
#include "stack/code_host.hpp"
#include "support/coroutine.hpp"

namespace kestro::dov {
namespace {

struct Dov {};

void define_attributes(nb::class_<Dov>& dov) {
    dov.attr("nimble_config_directory") = kNimbleDirectory;
    dov.attr("manager_images_directory") = kImagesDirectory;
    dov.attr("storage_directory") = kStorageDirectory;
    dov.attr("backup_directory") = kBackupDirectory;
    dov.attr("apks_directory") = kApksDirectory;
    dov.attr("grafana_directory") = kGrafanaDirectory;
    dov.attr("alert_manager_reload_url") = kAlertManagerReloadUrl;
    dov.attr("alert_manager_directory") = kAlertManagerDirectory;
    dov.attr("alert_manager_template_directory") = kAlertTemplateDirectory;
    dov.attr("separator") = '\n' + std::string(80, '#') + '\n';
    dov.attr("image_repositories") = image_repositories();
    dov.attr("BACKUP_LOCK") = py::from("threading", "Lock")();
}

void define_flows(nb::class_<Dov>& dov) {
    dov.def_static("install", &install);
    dov.def_static("reinstall", &reinstall);
    dov.def_static("is_vinto_installed", &is_vinto_installed);
    dov.def_static("upgrade", &upgrade, "tag"_a = "latest");
    dov.def_static("backup_config_files", &backup_config_files);
    dov.def_static("get_vinto_updates", &get_vinto_updates);
    dov.def_static("uninstall", &uninstall);
    dov.def_static("share", &share);
    dov.def_static("create_pin_file", &create_pin_file, "pin"_a = "");
    dov.def_static("read_pin", &read_pin);
}

nb::dict get_data_by_name(nb::handle uuid, const std::string& hostname, const std::string& isp_name,
                          const std::string& ip, const Strings& domain_list, const OrderedMap<Colors>& color_dict,
                          const std::string& secret_key, const std::string& pass_key,
                          const std::string& refresh_secret_key, const std::string& manager_token,
                          const nb::object& docker_mtu) {
    return get_data({{py::text(uuid), hostname, isp_name, ip},
                     {domain_list, color_dict},
                     {secret_key, pass_key, refresh_secret_key, manager_token},
                     docker_mtu});
}

void define_environment(nb::class_<Dov>& dov) {
    dov.def_static("get_data", &get_data_by_name, "uuid"_a, "hostname"_a, "isp_name"_a, "ip"_a, "domain_list"_a,
                   "color_dict"_a, "secret_key"_a = "", "pass_key"_a = "", "refresh_secret_key"_a = "",
                   "manager_token"_a = "", "docker_mtu"_a = stack::kDefaultMtu);
    dov.def_static("configure_env", &configure_env, "info_data"_a);
    dov.def_static("setup_env", &setup_env, "info_data"_a);
    dov.def_static("generate_jwt_from_env", &generate_jwt_from_env);
    dov.def_static("get_jwt_with_info", &get_jwt_with_info);
    dov.def_static("get_domain_list", &get_domain_list);
    dov.def_static("configure_docker_mtu", &configure_docker_mtu, "docker_mtu"_a);
    dov.def_static("change_colors", &change_colors, "domain"_a, "light_color_primary"_a = "",
                   "light_color_secondary"_a = "", "dark_color_primary"_a = "", "dark_color_secondary"_a = "");
    dov.def_static("execute_async_commands", &execute_async_commands, "commands"_a);
}

void define_services(nb::class_<Dov>& dov) {
    dov.def_static("create_database_directory", &create_database_directory);
    dov.def_static("update_prometheus_directories", &update_prometheus_directories);
    dov.def_static("create_backup_directory", &create_backup_directory);
    dov.def_static("create_apks_directory", &create_apks_directory);
    dov.def_static("create_grafana_directories", &create_grafana_directories);
    dov.def_static("create_prometheus_directory", &create_prometheus_directory);
    dov.def_static("create_alert_manager_directory", &create_alert_manager_directory);

    dov.def_static("create_nimble_initial_conf", &create_nimble_initial_conf);
    dov.def_static("get_nimble_conf", &get_nimble_conf);
    dov.def_static("get_grafana_files", &get_grafana_files);
    dov.def_static("configure_grafana_files", &configure_grafana_files, "ip_origin"_a);
    dov.def_static("create_nginx_conf", &create_nginx_conf, "ip"_a);
    dov.def_static("get_docker_compose_origin", [] { stack::download_compose_files(kOrigin); });
}

void define_alerts(nb::class_<Dov>& dov) {
    dov.def_static("get_existing_alertmanager_emails", &get_existing_alertmanager_emails);
    dov.def_static("get_alert_manager_files", &get_alert_manager_files);
    dov.def_static(
        "configure_alert_manager_files",
        [](const std::string& ip, nb::handle map) { configure_alert_manager_files(ip, recipients_from(map)); },
        "ip_origin"_a, "org_email_map"_a);
    dov.def_static("_load_config", &load_alert_config);
    dov.def_static("_save_config", &save_alert_config, "config"_a);
    dov.def_static("_keep_only_laravel_receiver", &keep_only_laravel_receiver, "config"_a);
    dov.def_static("_update_laravel_webhook", &update_laravel_webhook, "config"_a, "ip_origin"_a);
    dov.def_static("_remove_org_routes", &remove_org_routes, "config"_a);
    dov.def_static(
        "_collect_all_emails", [](nb::handle map) { return collect_all_emails(recipients_from(map)); },
        "org_email_map"_a);
    dov.def_static("_build_global_receivers", &build_global_receivers, "all_emails"_a);
    dov.def_static("_build_global_routes", &build_global_routes);
    dov.def_static(
        "_build_org_receivers_and_routes",
        [](nb::handle map) { return build_org_receivers_and_routes(recipients_from(map)); }, "org_email_map"_a);
}

void define_operations(nb::class_<Dov>& dov) {
    dov.def_static("up_containers_origin", &up_containers_origin);
    dov.def_static("down_containers_origin", &down_containers_origin);
    dov.def_static("restart_containers_origin", &restart_containers_origin);
    dov.def_static("restart_packetizer_containers_origin", &restart_packetizer_containers_origin);
    dov.def_static("docker_compose_pull", &docker_compose_pull);
    dov.def_static("get_info_from_dov", &get_info_from_dov, "endpoint"_a);
    dov.def_static("add_edge_info_to_dov", &add_edge_info_to_dov, "ip_origin"_a, "ip_edge"_a, "domain"_a, "label"_a);
}

void define_backups(nb::class_<Dov>& dov) {
    dov.def_static("create_backup", &create_backup, "backup_type"_a, "timestamp"_a = nb::none());
    dov.def_static("generate_backup_async", &generate_backup_async, "backup_type"_a);
    dov.def_static("_run_backup_task", &run_backup_task, "backup_type"_a, "timestamp"_a);
    dov.def_static("rotate_backups", &rotate_backups);
    dov.def_static("get_available_backups", &get_available_backups);
    dov.def_static("restore_backup", &restore_backup, "backup_file"_a);
}

void define_storage(nb::class_<Dov>& dov) {
    constexpr const char* kMount = "/var/www/mount";
    dov.def_static("mount_storage", &mount_storage, "host"_a, "directory"_a);
    dov.def_static("mount_lvm_storage", &mount_lvm_storage, "directory"_a);
    dov.def_static("unmount_storage", &unmount_storage);

    dov.def_static("mount_storage_rclone_sftp", &mount_storage_rclone_sftp, "host"_a, "port"_a, "user"_a, "password"_a,
                   "local_directory"_a = kMount, "remote_directory"_a = kMount);
    dov.def_static("mount_dropbox_storage", &mount_dropbox_storage, "local_directory"_a = kMount,
                   "remote_directory"_a = kMount);
    dov.def_static("add_rclone_mount_to_startup", &add_rclone_mount_to_startup, "remote"_a, "local"_a);
    dov.def_static("unmount_storage_rclone", &unmount_storage_rclone, "directory"_a = kMount);
    dov.def_static("authorize_dropbox", &authorize_dropbox);
    dov.def_static("is_dropbox_authorized", &is_dropbox_authorized);
}

}  // namespace
}  // namespace kestro::dov

KESTRO_MODULE(m) {
    using namespace dov;
    m.doc() = "The installer of the origin stack.";
    py::require({"fastapi", "yaml", "zlib_ng.gzip_ng"});
    // A helper that the platform's module lacks fails the load, not an install half-way.
    py::reexport(m, "kestro.functions",
                 {"print_logging",
                  "separator",
                  "print_separator",
                  "os_system",
                  "docker_system_prune",
                  "upstreams_origin",
                  "locations_origin",
                  "server2336",
                  "adjust_redis_data_permission",
                  "check_storage_async",
                  "configure_docker_logging",
                  "configure_docker_network",
                  "configure_prometheus_files",
                  "create_bridge_network",
                  "docker_volumes_prune",
                  "edit_docker_compose_tags",
                  "get_vinto_images_updates",
                  "get_prometheus_files",
                  "get_user_confirmation",
                  "get_user_input",
                  "gitlab_login",
                  "remove_bridge_network",
                  "remove_directory",
                  "restart_docker_service",
                  "update_hostname"});
    py::reexport(m, "kestro.checkers",
                 {"validate_color", "validate_domain", "validate_ip", "validate_isp_name", "validate_pass_gitlab",
                  "validate_user_gitlab", "validate_uuid", "validate_hostname", "validate_ip_in_machine_interfaces"});
    coroutine::define_type(m);

    nb::class_<Dov> installer(m, "Dov", "Installs, configures, operates and removes the origin stack.");
    stack::define_shared_members<kOrigin>(installer);
    define_attributes(installer);
    define_flows(installer);
    define_environment(installer);
    define_services(installer);
    define_alerts(installer);
    define_operations(installer);
    define_backups(installer);
    define_storage(installer);
}
