// Ports, names and the node's own addresses.
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/machine.hpp"
#include "support/text.hpp"
#include "toolbelt/operations.hpp"

namespace kestro::toolbelt::operations {
namespace {

constexpr int kConnectSeconds = 3;

bool accepts_connection(nb::handle ip, nb::handle port) {
    // To a socket the empty text stands for this node's own addresses.
    if (nb::isinstance<nb::str>(ip) && nb::len(ip) == 0) errors::raise(PyExc_ValueError, "no host to test");
    const nb::object socket = py::from("socket", "socket")();
    const py::Finally close([&] { socket.attr("close")(); });
    socket.attr("settimeout")(kConnectSeconds);
    return !py::truthy(py::call_blocking(socket.attr("connect_ex"), nb::make_tuple(nb::make_tuple(ip, port))));
}

// Raises at the first family that the interface has no address of.
void append_addresses(nb::handle interface, Strings& addresses) {
    const nb::object by_family = py::from("netifaces", "ifaddresses")(interface);
    for (const char* family : {"AF_INET", "AF_INET6"}) {
        const nb::object records = by_family[py::from("netifaces", family)];
        for (const nb::handle record : records) addresses.push_back(py::as_text(py::at(record, "addr")));
    }
}

}  // namespace

std::optional<bool> check_port(nb::handle ip, nb::handle port) {
    const auto open = errors::or_nothing([&] { return accepts_connection(ip, port); });
    if (!open.has_value()) {
        log::info(text::cat("NÃO FOI POSSÍVEL REALIZAR O TESTE DE PORTA PARA O IP ", py::text(ip), " e PORT ",
                            py::text(port), '\n'));
    }
    return open;
}

std::optional<std::string> resolve_host(const std::string& hostname) {
    std::optional<std::string> address;
    const auto failure = errors::attempt(py::from("socket", "gaierror"), [&] {
        address = py::as_text(py::call_blocking(py::from("socket", "gethostbyname"), nb::make_tuple(hostname)));
    });
    if (failure) log::info("Falha na resolução do nome do host.");
    return address;
}

Strings get_ip_addresses() {
    Strings addresses;
    for (const nb::handle interface : py::from("netifaces", "interfaces")()) {
        (void)errors::attempt([&] { append_addresses(interface, addresses); });
    }
    return addresses;
}

nb::object load_servers(const std::string& engine_path, const std::string& file) {
    const auto content = files::read_if_exists(engine_path + file);
    if (!content) {
        log::info(text::cat("Kestro Doctor Error - File ", engine_path, file, " not found"));
        return nb::none();
    }
    nb::list hosts;
    for (const nb::handle server : py::as_list(json::parse(text::decode(*content)))) {
        hosts.append(py::at(server, "host"));
    }
    return hosts;
}

std::string validate_ip_in_machine_interfaces(nb::handle value) {
    return py::contains(nb::cast(machine::addresses()), value)
               ? "OK - IP cadastrado no VINTO consta nas interfaces da máquina"
               : "FALHOU - IP cadastrado no VINTO não consta nas interfaces da máquina";
}

}  // namespace kestro::toolbelt::operations
