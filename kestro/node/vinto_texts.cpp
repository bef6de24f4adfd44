#include "node/vinto_texts.hpp"

#include "support/text.hpp"

namespace kestro::agent {
namespace {

constexpr const char* kInvalidArgument = "Invalid argument. Please use one of the following commands:\n";
constexpr const char* kHeading = "Available vinto commands:\n";
constexpr const char* kGateUp = "up: generate nginx config files for a new edge, and/or certificate";
constexpr const char* kGateRemove = "rm: remove a domain from the nginx config";

std::string action_list(size_t indent, bool with_backup) {
    std::string list;
    const auto add = [&](std::string_view line) { list += text::cat(std::string(indent, ' '), line, '\n'); };
    add("share: generate a 4 digits pin to synchronize info between origin and edge");
    add("sync: validate the generated pin and set up both the secret-key also the pass-key");
    add("secret-key: show vinto secret-key");
    add("pass-key: show vinto pass-key");
    add("docker-network: specify a subnetwork to edit docker subnetwork, ex 10.70.0.0/16");
    add("docker-mtu: specify a mtu value for docker network, default=1400");
    if (with_backup) {
        add(R"(backup: generate vinto backup, saves to /var/www/backups/. Specify "full", "database" or "config".)");
        add(R"(        Default is "full")");
    }
    add("restore: restore backup from file, specify tar.gz backup file");
    add("gate: show edge domains");
    add(text::cat("gate ", kGateUp));
    add(text::cat("gate ", kGateRemove));
    return list + std::string(indent - 4, ' ');
}

}  // namespace

std::string vinto_help() { return text::cat("\n    ", kHeading, action_list(8, true)); }

std::string vinto_usage() { return text::cat(kInvalidArgument, kHeading, action_list(16, false)); }

std::string gate_usage() { return text::cat(kInvalidArgument, '\t', kGateUp, "\n\t", kGateRemove); }

}  // namespace kestro::agent
