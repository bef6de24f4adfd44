#include "stack/host_settings.hpp"

#include "functions/client.hpp"
#include "stack/steps.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/text.hpp"

namespace kestro::stack {
namespace {

using functions::print_logging;

std::string rotation_rule(const std::string& logs_directory) {
    return text::cat(logs_directory, "*.log\n        ", logs_directory, R"(*/*.log
        {
            daily
            size 5M
            rotate 6
            compress
            delaycompress
            missingok
            notifempty
            copytruncate
        })",
                     "\n        \n");
}

}  // namespace

void configure_logrotate(const Stack& stack) {
    const std::string rule_file = "/etc/logrotate.d/" + stack.logrotate_name;
    print_logging("Configuring logrotate at " + rule_file);
    if (const auto error = errors::attempt([&] { files::make_directories(files::parent(rule_file)); })) {
        print_logging("Error configuring logrotate: " + error->text());
        return;
    }
    or_fail("Error writing logrotate config", {},
            [&] { files::write(rule_file, rotation_rule(stack.logs_directory)); });
    functions::os_system("logrotate -d /etc/logrotate.conf", "Error validating logrotate config");
    print_logging("Logrotate configured");
}

void configure_docker_and_logs(const Stack& stack) {
    functions::configure_docker_network();
    functions::configure_docker_logging();
    configure_logrotate(stack);
    functions::restart_docker_service();
}

void prune_docker(const Stack& stack) {
    functions::docker_system_prune(stack.log);
    functions::docker_volumes_prune(stack.log);
}

}  // namespace kestro::stack
