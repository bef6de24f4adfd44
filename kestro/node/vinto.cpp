// The actions of the `vinto` command. Each gets all the words, its own name first.
#include "functions/client.hpp"
#include "node/handlers.hpp"
#include "node/installers.hpp"
#include "node/vinto_texts.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/text.hpp"

namespace kestro::agent {
namespace {

constexpr long long kLargestMtu = 1500;
constexpr long long kSmallestMtu = 68;

void show(std::string_view value) {
    if (value.empty()) console::fail("Variable not found");
    console::print(value);
}

void secret_key(const Strings&) { show(dov::get_env_variable_value("SECRET_KEY")); }

// A key of quotes alone is there, and prints as an empty line.
void pass_key(const Strings&) {
    const std::string key = dov::get_env_variable_value("PASS_KEY");
    if (key.empty()) return show(key);
    console::print(text::replace(key, "'", ""));
}

void docker_network(const Strings& command) {
    if (command.size() != 2) console::fail("Specify a network for docker");
    functions::configure_docker_network(command[1]);
}

long long parse_mtu(std::string_view word) {
    constexpr const char* kRule = "MTU value must be an integer, between 0 and 1500";
    long long mtu = 0;
    if (const auto error = errors::attempt([&] { mtu = py::as_integer(py::str(word)); })) {
        console::fail(text::cat(kRule, '\n', error->text()));
    }
    if (mtu < 0 || mtu > kLargestMtu) console::fail(kRule);
    // Linux sets no interface below that, and the containers would then not start.
    if (mtu > 0 && mtu < kSmallestMtu) {
        console::fail(text::cat("MTU value must be 0, or between ", kSmallestMtu,
                                " and 1500: Linux takes no MTU below ", kSmallestMtu));
    }
    return mtu;
}

void docker_mtu(const Strings& command) {
    if (command.size() != 2) console::fail("specify a MTU value for docker");
    const long long mtu = parse_mtu(command[1]);
    for (const Installer& installer : kInstallers) {
        if (files::is_file(installer.stack.env_file())) installer.set_mtu(mtu);
    }
    errors::exit(0);
}

// The run logs its own failure; only a complete archive ever gets the final name.
void backup(const Strings& command) {
    if (!files::is_file(stack::kOrigin.env_file())) console::fail("backup can be run on der-irevoz only");
    const std::string type = command.size() > 1 ? command[1] : "full";
    const nb::object started_at = py::get(json::parse(dov::generate_backup_async(type)), "started_at");
    if (started_at.is_none()) errors::exit(1);
    dov::wait_for_backup();
    const std::string name = text::cat("dovBackup_", text::upper(type), '_', py::text(started_at), ".tar.gz");
    if (!files::is_file(files::join(dov::backup_directory(), name))) errors::exit(1);
}

void restore(const Strings& command) {
    if (command.size() < 2) console::fail("Specify backup tar.gz file");
    if (!command[1].ends_with("tar.gz")) console::fail("The backup file must be a compressed tar.gz file");
    dov::restore_backup(command[1]);
}

// The error names the command alone. The line that the command would print for it gets what the program said, and
// goes into the log too.
void mount_storage(const Strings& command) {
    if (command.size() != 3) console::fail("vinto mount-storage receives only host and directory as parameters");
    const auto failure = errors::attempt(py::from("subprocess", "CalledProcessError"),
                                         [&] { dov::mount_storage(command[1], command[2]); });
    if (!failure) return;
    const nb::object& error = failure->value();
    const nb::object said = error.attr("output");
    const Strings words = nb::isinstance<nb::str>(said) ? text::words(py::as_text(said)) : Strings{};
    const std::string type = py::text(error.type().attr("__name__"));
    log::error(text::join({text::cat("kestro: ", type, ':'), failure->text(), text::join(words, " ")}, " "));
    errors::exit(1);
}

void unmount_storage(const Strings&) {
    if (!dov::unmount_storage()) errors::exit(2);
}

bool is_domain_file(const std::string& name) {
    return !text::is_one_of(name, {"delivery", "upstreams.conf", "cache"}) && !name.starts_with("cache_") &&
           !name.ends_with("bkp") && !files::is_unfinished_write(name);
}

void list_domains() {
    for (const std::string& name : files::list(stack::kEdge.nginx_directory())) {
        if (is_domain_file(name)) console::print(text::cat("- ", text::replace(name, ".conf", ""), '\n'));
    }
    errors::exit(0);
}

// Without its dots, the word can't lead out of the directory. The files that the listing passes over serve every
// domain: "upstreams" must not take them away.
void remove_domain(const Strings& command) {
    if (command.size() != 3) console::fail("kestro vinto gate rm must receive a domain to remove");
    const std::string name = text::cat(text::replace(command[2], ".", ""), ".conf");
    if (!is_domain_file(name)) console::fail(text::cat("kestro vinto gate rm: ", name, " is not a domain's file"), 2);
    const std::string file = stack::kEdge.nginx_directory() + name;
    if (const auto error = errors::attempt([&] { files::remove(file); })) console::fail(error->text(), 2);
}

void gate(const Strings& command) {
    if (!files::is_file(stack::kEdge.env_file())) {
        console::fail("kestro vinto gate can only be run on vinto-edge");
    }
    if (command.size() == 1) return list_domains();
    if (command[1] == "up") return outpost::gate_up();
    if (command[1] == "rm") return remove_domain(command);
    console::fail(gate_usage());
}

constexpr std::pair<std::string_view, void (*)(const Strings&)> kActions[] = {
    {"secret-key", secret_key},
    {"share", [](const Strings&) { dov::share(); }},
    {"pass-key", pass_key},
    {"sync", [](const Strings&) { outpost::sync(); }},
    {"docker-network", docker_network},
    {"docker-mtu", docker_mtu},
    {"backup", backup},
    {"restore", restore},
    {"mount-storage", mount_storage},
    {"unmount-storage", unmount_storage},
    {"gate", gate},
};

void dispatch(const Strings& command) {
    for (const auto& [name, action] : kActions) {
        if (command.at(0) == name) return action(command);
    }
    console::fail(vinto_usage());
}

}  // namespace

void vinto(nb::handle args) {
    errors::exit_on_interrupt(2, [&] { dispatch(words(args, "command")); });
}

}  // namespace kestro::agent
