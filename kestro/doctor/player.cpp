// The web player's theme, and the manager that it names.
#include "doctor/checks.hpp"
#include "node/client.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/http.hpp"
#include "support/json.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace kestro::doctor {
namespace {

constexpr const char* kThemeFile = "/var/www/html/theme/config.json";
constexpr const char* kNoAnswer = "Domínio não respondeu";

struct Theme {
    std::string manager_address;
    bool is_default;
};

nb::dict default_theme() {
    nb::dict theme;
    theme["name"] = "Rizurora RA";
    theme["description"] = "TV na internet";
    theme["managerUrl"] = settings::get("PLAYER_MANAGER_HOST");
    theme["demo"] = false;
    theme["protocol"] = "https";
    return theme;
}

Theme parse_theme(std::string_view content) {
    const nb::object theme = json::parse(text::decode(content));
    const std::string protocol = py::as_text(py::at(theme, "protocol"));
    return {text::cat(protocol, "://", py::as_text(py::at(theme, "managerUrl"))), theme.equal(default_theme())};
}

std::optional<Theme> read_theme() {
    std::optional<Theme> theme;
    const auto error = errors::attempt([&] { theme = parse_theme(files::read(kThemeFile)); });
    // The report says enough about a file that is missing or is not JSON.
    if (error && !error->is(PyExc_FileNotFoundError) && !error->is(PyExc_ValueError)) {
        console::print("Erro: " + error->text());
    }
    return theme;
}

const char* verdict_on(const std::optional<Theme>& theme) {
    if (!theme) return " não foi encontrado";
    return theme->is_default ? " está com a configuração default, ajuste e teste novamente" : " é válido";
}

std::string connectivity_to(const std::string& address) {
    const auto status = errors::or_nothing(
        [&] { return http::get(address, {.headers = node::headers(), .timeout = 10, .read_answer = false}).status(); });
    if (!status) return kNoAnswer;
    return *status == 200 ? "OK" : "Não foi possivel comunicar com " + address;
}

}  // namespace

OrderedMap<std::string> check_player_config() {
    node::load();
    const std::optional<Theme> theme = read_theme();
    return {{"PlayerURL", theme ? theme->manager_address : ""},
            {"Config", text::cat(kThemeFile, verdict_on(theme))},
            {"Conectividade", theme ? connectivity_to(theme->manager_address) : kNoAnswer}};
}

}  // namespace kestro::doctor
