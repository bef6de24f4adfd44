// The checks of the share, from the client package to the best peer's exports.
#include "mountprobe/probe.hpp"
#include "support/console.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/pattern.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kestro::mountprobe {
namespace {

// False also after an error, which is printed as "Erro ao <task>".
bool holds(std::string_view task, const std::function<bool()>& check) {
    bool result = false;
    const auto error = errors::attempt([&] { result = check(); });
    if (error) console::print(text::cat("[NFS-DIAG] - Erro ao ", task, ": ", error->text()));
    return result;
}

// Addresses come from the mount table and from the API.
std::string address_argument(nb::handle ip) { return process::operand(py::as_text(ip)); }

const char* status_text(bool ok) { return ok ? "Status: OK" : "Status: FALHOU"; }

nb::object server_of(nb::handle source) {
    return py::truthy(source) ? py::str(text::split(py::as_text(source), ":").front()) : nb::none();
}

void add_best_peer(const nb::dict& result) {
    result["best-peer"] = nb::none();
    result["best-peer-check"] = status_text(holds("escolher o melhor peer", [&] {
        result["best-peer"] = get_best_peer(nb::bool_(true));
        return check_nfs_server_connection(get_best_peer(nb::none()), nb::int_(kExportQuerySeconds),
                                           nb::int_(kKillAfterSeconds));
    }));
}

}  // namespace

std::optional<std::string> get_mountpoint() {
    const std::string mounts = process::run({"mount"}, {.out = process::Stream::capture}).out;
    const auto found = pattern::search(R"(/home/brivane/vod-cloud-[0-9]+\b)", mounts);
    if (!found) return std::nullopt;
    return found->front();
}

bool check_nfs_common_installed() {
    return holds("verificar se o pacote nfs-common está instalado", [] {
        return pattern::search(R"((?m)^ii +nfs-common[: ])", process::output({"dpkg", "-l", "nfs-common"})).has_value();
    });
}

nb::object check_mount_point() {
    Strings mounts;
    const auto error = errors::attempt([&] { mounts = text::lines(files::read("/proc/mounts")); });
    if (error) console::print(error->text());
    for (const std::string& line : mounts) {
        if (text::contains(line, "vod-cloud")) return py::str(text::words(line).front());
    }
    return nb::bool_(false);
}

bool check_ip_accessibility(nb::handle ip) {
    return holds("verificar a acessibilidade do IP", [&] {
        return text::contains(process::run({"ping", "-c", "1", address_argument(ip)}, process::kCapture).out,
                              "1 received");
    });
}

bool check_etc_fstab_entry(nb::handle source) {
    return holds("verificar a entrada em /etc/fstab", [&] {
        const std::string wanted = py::as_text(source);
        const Strings lines = text::lines(files::read("/etc/fstab"));
        // The source field alone: "nfs1:/export/vod-old" is another share, and a mount point or an option may
        // hold the share's text too.
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            const Strings fields = text::words(line);
            return !fields.empty() && !fields.front().starts_with('#') && fields.front() == wanted;
        });
    });
}

bool check_nfs_server_connection(nb::handle ip, nb::handle timeout, nb::handle kill_after) {
    return holds("executar o comando 'showmount'", [&] {
        const Strings query{"timeout",   "-k", py::text(kill_after), py::text(timeout),
                            "showmount", "-e", address_argument(ip)};
        return process::run(query, process::kSilent).ok();
    });
}

nb::object nfs_diag() {
    if (!py::truthy(check_mount_point())) return nb::bool_(false);
    nb::dict result;
    result["nfs-common-package"] = status_text(check_nfs_common_installed());
    result["remote-mountpoint"] = check_mount_point();
    result["local-mountpoint"] = get_mountpoint();
    result["fstab"] = status_text(check_etc_fstab_entry(check_mount_point()));
    result["nfs-server"] = server_of(check_mount_point());
    result["check-server-ip"] = status_text(check_ip_accessibility(result["nfs-server"]));
    add_best_peer(result);
    return result;
}

}  // namespace kestro::mountprobe
