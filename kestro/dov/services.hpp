// The configuration files of nimble, grafana, prometheus and nginx.
#pragma once

#include "stack/layout.hpp"

namespace kestro::dov {

void create_nimble_initial_conf();
void get_nimble_conf();
void get_grafana_files();
void configure_grafana_files(const std::string& ip_origin);
void refresh_prometheus_files(const stack::Identity& node);
void create_nginx_conf(const std::string& ip);

}  // namespace kestro::dov
