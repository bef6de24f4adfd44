#include "outpost/compose.hpp"

#include "functions/client.hpp"
#include "stack/compose.hpp"
#include "stack/steps.hpp"
#include "support/process.hpp"

namespace kestro::outpost {

using functions::os_system;
using stack::compose_start_line;
using stack::kEdge;

void create_prometheus_directory() {
    stack::step("Creating prometheus directory", "Created prometheus directory", kEdge.log, [] {
        stack::make_directory(kEdge.prometheus_directory(), "Error on create prometheus directory", kEdge.log);
        os_system("chmod -R 777 " + kEdge.prometheus_directory(), "Error on chmod prometheus directory", kEdge.log);
        stack::prepare_prometheus_data(kEdge);
    });
}

void up_containers_edge() {
    stack::announced("Containers up Edge", "Finished containers up Edge", kEdge.log, [] {
        create_prometheus_directory();
        functions::create_bridge_network(kEdge.word);
        // So that containers which `up` leaves alone read their files again. What matters is that `up` succeeds.
        if (functions::is_docker_compose_running(kEdge.compose_file()))
            process::system(compose_start_line(kEdge, "restart"));
        os_system(compose_start_line(kEdge, stack::kComposeUp), "Error on containers up Edge", kEdge.log);
    });
}

void down_containers_edge() { stack::down_containers(kEdge, "Edge"); }

void restart_containers_edge() {
    os_system(compose_start_line(kEdge, "restart"), "Error on restarting Outpost system");
}

void docker_compose_pull() {
    stack::pull_images(kEdge, "Outpost");
    functions::separator(kEdge.log);
}

}  // namespace kestro::outpost
