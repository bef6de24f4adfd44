#include "functions/client.hpp"
#include "functions/platform.hpp"
#include "stack/compose.hpp"
#include "stack/env_text.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kestro::platform {
namespace {

using text::cat;

const stack::Stack& stack_named(const std::string& word) {
    if (word == stack::kOrigin.word) return stack::kOrigin;
    if (word == stack::kEdge.word) return stack::kEdge;
    errors::raise(PyExc_ValueError, cat("Unknown stack '", word, "': must be 'origin' or 'edge'"));
}

std::string network_of(const std::string& stack_word) { return "vinto-" + stack_named(stack_word).word; }

// Asks for the list: a failed `inspect` would not tell a missing network from a dead engine.
bool network_exists(const std::string& name) {
    return text::is_one_of(name, text::lines(process::output({"docker", "network", "ls", "--format", "{{.Name}}"})));
}

long long mtu_of(const stack::Stack& stack) {
    const std::string value = stack::env_value(files::read_if_exists(stack.env_file()).value_or(""), "DOCKER_MTU");
    if (value.empty()) return stack::kDefaultMtu;
    const auto mtu = text::to_integer(text::strip(value, "\"'"));
    if (!mtu) errors::raise(PyExc_ValueError, cat("DOCKER_MTU in ", stack.env_file(), " is not a number"));
    return *mtu;
}

}  // namespace

void create_bridge_network(const std::string& stack_word) {
    const std::string name = network_of(stack_word);
    if (network_exists(name)) return;
    functions::os_system(cat("docker network create --driver bridge --opt com.docker.network.driver.mtu=",
                             mtu_of(stack_named(stack_word)), ' ', name),
                         "Error on create docker network " + name);
}

void remove_bridge_network(const std::string& stack_word) {
    const std::string name = network_of(stack_word);
    if (network_exists(name))
        functions::os_system("docker network rm " + name, "Error on remove docker network " + name);
}

bool is_docker_compose_running(const std::string& compose_file) {
    const auto running = process::run(
        {"docker", "compose", "-f", process::operand(compose_file), "ps", "--services", "--filter", "status=running"},
        process::kCapture);
    return running.ok() && !text::strip(running.out).empty();
}

// The network is made anew too, which is when a changed MTU applies.
void compose_recreate(const std::string& stack_word) {
    const stack::Stack& stack = stack_named(stack_word);
    const std::string error_text = "Error on recreate containers " + stack_word;
    stack::refuse_foreign_containers(stack);
    functions::os_system(stack::compose_line(stack, "down"), error_text);
    remove_bridge_network(stack_word);
    create_bridge_network(stack_word);
    functions::os_system(stack::compose_start_line(stack, stack::kComposeUp), error_text);
}

void compose_restart(const std::string& stack_word) {
    functions::os_system(stack::compose_start_line(stack_named(stack_word), "restart"),
                         "Error on restart containers " + stack_word);
}

}  // namespace kestro::platform
