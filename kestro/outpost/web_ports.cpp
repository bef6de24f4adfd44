/*
 * Decides whether a program on port 80 or 443 blocks the installation, and can carry the host
 * nginx's own files over to the edge's proxy. A connection attempt shows whether a port is in use,
 * and only then is the netstat listing read to name the process. Copying the files frees no port,
 * so the check still reports a block afterwards.
 */
#include "outpost/web_ports.hpp"

#include "stack/nginx.hpp"
#include "stack/steps.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/pattern.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kestro::outpost {
namespace {

using text::cat;

constexpr int kConnectSeconds = 2;

struct Holder {
    std::string pid;
    std::string program;
};

// `connect_ex` returns 0 on success and an error number otherwise, so a timeout counts as no
// answer.
bool answers(int port) {
    const nb::object socket = py::from("socket", "socket")();
    const py::Finally close([&] { socket.attr("close")(); });
    socket.attr("settimeout")(kConnectSeconds);
    return !py::truthy(socket.attr("connect_ex")(nb::make_tuple("0.0.0.0", port)));
}

std::optional<Holder> holder_in(std::string_view netstat_listing, int port) {
    // The space after the port keeps 80 from matching 8080, and `\S*` keeps the match in the local
    // address. `\w+` cuts the program short: "1234/docker-proxy" gives pid "1234" and program
    // "docker", the name that `is_blocked` compares with.
    const std::string listener = cat(R"(tcp6? +\d+ +\d+ +\S*:)", port, R"( .*? (\d+)/(\w+))");
    for (const std::string& line : text::lines(netstat_listing)) {
        if (const auto groups = pattern::match(listener, line)) return Holder{(*groups)[1], (*groups)[2]};
    }
    return std::nullopt;
}

void offer_takeover(const Dialog& dialog) {
    const nb::dict labels;
    labels["yes_label"] = "Sim";
    labels["no_label"] = "Não";
    if (!dialog.yes_no("Este serviço está sendo utilizado para um servidor Edge da SOLVIK?", labels)) return;
    copy_solvik_nginx_conf();
    dialog.message(
        "Os arquivos de configuração do nginx foram copiados e rodará junto ao Edge-proxy do VINTO,\n"
        "Desinstale o nginx para continuar com a instalação do VINTO Edge.");
}

bool is_blocked(const Dialog& dialog) {
    // 443 is tried only when nothing answers on 80, so with both taken the message names 80.
    const int port = answers(80) ? 80 : 443;
    if (port == 443 && !answers(port)) return false;
    const auto holder = holder_in(process::output({"netstat", "-tulnp"}), port);
    if (!holder) return false;
    if (holder->program == "docker" && process::run({"docker", "inspect", "edge-proxy"}, process::kSilent).ok() &&
        dialog.yes_no("Você deseja reinstalar o VINTO-Edge?")) {
        return false;
    }
    dialog.message(cat("O serviço ", holder->program, " (PID: ", holder->pid, ") está rodando na porta ", port,
                       ",\npara a instalação do VINTO Edge este serviço deve ser removido."));
    if (holder->program == "nginx") offer_takeover(dialog);
    return true;
}

std::string beside(const std::string& taken) {
    const auto pieces = nb::cast<Strings>(py::from("os.path", "splitext")(taken));
    return cat(pieces[0], "_solvik", pieces[1]);
}

}  // namespace

bool check_nginx_ports(const Dialog& dialog) {
    // Starts as true so that a check cut short by an OSError counts as blocked.
    bool blocked = true;
    if (errors::attempt(PyExc_OSError, [&] { blocked = is_blocked(dialog); }))
        console::print("Erro ao verificar a porta 80");
    return blocked;
}

void copy_solvik_nginx_conf() {
    const std::string directory = stack::kEdge.nginx_directory();
    stack::make_directory(directory, "Error on creating nginx config directory");
    for (const std::string source : {"/etc/nginx/conf.d/", "/etc/nginx/sites-enabled/"}) {
        if (!files::is_directory(source)) continue;
        for (const std::string& name : files::list(source)) {
            // There is no separator here, so the directory must end in a slash. A name found in
            // both sources goes to conf.d's file first; the second becomes, say,
            // "site_solvik.conf".
            const std::string target = directory + name;
            // The install that follows writes an upstreams.conf of its own over whatever has that name.
            const bool taken = files::exists(target) || name == stack::kUpstreamsFile;
            files::copy(source + name, taken ? beside(target) : target);
        }
    }
}

}  // namespace kestro::outpost
