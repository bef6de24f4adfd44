// The receivers and routes of alertmanager.yml. Every alert goes to the platform's webhook; one with the label
// `organization_id` is also mailed to that organisation, and one without it to all of them.
#pragma once

#include "support/python.hpp"

namespace kestro::dov {

// E-mail addresses by organisation.
using Recipients = OrderedMap<Strings>;

// Takes any mapping, whatever the type of its keys.
Recipients recipients_from(nb::handle org_email_map);
// What an earlier rebuild wrote.
Recipients recipients_in(nb::handle config);
void rebuild_routes(nb::handle config, const std::string& ip_origin, const Recipients& recipients);

void keep_only_laravel_receiver(nb::handle config);
void update_laravel_webhook(nb::handle config, const std::string& ip_origin);
// Returns the routes that stay.
nb::list remove_org_routes(nb::handle config);
Strings collect_all_emails(const Recipients& recipients);
nb::list build_global_receivers(const Strings& all_emails);
nb::list build_global_routes();
std::pair<nb::list, nb::list> build_org_receivers_and_routes(const Recipients& recipients);

}  // namespace kestro::dov
