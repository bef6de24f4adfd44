/*
 * Builds the Python module that checks a login. At import it puts the client package, the shared
 * exceptions and the product names on the module, then creates the pydantic record that carries a
 * login and the class that takes it. The class holds no C++ state: its constructor stores the
 * client package as a Python attribute on the instance, and `authenticate` gets that instance
 * together with the record.
 */
#include "support/module.hpp"

#include "dirlogin/login.hpp"

namespace kestro::dirlogin {
namespace {

struct AuthLdap {};

// Storing the package needs the instance dictionary that `nb::dynamic_attr` gives the class;
// without it the assignment would fail.
void construct(nb::pointer_and_handle<AuthLdap> self, nb::handle ldap_module) {
    new (self.p) AuthLdap;
    self.h.attr("ldap3") = ldap_module;
}

// The password stays out of the record's representation, and no validation error shows what it was given.
nb::object authentication_record() {
    const auto required = [](nb::handle type) { return nb::make_tuple(type, nb::ellipsis()); };
    const nb::object text = py::from("builtins", "str");
    const nb::object word = py::from("typing", "Literal")[nb::make_tuple("solvik", "vinto")];
    // `product` may be None but not left out: `required` gives it no default, so the caller has to
    // pass None explicitly.
    const nb::object product = py::from("typing", "Optional")[word];
    const nb::object hidden = py::from("pydantic", "Field")(nb::ellipsis(), "repr"_a = false);
    return py::from("pydantic", "create_model")(
        "Authentication", "__module__"_a = KESTRO_MODULE_PATH,
        "__config__"_a = py::from("pydantic", "ConfigDict")("hide_input_in_errors"_a = true),
        "username"_a = required(text), "password"_a = nb::make_tuple(text, hidden), "product"_a = required(product));
}

}  // namespace
}  // namespace kestro::dirlogin

KESTRO_MODULE(m) {
    using namespace dirlogin;
    m.doc() = "Checks a login against the platform's directory server.";
    m.attr("ldap3") = py::module("ldap3");
    py::reexport(m, "kestro.exceptions", {"InvalidCredentialsException", "InvalidProductException"});
    py::reexport(m, "kestro.functions", {"get_product_from_machine", "PRODUCTS"});

    m.attr("Authentication") = authentication_record();
    nb::class_<AuthLdap>(m, "AuthLdap", nb::dynamic_attr())
        .def("__init__", &construct, "ldap_module"_a.none() = py::module("ldap3"))
        .def("authenticate", &authenticate, "auth"_a);
}
