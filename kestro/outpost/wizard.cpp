/*
 * Leads the operator through the screens that install or reinstall the edge, or that renew the
 * proxy files of one domain. Both kinds of installation gather their answers in `ask_installation`
 * and pass them to `provision`; they differ in where the suggested values and the sites come from.
 * `gate_up` asks only for a domain and an issuer and goes straight to `write_sites`. A certificate
 * that wasn't issued ends either path with the same failure message.
 */
#include "functions/client.hpp"
#include "outpost/domain_editor.hpp"
#include "outpost/environment.hpp"
#include "outpost/flows.hpp"
#include "outpost/origin_link.hpp"
#include "stack/code_host.hpp"
#include "stack/env_file.hpp"
#include "stack/host_settings.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/text.hpp"

namespace kestro::outpost {
namespace {

using text::cat;

const stack::IdentityForm kForm{"Preencha/Confirme as informações:", 40, 36, true, &stack::Identity::ip_edge};

// False after Cancel. `gap` ends the text's first line.
bool ask_issuer(const Dialog& dialog, std::string_view gap, Issuer& issuer) {
    const OrderedMap<int> issuers = functions::cert_issuers();
    Dialog::Rows rows;
    // The number is the tag that the menu returns, and the name is only shown: "Sem_Certificado"
    // appears as "Sem Certificado".
    for (const auto& [name, value] : issuers) rows.emplace_back(std::to_string(value), text::replace(name, "_", " "));
    const std::string prompt = cat("Escolha o emissor do seu certificado SSL.", gap,
                                   "\nCaso opte por não usar SSL, selecione \"Sem Certificado\".");
    while (const auto tag = dialog.menu(prompt, rows)) {
        const int value = std::stoi(*tag);
        const bool is_authority = value == issuers.get("LetsEncrypt") || value == issuers.get("ZeroSSL");
        // Choosing no certificate leaves the issuer empty but still returns true, which tells it
        // apart from Cancel. A value that is none of the three shows the menu again.
        issuer = is_authority ? Issuer(value) : std::nullopt;
        if (is_authority || value == issuers.get("Sem_Certificado")) return true;
    }
    return false;
}

// Better now than after the operator has filled in every screen.
void require_prerequisites() {
    stack::require_code_host(kEdge);
    require_record_prerequisites();
}

Installation ask_installation(const Dialog& dialog, nb::handle known, const Sites& served) {
    Installation installation{.node = confirm_or_edit_info(dialog, known)};
    installation.issuer = select_cert_issuer(dialog);
    // Needs the origin's address, so the identity screen has to come first.
    const auto [secret_key, domains] = resolve_secret_and_domains(dialog, installation.node.ip_origin);
    installation.secret_key = secret_key;
    // With no served sites the domains start without organisations; a reinstall passes the
    // installed sites, so theirs are kept as the starting point.
    installation.sites = handle_domains(dialog, domains, served.empty() ? without_organizations(domains) : served);
    stack::ensure_login(kEdge);
    return installation;
}

[[noreturn]] void fail_for_certificate() {
    console::fail("A certificate was not issued: run \"kestro vinto gate up\" to request it again");
}

void provision(const Installation& installation, std::string_view closing_line) {
    // The result is held back until the closing line and the prune are done: a missing certificate
    // makes the command fail but doesn't cut the setup short.
    const bool certified = finalize_setup(installation);
    functions::print_separator(closing_line, kEdge.log);
    stack::prune_docker(kEdge);
    if (!certified) fail_for_certificate();
}

std::string summary_of(const Sites& sites) {
    std::string lines = "Domínios/Organizações:\n";
    for (const Site& site : sites) lines += cat("- ", site.domain, " → ", site.organization, '\n');
    return lines;
}

void first_install() {
    require_prerequisites();
    const nb::dict origin = load_origin_info_if_same_host();
    const Dialog dialog = stack::open_dialog("Instalação VINTO Edge");
    dialog.message("Iniciando instalação. Escolha OK para continuar.");
    const Installation installation = ask_installation(dialog, origin, {});
    // Refusing the summary skips `provision`. `reinstall` has no such last question.
    if (stack::confirm_installation(dialog, installation.node, summary_of(installation.sites))) {
        provision(installation, "Installed Vinto Edge");
    }
}

}  // namespace

void install() {
    stack::require_root();
    errors::exit_on_interrupt(2, is_vinto_installed() ? reinstall : first_install);
}

void reinstall() {
    require_prerequisites();
    const nb::object record = get_jwt_with_info();
    const nb::object fields = py::at(record, "env_fields");
    Installation installation = ask_installation(stack::open_reinstall_dialog(), fields, installed_sites());
    // `ask_installation` doesn't fill this in, so it is carried over from the recorded fields.
    installation.docker_mtu = py::at(fields, "DOCKER_MTU");
    provision(installation, "Reinstalled Vinto Edge");
}

void gate_up() {
    stack::require_root();
    const Dialog dialog = stack::open_dialog("Vinto Gate UP");
    const Sites sites = installed_sites();
    if (sites.empty()) {
        dialog.message("Nenhum domínio configurado neste Edge.");
        errors::exit(1);
    }
    // The chosen index is used on this list and on `sites`, so both must have the same order.
    const Strings domains = get_domain_and_org_list().first;
    const auto choice = dialog.choose(
        "Lista de domínios, selecione um dos domínios da lista para prosseguir com o Gate Up", stack::shown(domains));
    if (choice) dialog.add_options({"--title", cat("Vinto Gate UP (", stack::shown(domains.at(*choice)), ')')});
    Issuer issuer;
    // Leaving either menu returns before `write_sites` is called. The order of the test matters,
    // because the issuer is asked for only once a domain is chosen.
    if (!choice || !ask_issuer(dialog, " ", issuer)) {
        stack::show_cancelled(dialog);
        return;
    }
    Dialog::clear();
    // Holds just the chosen site, with the host and origin addresses read from the edge's stored
    // settings.
    const Proxy proxy{stack::get_env_variable_value(kEdge, "SERVER_HOST"),
                      stack::get_env_variable_value(kEdge, "IP_ORIGIN"),
                      {sites.at(*choice)},
                      issuer};
    if (!write_sites(proxy)) fail_for_certificate();
}

stack::Identity confirm_or_edit_info(const Dialog& dialog, nb::handle info) {
    stack::Values known;
    // None becomes an empty string, so a PROJECT_NAME recorded as None still counts as present
    // below and isn't replaced. A record with SERVER_NAME "edge1" and no PROJECT_NAME gets "edge1"
    // for both.
    for (const nb::handle item : info.attr("items")())
        known.entry(py::text(item[0])) = item[1].is_none() ? "" : py::text(item[1]);
    if (!known.contains("PROJECT_NAME")) known.emplace_back("PROJECT_NAME", known.get("SERVER_NAME"));
    const auto identity = stack::ask_identity(dialog, kForm, stack::identity_of(known));
    // The dereference below relies on `exit_cancelled` not returning.
    if (!identity) stack::exit_cancelled(dialog);
    return *identity;
}

Issuer select_cert_issuer(const Dialog& dialog) {
    Issuer issuer;
    if (!ask_issuer(dialog, "", issuer)) stack::exit_cancelled(dialog);
    return issuer;
}

}  // namespace kestro::outpost
