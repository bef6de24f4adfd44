// The members that `Dov` and `Outpost` have in common.
#pragma once

#include "stack/dated_copies.hpp"
#include "stack/env_file.hpp"
#include "stack/host_settings.hpp"
#include "stack/record.hpp"
#include "stack/screens.hpp"
#include "stack/steps.hpp"
#include "support/machine.hpp"
#include "support/settings.hpp"

namespace kestro::stack {

template <const Stack& kStack, typename Installer>
void define_shared_members(nb::class_<Installer>& installer) {
    py::require({"dialog", "jwt", "requests", "kestro.functions", "kestro.checkers"});

    installer.attr("config_directory") = kStack.directory;
    installer.attr("nginx_config_directory") = kStack.nginx_directory();
    installer.attr("prometheus_directory") = kStack.prometheus_directory();
    installer.attr("database_directory") = kDatabaseDirectory;
    installer.attr("logs_directory") = kStack.logs_directory;
    installer.attr("logs_nginx_directory") = kStack.logs_nginx_directory();
    installer.attr("gitlab_token") = settings::secret("GITLAB_TOKEN");
    installer.attr("BACKUP_ROTATION") = kBackupRotation;

    installer.def_static("running_as_root", &machine::is_root);
    installer.def_static("request_login", [] { return request_login(kStack); });
    installer.def_static("create_config_directory", [] { create_config_directory(kStack); });
    installer.def_static("create_logs_directory", [] { create_logs_directory(kStack); });
    installer.def_static("create_logs_nginx_directory", [] { create_logs_nginx_directory(kStack); });
    installer.def_static("configure_logrotate", [] { configure_logrotate(kStack); });

    installer.def_static("get_env", [] { get_env(kStack); });
    installer.def_static("reuse_env", [] { return reuse_env(kStack); });
    installer.def_static("create_env_bkp", [] { create_env_bkp(kStack); });
    installer.def_static(
        "get_env_variable_value", [](const std::string& key) { return get_env_variable_value(kStack, key); },
        "variable"_a);
    installer.def_static("jwt_key", &jwt_key);
    installer.def_static(
        "save_jwt_with_info", [](nb::handle record) { save_jwt_with_info(kStack, record); }, "info_data"_a);
}

}  // namespace kestro::stack
