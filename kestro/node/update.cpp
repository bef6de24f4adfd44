// One update cycle, and the daemon that repeats it.
#include "exceptions/client.hpp"
#include "node/central.hpp"
#include "node/client.hpp"
#include "node/handlers.hpp"
#include "node/installers.hpp"
#include "node/packages.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace kestro::agent {
namespace {

constexpr double kSecondsBetweenCycles = 1200;
constexpr size_t kColumnWidth = 30;

void announce(std::string_view line) {
    console::print(line);
    log::info(line);
}

std::vector<Installer> deployed_stacks() {
    std::vector<Installer> deployed;
    for (const Installer& installer : kInstallers) {
        if (files::exists(installer.stack.compose_file())) deployed.push_back(installer);
    }
    return deployed;
}

// Nothing when the server can't be asked.
std::optional<nb::object> ask_central(nb::handle index) {
    announce("Waiting central...");
    nb::object answer;
    const auto error = errors::attempt(exceptions::type("CentralError"), [&] { answer = report_inventory(index); });
    if (error) {
        announce("Error: central is down? " + error->text());
        return std::nullopt;
    }
    log::info("Access granted");
    return answer;
}

void print_row(std::string_view name, std::string_view current, std::string_view latest) {
    console::print(
        text::cat(text::pad_right(name, kColumnWidth), "|  ", text::pad_right(current, kColumnWidth), "|  ", latest));
}

std::string new_update(std::string_view version) { return text::cat("New Update [", version, ']'); }

void print_images(const Installer& installer) {
    for (const nb::handle image : installer.image_updates()) {
        const std::string latest = py::text(image["latest"]);
        print_row(py::text(image["name"]), py::text(image["current"]),
                  text::contains(latest, "up-to-date") ? latest : new_update(latest));
    }
}

void print_table(const std::vector<Installer>& deployed, const std::vector<node::Package>& packages) {
    console::print("Installed packages");
    print_row("Name", "Current", "Latest");
    for (const Installer& installer : deployed) print_images(installer);
    for (const auto& [name, current, latest] : packages) {
        print_row(name, current, latest.empty() ? "" : new_update(latest));
    }
}

void upgrade_packages(const Strings& names) {
    log::info(text::cat("Upgrades pending: ", names.size()));
    if (names.empty()) return;
    Strings command{"apt", "install", "-y", "--only-upgrade"};
    command.insert(command.end(), names.begin(), names.end());
    console::print("Upgrading packages...");
    log::info("yes N | " + text::join(command, " "));
    // "N" keeps the node's own version of a configuration file when dpkg asks.
    process::run(command, {.input_from = {"yes", "N"}, .timeout = kAptSeconds, .check = true});
}

void apply_updates(const std::vector<Installer>& deployed, const std::vector<node::Package>& packages) {
    for (const Installer& installer : deployed) {
        installer.pull();
        installer.bring_up();
    }
    Strings pending;
    for (const node::Package& package : packages) {
        if (!package.latest.empty()) pending.push_back(package.name);
    }
    upgrade_packages(pending);
}

// An agent that pip installed has no package to compare with.
bool is_superseded(nb::handle index) {
    const nb::object own = py::get(index, kOwnPackage);
    return !own.is_none() && is_upgrade(py::as_text(node::get("VERSION")), py::as_text(own["current"]));
}

// The service manager then starts the new version.
[[noreturn]] void exit_for_own_upgrade(const std::optional<errors::Error>& failure) {
    if (failure) console::print(failure->text());
    log::info("Self upgrade available, restarting...");
    errors::exit(failure ? 1 : 0);
}

}  // namespace

void update(nb::handle args) {
    if (central_address().empty()) errors::raise(PyExc_RuntimeError, settings::missing_text("CENTRAL"));
    load_identity(py::text(args.attr("conf")));
    const std::vector<Installer> deployed = deployed_stacks();
    announce("Reading packages...");
    const nb::dict index = check_packages();

    const auto answer = ask_central(index);
    if (!answer) return;
    if (flag(args, "verbose")) log::debug(py::text(*answer));
    if (flag(args, "auto") && py::get(*answer, "automatic_update").equal(nb::int_(0))) {
        return log::info("Upgrade denied");
    }

    announce("Checking upgrades...");
    if (!flag(args, "quick") && (flag(args, "force") || has_upgrades(index, *answer))) {
        process::run({"apt", "update"}, {.timeout = kAptSeconds});
    }
    const std::vector<node::Package> packages = node::managed_packages(check_upgrades(index), *answer);
    print_table(deployed, packages);
    // One package that never installs must not keep an outdated daemon running for good.
    const auto failure = errors::attempt(py::from("subprocess", "CalledProcessError"), [&] {
        if (flag(args, "yes")) apply_updates(deployed, packages);
    });
    if (flag(args, "auto") && is_superseded(index)) exit_for_own_upgrade(failure);
    if (failure) failure->rethrow();
}

void daemon(nb::handle args) {
    node::get("logger").attr("setLevel")("INFO");
    if (!flag(args, "daemon")) return;
    while (true) {
        clock::sleep(kSecondsBetweenCycles);
        // By name, to pass the host-name guard.
        if (const auto error = errors::attempt([&] { node::get("_update")(args); })) {
            console::print(error->text());
            const nb::object& value = error->value();
            py::from("traceback", "print_exception")(value.type(), value, value.attr("__traceback__"));
        }
        console::flush();
    }
}

}  // namespace kestro::agent
