/*
 * Works out who gets alert mails, fetches the configuration and mail template anew, puts the
 * recipients into the configuration and has Alertmanager reload it. The file on the disk is also
 * the fallback source of recipients, so they are read before a download replaces it. A caller may
 * take the two halves separately, carrying the recipients from get_alert_manager_files to
 * configure_alert_manager_files, or do both through refresh_alert_manager_files.
 */
#include "dov/alerts.hpp"

#include "dov/manager.hpp"
#include "dov/paths.hpp"
#include "functions/client.hpp"
#include "stack/code_host.hpp"
#include "stack/steps.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/http.hpp"
#include "support/yaml.hpp"

namespace kestro::dov {
namespace {

using functions::print_logging;

constexpr const char* kConfigName = "alertmanager.yml";
constexpr const char* kTemplateName = "email.tmpl";
constexpr double kReloadSeconds = 10;

Recipients managed_recipients(const Recipients& in_file) {
    Recipients recipients;
    for (const nb::handle organization : get_info_from_dov(kOrganizationsEndpoint)) {
        const std::string id = py::text(py::at(organization, "id"));
        const nb::object listed = py::get(organization, "alert_emails");
        // None means that the manager doesn't say, and the file's addresses stay. An empty list is
        // an answer: the organisation is left out below, as it is when its addresses are all
        // blank.
        Strings emails = listed.is_none() ? in_file.get(id) : nb::cast<Strings>(listed);
        std::erase(emails, "");
        if (!emails.empty()) recipients.entry(id) = emails;
    }
    return recipients;
}

nb::object parse_config(const std::string& content) {
    const nb::object config = yaml::parse(content);
    // An empty file parses to None, but the rebuild needs a mapping to write into.
    return config.is_none() ? nb::dict() : config;
}

void download_files(const std::function<std::string(const std::string&)>& prepare_config) {
    stack::download_step(
        kOrigin, "alert manager config file",
        {{kTemplateName, kAlertTemplateDirectory}, {kConfigName, kAlertManagerDirectory, prepare_config}});
    // The template goes to its own directory; a copy beside the configuration is removed.
    files::remove_if_exists(kAlertManagerDirectory + kTemplateName);
}

// A failure is logged and not raised, as the new file is already saved. raise_for_status makes a
// refusal by Alertmanager count as a failure too.
void reload() {
    const auto error =
        errors::attempt([] { http::post(kAlertManagerReloadUrl, {.timeout = kReloadSeconds}).raise_for_status(); });
    print_logging(error ? "Error on reload alert manager: " + error->text() : "Alert manager reloaded");
}

}  // namespace

Recipients get_existing_alertmanager_emails() {
    Recipients recipients =
        errors::or_nothing([] { return recipients_in(load_alert_config()); }).value_or(Recipients{});
    // The assignment happens only once every organisation has been read, so an error halfway
    // leaves the file's recipients untouched, not a partial mix.
    if (const auto error = errors::attempt([&] { recipients = managed_recipients(recipients); })) {
        print_logging("Error on get organization e-mails, keeping the current ones: " + error->text());
    }
    return recipients;
}

Recipients get_alert_manager_files() {
    Recipients recipients = get_existing_alertmanager_emails();
    download_files({});
    return recipients;
}

void configure_alert_manager_files(const std::string& ip_origin, const Recipients& recipients) {
    stack::step("Configuring alert manager files", "Alert manager files configured", {}, [&] {
        const nb::object config = load_alert_config();
        rebuild_routes(config, ip_origin, recipients);
        // Alertmanager reloads from the disk, so the save must come first.
        save_alert_config(config);
        reload();
    });
}

void refresh_alert_manager_files(const std::string& ip_origin) {
    const Recipients recipients = get_existing_alertmanager_emails();
    // The recipients are put into the downloaded text before it is written.
    download_files([&](const std::string& content) {
        const nb::object config = parse_config(content);
        rebuild_routes(config, ip_origin, recipients);
        return yaml::render(config);
    });
    // Rebuilds the file once more, with the same result for the recipients, and brings the reload
    // that the download lacks.
    configure_alert_manager_files(ip_origin, recipients);
}

nb::object load_alert_config() { return parse_config(files::read(kAlertManagerDirectory + kConfigName)); }

void save_alert_config(nb::handle config) { files::write(kAlertManagerDirectory + kConfigName, yaml::render(config)); }

}  // namespace kestro::dov
