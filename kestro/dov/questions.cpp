#include "dov/questions.hpp"

#include "checkers/client.hpp"
#include "support/text.hpp"

namespace kestro::dov {
namespace {

using text::cat;

constexpr const char* kDomainMenu =
    "Lista de domínios, se desejar alterar ou remover um selecione-o com Enter.\n"
    "Para adicionar um escolha opção 'Adicionar domínio',\n"
    " para seguir com a instalação clique em continuar.";
constexpr int kColorFieldLength = 25;

// A valid domain, or the empty text where that is allowed; nothing after Cancel.
std::optional<std::string> ask_domain(const Dialog& dialog, std::string_view prompt, bool may_be_empty) {
    for (;;) {
        const auto typed = dialog.input(prompt);
        if (!typed) return std::nullopt;
        if ((may_be_empty && typed->empty()) || checkers::accepts("validate_domain", *typed))
            return text::strip(*typed);
        dialog.message("Domínio inválido!");
    }
}

void edit_domain(const Dialog& dialog, Strings& domains, size_t position) {
    const auto typed = ask_domain(
        dialog, cat("Editando domínio ", stack::shown(domains[position]), ", para remover envie este campo vazio."),
        true);
    if (!typed) return;
    domains[position] = *typed;
    std::erase(domains, "");
}

bool ask_domains(const Dialog& dialog, Strings& domains) {
    for (;;) {
        Strings rows = stack::shown(domains);
        rows.insert(rows.end(), {"Adicionar domínio", "Continuar"});
        const auto choice = dialog.choose(kDomainMenu, rows);
        if (!choice) return false;
        if (*choice < domains.size()) {
            edit_domain(dialog, domains, *choice);
        } else if (*choice == domains.size()) {
            if (const auto added = ask_domain(dialog, "Insira o novo domínio:", false)) domains.push_back(*added);
        } else if (domains.empty()) {
            dialog.message("Erro: A lista de domínios está vazia. Adicione pelo menos um domínio antes de continuar.");
        } else {
            return true;
        }
    }
}

bool ask_colors(const Dialog& dialog, const std::string& domain, Colors& colors) {
    for (;;) {
        std::vector<Dialog::Field> fields;
        for (const ColorRole& role : kColorRoles) {
            const int row = 2 * static_cast<int>(fields.size()) + 1;
            fields.push_back({role.label, row, colors.get(role.key), row + 1, 2, kColorFieldLength});
        }
        const auto answers = dialog.form(stack::shown(domain), fields);
        if (!answers) return false;

        const char* refused = nullptr;
        for (size_t i = 0; i < kColorRoles.size(); ++i) {
            const std::string& color = colors.entry(kColorRoles[i].key) = checkers::validate_color((*answers)[i]);
            if (color.empty() && !refused) refused = kColorRoles[i].label;
        }
        if (!refused) return true;
        dialog.message(cat(refused, " Inválida!"));
    }
}

bool ask_themes(const Dialog& dialog, Themes& themes) {
    return ask_domains(dialog, themes.domains) &&
           std::all_of(themes.domains.begin(), themes.domains.end(), [&](const std::string& domain) {
               return ask_colors(dialog, domain, themes.colors.entry(stack::without_scheme(domain)));
           });
}

}  // namespace

bool ask_installation(const Dialog& dialog, const stack::IdentityForm& form, Installation& installation) {
    const auto node = stack::ask_identity(dialog, form, installation.node);
    if (!node || !ask_themes(dialog, installation.themes)) {
        stack::show_cancelled(dialog);
        return false;
    }
    installation.node = *node;
    return true;
}

}  // namespace kestro::dov
