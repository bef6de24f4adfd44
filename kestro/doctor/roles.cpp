// What a streaming server's diagnosis holds for each role.
#include "doctor/checks.hpp"
#include "exceptions/client.hpp"
#include "reelprobe/client.hpp"
#include "support/console.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"
#include "toolbelt/client.hpp"

namespace kestro::doctor {
namespace {

// A check that fails leaves the empty text under its label, and the next one runs.
enum class Kind : char {
    plain,  // the error is logged
    quiet,  // the report has its own words for the failure
    mail,   // only for the operator's report: it sends real mail
};

struct Entry {
    std::string label;
    std::function<nb::object(Self)> check;
    Kind kind = Kind::plain;
};

Entry shop(bool capitalised = false) {
    std::string label = text::lower(settings::get("SHOP_HOST"));
    if (capitalised) label = py::text(py::str(label).attr("capitalize")());
    return {label.empty() ? "Shop" : label, [](Self) { return nb::cast(toolbelt::check_shop_domain()); }};
}

Entry address(const char* label, const char* field) {
    return {label, [=](Self self) { return nb::cast(check_zemo_vod_address(self, field)); }};
}

Entry upstreams(const char* label, const char* type) {
    return {label, [=](Self self) { return get_nginx_upstreams(self, type); }, Kind::quiet};
}

Entry ports(const char* label, const char* host, const char* port_list) {
    return {label, [=](Self self) { return get_port_status_list(engine_entry(self, host), self.attr(port_list)); }};
}

Entry apache() {
    return {"Apache 2", [](Self) { return py::str(toolbelt::check_service_version("apache2")); }};
}
Entry apache_status() {
    return {"Apache - Status", [](Self) { return py::str(toolbelt::check_service_status("apache2")); }};
}
Entry iface() { return address("Iface", "iface"); }
Entry piface() { return address("Piface", "piface"); }
Entry mail() { return {"Mail Check", check_mailserver, Kind::mail}; }
Entry sources() {
    return {"Sources List", [](Self self) { return check_package_sources(self); }};
}
Entry player() {
    return {"Player Config", [](Self) { return nb::cast(check_player_config()); }};
}
Entry services() { return {"Kestro Services", check_kestro_packages, Kind::quiet}; }
Entry edges() { return {"Edges", get_edge_port_status_list, Kind::quiet}; }
Entry vod_ports() { return ports("Vod Ports", "vod", "vod_ports"); }
Entry vod_api() {
    return {"Vod API", [](Self) { return nb::cast(toolbelt::check_vod_api()); }};
}

nb::object value_of(const Entry& entry, Self self) {
    nb::object value = py::str("");
    const auto error = errors::attempt([&] { value = entry.check(self); });
    // Why the mail settings could not be fetched is in the log already.
    if (error && entry.kind != Kind::quiet && !error->is(exceptions::type("MailSettingsError"))) {
        log::error(text::cat(entry.label, " - falhou: ", py::text(error->value().type().attr("__name__")), ": ",
                             error->text()));
    }
    return value;
}

void fill(Self self, std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries) {
        if (entry.kind == Kind::mail && !py::truthy(self.attr("TESTING_MAIL"))) continue;
        py::set(self.attr("doctor_result"), entry.label, value_of(entry, self));
    }
}

}  // namespace

void origin_section(Self self) {
    fill(self, {shop(), apache(), apache_status(), iface(), piface(), mail(), sources(), player(), services(),
                upstreams("Vod Upstreams", "vod"), edges(), vod_ports()});
}

void distribution_section(Self self) {
    fill(self, {shop(), apache(), apache_status(), iface(), piface(), mail(), services(), sources(),
                Entry{"Firewall Update", check_firewall_update}});
}

void edge_section(Self self) {
    fill(self, {iface(), piface(), sources(), services(), upstreams("Origin Upstreams", "origin"),
                upstreams("Edge Upstreams", "edge"), Entry{"Vod Cloud Servers", get_vod_upstreams, Kind::quiet},
                ports("Origin Ports", "origin", "edge_to_origin"), vod_ports()});
}

void vod_section(Self self) {
    // Left on the object for the host; no entry needs it.
    const auto no_probe = errors::attempt([&] { self.attr("client") = reelprobe::make_probe(); });
    if (no_probe) log::debug(no_probe->text());
    fill(self, {iface(), vod_api(), shop(true), sources(), services(), edges(),
                ports("Origin Ports", "origin", "vod_to_origin")});
}

}  // namespace kestro::doctor
