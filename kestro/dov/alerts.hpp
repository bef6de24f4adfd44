#pragma once

#include "dov/alert_routes.hpp"

namespace kestro::dov {

constexpr const char* kAlertManagerReloadUrl = "http://localhost:9093/-/reload";

// As the stack manager has them; where it can't tell, as alertmanager.yml has them.
Recipients get_existing_alertmanager_emails();
// Returns the recipients, which are read before the files are replaced.
Recipients get_alert_manager_files();
void configure_alert_manager_files(const std::string& ip_origin, const Recipients& recipients);
// Both of these, without a moment at which the file on the disk lacks its recipients.
void refresh_alert_manager_files(const std::string& ip_origin);

nb::object load_alert_config();
void save_alert_config(nb::handle config);

}  // namespace kestro::dov
