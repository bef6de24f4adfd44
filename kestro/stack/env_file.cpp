#include "stack/env_file.hpp"

#include "functions/client.hpp"
#include "stack/code_host.hpp"
#include "stack/steps.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/text.hpp"

namespace kestro::stack {
namespace {

using functions::print_logging;
using text::cat;

constexpr const char* kTemplate = ".env.example";

nb::object without_secrets(nb::handle value) {
    if (!nb::isinstance<nb::dict>(value)) return nb::borrow(value);
    nb::dict copy;
    for (const auto [key, item] : nb::borrow<nb::dict>(value)) {
        copy[key] = is_secret_key(py::text(key)) ? py::str(kMask) : without_secrets(item);
    }
    return copy;
}

void getting_env(const Stack& stack, const std::function<void()>& work) {
    step("Getting .env", "Getted .env", stack.log, [&] { or_fail("Error on get .env", stack.log, work); });
}

// A sign-in or error page may come with status 200.
std::string fetch_template(const Stack& stack) {
    std::string content = fetch(stack, kTemplate);
    if (!parse_env(content).contains("SECRET_KEY")) {
        errors::raise(PyExc_ValueError, cat("The downloaded ", kTemplate, " has no SECRET_KEY line"));
    }
    return content;
}

void store_filled(const Stack& stack, nb::handle info_data, const std::string& content, bool show) {
    step("Configuring .env", ".env Configured", {}, [&] {
        if (show) print_logging(masked(info_data));
        files::write(stack.env_file(), content, files::kSecret);
        if (show) console::write(with_secrets_masked(content));
    });
}

bool wants_containers_recreated() {
    for (;;) {
        const std::string answer = text::lower(
            console::input("For MTU to apply the docker containers must be recreated, recreate containers now? y/n: "));
        if (answer == "y" || answer == "n") return answer == "y";
        console::print("Input y/Y to recreate or n/N to skip");
    }
}

}  // namespace

Values env_fields(nb::handle info_data) {
    Values values;
    for (const nb::handle item : py::at(info_data, "env_fields").attr("items")()) {
        values.emplace_back(py::text(item[0]), py::text(item[1]));
    }
    return values;
}

std::string masked(nb::handle info_data) { return py::text(without_secrets(info_data)); }

std::string get_env_variable_value(const Stack& stack, const std::string& variable) {
    return env_value(files::read(stack.env_file()), variable);
}

void set_env_values(const Stack& stack, const Values& values) {
    files::write(stack.env_file(), with_values(files::read(stack.env_file()), values), files::kSecret);
}

void get_env(const Stack& stack) {
    getting_env(stack, [&] { files::write(stack.env_file(), fetch_template(stack), files::kSecret); });
}

void configure_env(const Stack& stack, nb::handle info_data, const Filler& fill) {
    store_filled(stack, info_data, fill(files::read(stack.env_file())), true);
}

void setup_env(const Stack& stack, nb::handle info_data, const Filler& fill, bool show) {
    std::string content;
    getting_env(stack, [&] { content = fetch_template(stack); });
    store_filled(stack, info_data, fill(content), show);
}

bool reuse_env(const Stack& stack) {
    if (!files::is_file(stack.env_file())) return false;
    print_logging(".env already exist, do you want overwrite all info?");
    print_logging("WARNING: If you type Y, will invalidate ALL SESSIONS");
    print_logging("");
    const std::string answer = console::input("[y/N]: ");
    print_logging("");
    if (answer == "y" || answer == "Y") return false;
    print_logging(".env download skipped");
    functions::separator();
    return true;
}

void configure_docker_mtu(const Stack& stack, long long docker_mtu, const MtuChange& change) {
    print_logging("");
    print_logging(cat("Configuring ", stack.title, " Docker MTU"));
    set_env_values(stack, {{"DOCKER_MTU", std::to_string(docker_mtu)}});
    change.regenerate_record();
    print_logging("");
    print_logging(stack.title + " Docker MTU Configured");
    if (wants_containers_recreated()) {
        change.recreate_containers();
    } else {
        console::print("Changes to MTU will only apply after containers are recreated.");
    }
}

}  // namespace kestro::stack
