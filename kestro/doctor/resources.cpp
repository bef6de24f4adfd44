// Checks of the node's own file systems, interfaces and logs.
#include "doctor/checks.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"
#include "toolbelt/client.hpp"

namespace kestro::doctor {
namespace {

std::string permissions_of(const std::string& path) {
    long long mode = 0;
    const auto error = errors::attempt([&] {
        mode = py::as_integer(py::call_blocking(py::from("os", "stat"), nb::make_tuple(path)).attr("st_mode"));
    });
    if (error) return "Erro ao verificar permissões com os.stat: " + error->text();
    return text::cat(mode >> 6 & 7, mode >> 3 & 7, mode & 7);
}

nb::object writability_of(const std::string& directory) {
    const nb::dict where;
    where["dir"] = directory;
    const auto error = errors::attempt(
        [&] { py::call_blocking(py::from("tempfile", "TemporaryFile"), nb::make_tuple(), where).attr("close")(); });
    if (!error || error->is(PyExc_PermissionError)) return nb::bool_(!error);
    return py::str("Erro ao tentar criar arquivo temporário: " + error->text());
}

}  // namespace

double get_inodes_usage(const std::string& path) {
    const nb::object counts = py::call_blocking(py::from("os", "statvfs"), nb::make_tuple(path));
    const auto total = nb::cast<double>(counts.attr("f_files"));
    if (total == 0) return 0;
    const double used = (1 - nb::cast<double>(counts.attr("f_ffree")) / total) * 100;
    return nb::cast<double>(py::from("builtins", "round")(used, 1));
}

nb::list check_mtu() {
    nb::list report;
    report.append(toolbelt::get_current_mtu_values());
    const nb::dict suggestion;
    suggestion["MTU Sugerido"] = toolbelt::test_mtu(settings::central_host());
    report.append(suggestion);
    return report;
}

nb::dict check_storage(Self self) {
    const std::string path = text_attribute(self, "storage_path");
    const bool exists = files::exists(path);
    nb::dict report;
    report["Path Exists"] = exists;
    report["Permissions"] = exists ? py::str(permissions_of(path)) : nb::none();
    report["Writable"] = exists ? writability_of(path) : nb::none();
    return report;
}

bool check_zemo_vod_address(Self self, const std::string& field) {
    return std::ranges::any_of(toolbelt::get_ip_addresses(), [&](const std::string& address) {
        return engine_entry(self, field).equal(py::str(address));
    });
}

nb::object check_firewall_update(Self self) {
    const std::string path = text_attribute(self, "firewall_log") + "/fetch_central_firewall.log";
    return json::parse(text::decode(files::read(path)));
}

}  // namespace kestro::doctor
