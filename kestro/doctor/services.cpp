// The platform's packages on this node, and the state of their services.
#include "doctor/checks.hpp"
#include "exceptions/client.hpp"
#include "node/client.hpp"
#include "support/console.hpp"
#include "toolbelt/client.hpp"

namespace kestro::doctor {
namespace {

std::string service_of(const std::string& package) {
    if (package == "zemo-nep") return "nimble";
    if (package == "solvik-play") return "solvik-web";
    return package;
}

Strings services_without_package(std::string_view mode) {
    if (mode == "origin") return {"zemo-b1", "zemo-b2", "zemo-b8"};
    if (mode == "edge") return {"zemo-b1", "zemo-b2", "zemo-b8", "vod-b9", "vod-watchmon", "zemo-watchmon"};
    if (mode == "vod") return {"vod-b7", "vod-b9"};
    return {};
}

OrderedMap<std::string> row(const std::string& service, const std::string& current, const std::string& latest) {
    return {{"Name", service},
            {"Current", current},
            {"Latest", latest},
            {"Status", toolbelt::check_service_status(service)}};
}

nb::list service_rows(Self self) {
    const nb::object installed = node::check_packages();
    const nb::object answer = node::central_update(installed);
    const nb::object index = node::check_upgrades(installed);
    nb::list rows;
    if (py::truthy(py::at(answer, "packages"))) {
        for (const auto& [name, current, latest] : node::managed_packages(index, answer)) {
            rows.append(row(service_of(name), current, latest));
        }
    }
    for (const std::string& service : services_without_package(py::text(engine_entry(self, "mode")))) {
        rows.append(row(service, "", ""));
    }
    return rows;
}

}  // namespace

nb::object check_kestro_packages(Self self) {
    node::load();
    nb::object rows = nb::none();
    const auto error = errors::attempt([&] { rows = service_rows(self); });
    if (error && error->is(exceptions::type("CentralError"))) {
        log::info("Kestro Packages - falhou: " + error->text());
    } else if (error) {
        log::error_with_traceback("Kestro Packages - erro inesperado", error->value());
    }
    return rows;
}

}  // namespace kestro::doctor
