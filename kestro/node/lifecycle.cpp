// The commands that install, remove, upgrade and restart.
#include "accelkit/client.hpp"
#include "checkers/client.hpp"
#include "functions/client.hpp"
#include "node/handlers.hpp"
#include "node/installers.hpp"
#include "node/packages.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/machine.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kestro::agent {
namespace {

constexpr const char* kInvalidArgument = "Invalid argument";

std::string first_word(nb::handle args) { return words(args, "package").at(0); }

[[noreturn]] void refuse_argument() {
    log::error(kInvalidArgument);
    errors::exit(1);
}

// Null when the command names neither stack.
const Installer* chosen_installer(nb::handle args) {
    const std::string word = first_word(args);
    for (const Installer& installer : kInstallers) {
        if (word == installer.word) return &installer;
    }
    return nullptr;
}

void replace_invalid_host_name() {
    if (checkers::accepts("validate_hostname", machine::host_name())) return;
    std::string name;
    do {
        name = console::input("Hostname inválido, não pode ser o hostname padrão\nInsira um novo hostname:");
    } while (!checkers::accepts_machine_name(name));
    functions::update_hostname(name);
}

void install_with_apt(const Strings& packages, bool only_upgrade) {
    Strings command{"apt", "install"};
    for (const std::string& package : packages) command.push_back(process::operand(package));
    if (only_upgrade) command.emplace_back("--only-upgrade");
    replace_invalid_host_name();
    process::run(command, {.timeout = kAptSeconds, .check = true});
}

}  // namespace

void install(nb::handle args) {
    if (const Installer* installer = chosen_installer(args)) return installer->install();
    if (first_word(args) == "accelkit") return accelkit::install(args);
    install_with_apt(words(args, "package"), flag(args, "upgrade"));
}

void uninstall(nb::handle args) {
    const Installer* installer = chosen_installer(args);
    if (!installer) console::fail(R"(Escolha para desinstalar entre "vinto" e "vinto-edge")");
    installer->uninstall();
}

void upgrade(nb::handle args) {
    if (!is_package_updated(kOwnPackage)) console::fail("\nInstall the latest kestro package to upgrade.");
    const Installer* installer = chosen_installer(args);
    if (!installer) refuse_argument();
    log::info(text::cat("Started upgrade of ", installer->word, "..."));
    const bool deployed = files::is_file(installer->stack.compose_file());
    installer->upgrade(flag(args, "release") ? "release-candidate" : "latest");
    // The installer has said why it did nothing.
    if (!deployed) errors::exit(1);
}

void restart(nb::handle args) {
    const Installer* installer = chosen_installer(args);
    if (!installer) {
        log::error(kInvalidArgument);
        errors::exit(1);
    }
    const bool forced = flag(args, "force");
    log::info(text::cat("Started ", forced ? "forced " : "", "restart of ", installer->word, "..."));
    forced ? functions::compose_recreate(installer->stack.word) : functions::compose_restart(installer->stack.word);
}

void docker_login(nb::handle args) {
    if (first_word(args) != "login") refuse_argument();
    if (!dov::request_login()) errors::exit(1);
}

}  // namespace kestro::agent
