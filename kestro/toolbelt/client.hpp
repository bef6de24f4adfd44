#pragma once

#include "support/python.hpp"

namespace kestro::toolbelt {

constexpr const char* kModule = "kestro.toolbelt";

// The class `Toolbelt`.
inline nb::object type() { return py::from(kModule, "Toolbelt"); }

template <typename Result = nb::object, typename... Arguments>
Result call(const char* operation, const Arguments&... arguments) {
    return nb::cast<Result>(type().attr(operation)(arguments...));
}

using OptionalText = std::optional<std::string>;

// Ends the run when the command fails.
inline void run_command(std::string_view line) { call("run_command", line); }

// A mapping from interface to MTU, or None.
inline nb::object get_current_mtu_values() { return call("get_current_mtu_values"); }
inline std::optional<long long> test_mtu(std::string_view host) {
    return call<std::optional<long long>>("test_mtu", host);
}
inline void fix_mtu() { call("fix_mtu"); }
inline void fix_inodes() { call("fix_inodes"); }
inline bool fix_php_repo() { return call<bool>("fix_php_repo"); }
inline bool has_deprecated_php() { return call<bool>("has_deprecated_php"); }
inline bool fix_php_tivra_migration() { return call<bool>("fix_php_tivra_migration"); }

// Nothing when no attempt was possible. Hosts and ports come from files and answers, so they may be anything.
template <typename Host, typename Port>
std::optional<bool> check_port(const Host& ip, const Port& port) {
    return call<std::optional<bool>>("check_port", ip, port);
}
inline OptionalText resolve_host(nb::handle hostname) { return call<OptionalText>("resolve_host", hostname); }
inline Strings get_ip_addresses() { return call<Strings>("get_ip_addresses"); }
// A list, or None when the file does not exist.
inline nb::object load_servers(std::string_view engine_path, std::string_view file) {
    return call("load_servers", engine_path, file);
}
inline std::string validate_ip_in_machine_interfaces(std::string_view address) {
    return call<std::string>("validate_ip_in_machine_interfaces", address);
}

inline std::optional<Strings> get_source_list(std::string_view path) {
    return call<std::optional<Strings>>("get_source_list", path);
}
inline bool check_gpg_keyring(std::string_view name) { return call<bool>("check_gpg_keyring", name); }
inline std::string check_service_version(std::string_view package) {
    return call<std::string>("check_service_version", package);
}
inline std::string check_service_status(std::string_view service) {
    return call<std::string>("check_service_status", service);
}

inline OptionalText check_vod_api() { return call<OptionalText>("check_vod_api"); }
inline OptionalText check_shop_domain() { return call<OptionalText>("check_shop_domain"); }
// A list of accounts, each with its password.
inline nb::object get_mail_settings(nb::handle origin_address, nb::handle recipient) {
    return call("get_mail_settings", origin_address, recipient);
}
// `account` is one of those.
inline std::string check_smtp(nb::handle account) { return py::as_text(type().attr("check_smtp")(**account)); }

inline std::string check_docker_service() { return call<std::string>("check_docker_service"); }
inline std::string validate_docker_compose_file(nb::handle compose_files) {
    return call<std::string>("validate_docker_compose_file", compose_files);
}
// A `datetime`, or None.
inline nb::object check_last_backup_date(std::string_view directory) {
    return call("check_last_backup_date", directory);
}
inline nb::object check_vinto_upgrades() { return call("check_vinto_upgrades"); }

// The container and storage probes find the classes by one of two paths, so they bring their own.
inline bool check_vinto_mode(nb::handle toolbelt, std::string_view directory) {
    return py::truthy(toolbelt.attr("check_vinto_mode")(directory));
}
inline nb::object friendly_date_format(nb::handle toolbelt, nb::handle timestamp) {
    return toolbelt.attr("friendly_date_format")(timestamp);
}
inline OptionalText execute_command(nb::handle storage_utils, std::string_view line) {
    return nb::cast<OptionalText>(storage_utils.attr("execute_command")(line));
}
inline std::string format_size(nb::handle storage_utils, unsigned long long bytes) {
    return py::as_text(storage_utils.attr("format_size")(bytes));
}

}  // namespace kestro::toolbelt
