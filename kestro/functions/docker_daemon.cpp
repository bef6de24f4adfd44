#include "functions/client.hpp"
#include "functions/platform.hpp"
#include "functions/pool_room.hpp"
#include "stack/steps.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/text.hpp"

namespace kestro::platform {
namespace {

using text::cat;

constexpr const char* kDaemonFile = "/etc/docker/daemon.json";
// Docker cuts its own bridge and one network for each stack out of the pool, so it is split in four at least.
constexpr int kSplitBits = 2;
constexpr int kUsualSubnet = 24;
constexpr int kSmallestPool = 26;

nb::dict read_daemon_settings() {
    const std::string content = files::read_if_exists(kDaemonFile).value_or("");
    if (text::strip(content).empty()) return {};
    const auto parsed = errors::or_nothing([&] { return json::parse(content); });
    if (!parsed || !nb::isinstance<nb::dict>(*parsed)) {
        errors::raise(PyExc_ValueError, cat(kDaemonFile, " is not a JSON object: mend it and try again"));
    }
    return nb::borrow<nb::dict>(*parsed);
}

void write_daemon_settings(const nb::dict& settings) {
    files::make_directories(files::parent(kDaemonFile));
    files::write(kDaemonFile, json::render(settings, {.indent = 4}) + '\n');
}

// Docker can't put a bridge on these.
constexpr std::pair<const char*, const char*> kUnusableBases[] = {
    {"is_loopback", "a loopback"}, {"is_multicast", "a multicast"},      {"is_link_local", "a link-local"},
    {"is_reserved", "a reserved"}, {"is_unspecified", "an unspecified"},
};

void refuse_unusable(const std::string& typed, const nb::handle network) {
    const nb::object base = network.attr("network_address");
    for (const auto& [test, kind] : kUnusableBases) {
        if (py::truthy(base.attr(test))) {
            errors::raise(PyExc_ValueError, cat("Invalid network '", typed, "': ", kind, " address can't be docker's"));
        }
    }
}

nb::dict address_pool(const std::string& typed, const nb::dict& settings) {
    const auto network = errors::or_nothing([&] { return py::from("ipaddress", "IPv4Network")(text::strip(typed)); });
    const int prefix = network ? nb::cast<int>(network->attr("prefixlen")) : 0;
    if (prefix == 0 || prefix > kSmallestPool) {
        errors::raise(PyExc_ValueError, cat("Invalid network '", typed, "': must be an IPv4 network of /",
                                            kSmallestPool, " or larger, ex: 10.70.0.0/16"));
    }
    const int size = std::max(kUsualSubnet, prefix + kSplitBits);
    refuse_unusable(typed, *network);
    refuse_crowded_pool(typed, *network, size, py::truthy(py::get(settings, "live-restore")));
    nb::dict pool;
    pool["base"] = py::text(*network);
    pool["size"] = size;
    return pool;
}

}  // namespace

void configure_docker_network(const std::optional<std::string>& network) {
    const nb::dict settings = read_daemon_settings();
    if (!network) return;
    settings["default-address-pools"] = std::vector{address_pool(*network, settings)};
    write_daemon_settings(settings);
    functions::print_logging(cat("Docker network set to ", text::strip(*network),
                                 "; it applies to the networks created after the next restart of docker"));
}

void configure_docker_logging() {
    const nb::dict settings = read_daemon_settings();
    // Docker does not start with another driver's options.
    const bool same_driver = py::text(py::get(settings, "log-driver", py::str("json-file"))) == "json-file";
    const nb::object kept = py::get(settings, "log-opts");
    const nb::object options = same_driver && nb::isinstance<nb::dict>(kept) ? kept : nb::dict();
    options["max-size"] = "10m";
    options["max-file"] = "3";
    settings["log-driver"] = "json-file";
    settings["log-opts"] = options;
    write_daemon_settings(settings);
    functions::print_logging("Docker logging configured");
}

void restart_docker_service() {
    stack::step("Restarting docker service", "Restarted docker service", {},
                [] { functions::os_system("systemctl restart docker", "Error on restart docker service"); });
}

void docker_volumes_prune(const LogFile& log_file) {
    stack::step("Docker Volumes Prune", "Docker Volumes Prune - Finished", log_file,
                [&] { functions::os_system("docker volume prune -f", "Error on docker volumes prune", log_file); });
}

}  // namespace kestro::platform
