// A check answers with the cleaned value, or with a false one to refuse. It takes any object, not only a text.
#pragma once

#include "support/python.hpp"

namespace kestro::checkers {

// values.cpp
std::string stripped(nb::handle value);
std::string validate_isp_name(nb::handle value);
std::string validate_organization(nb::handle value);
std::string validate_pin(nb::handle value);
nb::object validate_uuid(nb::handle value);
nb::object validate_pass_key(nb::handle value);
std::string validate_color(nb::handle value);
int validate_mtu(nb::handle value);
bool validate_ssl(nb::handle value);
bool validate_number_of_organizations_and_domains(nb::handle value);

// addresses.cpp
std::string validate_ip(nb::handle value);
std::string validate_network(nb::handle value);
std::string validate_domain(nb::handle value);
bool validate_ip_in_machine_interfaces(nb::handle value);

// hostname.cpp
void define_hostname_rules(nb::module_& module);
bool is_valid_hostname(nb::handle value);
bool has_forbidden_root(nb::handle value);
bool validate_hostname(nb::handle value);

// Runs `reading`. When that fails, writes `message` if there is one, then the error, and gives false.
bool reads(const std::function<void()>& reading, std::string_view message = "");

}  // namespace kestro::checkers
