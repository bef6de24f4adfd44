"""What the command and the wizard may call on the edge installer."""

OPERATIONS = """install reinstall running_as_root is_vinto_installed request_login sync create_config_directory
create_prometheus_directory create_logs_directory create_logs_nginx_directory get_docker_compose_edge configure_env
get_data save_jwt_with_info jwt_key generate_jwt_from_env get_jwt_with_info reuse_env setup_env create_env_bkp get_env
configure_docker_mtu down_containers_edge up_containers_edge restart_containers_edge upgrade get_env_variable_value
get_domain_and_org_list gate_up backup_config_files docker_compose_pull copy_solvik_nginx_conf check_nginx_ports
create_nginx_conf get_vinto_edge_updates uninstall load_origin_info_if_same_host confirm_or_edit_info
resolve_secret_and_domains configure_logrotate select_cert_issuer handle_domains ensure_gitlab_login
finalize_setup""".split()


def test_the_edge_installer_offers_every_operation_and_its_places(kestro):
    outpost = kestro.outpost.Outpost
    assert [name for name in OPERATIONS if not callable(getattr(outpost, name, None))] == []
    assert [
        outpost.origin_env,
        outpost.origin_info,
        outpost.config_directory,
        outpost.nginx_config_directory,
        outpost.prometheus_directory,
        outpost.database_directory,
        outpost.logs_directory,
        outpost.logs_nginx_directory,
        outpost.log_file,
        outpost.BACKUP_ROTATION,
    ] == [
        "/usr/local/etc/der-irevoz/.env",
        "/usr/local/etc/der-irevoz/.info_data",
        "/usr/local/etc/outpost/",
        "/usr/local/etc/outpost/nginx/",
        "/usr/local/etc/outpost/prometheus/",
        "/var/db/dov/",
        "/var/log/outpost/",
        "/var/log/outpost/nginx",
        "/var/log/vinto_edge_install.log",
        10,
    ]
    first, second, third, fourth = outpost.image_repositories
    assert (first, second) == (third, fourth)
    assert first.endswith("/api/v4/projects/74/registry/repositories/46/tags/latest")
    assert second.endswith("/api/v4/projects/31/registry/repositories/66/tags/latest")
