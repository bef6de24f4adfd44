// The two result dictionaries. The report and the snapshots' readers go by the exact labels and their order.
#include "doctor/checks.hpp"
#include "exceptions/client.hpp"
#include "gateprobe/client.hpp"
#include "hostprobe/client.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/machine.hpp"
#include "support/text.hpp"
#include "toolbelt/client.hpp"

namespace kestro::doctor {
namespace {

using Result = const nb::dict&;

constexpr std::pair<std::string_view, const char*> kPythonPackages[] = {
    {"noble", "python3.12"}, {"bionic", "python3.6"}, {"focal", "python3.8"}};
constexpr std::pair<std::string_view, void (*)(Self)> kSections[] = {
    {"origin", origin_section}, {"distribution", distribution_section}, {"edge", edge_section}, {"vod", vod_section}};

// Always a new one: an earlier result stays as it is for whoever holds it.
nb::dict start_result(Self self) {
    nb::dict result;
    self.attr("doctor_result") = result;
    return result;
}

void add_identity(Result result) {
    console::print("[Collecting system info...]");
    result["Data da Coleta"] = clock::format_now("%d/%m/%Y %H:%M:%S");
    const std::string name = machine::host_name();
    result["Hostname"] = name == "solvik" ? "solvik - ALTERAR HOSTNAME PADRAO" : name;
    result["Ubuntu Version"] = text::cat(release("version"), " - ", release("codename"));
}

void add_mtu(Result result) {
    console::print("[Running MTU checks...]");
    result["MTU"] = check_mtu();
}

void add_inodes(Result result) {
    console::print("[Running inode checks...]");
    result["Inode"] = get_inodes_usage();
}

nb::object server_mode_or_exit(Self self) {
    if (const auto mode = errors::or_nothing([&] { return engine_entry(self, "mode"); })) return *mode;
    log::info("Kestro Doctor: Engine Error");
    log::info("SOLVIK pode não estar instalada");
    log::info("Para executar o doctor em um servidor VINTO tente: kestro doctor vinto");
    errors::exit(1);
}

void add_web_stack(Result result) {
    result["Nginx"] = toolbelt::check_service_version("nginx");
    result["Nginx  - Status"] = toolbelt::check_service_status("nginx");
    for (const auto& [codename, package] : kPythonPackages) {
        if (release("codename") == codename) result["Python"] = toolbelt::check_service_version(package);
    }
    result["PHP"] = toolbelt::check_service_version("php7.0");
    result["Redis"] = toolbelt::check_service_version("redis");
}

void add_firewall(Result result, nb::handle mode) {
    const nb::object report = gateprobe::diagnose(mode);
    result["Firewall"] = report;
    const nb::object critical = py::get(report, "CRITICAL");
    if (!critical.is_none()) result["CRITICAL"] = critical.attr("copy")();
}

void add_docker(Result result) {
    result["Docker"] = toolbelt::check_service_version("docker");
    result["Docker-Compose"] = toolbelt::check_service_version("docker-compose");
    console::print("[Running Docker Service checks...]");
    const nb::tuple expected =
        nb::make_tuple(exceptions::type("DockerServiceError"), exceptions::type("DockerContainerUpError"),
                       exceptions::type("DockerTimeoutError"));
    const auto error = errors::attempt(expected, [&] { result["Docker Service"] = toolbelt::check_docker_service(); });
    if (!error) return;
    if (error->is(exceptions::type("DockerServiceError"))) {
        for (const char* label : {"Docker", "Docker-Compose"}) result[label] = error->text();
    } else {
        result["Docker Service"] = error->text();
    }
}

void add_last_backup(Result result, const std::string& directory) {
    const auto error = errors::attempt(exceptions::type("BackupNotFoundError"),
                                       [&] { result["Last Backup"] = toolbelt::check_last_backup_date(directory); });
    if (error) result["Last Backup"] = error->text();
}

void add_stacks(Result result, Self self) {
    console::print("[Collecting server info...]");
    const nb::object manager = self.attr("vinto");
    result["Server Mode"] = hostprobe::server_mode(manager);
    add_last_backup(result, text_attribute(self, "vinto_backup_path"));
    result["Sources List"] = check_package_sources(self, true);
    result["Docker-Compose File"] = toolbelt::validate_docker_compose_file(hostprobe::docker_compose_path(manager));
    result["Machine IP"] = toolbelt::validate_ip_in_machine_interfaces(hostprobe::ip_address(manager));
    if (!py::truthy(self.attr("DOV_ORIGIN")) && !py::truthy(self.attr("OUTPOST"))) return;
    result["Vinto Services"] = hostprobe::list_active_containers(manager);
    if (const auto error = errors::attempt([&] { result["Vinto Upgrades"] = toolbelt::check_vinto_upgrades(); })) {
        result["Vinto Upgrades"] = "Não foi possível obter os pacotes da central, verifique. " + error->text();
    }
}

// An object that was made while docker was down has no `vinto`.
void explain(const errors::Error& error) {
    if (!error.is(PyExc_AttributeError)) return log::info(error.text());
    log::info("\n[Ocorreu um problema ao tentar verificar o serviço do DOCKER.]\n");
    log::info("\n[Verifique se o serviço está rodando e tente novamente.]\n");
}

}  // namespace

nb::dict get_solvik_json(Self self) {
    nb::dict result = start_result(self);
    add_identity(result);
    add_mtu(result);
    add_inodes(result);
    const nb::object mode = server_mode_or_exit(self);
    result["Server Mode"] = mode;
    add_web_stack(result);
    add_firewall(result, mode);
    console::print(text::cat("[Collecting ", py::text(mode), "-server info...]"));
    for (const auto& [role, add_section] : kSections) {
        if (py::text(mode) == role) add_section(self);
    }
    return result;
}

nb::dict get_vinto_json(Self self) {
    nb::dict result = start_result(self);
    self.attr("storage") = hostprobe::make_storage_analyzer();
    const auto error = errors::attempt([&] {
        add_identity(result);
        add_inodes(result);
        console::print("[Running storage checks]");
        result.update(hostprobe::analyze(self.attr("storage")));
        add_mtu(result);
        add_docker(result);
        add_stacks(result, self);
    });
    if (error) explain(*error);
    return result;
}

}  // namespace kestro::doctor
