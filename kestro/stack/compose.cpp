#include "stack/compose.hpp"

#include "functions/client.hpp"
#include "stack/steps.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kestro::stack {
namespace {

using text::cat;

std::string file_options(const Stack& stack, const Strings& names) {
    std::string options;
    for (const std::string& name : names) options += cat("-f ", stack.directory, name, ' ');
    return options;
}

void taking_down(const Stack& stack, std::string_view name, const std::function<void(const std::string&)>& remove) {
    refuse_foreign_containers(stack);
    announced(cat("Containers down ", name), cat("Finished containers down ", name), stack.log, [&] {
        remove(cat("Error on containers down ", name));
        functions::remove_bridge_network(stack.word);
    });
}

// The services that compose reads in the stack's files; nothing when it can't read them.
std::optional<std::set<std::string>> services_of(const Stack& stack) {
    const process::Result listed = process::shell(compose_line(stack, "config --services"), process::kCapture);
    if (!listed.ok()) return std::nullopt;
    const Strings names = text::words(listed.out);
    return std::set<std::string>(names.begin(), names.end());
}

}  // namespace

// By directory too: a compose file may give the project another name. Any compose file in the stack's directory
// gives its containers the stack's project, so a container counts only for a service of the stack's own files, and,
// where compose can't read those, only when it came from files of the stack's names (compose may have been given
// them relative to where it ran).
Strings containers_of(const Stack& stack) {
    const std::string directory = files::parent(stack.env_file());
    const auto services = services_of(stack);
    const auto is_own = [&](const Strings& fields) {
        if (services) return services->contains(fields[1]);
        if (fields[2].empty()) return true;  // labelled by a compose that names no files
        const Strings names = text::split(fields[2], ",");
        return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
            return text::is_one_of(files::base_name(name), stack.compose_names);
        });
    };
    std::set<std::string> found;
    for (const std::string& label : {"project=" + files::base_name(directory), "project.working_dir=" + directory}) {
        const std::string listed = process::output(
            {"docker", "ps", "-a", "--filter", "label=com.docker.compose." + label, "--format",
             "{{.ID}}\t{{.Label \"com.docker.compose.service\"}}\t{{.Label \"com.docker.compose.project.config_files\"}}"});
        for (const std::string& line : text::lines(listed)) {
            const Strings fields = text::split(line, "\t");
            if (fields.size() == 3 && is_own(fields)) found.insert(fields[0]);
        }
    }
    return {found.begin(), found.end()};
}

void refuse_foreign_containers(const Stack& stack) {
    const std::string name = "vinto-" + stack.word;
    const auto listing = errors::or_nothing([&] {
        return process::run({"docker", "network", "inspect", "--format",
                             "{{range $id, $c := .Containers}}{{$id}} {{$c.Name}}\n{{end}}", name},
                            process::kCapture);
    });
    if (!listing || !listing->ok()) return;
    const Strings own = containers_of(stack);
    Strings foreign;
    for (const std::string& line : text::lines(listing->out)) {
        const Strings words = text::words(line);
        if (words.size() != 2) continue;
        const bool is_own =
            std::any_of(own.begin(), own.end(), [&](const std::string& id) { return words[0].starts_with(id); });
        if (!is_own) foreign.push_back(words[1]);
    }
    if (foreign.empty()) return;
    console::fail(cat("Containers that are not the stack's use the network ", name, ": ", text::join(foreign, ", "),
                      ". Disconnect or stop them, then run the command again; the stack keeps running"));
}

std::string compose_line(const Stack& stack, std::string_view action) {
    return cat("docker compose ", file_options(stack, stack.compose_names), action);
}

std::string compose_start_line(const Stack& stack, std::string_view action) {
    const std::string env_file = stack.word == kEdge.word ? cat("--env-file ", stack.env_file(), ' ') : "";
    const Strings names(stack.compose_names.rbegin(), stack.compose_names.rend());
    return cat("docker compose ", env_file, file_options(stack, names), action);
}

void down_containers(const Stack& stack, std::string_view name) {
    taking_down(stack, name,
                [&](const std::string& error_text) { functions::os_system(compose_line(stack, "down"), error_text); });
}

void force_down_containers(const Stack& stack, std::string_view name) {
    taking_down(stack, name, [&](const std::string& error_text) {
        if (process::shell(compose_line(stack, "config -q"), process::kSilent).ok()) {
            functions::os_system(compose_line(stack, "down --remove-orphans"), error_text);
        }
        const std::string left = process::command_line(containers_of(stack));
        if (!left.empty()) functions::os_system(cat("docker stop ", left, " && docker rm ", left), error_text);
    });
}

void pull_images(const Stack& stack, std::string_view name) {
    announced(cat("Pulling docker images ", name), cat("Pulled docker images ", name), stack.log, [&] {
        functions::os_system(compose_line(stack, "pull"), cat("Error on pull docker images ", name), stack.log);
    });
}

}  // namespace kestro::stack
