"""What the host and the command may call on the origin installer, as they call it."""

import ast

NONE = """install running_as_root share read_pin reinstall is_vinto_installed request_login create_config_directory
create_backup_directory create_logs_directory create_logs_nginx_directory create_apks_directory
create_grafana_directories create_prometheus_directory create_alert_manager_directory create_database_directory
update_prometheus_directories create_nimble_initial_conf get_nimble_conf get_grafana_files configure_logrotate
_build_global_routes get_alert_manager_files get_existing_alertmanager_emails _load_config get_docker_compose_origin
get_env reuse_env create_env_bkp jwt_key generate_jwt_from_env get_domain_list get_jwt_with_info authorize_dropbox
is_dropbox_authorized unmount_storage down_containers_origin restart_packetizer_containers_origin
up_containers_origin restart_containers_origin backup_config_files docker_compose_pull get_vinto_updates
rotate_backups get_available_backups uninstall""".split()

MOUNT = "/var/www/mount"
COLORS = ["light_color_primary", "light_color_secondary", "dark_color_primary", "dark_color_secondary"]
WITH_PARAMETERS = {
    "create_pin_file": [("pin", "")],
    "configure_grafana_files": ["ip_origin"],
    "configure_alert_manager_files": ["ip_origin", "org_email_map"],
    "_save_config": ["config"],
    "_keep_only_laravel_receiver": ["config"],
    "_remove_org_routes": ["config"],
    "_collect_all_emails": ["org_email_map"],
    "_update_laravel_webhook": ["config", "ip_origin"],
    "_build_global_receivers": ["all_emails"],
    "_build_org_receivers_and_routes": ["org_email_map"],
    "create_nginx_conf": ["ip"],
    "configure_docker_mtu": ["docker_mtu"],
    "configure_env": ["info_data"],
    "get_data": [
        *("uuid", "hostname", "isp_name", "ip", "domain_list", "color_dict"),
        *((name, "") for name in ("secret_key", "pass_key", "refresh_secret_key", "manager_token")),
        ("docker_mtu", 1400),
    ],
    "change_colors": ["domain", *((name, "") for name in COLORS)],
    "execute_async_commands": ["commands"],
    "get_env_variable_value": ["variable"],
    "save_jwt_with_info": ["info_data"],
    "setup_env": ["info_data"],
    "mount_storage": ["host", "directory"],
    "mount_storage_rclone_sftp": [
        *("host", "port", "user", "password"),
        ("local_directory", MOUNT),
        ("remote_directory", MOUNT),
    ],
    "mount_dropbox_storage": [("local_directory", MOUNT), ("remote_directory", MOUNT)],
    "add_rclone_mount_to_startup": ["remote", "local"],
    "unmount_storage_rclone": [("directory", MOUNT)],
    "mount_lvm_storage": ["directory"],
    "upgrade": [("tag", "latest")],
    "get_info_from_dov": ["endpoint"],
    "add_edge_info_to_dov": ["ip_origin", "ip_edge", "domain", "label"],
    "restore_backup": ["backup_file"],
    "create_backup": ["backup_type", ("timestamp", None)],
    "generate_backup_async": ["backup_type"],
    "_run_backup_task": ["backup_type", "timestamp"],
}


def parameters_of(method):
    """Names and defaults, as the signature that help() shows declares them."""
    signature = method.__doc__.splitlines()[0].rpartition(" -> ")[0]
    arguments = ast.parse(f"def {signature}: ...").body[0].args
    defaults = [ast.literal_eval(default) for default in arguments.defaults]
    names = [argument.arg for argument in arguments.args]
    required = len(names) - len(defaults)
    return [name if i < required else (name, defaults[i - required]) for i, name in enumerate(names)]


def test_every_operation_takes_the_parameters_and_defaults_its_callers_pass(kestro):
    dov = kestro.dov.Dov
    expected = {**{name: [] for name in NONE}, **WITH_PARAMETERS}
    assert len(expected) == 78
    methods = {name for name, value in vars(dov).items() if callable(value) and not isinstance(value, type)}
    assert sorted(set(expected) - methods) == []
    assert {name: parameters_of(getattr(dov, name)) for name in expected} == expected
