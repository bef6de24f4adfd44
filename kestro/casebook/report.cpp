// The layout of the report. An entry's label decides which block it becomes.
#include "casebook/report.hpp"

#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace kestro::casebook {
namespace {

constexpr size_t kLeadWidth = 33;
constexpr size_t kRuleWidth = 80;

// What the services block found out for the closing summary.
struct Packages {
    OrderedMap<std::string> outdated;
    bool check_failed = false;
};

void heading(std::string_view line) { log::info(text::cat(line, '\n')); }
void rule() { log::info(std::string(kRuleWidth, '_')); }
void spaced_rule() { heading(std::string(kRuleWidth, '_')); }
void aligned(std::string_view lead, std::string_view rest) {
    log::info(text::cat(text::pad_right(lead, kLeadWidth), rest));
}

void divider() {
    rule();
    spaced_rule();
}

bool equals(nb::handle value, std::string_view word) { return value.equal(py::str(word)); }
std::string field(nb::handle record, std::string_view key) { return py::text(py::at(record, key)); }
std::string name_of(nb::handle record) { return py::as_text(py::at(record, "Name")); }
const char* status_word(nb::handle value) { return value.equal(nb::bool_(true)) ? "OK" : "FALHOU"; }

void port_lines(nb::handle ports) {
    for (const nb::handle port : ports) {
        aligned("Port: " + field(port, "Port"), text::cat("Status: ", status_word(py::at(port, "Status"))));
    }
}

void name_lines(nb::handle records) {
    for (const nb::handle record : records) aligned("Name: " + name_of(record), "Status: " + field(record, "Status"));
}

void ports_block(std::string_view label, nb::handle ports, nb::handle engine) {
    divider();
    const nb::object mode = py::at(engine, "mode");
    const bool on_edge = equals(mode, "edge");
    const auto address = [&](const char* key) { return py::text(py::get(engine, key, py::str(""))); };
    if (equals(mode, "vod") || (on_edge && label == "Origin Ports")) heading("Origin IP: " + address("origin"));
    if (equals(mode, "origin") || (on_edge && label == "Vod Ports")) heading("Vod IP: " + address("vod"));
    port_lines(ports);
}

void player_block(nb::handle player) {
    heading("Player Config:");
    if (equals(player, "")) return;
    aligned("PlayerURL:", field(player, "PlayerURL"));
    aligned("Config.json:", field(player, "Config"));
    aligned("Conectividade:", field(player, "Conectividade"));
}

void names_block(const std::string& label, nb::handle records) {
    divider();
    heading(label + ":");
    name_lines(records);
    divider();
}

void upstreams_block(const std::string& label, nb::handle upstreams) {
    divider();
    heading(label);
    if (py::truthy(upstreams)) name_lines(upstreams);
}

void services_block(nb::handle services, Packages& packages) {
    divider();
    const auto failure = errors::attempt([&] {
        for (const nb::handle service : py::as_list(services)) {
            const nb::object latest = py::at(service, "Latest");
            if (!equals(latest, "")) packages.outdated.emplace_back(name_of(service), py::text(latest));
            aligned("Service: " + name_of(service), "Status: " + field(service, "Status"));
        }
    });
    if (!failure) return;
    packages.check_failed = true;
    log::info(text::cat("Kestro Services FALHOU - Verifique a conexão com ", settings::central_in_words(),
                        " e tente novamente"));
}

void edges_block(nb::handle edges) {
    if (edges.equal(nb::list()) || equals(edges, "")) {
        spaced_rule();
        log::info(
            "ERRO: Nenhum servidor edge cadastrado em /usr/local/etc/zemo/edges.json\n"
            "Verifique as configurações do servidor.");
        return;
    }
    rule();
    for (const nb::handle edge : edges) {
        spaced_rule();
        heading("Edge IP: " + field(edge, "Host"));
        port_lines(py::at(edge, "Edge Ports"));
    }
}

void entry(const std::string& label, nb::handle value, nb::handle engine, Packages& packages) {
    if (label == "Vod Ports" || label == "Origin Ports") return ports_block(label, value, engine);
    if (label == "Player Config") return player_block(value);
    if (label == "Sources List" || label == "Vinto Services") return names_block(label, value);
    if (text::contains(label, "Upstreams")) return upstreams_block(label, value);
    if (label == "Kestro Services") return services_block(value, packages);
    if (label == "Edges") return edges_block(value);
    aligned(label, label == "Iface" || label == "Piface" ? status_word(value) : py::text(value));
}

void summary(const Packages& packages) {
    if (packages.outdated.empty() && packages.check_failed) return;
    heading(packages.outdated.empty() ? "Todos os pacotes estão nas ultimas versões disponíveis."
                                      : "Pacotes Desatualizados - Kestro");
    for (const auto& [name, latest] : packages.outdated) aligned("Package: " + name, "Latest version: " + latest);
    divider();
}

}  // namespace

void write_report(nb::handle result, nb::handle engine, nb::handle docker) {
    Packages packages;
    divider();
    for (const nb::handle item : result.attr("items")()) entry(py::text(item[0]), item[1], engine, packages);
    divider();
    if (docker.is_none()) summary(packages);
}

}  // namespace kestro::casebook
