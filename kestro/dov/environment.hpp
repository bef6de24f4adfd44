// The origin's settings: the record, and the environment file that is filled from it.
#pragma once

#include "dov/theme.hpp"
#include "stack/layout.hpp"

namespace kestro::dov {

struct Keys {
    std::string secret;
    std::string pass;
    std::string refresh_secret;
    std::string manager_token;
};

struct Installation {
    stack::Identity node;
    Themes themes;
    Keys keys;
    nb::object docker_mtu = nb::int_(stack::kDefaultMtu);  // a text when it comes from the file
};

Installation installation_from(const stack::Values& env);
// Generates the keys that are empty.
nb::dict get_data(Installation installation);
// Adds what the stored record holds beyond the keys that we fill.
nb::dict with_stored_extras(nb::dict record);
// The record that stands for an environment file.
nb::dict record_from_env(std::string_view env_text);

void generate_jwt_from_env();
nb::object get_jwt_with_info();
void configure_env(nb::handle info_data);
void setup_env(nb::handle info_data);
Strings get_domain_list();
void configure_docker_mtu(long long docker_mtu);

}  // namespace kestro::dov
