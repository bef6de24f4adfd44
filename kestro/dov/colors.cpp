#include "dov/colors.hpp"

#include "checkers/client.hpp"
#include "dov/environment.hpp"
#include "dov/manager.hpp"
#include "dov/paths.hpp"
#include "stack/compose.hpp"
#include "stack/record.hpp"
#include "support/coroutine.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace kestro::dov {
namespace {

constexpr int kSecondsBetweenCommands = 2;

Colors changed(Colors colors, const Strings& wanted) {
    for (size_t i = 0; i < kColorRoles.size(); ++i) {
        if (wanted[i].empty()) continue;
        const std::string digits = checkers::validate_color(wanted[i]);
        if (digits.empty()) errors::raise(http_exception(400, py::str(text::cat(kColorRoles[i].label, " Inválida!"))));
        colors.entry(kColorRoles[i].key) = digits;
    }
    return colors;
}

}  // namespace

void change_colors(const std::string& domain, const std::string& light_color_primary,
                   const std::string& light_color_secondary, const std::string& dark_color_primary,
                   const std::string& dark_color_secondary) {
    const std::string web_container = process::operand(settings::require("WEB_CONTAINER"));
    stack::jwt_key();  // raises before anything changes when the record could not be signed

    const std::string old_text = files::read(kOrigin.env_file());
    Installation installation = installation_from(stack::parse_env(old_text));
    const std::string name = stack::without_scheme(text::strip(domain));
    if (!installation.themes.colors.contains(name))
        errors::raise(http_exception(404, py::str("Domínio não encontrado: " + name)));
    Colors& colors = installation.themes.colors.entry(name);
    colors = changed(colors, {light_color_primary, light_color_secondary, dark_color_primary, dark_color_secondary});

    const std::string new_text = with_colors(old_text, name, colors);
    const nb::dict record = record_from_env(new_text);
    files::write(kOrigin.env_file(), new_text, files::kSecret);
    stack::save_jwt_with_info(kOrigin, record);

    coroutine::run(execute_async_commands(
        {"docker rm -f " + process::quote(web_container), stack::compose_start_line(kOrigin, "up -d --no-recreate")}));
}

nb::object execute_async_commands(const Strings& commands) {
    std::vector<coroutine::Step> steps;
    for (const std::string& command : commands) {
        if (!steps.empty()) steps.emplace_back([] { return py::from("asyncio", "sleep")(kSecondsBetweenCommands); });
        steps.emplace_back([command]() -> nb::object {
            process::start({"/bin/sh", "-c", command});
            return nb::none();
        });
    }
    return coroutine::make(std::move(steps));
}

}  // namespace kestro::dov
