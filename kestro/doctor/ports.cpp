// Which ports of the edges and the peers can be reached from here.
#include "doctor/checks.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/text.hpp"
#include "toolbelt/client.hpp"

namespace kestro::doctor {
namespace {

nb::list distinct_edge_hosts(const std::string& engine_path) {
    const nb::object entries = toolbelt::load_servers(engine_path, "edges.json");
    if (entries.is_none()) errors::raise(PyExc_FileNotFoundError, engine_path + "edges.json");
    nb::list hosts;
    for (const nb::handle entry : entries) {
        const nb::object host = nb::isinstance<nb::dict>(entry) ? py::at(entry, "ip") : nb::borrow(entry);
        if (!py::contains(hosts, host)) hosts.append(host);
    }
    return hosts;
}

Strings parse_peers(std::string_view document) {
    Strings addresses;
    const auto add = [&](nb::handle address) { addresses.push_back(text::replace(py::text(address), " ", "")); };
    for (const nb::handle peer : py::as_list(json::parse(document))) {
        if (const nb::object ips = py::at(peer, "ips"); py::truthy(ips)) {
            for (const nb::handle ip : py::as_list(ips)) add(ip);
        } else if (const nb::object host = py::at(peer, "host"); py::truthy(host)) {
            add(host);
        }
    }
    return addresses;
}

}  // namespace

nb::list get_port_status_list(nb::handle ip, nb::handle ports) {
    nb::list rows;
    for (const nb::handle port : ports) {
        const nb::dict row;
        row["Port"] = port;
        row["Status"] = toolbelt::check_port(ip, port);
        rows.append(row);
    }
    return rows;
}

nb::list get_edge_port_status_list(Self self) {
    nb::list rows;
    for (const nb::handle host : distinct_edge_hosts(text_attribute(self, "engine_path"))) {
        const nb::dict row;
        row["Host"] = host;
        row["Edge Ports"] = get_port_status_list(host, self.attr("edge_ports"));
        rows.append(row);
    }
    return rows;
}

std::optional<Strings> get_peering_ip_list(const std::string& engine_path) {
    std::optional<Strings> addresses;
    const auto error =
        errors::attempt([&] { addresses = parse_peers(text::decode(files::read(engine_path + "peers.json"))); });
    if (error) log::info(error->text());
    return addresses;
}

nb::object check_peering_ports(Self self, nb::handle api) {
    const auto addresses = get_peering_ip_list(text_attribute(self, "engine_path"));
    if (!addresses) errors::raise(PyExc_RuntimeError, "Não foi possível ler o arquivo peers.json.");
    const bool as_value = py::truthy(api);
    nb::list peers;
    for (const std::string& address : *addresses) {
        const nb::list ports = get_port_status_list(py::str(address), self.attr("peering_ports"));
        as_value ? peers.append(nb::make_tuple(address, ports)) : log::info(text::cat(address, ' ', py::repr(ports)));
    }
    return as_value ? nb::object(peers) : nb::none();
}

}  // namespace kestro::doctor
