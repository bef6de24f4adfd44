#pragma once

namespace kestro::dov {

void create_database_directory();
void update_prometheus_directories();
void create_backup_directory();
void create_apks_directory();
void create_grafana_directories();
void create_prometheus_directory();
void create_alert_manager_directory();
// Every directory step of an installation, in order.
void create_directories();

}  // namespace kestro::dov
