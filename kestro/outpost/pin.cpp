#include "checkers/client.hpp"
#include "functions/client.hpp"
#include "outpost/environment.hpp"
#include "outpost/origin_link.hpp"
#include "stack/dated_copies.hpp"
#include "stack/env_file.hpp"
#include "stack/screens.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/http.hpp"
#include "support/text.hpp"

namespace kestro::outpost {
namespace {

using text::cat;

constexpr const char* kPinPrompt = "Digite o PIN que foi gerado na Origin pelo comando \"kestro vinto share\": ";
constexpr const char* kRefused = "PIN inválido";
constexpr const char* kSynchronized = "Os dados foram sincronizados com sucesso!";
constexpr double kTimeoutSeconds = 10;

// Nothing without a key that can stand on a line of the environment file.
std::optional<OriginData> origin_data(nb::handle source, const char* key_name, const char* domains_name) {
    if (!nb::isinstance<nb::dict>(source) || !nb::isinstance<nb::str>(py::get(source, key_name))) return std::nullopt;
    const std::string key = py::as_text(py::at(source, key_name));
    if (text::strip(key).empty() || text::has_control_character(key)) return std::nullopt;
    Strings domains;
    const nb::object listed = py::get(source, domains_name);
    for (const nb::handle domain : nb::isinstance<nb::list>(listed) ? listed : nb::list()) {
        if (nb::isinstance<nb::str>(domain)) domains.push_back(text::strip(py::as_text(domain)));
    }
    return OriginData{key, domains};
}

// Nothing, after telling the operator, when no answer came.
std::optional<http::Response> send_pin(const Dialog& dialog, const std::string& ip_origin, const std::string& pin) {
    std::optional<http::Response> answer;
    const auto error = errors::attempt(http::error("RequestException"), [&] {
        answer = http::get(cat("http://", ip_origin, ":1701/vinto/validate-pin/"),
                           {.headers = {{"accept", "application/json"}},
                            .query = {{"pin", pin}},
                            .timeout = kTimeoutSeconds,
                            .environment_proxies = false});
    });
    if (error) {
        // An answer without end, in time or in size, is one that doesn't come.
        const bool unanswered = error->is(http::error("Timeout")) || http::is_too_large(error->value());
        dialog.message(unanswered ? "Verifique a comunicação com o Origin" : "Erro na requisição: " + error->text());
    }
    return answer;
}

std::optional<OriginData> accepted(const http::Response& answer) {
    if (answer.status() != 200) return std::nullopt;
    return errors::or_nothing([&] { return origin_data(answer.json(), "secret-key", "domain-list"); })
        .value_or(std::nullopt);
}

std::optional<OriginData> try_pin(const Dialog& dialog, const std::string& ip_origin, const std::string& pin) {
    std::optional<OriginData> data;
    if (checkers::accepts("validate_pin", pin)) {
        dialog.info("Sincronizando os dados, aguarde...");
        const auto answer = send_pin(dialog, ip_origin, pin);
        if (!answer) return std::nullopt;
        data = accepted(*answer);
    }
    dialog.message(data ? kSynchronized : kRefused);
    return data;
}

// Nothing after Cancel.
std::optional<std::string> ask_secret_key(const Dialog& dialog) {
    for (;;) {
        const auto pin =
            functions::get_user_input(dialog.object(), kPinPrompt, checkers::get("validate_pin"), "PIN inválido!");
        if (!pin) return std::nullopt;
        const auto answer = send_pin(dialog, stack::get_env_variable_value(kEdge, "IP_ORIGIN"), *pin);
        if (!answer) continue;
        if (const auto data = accepted(*answer)) return data->first;
        dialog.message(answer->status() == 200 ? kRefused
                                               : cat("Erro ao validar o PIN. Código de status: ", answer->status()));
    }
}

}  // namespace

OriginData resolve_secret_and_domains(const Dialog& dialog, const std::string& ip_origin) {
    if (const auto local = origin_data(load_origin_info_if_same_host(), "SECRET_KEY", "DOMAIN_LIST")) {
        dialog.message("Dados importados da Origin local. PIN não será solicitado.");
        return *local;
    }
    for (;;) {
        const auto pin = dialog.input_with_help(
            kPinPrompt, "O PIN pode ser obtido a partir do Origin com o comando 'kestro vinto share'");
        if (!pin) stack::exit_cancelled(dialog);
        if (const auto data = try_pin(dialog, ip_origin, *pin)) return *data;
    }
}

void sync() {
    if (!files::exists(kEdge.directory)) console::fail("Não foi encontrado uma instalação do OUTPOST nesta máquina");
    stack::require_root();
    require_record_prerequisites();
    const Dialog dialog = stack::open_dialog("VINTO Sync", false);
    const auto secret_key = ask_secret_key(dialog);
    if (!secret_key) {
        stack::show_cancelled(dialog);
        return;
    }
    stack::create_env_bkp(kEdge);
    stack::set_env_values(kEdge, {{"SECRET_KEY", *secret_key}});
    generate_jwt_from_env();
    dialog.message(kSynchronized);
}

}  // namespace kestro::outpost
