#pragma once

#include "support/python.hpp"

namespace kestro::mountprobe {

constexpr int kExportQuerySeconds = 1;
constexpr int kKillAfterSeconds = 4;

// peers.cpp. The two requests give their decoded answer, or False.
nb::object get_origin_ip();
nb::object get_available_peers();
nb::object get_peer_ranks(nb::handle peers, nb::handle origin_ip);
nb::object get_best_peer(nb::handle whole_record);

// share.cpp. Each takes what the step before it found, which may be None or False.
std::optional<std::string> get_mountpoint();
bool check_nfs_common_installed();
// The share's "server:path", or False.
nb::object check_mount_point();
bool check_ip_accessibility(nb::handle ip);
bool check_etc_fstab_entry(nb::handle source);
bool check_nfs_server_connection(nb::handle ip, nb::handle timeout, nb::handle kill_after);
nb::object nfs_diag();

}  // namespace kestro::mountprobe
