// What `Toolbelt` and `StorageUtils` offer, by the file that holds it.
#pragma once

#include "support/python.hpp"

// Not `kestro::toolbelt` itself: the client's wrappers have these names there.
namespace kestro::toolbelt::operations {

// formats.cpp
std::string format_size(double size_in_bytes);
std::optional<std::string> friendly_date_format(nb::handle timestamp);

// system.cpp
std::optional<std::string> execute_command(const std::string& line);
std::optional<Strings> get_source_list(const std::string& path);
bool check_gpg_keyring(const std::string& name);
std::string check_service_version(const std::string& package);
std::string check_service_status(nb::handle service);
void fix_inodes();

// mtu.cpp
std::optional<OrderedMap<long long>> get_current_mtu_values();
std::optional<long long> test_mtu(const std::optional<std::string>& host);
void fix_mtu();

// php.cpp
bool fix_php_repo();
Strings get_deprecated_php_packages();
bool has_deprecated_php();
bool fix_php_tivra_migration();

// network.cpp
std::optional<bool> check_port(nb::handle ip, nb::handle port);
std::optional<std::string> resolve_host(const std::string& hostname);
Strings get_ip_addresses();
nb::object load_servers(const std::string& engine_path, const std::string& file);
std::string validate_ip_in_machine_interfaces(nb::handle value);

// web.cpp
std::optional<std::string> check_vod_api();
std::optional<std::string> check_shop_domain();

// mail.cpp. An account's fields are as the mail settings API gave them, of any type.
nb::list get_mail_settings(nb::handle origin_address, nb::handle recipient);
std::string check_smtp(nb::handle origin_address, nb::handle organization, nb::handle provider, nb::handle port,
                       nb::handle sender_address, nb::handle sender_name, nb::handle user, nb::handle password,
                       nb::handle recipient, nb::handle timeout);

// stacks.cpp
std::string check_docker_service();
std::string validate_docker_compose_file(nb::handle compose_files);
nb::object check_last_backup_date(const std::string& directory);
nb::list check_vinto_upgrades();

}  // namespace kestro::toolbelt::operations
