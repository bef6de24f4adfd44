#include "dov/directories.hpp"

#include "dov/paths.hpp"
#include "stack/steps.hpp"

namespace kestro::dov {

using stack::create_directory;
using stack::make_directory;

void create_database_directory() {
    stack::step("Creating database directory", "Created database directory", {}, [] {
        make_directory(kDatabaseDirectory, "Error on create database directory");
        make_directory(kDatabaseDirectory + "manager", "Error on create manager database directory");
        update_prometheus_directories();
    });
}

void update_prometheus_directories() {
    stack::prepare_prometheus_data(kOrigin);
    stack::prepare_prometheus_data(stack::kEdge);
}

void create_backup_directory() { create_directory("backup", kBackupDirectory); }

void create_apks_directory() { create_directory("apks", kApksDirectory); }

void create_grafana_directories() {
    stack::step("Creating grafana directories", "Created grafana directory", {}, [] {
        for (const auto& path : {kDashboardsDirectory, kDatasourcesDirectory}) {
            make_directory(path, "Error on create grafana directories");
        }
    });
}

void create_prometheus_directory() { create_directory("prometheus", kOrigin.prometheus_directory()); }

void create_alert_manager_directory() { create_directory("alert manager", kAlertTemplateDirectory); }

void create_directories() {
    stack::create_config_directory(kOrigin);
    create_database_directory();
    create_backup_directory();
    stack::create_logs_directory(kOrigin);
    stack::create_logs_nginx_directory(kOrigin);
    create_apks_directory();
    create_grafana_directories();
    create_prometheus_directory();
    create_alert_manager_directory();
}

}  // namespace kestro::dov
