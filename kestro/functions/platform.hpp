// What `kestro.functions` holds besides the helpers of `shellkit`. docs/platform.md lists the choices made here.
#pragma once

#include "stack/layout.hpp"

// Not `functions`: that namespace holds the wrappers through which everyone calls these.
namespace kestro::platform {

using stack::LogFile;

// docker_daemon.cpp
void configure_docker_network(const std::optional<std::string>& network);
void configure_docker_logging();
void restart_docker_service();
void docker_volumes_prune(const LogFile& log_file);

// containers.cpp
void create_bridge_network(const std::string& stack_word);
void remove_bridge_network(const std::string& stack_word);
bool is_docker_compose_running(const std::string& compose_file);
void compose_recreate(const std::string& stack_word);
void compose_restart(const std::string& stack_word);

// images.cpp
bool gitlab_login(const std::string& user_gitlab, const std::string& pass_gitlab, const LogFile& log_file);
void edit_docker_compose_tags(const std::string& compose_file, const std::string& tag);
std::vector<OrderedMap<std::string>> get_vinto_images_updates(const std::string& token, const Strings& repositories);

// host.cpp
void update_hostname(const std::string& hostname, const LogFile& log_file);
bool is_apt_service_installed(const std::string& package);
std::optional<std::string> get_product_from_machine();
void adjust_redis_data_permission();
nb::object check_storage_async();

// prometheus.cpp
void get_prometheus_files(const std::string& token, const std::string& directory);
void configure_prometheus_files(const std::string& hostname, const std::string& uuid, const std::string& ip,
                                const std::string& directory);

// rtmp.cpp
void configure_rtmp_forwarding(const std::string& ip_origin);

// input.cpp
nb::object get_user_input(const nb::object& dialog, const std::string& text, nb::handle validator,
                          const std::string& error_text, bool password);
void get_user_confirmation(const nb::object& dialog, const std::string& msg);

}  // namespace kestro::platform
