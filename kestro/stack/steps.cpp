#include "stack/steps.hpp"

#include "functions/client.hpp"
#include "support/errors.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kestro::stack {

using functions::print_logging;
using text::cat;

void announced(std::string_view start, std::string_view end, const LogFile& log, const std::function<void()>& work) {
    print_logging(start, log);
    print_logging("", log);
    work();
    print_logging("", log);
    print_logging(end, log);
}

void step(std::string_view start, std::string_view end, const LogFile& log, const std::function<void()>& work) {
    announced(start, end, log, work);
    functions::separator(log);
}

void or_fail(std::string_view error_text, const LogFile& log, const std::function<void()>& work) {
    const auto error = errors::attempt(work);
    if (!error) return;
    for (const std::string& line : Strings{error->text(), "", std::string(error_text), ""}) print_logging(line, log);
    errors::exit(1);
}

void make_directory(const std::string& path, std::string_view error_text, const LogFile& log) {
    functions::os_system("mkdir -p " + process::quote(path), error_text, log);
}

void create_directory(std::string_view label, const std::string& path, const LogFile& log) {
    step(cat("Creating ", label, " directory"), cat("Created ", label, " directory"), log,
         [&] { make_directory(path, cat("Error on create ", label, " directory"), log); });
}

void create_config_directory(const Stack& stack) { create_directory("config", stack.directory, stack.log); }

void create_logs_directory(const Stack& stack) { create_directory("logs", stack.logs_directory, stack.log); }

void create_logs_nginx_directory(const Stack& stack) {
    create_directory("logs nginx", stack.logs_nginx_directory(), stack.log);
}

void prepare_prometheus_data(const Stack& stack) {
    const std::string path = cat(kDatabaseDirectory, "prometheus/", stack.word);
    const std::string name = cat("prometheus ", stack.word, " database directory");
    make_directory(path, "Error on create " + name);
    functions::os_system("chmod 777 " + path, "Error on set permissions " + name);
}

}  // namespace kestro::stack
