// The interfaces' MTUs, and that of the path to the central server.
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/pattern.hpp"
#include "support/process.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"
#include "toolbelt/operations.hpp"

namespace kestro::toolbelt::operations {
namespace {

// Everything the tool wrote. When it fails, that is the error's text.
std::string tool_output(const Strings& command) {
    const auto result = process::run(command, {.out = process::Stream::capture, .err = process::Stream::merge});
    if (!result.ok()) errors::raise(PyExc_RuntimeError, result.out);
    return result.out;
}

// Names with "-", "." or "@" (bridges, VLANs, virtual pairs) are left out.
OrderedMap<long long> parse_interfaces(std::string_view listing) {
    OrderedMap<long long> interfaces;
    for (const auto& found : pattern::find_all(R"((?m)^\d+:\s+(\w+):.*mtu\s+(\d+))", listing)) {
        if (found[1] != "lo") interfaces.entry(found[1]) = std::stoll(found[2]);
    }
    return interfaces;
}

// The first figure is only the local interface's, and the "Resume" line says 65535 when there is no route.
std::optional<long long> parse_path_mtu(std::string_view trace) {
    const auto figures = pattern::find_all(R"((?m)^ *\d+\??:.*pmtu (\d+))", trace);
    if (figures.empty()) return std::nullopt;
    return std::stoll(figures.back()[1]);
}

}  // namespace

std::optional<OrderedMap<long long>> get_current_mtu_values() {
    std::optional<OrderedMap<long long>> interfaces;
    const auto error = errors::attempt([&] { interfaces = parse_interfaces(tool_output({"ip", "link"})); });
    if (error) console::print("Erro ao obter valores de MTU: " + error->text());
    return interfaces;
}

std::optional<long long> test_mtu(const std::optional<std::string>& host) {
    std::optional<long long> mtu;
    const auto error = errors::attempt([&] {
        if (!host || host->empty()) errors::raise(PyExc_RuntimeError, settings::missing_text("CENTRAL"));
        mtu = parse_path_mtu(tool_output({"tracepath", "-n", "-m 10", process::operand(*host)}));
    });
    if (error) console::print("Erro ao testar MTU: " + error->text());
    return mtu;
}

void fix_mtu() {
    const auto interfaces = get_current_mtu_values();
    if (!interfaces) console::fail("Não foi possível listar as interfaces de rede. Nenhum MTU foi alterado.");
    const auto path_mtu = test_mtu(settings::central_host());
    if (!path_mtu) console::fail("Não foi possível medir o MTU do caminho até a central. Nenhum MTU foi alterado.");
    for (const auto& [name, mtu] : *interfaces) {
        if (mtu == *path_mtu) continue;
        process::shell_or_exit(text::cat("ip link set mtu ", *path_mtu, " dev ", process::quote(name)));
    }
}

}  // namespace kestro::toolbelt::operations
