#include "support/module.hpp"

#include "checkers/checkers.hpp"

KESTRO_MODULE(m) {
    using namespace checkers;
    m.doc() = "Checks of the values that an operator types. A refused value gets a false result.";
    py::require({"psutil"});
    py::reexport(m, "kestro.functions", {"print_logging"});
    const auto value = "value"_a.none();

    for (const char* name : {"validate_secret_key", "validate_user_gitlab", "validate_pass_gitlab"}) {
        m.def(name, &stripped, value);
    }
    m.def("validate_isp_name", &validate_isp_name, value);
    m.def("validate_organization", &validate_organization, value);
    m.def("validate_pin", &validate_pin, value);
    m.def("validate_uuid", &validate_uuid, value);
    m.def("validate_pass_key", &validate_pass_key, value);
    m.def("validate_color", &validate_color, value);
    m.def("validate_mtu", &validate_mtu, value);
    m.def("validate_ssl", &validate_ssl, value);
    m.def("validate_number_of_organizations_and_domains", &validate_number_of_organizations_and_domains, value);

    m.def("validate_ip", &validate_ip, value);
    m.def("validate_network", &validate_network, value);
    m.def("validate_domain", &validate_domain, value);
    m.def("validate_ip_in_machine_interfaces", &validate_ip_in_machine_interfaces, value);

    define_hostname_rules(m);
    m.def("is_valid_hostname", &is_valid_hostname, value);
    m.def("has_forbidden_root", &has_forbidden_root, value);
    m.def("validate_hostname", &validate_hostname, value);
}
