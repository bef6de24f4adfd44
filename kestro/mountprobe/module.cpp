// Diagnoses the NFS share that holds a streaming server's video-on-demand storage.
#include "support/module.hpp"

#include "mountprobe/probe.hpp"
#include "support/process.hpp"

KESTRO_MODULE(m) {
    using namespace mountprobe;

    py::require({"requests", "yaml"});
    m.attr("REMOTE_VOD_PATH") = "/home/brivane/vod";
    m.attr("COMMON_VOD_PATH") = "/home/brivane/vod-cloud";
    m.attr("PEER_METRIC_PORT") = "5050";

    m.def("run_command", &process::shell_or_exit, "command"_a);
    m.def("get_origin_ip", &get_origin_ip);
    m.def("get_available_peers", &get_available_peers);
    m.def("get_best_peer", &get_best_peer, "server_info"_a = nb::none());
    m.def("get_peer_ranks", &get_peer_ranks, "peer_informations"_a.none(), "origin_ip"_a.none());
    m.def("get_mountpoint", &get_mountpoint,
          "Obtém o ponto de montagem NFS atual executando um comando no sistema.\n\n"
          "Retorna:\n    O caminho do ponto de montagem NFS atual, ou None se nenhum for encontrado.");
    m.def("check_nfs_common_installed", &check_nfs_common_installed);
    m.def("check_mount_point", &check_mount_point);
    m.def("check_ip_accessibility", &check_ip_accessibility, "ip"_a.none());
    m.def("check_etc_fstab_entry", &check_etc_fstab_entry, "point"_a.none());
    m.def("check_nfs_server_connection", &check_nfs_server_connection, "ip"_a.none(),
          "timeout_sec"_a = kExportQuerySeconds, "kill_after_sec"_a = kKillAfterSeconds);
    m.def("nfs_diag", &nfs_diag);
}
