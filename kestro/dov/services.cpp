#include "dov/services.hpp"

#include "dov/paths.hpp"
#include "functions/client.hpp"
#include "stack/code_host.hpp"
#include "stack/env_text.hpp"
#include "stack/nginx.hpp"
#include "stack/steps.hpp"
#include "support/files.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace kestro::dov {
namespace {

using functions::os_system;
using functions::print_logging;

constexpr const char* kDatasource = "ds-prometheus.yaml";

}  // namespace

void create_nimble_initial_conf() {
    stack::step("Creating nimble initial configuration", "Created nimble initial configuration", {}, [] {
        stack::make_directory(kNimbleDirectory, "Error on create nimble config directory");
        // Nimble keeps its streams there, so a reinstall must not empty it.
        os_system(text::cat("touch ", kNimbleDirectory, "rules.conf"), "Error on create rules.conf");
        get_nimble_conf();
        stack::make_directory(kStorageDirectory, "Error on create storage directory");
        os_system("chmod 777 " + kStorageDirectory, "Error on chmod storage directory");
    });
}

void get_nimble_conf() { stack::download_step(kOrigin, "nimble.conf", {{"nimble.conf", kNimbleDirectory}}); }

void get_grafana_files() {
    stack::download_step(kOrigin, "grafana configuration files",
                         {{"db-nodeexporter.yml", kDashboardsDirectory},
                          {"der-irevoz.json", kDashboardsDirectory},
                          {kDatasource, kDatasourcesDirectory}});
}

void configure_grafana_files(const std::string& ip_origin) {
    stack::step("Configuring grafana files", "Grafana File Configured", {}, [&] {
        const std::string path = kDatasourcesDirectory + kDatasource;
        const std::string url = text::cat("url: http://", stack::without_scheme(ip_origin), ":9091");
        files::write(path, text::replace(files::read(path), "url: http://IP_ORIGIN:9091", url));
    });
}

void refresh_prometheus_files(const stack::Identity& node) {
    functions::get_prometheus_files(settings::require("GITLAB_TOKEN"), kOrigin.prometheus_directory());
    functions::configure_prometheus_files(node.hostname, node.uuid, node.ip_origin, kOrigin.prometheus_directory());
}

void create_nginx_conf(const std::string& ip) {
    const OrderedMap<std::string> contents{
        {stack::kUpstreamsFile, stack::render_upstreams(functions::upstreams_origin(stack::without_scheme(ip)))},
        {"default.conf", stack::render_server(functions::server2336(), functions::locations_origin()) + '\n'},
    };
    stack::step("Creating NGINX config", "Created NGINX config", {}, [&] {
        stack::make_directory(kOrigin.nginx_directory(), "Error on create NGINX config directory");
        for (const auto& [name, content] : contents) {
            files::write(kOrigin.nginx_directory() + name, content);
            print_logging(text::cat("File written in: ", kOrigin.nginx_directory(), name));
        }
    });
}

}  // namespace kestro::dov
