// Where the two stacks live. Directory names end with "/", apart from the nginx logs'.
#pragma once

#include "support/python.hpp"

namespace kestro::stack {

using LogFile = std::optional<std::string>;

constexpr int kDefaultMtu = 1400;
constexpr int kBackupRotation = 10;

inline const std::string kDatabaseDirectory = "/var/db/dov/";
inline const std::string kStorageDirectory = "/var/www/storage/";
inline const Strings kRedisDirectories = {kDatabaseDirectory + "redis-buffet/data/",
                                          kDatabaseDirectory + "redis-microwave/data/"};

// Who and where a node is.
struct Identity {
    std::string uuid;
    std::string hostname;
    std::string isp_name;
    std::string ip_origin;
    std::string ip_edge;
};

struct Stack {
    std::string word;   // for the helpers of `kestro.functions`
    std::string title;  // for the operator
    std::string directory;
    std::string logs_directory;
    std::string logrotate_name;
    Strings compose_names;  // the main file first
    LogFile log;            // the install log

    std::string env_file() const { return directory + ".env"; }
    std::string record_file() const { return directory + ".info_data"; }
    std::string compose_file(size_t position = 0) const { return directory + compose_names.at(position); }
    std::string nginx_directory() const { return directory + "nginx/"; }
    std::string prometheus_directory() const { return directory + "prometheus/"; }
    std::string logs_nginx_directory() const { return logs_directory + "nginx"; }
};

inline const Stack kOrigin{
    .word = "origin",
    .title = "VINTO",
    .directory = "/usr/local/etc/der-irevoz/",
    .logs_directory = "/var/log/dov/",
    .logrotate_name = "vinto",
    .compose_names = {"docker-compose.dov.yml", "docker-compose-packetizer.yml"},
};

inline const Stack kEdge{
    .word = "edge",
    .title = "VINTO-EDGE",
    .directory = "/usr/local/etc/outpost/",
    .logs_directory = "/var/log/outpost/",
    .logrotate_name = "outpost",
    .compose_names = {"docker-compose.outpost.yml"},
    .log = "/var/log/vinto_edge_install.log",
};

}  // namespace kestro::stack
