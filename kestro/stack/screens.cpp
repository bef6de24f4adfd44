#include "stack/screens.hpp"

#include "checkers/client.hpp"
#include "functions/client.hpp"
#include "stack/code_host.hpp"
#include "support/errors.hpp"
#include "support/machine.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kestro::stack {
namespace {

using text::cat;

// A menu row of dialog's usual width then still has room for an organisation after the domain.
constexpr size_t kShownDomain = 32;

struct Question {
    const char* label;
    std::string Identity::* value;
    const char* validator;
};

constexpr Question kQuestions[] = {
    {"UUID", &Identity::uuid, "validate_uuid"},
    {"Hostname", &Identity::hostname, "validate_hostname"},
    {"Server Name", &Identity::isp_name, "validate_isp_name"},
    {"IP Origin", &Identity::ip_origin, "validate_ip"},
    {"IP Edge", &Identity::ip_edge, "validate_ip"},
};

Dialog titled(const std::string& title, std::string_view background, bool masks_passwords = true) {
    Dialog dialog;
    dialog.add_options({"--title", title, "--cancel-label", "Cancelar"});
    if (masks_passwords) dialog.add_options({"--insecure"});
    dialog.set_background_title(background);
    return dialog;
}

std::optional<std::string> objection(const Question& question, const IdentityForm& form, const std::string& value) {
    const bool accepted = question.value == &Identity::hostname ? checkers::accepts_machine_name(value)
                                                                : checkers::accepts(question.validator, value);
    if (!accepted) return cat(question.label, " Inválido!");
    if (question.value == form.own_address && !checkers::accepts("validate_ip_in_machine_interfaces", value)) {
        return cat(question.label, " não consta nas interfaces da máquina!");
    }
    return std::nullopt;
}

std::string ask(const Dialog& dialog, const char* prompt, const char* validator, const char* refusal, bool password) {
    const auto answer = functions::get_user_input(dialog.object(), prompt, checkers::get(validator), refusal, password);
    if (!answer) exit_cancelled(dialog);
    return *answer;
}

}  // namespace

Dialog open_dialog(const std::string& title, bool masks_passwords) { return titled(title, title, masks_passwords); }

Dialog open_reinstall_dialog() {
    Dialog dialog = open_dialog("Reinstalação VINTO");
    dialog.message("Iniciando reinstalação VINTO. Escolha OK para continuar.");
    return dialog;
}

void require_root() {
    if (machine::is_root()) return;
    titled("Aviso de permissionamento", "Permissão inadequada")
        .message("Este método requer privilégios de usuário root");
    errors::exit(1);
}

void show_cancelled(const Dialog& dialog) {
    Dialog::clear();
    dialog.message("Instalação Cancelada");
}

std::string shown(std::string_view domain) { return text::shortened(domain, kShownDomain); }

Strings shown(const Strings& domains) {
    Strings rows;
    for (const std::string& domain : domains) rows.push_back(shown(domain));
    return rows;
}

void exit_cancelled(const Dialog& dialog) {
    show_cancelled(dialog);
    errors::exit(1);
}

std::optional<Identity> ask_identity(const Dialog& dialog, const IdentityForm& form, Identity identity) {
    const int count = static_cast<int>(std::size(kQuestions)) - (form.asks_edge_address ? 0 : 1);
    for (;;) {
        std::vector<Dialog::Field> fields;
        fields.reserve(count);
        for (int i = 0; i < count; ++i) {
            fields.push_back(
                {kQuestions[i].label, i + 1, identity.*kQuestions[i].value, i + 1, form.column, form.length});
        }
        const auto answers = dialog.form(form.text, fields);
        if (!answers) return std::nullopt;

        std::optional<std::string> refusal;
        for (int i = 0; i < count; ++i) {
            const std::string& value = identity.*kQuestions[i].value = text::strip((*answers)[i]);
            if (!refusal) refusal = objection(kQuestions[i], form, value);
        }
        if (!refusal) return identity;
        dialog.message(*refusal);
    }
}

bool confirm_installation(const Dialog& dialog, const Identity& identity, std::string_view domains) {
    const std::string summary =
        cat("Confirme os dados para iniciar a instalação:\n\nUUID: ", identity.uuid, "\nHostname: ", identity.hostname,
            "\nApp Name: ", identity.isp_name, "\nIP Edge: ", identity.ip_edge, "\nIP Origin: ", identity.ip_origin,
            '\n', domains);
    const nb::dict options;
    options["yes_label"] = "Ok";
    options["no_label"] = "Cancelar";
    options["height"] = 25;
    options["width"] = 60;
    const bool confirmed = dialog.yes_no(summary, options);
    confirmed ? Dialog::clear() : show_cancelled(dialog);
    return confirmed;
}

nb::object request_login(const Stack& stack) {
    functions::os_system("docker logout " + process::quote(registry()), "Error on docker logout");
    const Dialog dialog = open_dialog("Gitlab Login");
    const std::string user = ask(dialog, "Login:", "validate_user_gitlab", "Usuário inválido", false);
    const std::string password = ask(dialog, "Senha:", "validate_pass_gitlab", "Senha inválida", true);
    Dialog::clear();
    nb::object accepted = functions::gitlab_login(text::strip(user), password, stack.log);
    if (!py::truthy(accepted))
        functions::get_user_confirmation(dialog.object(), "Usuário ou senha inválidos. Tente novamente.");
    return accepted;
}

void ensure_login(const Stack& stack) {
    while (!py::truthy(request_login(stack))) {
    }
}

}  // namespace kestro::stack
