// Calls into `kestro.functions`, which the platform may replace with its own.
#pragma once

#include "support/python.hpp"

namespace kestro::functions {

using LogFile = std::optional<std::string>;
// Upstreams by name, or locations by match text, each with its directives.
using Blocks = OrderedMap<Strings>;

inline nb::object get(const char* name) { return py::from("kestro.functions", name); }

// The log file is the last argument, and is left out when there is none.
template <typename... Arguments>
nb::object call_logged(const char* name, const LogFile& log, const Arguments&... arguments) {
    return log ? get(name)(arguments..., *log) : get(name)(arguments...);
}

inline void print_logging(std::string_view line, const LogFile& log = {}) { call_logged("print_logging", log, line); }
inline void separator(const LogFile& log = {}) { call_logged("separator", log); }
inline void print_separator(std::string_view line, const LogFile& log = {}) {
    call_logged("print_separator", log, line);
}
inline void os_system(std::string_view command, std::string_view error_text, const LogFile& log = {}) {
    call_logged("os_system", log, command, error_text);
}

inline void docker_system_prune(const LogFile& log = {}) { call_logged("docker_system_prune", log); }
inline void docker_system_prune_all(const LogFile& log = {}) {
    log ? get("docker_system_prune")("log_file"_a = *log, "all"_a = true) : get("docker_system_prune")("all"_a = true);
}
inline void docker_volumes_prune(const LogFile& log = {}) { call_logged("docker_volumes_prune", log); }
inline void configure_docker_network() { get("configure_docker_network")(); }
inline void configure_docker_network(std::string_view network) { get("configure_docker_network")(network); }
inline void configure_docker_logging() { get("configure_docker_logging")(); }
inline void restart_docker_service() { get("restart_docker_service")(); }

// `stack` is "origin" or "edge".
inline void create_bridge_network(std::string_view stack) { get("create_bridge_network")(stack); }
inline void remove_bridge_network(std::string_view stack) { get("remove_bridge_network")(stack); }
inline void compose_recreate(std::string_view stack) { get("compose_recreate")(stack); }
inline void compose_restart(std::string_view stack) { get("compose_restart")(stack); }
inline bool is_docker_compose_running(std::string_view file) {
    return py::truthy(get("is_docker_compose_running")(file));
}
inline void edit_docker_compose_tags(std::string_view file, std::string_view tag) {
    get("edit_docker_compose_tags")(file, tag);
}

// By name: a platform's own function may take the credentials in another order.
inline nb::object gitlab_login(std::string_view user, std::string_view password, const LogFile& log = {}) {
    const nb::object login = get("gitlab_login");
    return log ? login("user_gitlab"_a = user, "pass_gitlab"_a = password, "log_file"_a = *log)
               : login("user_gitlab"_a = user, "pass_gitlab"_a = password);
}
inline nb::object get_vinto_images_updates(std::string_view token, const Strings& tag_addresses) {
    return get("get_vinto_images_updates")(token, tag_addresses);
}

inline void adjust_redis_data_permission() { get("adjust_redis_data_permission")(); }
inline nb::object check_storage_async() { return get("check_storage_async")(); }
inline void remove_directory(std::string_view path) { get("remove_directory")(path); }
inline void update_hostname(std::string_view name, const LogFile& log = {}) {
    call_logged("update_hostname", log, name);
}
inline bool is_apt_service_installed(std::string_view package) {
    return py::truthy(get("is_apt_service_installed")(package));
}
inline void configure_rtmp_forwarding(std::string_view ip_origin) {
    get("configure_rtmp_forwarding")("ip_origin"_a = ip_origin);
}

inline void get_prometheus_files(std::string_view token, std::string_view directory) {
    get("get_prometheus_files")(token, directory);
}
inline void configure_prometheus_files(std::string_view hostname, std::string_view uuid, std::string_view address,
                                       std::string_view directory) {
    get("configure_prometheus_files")(hostname, uuid, address, directory);
}

inline Blocks upstreams_origin(std::string_view ip) { return nb::cast<Blocks>(get("upstreams_origin")(ip)); }
inline Blocks upstreams_edge(std::string_view edge_ip, std::string_view origin_ip) {
    return nb::cast<Blocks>(get("upstreams_edge")(edge_ip, origin_ip));
}
inline Blocks locations_origin() { return nb::cast<Blocks>(get("locations_origin")()); }
inline Blocks locations_edge(std::string_view domain, std::string_view organization) {
    return nb::cast<Blocks>(get("locations_edge")(domain, organization));
}
inline Strings server80(std::string_view domain, bool ssl) { return nb::cast<Strings>(get("server80")(domain, ssl)); }
inline Strings server443(std::string_view domain) { return nb::cast<Strings>(get("server443")(domain)); }
inline Strings server2336() { return nb::cast<Strings>(get("server2336")()); }

inline bool generate_ssl(std::string_view domain, int issuer) {
    return py::truthy(get("generate_ssl")(domain, issuer));
}
// The members of `CertIssuer` with their values, in order.
inline OrderedMap<int> cert_issuers() {
    OrderedMap<int> issuers;
    for (const nb::handle member : get("CertIssuer")) {
        issuers.emplace_back(py::text(member.attr("name")), nb::cast<int>(member.attr("value")));
    }
    return issuers;
}

// The accepted entry; nothing after Cancel or Esc.
inline std::optional<std::string> get_user_input(nb::handle dialog, std::string_view prompt, nb::handle validator,
                                                 std::string_view error_text, bool password = false) {
    const nb::object answer = get("get_user_input")(dialog, prompt, validator, error_text, "password"_a = password);
    // By identity, so that "cancel" can still be typed as a name or a password.
    if (answer.is(dialog.attr("CANCEL")) || answer.is(dialog.attr("ESC"))) return std::nullopt;
    return py::text(answer);
}
inline void get_user_confirmation(nb::handle dialog, std::string_view message) {
    get("get_user_confirmation")(dialog, "msg"_a = message);
}

inline nb::object products() { return get("PRODUCTS"); }
inline nb::object get_product_from_machine() { return get("get_product_from_machine")(); }

}  // namespace kestro::functions
