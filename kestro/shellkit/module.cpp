/*
 * Binds the console helpers, the nginx templates and the certificate request to Python. The
 * bindings add argument names and defaults, and otherwise hand the call straight to the C++
 * functions.
 */
#include "support/module.hpp"

#include "shellkit/shellkit.hpp"

KESTRO_MODULE(m) {
    using namespace shellkit;
    m.doc() = "Console and shell helpers, nginx templates and the certificate request of the installers.";
    // One shared argument for the logging functions: left out, it is None and no file is written.
    const auto log_file = "log_file"_a = nb::none();

    // Goes through a lambda so that Python may pass any object, None included, which is turned
    // into text first.
    m.def(
        "print_logging", [](nb::handle msg, const LogFile& log) { print_logging(py::text(msg), log); }, "msg"_a.none(),
        log_file);
    m.def("separator", &separator, log_file);
    m.def("print_separator", &print_separator, "msg"_a, log_file);
    m.def("os_system", &os_system, "cmd"_a, "error_text"_a, log_file);
    m.def("docker_system_prune", &docker_system_prune, log_file, "all"_a = false);
    m.def("input_validating", &input_validating, "msg"_a, "validate_function"_a, "secret"_a = false);

    m.def("upstreams_origin", &upstreams_origin, "origin_ip"_a);
    m.def("upstreams_edge", &upstreams_edge, "edge_ip"_a, "origin_ip"_a);
    m.def("locations_origin", &locations_origin);
    m.def("locations_edge", &locations_edge, "domain"_a, "organization"_a);
    m.def("server80", &server80, "domain"_a, "ssl"_a);
    m.def("server443", &server443, "domain"_a);
    m.def("server2336", &server2336);

    m.def("generate_ssl", &generate_ssl, "domain"_a, "cert_issuer"_a);
}
