// Whether each organisation's mail gets out.
#include "doctor/checks.hpp"
#include "support/text.hpp"
#include "toolbelt/client.hpp"

namespace kestro::doctor {
namespace {

// The settings service sends the port as a number or as a text.
std::string port_check(const std::string& address, nb::handle port) {
    const auto number = text::to_integer(py::text(port));
    if (number && toolbelt::check_port(address, *number).value_or(false)) return "OK";
    return text::cat("Teste de conexão com a porta ", py::text(port), " falhou");
}

nb::dict check_account(nb::handle account) {
    const nb::object provider = account["provider"];
    const std::string address = toolbelt::resolve_host(provider).value_or("");
    const bool found = !address.empty();
    const std::string dns_failure = text::cat("Resolução de DNS para o dominio ", py::text(provider), " falhou");
    nb::dict row;
    row["Organization"] = py::at(account, "organization");
    row["Mail Host"] = provider;
    row["Port"] = py::at(account, "port");
    row["User"] = py::at(account, "user");
    row["DNS Resolve"] = found ? address : dns_failure;
    row["Port Check"] = found ? port_check(address, account["port"]) : dns_failure;
    row["SMTP Check"] = found ? toolbelt::check_smtp(account) : "DNS FALHOU";
    return row;
}

}  // namespace

nb::list check_mailserver(Self self) {
    nb::list rows;
    for (const nb::handle account : toolbelt::get_mail_settings(engine_entry(self, "piface"), self.attr("dst_email"))) {
        rows.append(check_account(account));
    }
    return rows;
}

}  // namespace kestro::doctor
