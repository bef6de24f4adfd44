// The upstreams of the host's own nginx.
#include "doctor/checks.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/text.hpp"
#include "toolbelt/client.hpp"

namespace kestro::doctor {
namespace {

using Row = OrderedMap<std::string>;

struct Upstream {
    std::string name;
    Strings servers;  // what follows the word "server" in each such directive
};

// The parser gives a block as [head words, directives], and a directive or a comment as [name, value].
bool is_upstream_block(nb::handle item) {
    // A plain directive has a string as its head, so the type is checked first. The length check
    // is what lets read_upstreams take the upstream's name from the second head word.
    const nb::object head = item[0];
    return nb::isinstance<nb::list>(head) && nb::len(head) >= 2 && py::text(head[0]) == "upstream";
}

// Errors in reading or parsing are not handled here; both public functions run this inside an
// attempt and turn them into a console message.
std::vector<Upstream> read_upstreams() {
    const std::string content = text::decode(files::read("/etc/nginx/conf.d/upstreams.conf"));
    std::vector<Upstream> upstreams;
    for (const nb::handle item : py::from("nginxparser_eb", "load")(py::from("io", "StringIO")(content))) {
        if (!is_upstream_block(item)) continue;
        // The reference is good only until the next emplace_back, so it must not outlive this
        // round of the loop.
        Upstream& upstream = upstreams.emplace_back(Upstream{py::text(item[0][1])});
        for (const nb::handle directive : item[1]) {
            if (py::text(directive[0]) != "server") continue;
            // A server directive without a value is kept as an empty string, so that the callers
            // raise on it instead of overlooking it.
            upstream.servers.push_back(nb::len(directive) > 1 ? py::text(directive[1]) : "");
        }
    }
    return upstreams;
}

// The engine's addresses and the port probe are IPv4.
bool is_ipv6(const std::string& server) { return server.starts_with('['); }

[[noreturn]] void malformed(const Upstream& upstream, std::string_view problem) {
    errors::raise(PyExc_ValueError, text::cat("upstream ", upstream.name, ": ", problem));
}

// Gives nothing when all servers are IPv6, and the caller then adds no row. An upstream with no
// server at all raises instead, which costs the caller its whole list.
std::optional<Row> first_server_row(Self self, const Upstream& upstream, const std::string& type) {
    if (upstream.servers.empty()) malformed(upstream, "nenhum server");
    const auto server = std::ranges::find_if_not(upstream.servers, is_ipv6);
    if (server == upstream.servers.end()) return std::nullopt;
    const Strings pieces = text::split(*server, ":");
    if (pieces.size() < 2) malformed(upstream, "server sem porta: " + *server);
    // For "edge" the engine is not asked at all. For any other type the host must equal the
    // engine's entry of that name, compared as a string.
    const bool agrees = type == "edge" || engine_entry(self, type).equal(py::str(pieces[0]));
    return Row{{"Name", upstream.name},
               {"Address", pieces[0]},
               {"Port", pieces[1]},
               {"Status", agrees ? "OK" : "ERRO - IP DO UPSTREAM ESTA DIFERENTE DA ENGINE"}};
}

// Unlike first_server_row, this reports each IPv4 server and passes over one without a port.
// "host:8080 backup" splits into words first, then into host and 8080, and gets the role "backup".
std::vector<Row> probe_servers(const Upstream& upstream) {
    std::vector<Row> rows;
    for (const std::string& server : upstream.servers) {
        const Strings words = text::words(server);
        if (words.empty()) malformed(upstream, "server sem endereço");
        const auto address = text::cut(words[0], ":");
        if (!address || is_ipv6(server)) continue;
        const auto& [host, port] = *address;
        // No answer from the probe counts as a closed port.
        const bool open = toolbelt::check_port(host, py::as_integer(py::str(port))).value_or(false);
        rows.push_back({{"Address", host},
                        {"Port", port},
                        {"Role", text::is_one_of("backup", words) ? "backup" : "primary"},
                        {"Status", open ? "OK" : "FAIL"}});
    }
    return rows;
}

nb::list storage_rows() {
    nb::list rows;
    for (const Upstream& upstream : read_upstreams()) {
        // The names must match in full here, whereas get_nginx_upstreams takes any name that
        // contains its type.
        if (!text::is_one_of(upstream.name, {"vod_api", "vod_storage_api"})) continue;
        const nb::dict row;
        row["Name"] = upstream.name;
        row["Servers"] = probe_servers(upstream);
        rows.append(row);
    }
    return rows;
}

}  // namespace

// An empty list means that no upstream matched, and None that something failed. One malformed
// upstream therefore discards the rows already gathered.
nb::object get_nginx_upstreams(Self self, const std::string& type) {
    nb::list rows;
    const auto error = errors::attempt([&] {
        for (const Upstream& upstream : read_upstreams()) {
            if (!text::contains(upstream.name, type)) continue;
            if (const auto row = first_server_row(self, upstream, type)) rows.append(*row);
        }
    });
    if (!error) return rows;
    console::print("ERRO AO CARREGAR UPSTREAMS: " + error->text());
    return nb::none();
}

nb::object get_vod_upstreams(Self self) {
    nb::list rows;
    // The rows are replaced only when storage_rows returns, so after an error the list is still
    // empty.
    const auto error = errors::attempt([&] { rows = storage_rows(); });
    if (error) console::print("ERRO AO CARREGAR VOD UPSTREAMS: " + error->text());
    // Only a run without error and without rows falls back to the names containing "vod". The
    // fallback's rows have another shape, with Address and Port instead of Servers, and it may
    // give None.
    return error || rows.size() > 0 ? nb::object(rows) : get_nginx_upstreams(self, "vod");
}

}  // namespace kestro::doctor
