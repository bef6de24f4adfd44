#include "support/module.hpp"

#include "decorators/client.hpp"
#include "node/central.hpp"
#include "node/handlers.hpp"
#include "node/packages.hpp"
#include "support/console.hpp"
#include "support/text.hpp"

namespace kestro::agent {
namespace {

struct Central {};

void bind_imports(nb::module_& m) {
    py::require({"requests"});
    py::reexport(m, "kestro.exceptions", {"CentralError"});
    py::reexport(m, "kestro.functions", {"compose_recreate", "compose_restart", "update_hostname"});
    py::reexport(m, "kestro.accelkit", {"Accelkit"});
    py::reexport(m, "kestro.dov", {"Dov"});
    py::reexport(m, "kestro.outpost", {"Outpost"});
    py::reexport(m, "kestro.checkers", {"validate_hostname"});
    py::reexport(m, "kestro.decorators", {"require_valid_hostname"});
}

void define_central(nb::module_& m) {
    const std::string version = py::as_text(py::from("kestro", "__version__"));
    m.attr("VERSION") = version;
    m.attr("CENTRAL") = text::strip(settings::get("CENTRAL"), "/");
    m.attr("HEADERS") = initial_headers(version);
    m.def("load", &load_identity, "conf"_a);
    nb::class_<Central>(m, "Central", "The client of the central management server.")
        .def(nb::init<>())
        .def(
            "update", [](const Central&, nb::handle data, Timeout timeout) { return report_inventory(data, timeout); },
            "data"_a.none(), "timeout"_a = kCentralTimeout);
}

void define_packages(nb::module_& m) {
    m.def("check_packages", &check_packages);
    m.def("check_upgrades", &check_upgrades, "index"_a);
    m.def("is_package_updated", &is_package_updated, "package_name"_a);
    m.def("is_upgrade", &is_upgrade, "current"_a, "latest"_a);
    m.def("has_upgrades", &has_upgrades, "local"_a, "remote"_a);
}

void define_handlers(nb::module_& m) {
    m.def("_update", &update, "args"_a);
    m.def("_install", &install, "args"_a);
    m.def("_uninstall", &uninstall, "args"_a);
    m.def("_upgrade", &upgrade, "args"_a);
    m.def("_restart_vinto", &restart, "args"_a);
    m.def("_docker_login", &docker_login, "args"_a);
    m.def("_vinto", &vinto, "args"_a);
    m.def("_daemon", &daemon, "args"_a);
    m.def("_source", &source, "args"_a);
    decorators::require_valid_hostname(m, {"_update", "_uninstall", "_upgrade", "_restart_vinto", "_docker_login"});
}

}  // namespace
}  // namespace kestro::agent

KESTRO_MODULE(m) {
    m.doc() = "The node agent: the kestro command and its daemon.";
    agent::bind_imports(m);
    m.attr("logger") = log::configured_root();
    agent::define_central(m);
    agent::define_packages(m);
    agent::define_handlers(m);
    m.def("main", &agent::run_command_line);
}
