/*
 * Edits a parsed Alertmanager configuration in place and never touches the disk; loading and
 * saving are the caller's part. rebuild_routes cuts the receivers and routes down to those of the
 * webhook, then adds the mail receivers and their routes anew, so it can run again on its own
 * result. The prefix "org-" ties both directions together: the builder writes it and recipients_in
 * recognises it. Recipients that are wanted from the old configuration must be read before the
 * rebuild, which drops them.
 */
#include "dov/alert_routes.hpp"

#include "stack/env_text.hpp"
#include "support/pattern.hpp"
#include "support/text.hpp"

namespace kestro::dov {
namespace {

using text::cat;

constexpr const char* kWebhookReceiver = "laravel";
constexpr const char* kGlobalReceiver = "global-emails";
constexpr std::string_view kOrganizationPrefix = "org-";

// An empty YAML key holds None.
nb::object member(nb::handle mapping, const char* key, const nb::object& empty) {
    // A missing key, None and an empty list or mapping are all replaced. The result is the object
    // inside the mapping, so what callers append to it ends up in the configuration.
    if (!py::truthy(py::get(mapping, key))) mapping[key] = empty;
    return mapping[key];
}

// For reading only: the list given for an empty key is not attached to the mapping, and appending
// to it would be lost.
nb::object items(nb::handle mapping, const char* key) {
    const nb::object value = py::get(mapping, key);
    return py::truthy(value) ? value : nb::list();
}

// Without addresses the receiver has a name and no "email_configs" key, since the list is made at
// the first address. Routes can still refer to it.
nb::dict mail_receiver(const std::string& name, const Strings& emails) {
    nb::dict receiver;
    receiver["name"] = name;
    for (const std::string& email : emails) {
        nb::dict delivery;
        delivery["to"] = email;
        delivery["send_resolved"] = true;
        member(receiver, "email_configs", nb::list()).attr("append")(delivery);
    }
    return receiver;
}

nb::dict route_to(const std::string& receiver, const std::optional<std::string>& organization = {}) {
    nb::dict route;
    route["receiver"] = receiver;
    if (organization) route["match"] = stack::Values{{"organization_id", *organization}};
    // Alertmanager stops at the first matching sibling route unless it says to continue; without
    // this the webhook's route would keep alerts from the mail routes after it.
    route["continue"] = true;
    return route;
}

// A route without a receiver inherits one, which counts as the webhook, in line with the root
// receiver that rebuild_routes sets. One child that leads to "org-7" is enough to make the whole
// route fail.
bool leads_only_to_webhook(nb::handle route) {
    for (const nb::handle child : items(route, "routes")) {
        if (!leads_only_to_webhook(child)) return false;
    }
    return py::text(py::get(route, "receiver", py::str(kWebhookReceiver))) == kWebhookReceiver;
}

}  // namespace

Recipients recipients_from(nb::handle org_email_map) {
    Recipients recipients;
    for (const nb::handle item : org_email_map.attr("items")())
        recipients.entry(py::text(item[0])) = nb::cast<Strings>(item[1]);
    return recipients;
}

Recipients recipients_in(nb::handle config) {
    Recipients recipients;
    for (const nb::handle receiver : items(config, "receivers")) {
        const std::string name = py::text(py::get(receiver, "name"));
        if (!name.starts_with(kOrganizationPrefix)) continue;
        // "org-7" gives the organisation "7". The entry is made before the addresses are read, so
        // an organisation without any is still listed.
        Strings& emails = recipients.entry(name.substr(kOrganizationPrefix.size()));
        for (const nb::handle delivery : items(receiver, "email_configs"))
            emails.push_back(py::text(py::at(delivery, "to")));
    }
    return recipients;
}

void rebuild_routes(nb::handle config, const std::string& ip_origin, const Recipients& recipients) {
    keep_only_laravel_receiver(config);
    update_laravel_webhook(config, ip_origin);
    // This also creates a missing "route" mapping, which the assignments below rely on.
    const nb::list kept = remove_org_routes(config);
    const auto [receivers, routes] = build_org_receivers_and_routes(recipients);
    // Receivers and routes have to change together: Alertmanager refuses a configuration whose
    // routes name an undefined receiver.
    config["receivers"] = config["receivers"] + build_global_receivers(collect_all_emails(recipients)) + receivers;
    config["route"]["receiver"] = kWebhookReceiver;
    config["route"]["routes"] = kept + build_global_routes() + routes;
}

void keep_only_laravel_receiver(nb::handle config) {
    nb::list kept;
    for (const nb::handle receiver : items(config, "receivers")) {
        if (py::text(py::get(receiver, "name")) == kWebhookReceiver) kept.append(receiver);
    }
    config["receivers"] = kept;
}

// The template decides the webhook's path; without one, it is the root.
void update_laravel_webhook(nb::handle config, const std::string& ip_origin) {
    const nb::object receivers = member(config, "receivers", nb::list());
    nb::object webhook_receiver;
    for (const nb::handle receiver : receivers) {
        if (py::text(py::get(receiver, "name")) == kWebhookReceiver) webhook_receiver = nb::borrow(receiver);
    }
    if (!webhook_receiver) receivers.attr("append")(webhook_receiver = mail_receiver(kWebhookReceiver, {}));
    // The default holds one empty entry, so that a new receiver also gets a url.
    for (const nb::handle webhook : member(webhook_receiver, "webhook_configs", nb::cast(std::vector{nb::dict()}))) {
        // The path is kept from the first slash after the host: old-host/api/alerts with its
        // scheme gives /api/alerts, which is then put behind the new host and port 7001.
        const auto old_url = pattern::match("https?://[^/]*(/.*)", py::text(py::get(webhook, "url")));
        webhook["url"] = cat("http://", stack::without_scheme(ip_origin), ":7001", old_url ? (*old_url)[1] : "/");
    }
}

nb::list remove_org_routes(nb::handle config) {
    const nb::object root = member(config, "route", nb::dict());
    nb::list kept;
    for (const nb::handle route : items(root, "routes")) {
        // The plain webhook route is dropped too, because build_global_routes adds it again;
        // otherwise each rebuild would leave one more.
        if (leads_only_to_webhook(route) && !route.equal(route_to(kWebhookReceiver))) kept.append(route);
    }
    root["routes"] = kept;
    return kept;
}

// The set mails an address shared by several organisations once, and its sorted order keeps the
// result independent of theirs.
Strings collect_all_emails(const Recipients& recipients) {
    std::set<std::string> all;
    for (const auto& organization : recipients) all.insert(organization.second.begin(), organization.second.end());
    return {all.begin(), all.end()};
}

nb::list build_global_receivers(const Strings& all_emails) {
    return nb::list(nb::make_tuple(mail_receiver(kGlobalReceiver, all_emails)));
}

nb::list build_global_routes() {
    // To Alertmanager, matching a label against an empty value means that the label is absent or
    // empty, so the global mails go out just for alerts without an organisation.
    return nb::list(nb::make_tuple(route_to(kWebhookReceiver), route_to(kGlobalReceiver, "")));
}

// Receiver and route must carry the same name, so both are built from the same prefix and
// organisation in one pass.
std::pair<nb::list, nb::list> build_org_receivers_and_routes(const Recipients& recipients) {
    nb::list receivers;
    nb::list routes;
    for (const auto& [organization, emails] : recipients) {
        receivers.append(mail_receiver(cat(kOrganizationPrefix, organization), emails));
        routes.append(route_to(cat(kOrganizationPrefix, organization), organization));
    }
    return {receivers, routes};
}

}  // namespace kestro::dov
