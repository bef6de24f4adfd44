#pragma once

#include "support/background.hpp"
#include "support/python.hpp"

namespace kestro::dov {

inline nb::object member(const char* name) { return py::from("kestro.dov", "Dov").attr(name); }

inline void install() { member("install")(); }
inline void uninstall() { member("uninstall")(); }
inline void upgrade(std::string_view tag) { member("upgrade")(tag); }
inline nb::object get_vinto_updates() { return member("get_vinto_updates")(); }
inline void docker_compose_pull() { member("docker_compose_pull")(); }
inline void up_containers_origin() { member("up_containers_origin")(); }
inline void configure_docker_mtu(long long mtu) { member("configure_docker_mtu")(mtu); }

// True when the registry accepted the login.
inline bool request_login() { return py::truthy(member("request_login")()); }
inline void share() { member("share")(); }
inline std::string get_env_variable_value(std::string_view key) {
    return py::as_text(member("get_env_variable_value")(key));
}

inline std::string backup_directory() { return py::as_text(member("backup_directory")); }
// The status, as JSON.
inline std::string generate_backup_async(std::string_view type) {
    return py::as_text(member("generate_backup_async")(type));
}
inline void wait_for_backup() { background::wait_for_release(member("BACKUP_LOCK")); }
inline void restore_backup(std::string_view archive) { member("restore_backup")(archive); }

inline void mount_storage(std::string_view host, std::string_view directory) {
    member("mount_storage")(host, directory);
}
// True when it succeeded.
inline bool unmount_storage() { return !py::truthy(member("unmount_storage")()); }

}  // namespace kestro::dov
