#pragma once

#include "stack/layout.hpp"

namespace kestro::dov {

using stack::kDatabaseDirectory;
using stack::kOrigin;
using stack::kStorageDirectory;

inline const std::string kPinFile = kOrigin.directory + "pin.txt";
inline const std::string kNimbleDirectory = kOrigin.directory + "nimble/";
inline const std::string kGrafanaDirectory = kOrigin.directory + "grafana/";
inline const std::string kDashboardsDirectory = kGrafanaDirectory + "provisioning/dashboards/";
inline const std::string kDatasourcesDirectory = kGrafanaDirectory + "provisioning/datasources/";
inline const std::string kAlertManagerDirectory = kOrigin.directory + "alertmanager/";
inline const std::string kAlertTemplateDirectory = kAlertManagerDirectory + "template/";
inline const std::string kImagesDirectory = "/var/www/images/";
inline const std::string kBackupDirectory = "/var/www/backups/";
inline const std::string kApksDirectory = "/var/www/apks/";

}  // namespace kestro::dov
