// The node's packages, package sources and services.
#include "functions/client.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/text.hpp"
#include "toolbelt/operations.hpp"

namespace kestro::toolbelt::operations {
namespace {

using process::Stream;

const process::Options kOutputOnly{.out = Stream::capture, .err = Stream::discard};

void clean_with_apt(const char* step) {
    const auto failure = errors::attempt(py::from("subprocess", "CalledProcessError"),
                                         [&] { process::run({"sudo", "apt-get", step}, {.check = true}); });
    log::warning(failure ? text::cat("Error occurred while running 'apt-get ", step, "': ", failure->text())
                         : text::cat("Successfully ran 'apt-get ", step, "'."));
}

}  // namespace

std::optional<std::string> execute_command(const std::string& line) {
    return errors::or_nothing(
        [&] { return text::decode(process::shell(line, {.out = Stream::capture, .check = true}).out); });
}

std::optional<Strings> get_source_list(const std::string& path) {
    if (const auto content = files::read_if_exists(path)) return text::lines(text::decode(*content));
    log::info(text::cat("Arquivo ", path, " não encontrado. Verifique e tente novamente."));
    return std::nullopt;
}

bool check_gpg_keyring(const std::string& name) {
    return files::read_if_exists("/usr/share/keyrings/" + name).has_value();
}

std::string check_service_version(const std::string& package) {
    const process::Result shown = process::run({"apt", "show", process::operand(package)}, kOutputOnly);
    if (!shown.ok()) return "Package not Installed";
    const Strings record = text::split(text::decode(shown.out), "\n");
    if (record.size() < 2) errors::raise(PyExc_IndexError, "apt shows no version of " + package);
    return record[1];
}

std::string check_service_status(nb::handle service) {
    std::string state = "stopped";
    (void)errors::attempt([&] {
        const auto answer =
            process::run({"systemctl", "is-active", process::operand(py::as_text(service))}, kOutputOnly);
        if (answer.ok()) state = text::split(text::decode(answer.out), "\n").front();
    });
    return state;
}

void fix_inodes() {
    if (functions::is_apt_service_installed("docker-ce")) functions::docker_system_prune();
    for (const char* step : {"clean", "autoremove", "autoclean"}) clean_with_apt(step);
}

}  // namespace kestro::toolbelt::operations
