#include "exceptions/client.hpp"
#include "hostprobe/probes.hpp"
#include "stack/layout.hpp"
#include "support/console.hpp"
#include "support/files.hpp"
#include "support/text.hpp"
#include "toolbelt/client.hpp"

namespace kestro::hostprobe {
namespace {

// Without the closing "/".
std::string path_of(const stack::Stack& stack) { return stack.directory.substr(0, stack.directory.size() - 1); }

std::string name_of(const stack::Stack& stack) { return files::base_name(path_of(stack)); }

// The origin comes first.
std::vector<stack::Stack> installed_stacks() {
    const nb::object utils = utility_class("Toolbelt");
    std::vector<stack::Stack> installed;
    for (const stack::Stack& stack : {stack::kOrigin, stack::kEdge}) {
        if (toolbelt::check_vinto_mode(utils, path_of(stack))) installed.push_back(stack);
    }
    return installed;
}

std::string mode_of(const std::vector<stack::Stack>& installed) {
    if (installed.empty()) return "VINTO-NOT-INSTALLED";
    return installed.size() == 1 ? name_of(installed.front()) : "both";
}

nb::object connect_to_docker() {
    nb::object client;
    const auto error =
        errors::attempt([&] { client = py::call_blocking(py::from("docker", "from_env"), nb::make_tuple()); });
    if (!error) return client;
    if (error->is(PyExc_FileNotFoundError)) {
        exceptions::raise("VintoNotInstalledError",
                          "Não foi encontrada uma instalação do VINTO neste Host. Verifique.");
    }
    if (error->is("docker.errors", "DockerException")) {
        exceptions::raise("DockerApiError", "Docker API não está acessível. Verifique o serviço do Docker.");
    }
    error->rethrow();
}

nb::object list_containers(nb::handle client, bool stopped_too) {
    const nb::dict keywords;
    keywords["all"] = stopped_too;
    return py::call_blocking(client.attr("containers").attr("list"), nb::make_tuple(), keywords);
}

// The first tag; the identifier when the image has none, or was removed from under the container.
nb::object image_name(nb::handle container) {
    nb::object name = py::at(container.attr("attrs"), "Image");
    (void)errors::attempt(py::from("docker.errors", "NotFound"), [&] {
        const nb::object tags = container.attr("image").attr("tags");
        if (py::truthy(tags)) name = tags[0];
    });
    return name;
}

}  // namespace

ContainerManager::ContainerManager() {
    const auto installed = installed_stacks();
    server_mode = mode_of(installed);
    for (const stack::Stack& stack : installed) {
        docker_compose_path.append(OrderedMap<std::string>{{name_of(stack), stack.compose_file()}});
    }
    if (!installed.empty()) ip_address = get_server_ip_address(installed.front().env_file());
    client = connect_to_docker();
}

nb::list ContainerManager::list_active_containers() const {
    nb::list rows;
    for (const nb::handle container : list_containers(client, true)) {
        const std::string name = py::as_text(container.attr("name"));
        if (!name.starts_with("dov") && !name.ends_with("proxy")) continue;
        const bool running = py::text(container.attr("status")) == "running";
        rows.append(OrderedMap<std::string>{{"Name", name}, {"Status", running ? "OK" : "PROBLEMA"}});
    }
    return rows;
}

nb::object ContainerManager::container_info(const std::string& name) const {
    const nb::object utils = utility_class("Toolbelt");
    nb::object container;
    const auto missing = errors::attempt(py::from("docker.errors", "NotFound"), [&] {
        container = py::call_blocking(client.attr("containers").attr("get"), nb::make_tuple(name));
    });
    if (missing) {
        log::info(text::cat("Container '", name, "' not found."));
        return nb::none();
    }
    const nb::object details = container.attr("attrs");
    nb::dict record;
    for (const char* key : {"id", "name", "status"}) record[key] = container.attr(key);
    record["image"] = image_name(container);
    record["created"] = toolbelt::friendly_date_format(utils, py::at(details, "Created"));
    record["ports"] = py::at(py::at(details, "NetworkSettings"), "Ports");
    return record;
}

Strings ContainerManager::list_container_names() const {
    Strings names;
    for (const nb::handle container : list_containers(client, false))
        names.push_back(py::as_text(container.attr("name")));
    return names;
}

std::string ContainerManager::get_server_ip_address(const std::string& path) const {
    const char* key = text::contains(path, name_of(stack::kOrigin)) ? "IP_ORIGIN" : "SERVER_HOST";
    std::string address;
    for (const std::string& line : text::lines(files::read(path))) {
        const Strings fields = text::split(line, "=");
        if (fields.size() > 1 && text::strip(fields[0]) == key) address = text::strip(fields[1]);
    }
    return address;
}

}  // namespace kestro::hostprobe
