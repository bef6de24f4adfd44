"""What the host and the command may call on the origin installer, as they call it."""

import ast
import threading

from rig import settings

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


# Project and repository of each of the stack's images, in the order of the update listing.
IMAGES = [(77, 42), (31, 61), (78, 60), (93, 59), (72, 50), (80, 44), (79, 45), (82, 47)]
IMAGES += [(106, 79), (121, 89), (124, 93), (126, 95)]


def test_the_origin_installer_keeps_its_places_and_constants(kestro, configured):
    host = "git.elsewhere.example"  # not the one of the other tests, so that a name written into the code shows
    settings.write(CODE_HOST=host)
    dov = kestro.dov.Dov
    expected = {
        "config_directory": "/usr/local/etc/der-irevoz/",
        "nimble_config_directory": "/usr/local/etc/der-irevoz/nimble/",
        "nginx_config_directory": "/usr/local/etc/der-irevoz/nginx/",
        "database_directory": "/var/db/dov/",
        "manager_images_directory": "/var/www/images/",
        "storage_directory": "/var/www/storage/",
        "logs_directory": "/var/log/dov/",
        "logs_nginx_directory": "/var/log/dov/nginx",
        "backup_directory": "/var/www/backups/",
        "apks_directory": "/var/www/apks/",
        "grafana_directory": "/usr/local/etc/der-irevoz/grafana/",
        "prometheus_directory": "/usr/local/etc/der-irevoz/prometheus/",
        "alert_manager_reload_url": "http://localhost:9093/-/reload",
        "alert_manager_directory": "/usr/local/etc/der-irevoz/alertmanager/",
        "alert_manager_template_directory": "/usr/local/etc/der-irevoz/alertmanager/template/",
        "gitlab_token": settings.PLATFORM["GITLAB_TOKEN"],
        "separator": "\n" + "#" * 80 + "\n",
        "image_repositories": [
            f"https://{host}/api/v4/projects/{project}/registry/repositories/{repository}/tags/latest"
            for project, repository in IMAGES
        ],
        "BACKUP_ROTATION": 10,
    }
    assert {name: getattr(dov, name, None) for name in expected} == expected
    lock = dov.BACKUP_LOCK
    assert isinstance(lock, type(threading.Lock())) and not lock.locked()
