#include "functions/platform.hpp"
#include "stack/code_host.hpp"
#include "stack/steps.hpp"
#include "support/files.hpp"
#include "support/text.hpp"

namespace kestro::platform {
namespace {

constexpr const char* kConfiguration = "prometheus.yml";

}  // namespace

void get_prometheus_files(const std::string& token, const std::string& directory) {
    const stack::Stack& owner = directory.starts_with(stack::kEdge.directory) ? stack::kEdge : stack::kOrigin;
    stack::step("Getting prometheus files", "Getted prometheus files", {}, [&] {
        stack::or_fail("Error on get prometheus files", {}, [&] {
            const std::string content = stack::fetch(owner, kConfiguration, token);
            files::make_directories(directory);
            files::write(files::join(directory, kConfiguration), content);
        });
    });
}

void configure_prometheus_files(const std::string& hostname, const std::string& uuid, const std::string& ip,
                                const std::string& directory) {
    stack::step("Configuring prometheus files", "Prometheus files configured", {}, [&] {
        const std::string path = files::join(directory, kConfiguration);
        std::string content = files::read(path);
        const OrderedMap<std::string> values{{"__HOSTNAME__", hostname}, {"__UUID__", uuid}, {"__IP__", ip}};
        for (const auto& [placeholder, value] : values) content = text::replace(content, placeholder, value);
        files::write(path, content);
    });
}

}  // namespace kestro::platform
