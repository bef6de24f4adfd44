/*
 * Sends the installers' messages to the console, the log and, if given, a log file, and builds
 * shell commands and prompts on top of that. `print_logging` is the single way out for messages,
 * so the other functions only pass the file along.
 */
#include "support/console.hpp"

#include "shellkit/shellkit.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/process.hpp"

namespace kestro::shellkit {

void print_logging(const std::string& msg, const LogFile& log_file) {
    console::print(msg);
    log::info(msg);
    if (!log_file || log_file->empty()) return;
    // A full log disk must not stop the upgrade or uninstall that would free it.
    if (const auto error = errors::attempt(PyExc_OSError, [&] { files::append(*log_file, msg + '\n'); })) {
        log::debug(error->text());
    }
}

void separator(const LogFile& log_file) { print_logging('\n' + std::string(80, '#') + '\n', log_file); }

void print_separator(const std::string& msg, const LogFile& log_file) {
    separator(log_file);
    print_logging(msg, log_file);
    separator(log_file);
}

// Returns only after success; a failed command logs its error between blank lines and exits with
// status 1. In `docker_system_prune` the "Finished" line therefore means that the prune worked.
void os_system(const std::string& cmd, const std::string& error_text, const LogFile& log_file) {
    if (process::system(cmd)) return;
    for (const std::string& line : Strings{"", error_text, ""}) print_logging(line, log_file);
    errors::exit(1);
}

void docker_system_prune(const LogFile& log_file, bool all) {
    print_logging("Docker System Prune", log_file);
    print_logging("", log_file);
    os_system(all ? "docker system prune -f --all" : "docker system prune -f", "Error on docker system prune",
              log_file);
    print_logging("", log_file);
    print_logging("Docker System Prune - Finished", log_file);
    separator(log_file);
}

nb::object input_validating(const std::string& msg, nb::handle validate_function, bool secret) {
    for (;;) {
        print_logging("");
        const std::string answer = console::input(msg);
        // For a secret only the prompt is logged, and the accepted value isn't shown below either.
        log::info(secret ? msg : msg + answer);
        nb::object value = validate_function(answer);
        // An empty string is the validator's way to refuse; other values, None and 0 among them,
        // are accepted.
        if (!value.equal(py::str(""))) {
            if (!secret) print_logging("Value that will be used: " + py::repr(value));
            return value;
        }
        print_logging("Invalid value, please enter a different value");
    }
}

}  // namespace kestro::shellkit
