#include "stack/compose.hpp"

#include "functions/client.hpp"
#include "stack/steps.hpp"
#include "support/text.hpp"

namespace kestro::stack {
namespace {

using text::cat;

std::string file_options(const Stack& stack, const Strings& names) {
    std::string options;
    for (const std::string& name : names) options += cat("-f ", stack.directory, name, ' ');
    return options;
}

}  // namespace

std::string compose_line(const Stack& stack, std::string_view action) {
    return cat("docker compose ", file_options(stack, stack.compose_names), action);
}

std::string compose_start_line(const Stack& stack, std::string_view action) {
    const std::string env_file = stack.word == kEdge.word ? cat("--env-file ", stack.env_file(), ' ') : "";
    const Strings names(stack.compose_names.rbegin(), stack.compose_names.rend());
    return cat("docker compose ", env_file, file_options(stack, names), action);
}

void down_containers(const Stack& stack, std::string_view name) {
    announced(cat("Containers down ", name), cat("Finished containers down ", name), stack.log, [&] {
        functions::os_system(compose_line(stack, "down"), cat("Error on containers down ", name));
        functions::remove_bridge_network(stack.word);
    });
}

void pull_images(const Stack& stack, std::string_view name) {
    announced(cat("Pulling docker images ", name), cat("Pulled docker images ", name), stack.log, [&] {
        functions::os_system(compose_line(stack, "pull"), cat("Error on pull docker images ", name), stack.log);
    });
}

}  // namespace kestro::stack
