#include "support/module.hpp"

#include "support/files.hpp"
#include "support/process.hpp"
#include "toolbelt/operations.hpp"

namespace {

struct Toolbelt {};
struct StorageUtils {};

}  // namespace

KESTRO_MODULE(m) {
    using namespace toolbelt::operations;

    m.doc() = "The single checks and repairs that a diagnosis is made of.";
    py::require({"requests", "yaml", "distro", "psutil", "netifaces"});
    py::reexport(m, "kestro.exceptions",
                 {"MailSettingsError", "BackupNotFoundError", "DockerServiceError", "DockerContainerUpError",
                  "DockerTimeoutError"});
    py::reexport(m, "kestro.functions", {"docker_system_prune", "is_apt_service_installed"});
    m.attr("MAILSERVER_API_TOKEN") = settings::secret("MAILSERVER_API_TOKEN");

    nb::class_<Toolbelt> belt(m, "Toolbelt");
    belt.attr("PHP_ARCHIVE_MARKER") = settings::get("PHP_ARCHIVE_MARKER");
    belt.def_static("run_command", &process::shell_or_exit, "command"_a);
    belt.def_static("get_current_mtu_values", &get_current_mtu_values);
    belt.def_static("test_mtu", &test_mtu, "host"_a.none());
    belt.def_static("fix_mtu", &fix_mtu);
    belt.def_static("fix_inodes", &fix_inodes);
    belt.def_static("fix_php_repo", &fix_php_repo);
    belt.def_static("get_deprecated_php_packages", &get_deprecated_php_packages);
    belt.def_static("has_deprecated_php", &has_deprecated_php);
    belt.def_static("fix_php_tivra_migration", &fix_php_tivra_migration);
    belt.def_static("friendly_date_format", &friendly_date_format, "date_timestamp"_a.none());
    belt.def_static("check_port", &check_port, "ip"_a.none(), "port"_a.none());
    belt.def_static("resolve_host", &resolve_host, "hostname"_a);
    belt.def_static("get_ip_addresses", &get_ip_addresses);
    belt.def_static("load_servers", &load_servers, "engine_path"_a, "file"_a);
    belt.def_static("get_source_list", &get_source_list, "source_path"_a);
    belt.def_static("check_gpg_keyring", &check_gpg_keyring, "gpg_key"_a);
    belt.def_static("check_service_version", &check_service_version, "package"_a);
    belt.def_static("check_service_status", &check_service_status, "service"_a.none());
    belt.def_static("check_vod_api", &check_vod_api);
    belt.def_static("check_shop_domain", &check_shop_domain);
    belt.def_static("get_mail_settings", &get_mail_settings, "origin_address"_a.none(), "dst_email"_a.none());
    belt.def_static("check_smtp", &check_smtp, "origin_address"_a.none(), "organization"_a.none(), "provider"_a.none(),
                    "port"_a.none(), "emailsender"_a.none(), "namesender"_a.none(), "user"_a.none(),
                    "password"_a.none(), "to_addr"_a.none(), "timeout"_a = 10);
    belt.def_static("validate_docker_compose_file", &validate_docker_compose_file, "file_path"_a);
    belt.def_static("check_vinto_mode", &files::exists, "directory_path"_a);
    belt.def_static("check_last_backup_date", &check_last_backup_date, "backup_path"_a);
    belt.def_static("validate_ip_in_machine_interfaces", &validate_ip_in_machine_interfaces, "value"_a.none());
    belt.def_static("check_docker_service", &check_docker_service);
    belt.def_static("check_vinto_upgrades", &check_vinto_upgrades);

    nb::class_<StorageUtils> storage(m, "StorageUtils");
    storage.def(nb::init<>());
    storage.def_static("format_size", &format_size, "size_in_bytes"_a);
    storage.def_static("execute_command", &execute_command, "cmd"_a);
}
