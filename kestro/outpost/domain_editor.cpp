#include "outpost/domain_editor.hpp"

#include "checkers/client.hpp"
#include "stack/env_text.hpp"
#include "stack/screens.hpp"
#include "support/text.hpp"

namespace kestro::outpost {
namespace {

using stack::shown;
using text::cat;

constexpr const char* kNothingToOffer = "Nenhum domínio disponível para adicionar.";

enum Action : char { kEditOrganization, kRemove, kChangeDomain, kBack };

// These two tell the operator when they refuse.
bool accept_domain(const Dialog& dialog, const std::string& domain) {
    if (is_servable(domain)) return true;
    dialog.message(cat("Domínio ", shown(domain), " inválido!"));
    return false;
}

bool accept_organization(const Dialog& dialog, const std::string& typed) {
    if (checkers::accepts("validate_organization", typed)) return true;
    dialog.message(cat("Organização ", typed, " inválida."));
    return false;
}

Strings not_yet_served(const Strings& origin_domains, const Sites& sites) {
    std::set<std::string> seen;
    for (const Site& site : sites) seen.insert(stack::without_scheme(site.domain));
    Strings offered;
    for (const std::string& domain : origin_domains) {
        if (seen.insert(stack::without_scheme(domain)).second) offered.push_back(domain);
    }
    return offered;
}

std::optional<Site> ask_new_site(const Dialog& dialog, const Strings& offered) {
    if (offered.empty()) {
        dialog.message(kNothingToOffer);
        return std::nullopt;
    }
    std::optional<size_t> choice;
    do {
        choice = dialog.choose("Selecione um domínio disponível da Origin:", shown(offered));
        if (!choice) return std::nullopt;
    } while (!accept_domain(dialog, offered[*choice]));
    while (const auto typed = dialog.input(cat("Insira a organização para ", shown(offered[*choice]), ':'))) {
        if (accept_organization(dialog, *typed)) return Site{offered[*choice], text::strip(*typed)};
    }
    return std::nullopt;
}

void edit_organization(const Dialog& dialog, Site& site) {
    const auto typed = dialog.input(cat("Insira a organização (", shown(site.domain), "):"), site.organization);
    if (!typed) return;
    if (typed->empty()) {
        dialog.message("Organização não pode ser vazia.");
    } else if (accept_organization(dialog, *typed)) {
        site.organization = text::strip(*typed);
    }
}

void change_domain(const Dialog& dialog, const Strings& origin_domains, Site& site) {
    if (origin_domains.empty()) {
        dialog.message(kNothingToOffer);
        return;
    }
    const auto choice =
        dialog.choose(cat("Selecione novo domínio para ", shown(site.domain), ':'), shown(origin_domains));
    if (!choice || !accept_domain(dialog, origin_domains[*choice])) return;
    site.domain = origin_domains[*choice];
    edit_organization(dialog, site);
}

bool has_organization(const Site& site) { return checkers::accepts("validate_organization", site.organization); }

size_t ask_action(const Dialog& dialog, const Site& site) {
    if (!has_organization(site)) return kEditOrganization;
    const Strings actions{"Editar organização", "Remover domínio", "Editar domínio", "Voltar"};
    return dialog.choose(cat("Edição de ", shown(site.domain), "\nOrganização atual: ", site.organization), actions)
        .value_or(kBack);
}

void edit_site(const Dialog& dialog, const Strings& origin_domains, Sites& sites, size_t position) {
    switch (ask_action(dialog, sites[position])) {
        case kEditOrganization: edit_organization(dialog, sites[position]); break;
        case kRemove: sites.erase(sites.begin() + static_cast<ptrdiff_t>(position)); break;
        case kChangeDomain: change_domain(dialog, origin_domains, sites[position]); break;
        default: break;
    }
}

bool accept_sites(const Dialog& dialog, const Sites& sites) {
    if (sites.empty() || !std::all_of(sites.begin(), sites.end(), has_organization)) {
        dialog.message("Erro: Todos os domínios precisam ter uma organização definida.");
        return false;
    }
    if (!std::all_of(sites.begin(), sites.end(), [&](const Site& site) { return accept_domain(dialog, site.domain); }))
        return false;
    const auto pair = sharing_a_file(sites);
    if (pair) {
        dialog.message(
            cat("Os domínios ", shown(pair->first), " e ", shown(pair->second), " não podem ser servidos juntos."));
    }
    return !pair;
}

Strings main_rows(const Sites& sites) {
    Strings rows;
    for (const auto& [domain, organization] : sites) {
        rows.push_back(cat(shown(domain), " (", organization.empty() ? "sem org" : organization, ')'));
    }
    rows.insert(rows.end(), {"Adicionar domínio", "Continuar"});
    return rows;
}

}  // namespace

Sites handle_domains(const Dialog& dialog, const Strings& origin_domains, Sites sites) {
    for (;;) {
        const auto choice =
            dialog.choose("Gerencie os domínios e organizações.\nSelecione um para editar/remover ou adicione novo.\n",
                          main_rows(sites));
        if (!choice) stack::exit_cancelled(dialog);
        if (*choice < sites.size()) {
            edit_site(dialog, origin_domains, sites, *choice);
        } else if (*choice == sites.size()) {
            if (const auto added = ask_new_site(dialog, not_yet_served(origin_domains, sites))) sites.push_back(*added);
        } else if (accept_sites(dialog, sites)) {
            return sites;
        }
    }
}

Sites without_organizations(const Strings& domains) { return paired(domains, Strings(domains.size())); }

}  // namespace kestro::outpost
