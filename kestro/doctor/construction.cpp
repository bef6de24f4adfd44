// What a new diagnosis object reads from the node.
#include "casebook/client.hpp"
#include "doctor/checks.hpp"
#include "hostprobe/client.hpp"
#include "stack/layout.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"
#include "support/yaml.hpp"

namespace kestro::doctor {
namespace {

using Ports = std::vector<int>;

constexpr const char* kZemoDirectory = "/usr/local/etc/zemo/";
constexpr const char* kVodDirectory = "/usr/local/etc/vod/";

void find_stacks(Self self) {
    const bool origin = files::is_directory(stack::kOrigin.directory);
    const bool edge = files::is_directory(stack::kEdge.directory);
    self.attr("DOV_ORIGIN") = origin;
    self.attr("OUTPOST") = edge;
    // Only a recording server needs docker.
    const auto error = errors::attempt([&] { self.attr("vinto") = hostprobe::make_container_manager(); });
    if (error && (origin || edge)) console::print(error->text());
}

void set_ports(Self self) {
    self.attr("edge_ports") = Ports{5005, 9090, 5000, 22, 9922, 9099};
    self.attr("edge_to_origin") = Ports{5001, 6378, 8080, 9922, 1923, 1933, 1935, 2335, 5000, 22};
    self.attr("vod_ports") = Ports{8171, 6000, 6001, 6379};
    self.attr("vod_to_origin") = Ports{5050, 3001};
    self.attr("peering_ports") = Ports{5000, 2335, 1925};
}

// False when the directory has no configuration.
bool read_engine_in(Self self, const char* directory) {
    self.attr("engine_path") = directory;
    const std::string path = text::cat(directory, "engine.yml");
    const auto content = files::read_if_exists(path);
    errors::naming_file(
        path, [&] { self.attr("engine") = content ? yaml::parse(text::decode(*content), path) : nb::none(); });
    return content.has_value();
}

void read_engine(Self self) {
    const auto found = errors::or_nothing([&] { return read_engine_in(self, kZemoDirectory); });
    if (!found.has_value()) {
        errors::raise(py::from("kestro.doctor", "EngineNotFoundError"), "Erro ao processar o arquivo engine.yml.");
    }
    if (!*found) read_engine_in(self, kVodDirectory);
}

}  // namespace

void initialise(Self self) {
    self.attr("TESTING_MAIL") = false;
    find_stacks(self);
    casebook::set_loggger();
    set_ports(self);
    set_expected_sources(self);
    self.attr("doctor_result") = nb::dict();
    self.attr("engine_path") = kZemoDirectory;  // until a configuration is looked for
    self.attr("vinto_backup_path") = "/var/www/backups/";
    self.attr("vod_image_path") = "/var/www/images";
    self.attr("storage_path") = "/var/www/storage";
    self.attr("firewall_log") = "/var/log/kestro-net-firewall";
    const std::string support = settings::get("SUPPORT_EMAIL");
    self.attr("dst_email") = support.empty() ? nb::none() : py::str(support);
    read_engine(self);
}

}  // namespace kestro::doctor
