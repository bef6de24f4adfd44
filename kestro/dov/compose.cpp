#include "dov/compose.hpp"

#include "dov/directories.hpp"
#include "dov/paths.hpp"
#include "functions/client.hpp"
#include "stack/compose.hpp"
#include "stack/steps.hpp"
#include "support/coroutine.hpp"
#include "support/errors.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kestro::dov {

using functions::print_logging;

void up_containers_origin() {
    stack::announced("Containers up Origin", "Finished containers up Origin", {}, [] {
        print_logging("Adjusting storage permissions");
        coroutine::run(functions::check_storage_async());
        print_logging("Adjusting Prometheus permissions");
        update_prometheus_directories();
        process::set_environment("DOCKER_CLIENT_TIMEOUT", "120");
        process::set_environment("COMPOSE_HTTP_TIMEOUT", "120");
        print_logging("Creating docker network");
        functions::create_bridge_network(kOrigin.word);
        print_logging("Starting containers");
        functions::os_system(stack::compose_start_line(kOrigin, stack::kComposeUp), "Error on containers up Origin");
    });
}

void down_containers_origin() { stack::down_containers(kOrigin, "Origin"); }

void restart_containers_origin() {
    functions::os_system(text::cat("docker compose -f ", kOrigin.compose_file(), " restart"),
                         "Error on restarting DOV Origin system");
}

void restart_packetizer_containers_origin() {
    const auto error = errors::attempt([] {
        stack::announced(
            "Restarting containers packetizer...", "Finished restarting containers packetizer Origin", {}, [] {
                process::run({"docker-compose", "-f", kOrigin.compose_file(1), "restart"},
                             {.out = process::Stream::discard, .err = process::Stream::discard, .check = true});
            });
    });
    if (error) print_logging("restart_packetizer_containers_origin e=" + error->text());
}

void docker_compose_pull() { stack::pull_images(kOrigin, "DOV origin"); }

}  // namespace kestro::dov
