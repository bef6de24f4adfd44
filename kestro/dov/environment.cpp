#include "dov/environment.hpp"

#include "dov/compose.hpp"
#include "dov/paths.hpp"
#include "stack/env_file.hpp"
#include "stack/record.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/text.hpp"

namespace kestro::dov {
namespace {

constexpr int kKeyBytes = 32;

std::string random_token() { return py::as_text(py::from("secrets", "token_urlsafe")(kKeyBytes)); }

nb::dict record_of(const Installation& installation) {
    const auto& [node, themes, keys, docker_mtu] = installation;
    const nb::object fields = nb::cast(stack::Values{
        {"UUID", node.uuid},
        {"HOSTNAME", node.hostname},
        {"SERVER_NAME", node.hostname},
        {"PROJECT_NAME", node.isp_name},
        {"APP_NAME", node.isp_name},
        {"IP_ORIGIN", stack::without_scheme(node.ip_origin)},
        {"SECRET_KEY", keys.secret},
        {"REFRESH_SECRET_KEY", keys.refresh_secret},
        {"PASS_KEY", keys.pass},
        {"MANAGER_TOKEN", keys.manager_token},
    });
    fields["DOCKER_MTU"] = docker_mtu;
    nb::dict record;
    record["env_fields"] = fields;
    record["hostname"] = node.hostname;
    record["isp_name"] = node.isp_name;
    record["ip_origin"] = node.ip_origin;
    record["domain_list"] = themes.domains;
    record["color_dict"] = themes.colors;
    return record;
}

// Unverified: rebuilding the record is also the way back after the node's identity changed.
nb::object stored_record() {
    nb::object record = nb::dict();
    if (files::is_file(kOrigin.record_file())) {
        (void)errors::attempt(py::from("jwt", "InvalidTokenError"),
                              [&] { record = stack::read_unverified_record(kOrigin); });
    }
    return record;
}

void add_missing(nb::handle target, nb::handle source) {
    for (const nb::handle item : source.attr("items")()) target.attr("setdefault")(item[0], item[1]);
}

// The file has lost the schemes with which the domains were typed; edges take them from the record.
void restore_schemes(Strings& domains) {
    for (const nb::handle stored : py::get(stored_record(), "domain_list", nb::list())) {
        const std::string spelling = py::text(stored);
        std::replace(domains.begin(), domains.end(), stack::without_scheme(spelling), spelling);
    }
}

stack::Filler filler(nb::handle info_data) {
    stack::Values values = stack::env_fields(info_data);
    // It may end in "=", which some readers of the file take for the separator.
    if (values.contains("PASS_KEY")) values.entry("PASS_KEY") = text::cat('\'', values.get("PASS_KEY"), '\'');
    const Themes themes{nb::cast<Strings>(py::get(info_data, "domain_list", nb::list())),
                        nb::cast<OrderedMap<Colors>>(py::get(info_data, "color_dict", nb::dict()))};
    const std::string isp_name = py::text(py::get(info_data, "isp_name", py::str("")));
    return
        [=](const std::string& content) { return with_themes(stack::with_values(content, values), themes, isp_name); };
}

// A file edited by hand may have blanks around "=", which we never write. A key that isn't found is made anew, and
// that signs every user out and parts the edges from the origin.
std::string key_of(const stack::Values& env, std::string_view key) {
    std::string found;
    for (const auto& [name, value] : env) {
        if (text::strip(name) == key) found = value;
    }
    return found;
}

}  // namespace

Installation installation_from(const stack::Values& env) {
    Installation installation{
        .node = stack::identity_of(env),
        .themes = read_themes(env),
        .keys = {key_of(env, "SECRET_KEY"), text::strip(key_of(env, "PASS_KEY"), "'"),
                 key_of(env, "REFRESH_SECRET_KEY"), key_of(env, "MANAGER_TOKEN")},
    };
    if (!env.get("DOCKER_MTU").empty()) installation.docker_mtu = py::str(env.get("DOCKER_MTU"));
    restore_schemes(installation.themes.domains);
    return installation;
}

nb::dict get_data(Installation installation) {
    Keys& keys = installation.keys;
    // Unlike the others, the pass key keeps its Base64 padding.
    if (keys.pass.empty()) keys.pass = random_token() + '=';
    for (std::string* key : {&keys.secret, &keys.refresh_secret, &keys.manager_token}) {
        if (key->empty()) *key = random_token();
    }
    return record_of(installation);
}

nb::dict with_stored_extras(nb::dict record) {
    const nb::object stored = stored_record();
    add_missing(record["env_fields"], py::get(stored, "env_fields", nb::dict()));
    add_missing(record, stored);
    return record;
}

nb::dict record_from_env(std::string_view env_text) {
    const Strings needed{"UUID",     "HOSTNAME",      "PROJECT_NAME", "IP_ORIGIN", "SECRET_KEY", "REFRESH_SECRET_KEY",
                         "PASS_KEY", "MANAGER_TOKEN", "DOCKER_MTU"};
    return with_stored_extras(record_of(installation_from(stack::required_values(kOrigin, env_text, needed))));
}

void generate_jwt_from_env() { stack::save_jwt_with_info(kOrigin, record_from_env(files::read(kOrigin.env_file()))); }

nb::object get_jwt_with_info() {
    return stack::get_jwt_with_info(kOrigin, generate_jwt_from_env, [](nb::object record) { return record; });
}

void configure_env(nb::handle info_data) { stack::configure_env(kOrigin, info_data, filler(info_data)); }

// Shows nothing: the template has keys of its own, and the mask knows secrets only by their names.
void setup_env(nb::handle info_data) { stack::setup_env(kOrigin, info_data, filler(info_data), false); }

Strings get_domain_list() {
    return installation_from(stack::parse_env(files::read(kOrigin.env_file()))).themes.domains;
}

void configure_docker_mtu(long long docker_mtu) {
    const auto recreate = [] {
        down_containers_origin();
        up_containers_origin();
    };
    stack::jwt_key();  // raises before anything changes when the record could not be signed
    stack::configure_docker_mtu(kOrigin, docker_mtu, {generate_jwt_from_env, recreate});
}

}  // namespace kestro::dov
