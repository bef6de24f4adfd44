// The options and subcommands of `kestro`.
#include "doctor/client.hpp"
#include "node/central.hpp"
#include "node/client.hpp"
#include "node/handlers.hpp"
#include "node/parser.hpp"
#include "node/vinto_texts.hpp"

namespace kestro::agent {
namespace {

using node::kConfigDirectory;

void add_doctor(const Parser::Group& commands, nb::handle diagnosis) {
    commands.add("doctor", "Check-up over SOLVIK Settings", diagnosis.attr("_doctor"))
        .option({"--email"}, "Email address")
        .flag({"--fix"}, "Fix common ubuntu issues")
        .flag({"--disk_fix"}, "Disk tunning routine")
        .flag({"--disk_restore"}, "Disk routine to rollback to previous config.")
        .flag({"--mtu"}, "Adjust MTU to optimzed values on all network interfaces.")
        .flag({"--php_check"}, "Remove deprecated PHP repo and set to the new one.")
        .flag({"--vod_check"}, "Get info about missing or corrupted VOD files.")
        .optional_word("vinto", "Check-up over VINTO Settings")
        .subcommands("subcommand_vinto")
        .add_raw("vinto", "VINTO Commands", diagnosis.attr("_vinto"));
}

void add_checks(const Parser::Group& commands, nb::handle diagnosis) {
    commands.add("check-services", "Check-up over Kestro Running Services", diagnosis.attr("_get_services"));
    commands.add("check-peering", "Check all Peering IPs and ports", diagnosis.attr("_get_peering"));
    commands.add("check-peering-api", "Check all Peering IPs and ports", diagnosis.attr("_get_peering_api"));
}

void add_lifecycle(const Parser::Group& commands) {
    commands.add("install", "install a package", node::get("_install"))
        .words("package", "package name")
        .option({"-c", "--conf"}, "conf dir", kConfigDirectory)
        .flag({"-u", "--upgrade"}, "upgrade")
        .flag({"-y", "--yes"}, "upgrade")
        .flag({"--cpu"}, "option for accelkit cpu")
        .flag({"--gpu"}, "option for accelkit gpu");
    commands.add("uninstall", "uninstall a package", node::get("_uninstall"), {"purge", "remove"})
        .words("package", "Vinto / Vinto-Edge");
    commands.add("upgrade", "upgrade all containers", node::get("_upgrade"))
        .words("package", "package name")
        .flag({"--release"}, "upgrade to release");
    commands.add("restart", "restart vinto containers", node::get("_restart_vinto"))
        .words("package", "service name (vinto, vinto-edge)")
        .flag({"-f", "--force"}, "force restart");
}

std::optional<std::string> central_repository() {
    const std::string address = central_address();
    return address.empty() ? std::nullopt : std::optional(address + "/ubuntu");
}

void add_packages(const Parser::Group& commands) {
    commands.add("update", "update packages", node::get("_update"))
        .option({"-c", "--conf"}, "conf dir", kConfigDirectory)
        .flag({"-q", "--quick"}, "no index update")
        .flag({"-f", "--force"}, "force update")
        .flag({"-y", "--yes"}, "upgrade")
        .flag({"-v", "--verbose"}, "verbose")
        .flag({"-a", "--auto"}, "auto update");
    commands.add("source", "repository", node::get("_source"))
        .optional_word("name", "source name")
        .option({"-a", "--arch"}, "arch")
        .option({"-r", "--release"}, "distribution release")
        .option({"-s", "--section"}, "section", "main")
        .flag({"-t", "--trusted"}, "trusted")
        .option({"-u", "--url"}, "url", central_repository());
}

void add_stack_tools(const Parser::Group& commands, nb::handle diagnosis) {
    commands.add_raw("vinto", "VINTO Commands", node::get("_vinto"))
        .help_option(vinto_help())
        .words("command", "vinto commands");
    commands.add_raw("docker", "Docker Commands", node::get("_docker_login"))
        .help_option("\nlogin: opens the wizard to login")
        .words("package", "See optional arguments for docker commands");
    commands.add_raw("container", "VINTO Commands", diagnosis.attr("_container_info"))
        .words("vinto_container", "vinto commands");
}

}  // namespace

void run_command_line() {
    // This also sets up the logging of every command.
    const nb::object diagnosis = doctor::make("DoctorManager");

    const Parser parser("kestro", "Kestro", node::get("_daemon"));
    parser.option({"-c", "--conf"}, "conf dir", kConfigDirectory)
        .flag({"-d", "--daemon"}, "daemon")
        .flag({"-y", "--yes"}, "install upgrades")
        .flag({"-f", "--force"}, "force index update")
        .flag({"-q", "--quick"}, "no index update")
        .flag({"-v", "--verbose"}, "verbose")
        .flag({"-a", "--auto"}, "auto update");
    const Parser::Group commands = parser.subcommands();
    add_doctor(commands, diagnosis);
    add_checks(commands, diagnosis);
    add_lifecycle(commands);
    add_packages(commands);
    add_stack_tools(commands, diagnosis);
    parser.dispatch();
}

}  // namespace kestro::agent
