// Checks of a node that carries a recording stack.
#include "dov/client.hpp"
#include "exceptions/client.hpp"
#include "node/client.hpp"
#include "outpost/client.hpp"
#include "stack/layout.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/text.hpp"
#include "support/yaml.hpp"
#include "toolbelt/operations.hpp"

namespace kestro::toolbelt::operations {
namespace {

std::optional<errors::Error> try_docker(const Strings& command, double seconds, bool ends_on_termination = false) {
    process::Options options = process::kSilent;
    options.timeout = seconds;
    options.check = true;
    options.ends_on_termination = ends_on_termination;
    return errors::attempt([&] { process::run(command, options); });
}

void remove_container(const std::string& name) { (void)try_docker({"docker", "rm", "-f", name}, 30); }

// Ending the command leaves its container running: only its own name finds it again. So the container goes
// whatever ends the wait: the time, Ctrl-C or a SIGTERM, which waits for that.
std::optional<errors::Error> try_test_container(const std::string& name) {
    const process::TerminationDeferred deferred;
    bool returned = false;
    const py::Finally interrupted([&] {
        if (!returned) remove_container(name);
    });
    auto error = try_docker({"docker", "run", "--rm", "--name", name, "hello-world"}, 15, true);
    returned = true;
    if (error && error->is("subprocess", "TimeoutExpired")) remove_container(name);
    return error;
}

std::optional<std::string> compose_file_problem(const std::string& path) {
    const auto content = files::read_if_exists(path);
    if (!content) return "não encontrado.";
    nb::object document;
    if (errors::attempt(py::from("yaml", "YAMLError"), [&] { document = yaml::parse(text::decode(*content)); })) {
        return "tem erros de sintaxe e não é válido";
    }
    if (document.is_none()) return "vazio ou com erros de sintaxe.";
    return std::nullopt;
}

}  // namespace

std::string check_docker_service() {
    if (const auto error = try_docker({"docker", "info"}, 30)) {
        if (error->is(PyExc_FileNotFoundError)) return "Docker não instalado ou o comando 'docker' não está no PATH.";
        exceptions::raise("DockerServiceError", "O Serviço do Docker parece não estar rodando");
    }
    const std::string name = "kestro-check-" + py::as_text(py::from("secrets", "token_hex")(6));
    if (const auto error = try_test_container(name)) {
        if (error->is("subprocess", "TimeoutExpired")) {
            exceptions::raise("DockerTimeoutError", "Tempo limite excedido ao tentar subir um container de testes.");
        }
        exceptions::raise("DockerContainerUpError", "Não foi possível subir um container de testes, verifique.");
    }
    return "O serviço do Docker está funcionando corretamente.";
}

std::string validate_docker_compose_file(nb::handle compose_files) {
    for (const nb::handle paths : compose_files) {
        for (const auto& [stack, path] : nb::cast<OrderedMap<std::string>>(paths)) {
            const auto problem = compose_file_problem(path);
            if (problem) return text::cat("FALHOU - Docker-Compose ", stack, ' ', *problem);
        }
    }
    return "Docker-Compose é valido";
}

nb::object check_last_backup_date(const std::string& directory) {
    const Strings names = files::is_directory(directory) ? files::list(directory) : Strings{};
    if (names.empty()) return nb::none();
    std::set<time_t> times;
    for (const std::string& name : names) {
        if (!name.starts_with("dovBackup")) continue;
        const auto status = files::status(files::join(directory, name));
        if (status && S_ISREG(status->st_mode)) times.insert(status->st_ctime);
    }
    if (times.empty()) {
        exceptions::raise("BackupNotFoundError",
                          "Problema ao validar os backups. Verifique os arquivos e tente novamente.");
    }
    return py::from("datetime", "datetime").attr("fromtimestamp")(*times.rbegin());
}

nb::list check_vinto_upgrades() {
    py::require({"kestro.node", "kestro.dov", "kestro.outpost"});
    node::load();
    const nb::object index = node::check_upgrades(node::check_packages());
    const nb::object answer = node::central_update(index);
    nb::list rows;
    if (files::exists(stack::kOrigin.compose_file())) rows.extend(dov::get_vinto_updates());
    if (files::exists(stack::kEdge.compose_file())) rows.extend(outpost::get_vinto_edge_updates());
    for (const auto& [name, current, latest] : node::managed_packages(index, answer)) {
        rows.append(OrderedMap<std::string>{{"name", name}, {"current", current}, {"latest", latest}});
    }
    return rows;
}

}  // namespace kestro::toolbelt::operations
