// Sends the RTMP streams that reach an edge on to the origin. Rules don't survive a boot, so they are a script
// that a unit runs again.
#include "functions/client.hpp"
#include "functions/platform.hpp"
#include "stack/steps.hpp"
#include "support/files.hpp"
#include "support/machine.hpp"
#include "support/text.hpp"

namespace kestro::platform {
namespace {

using text::cat;

const std::string kScript = "/usr/local/etc/kestro/rtmp-forwarding.sh";
const std::string kUnit = "kestro-rtmp-forwarding.service";

struct Chain {
    const char* table;
    const char* hook;
    Strings rules;
};

// A chain of our own on each hook, emptied first: running it twice, or for another origin, leaves no old rule.
std::string commands(const Chain& chain, bool with_rules) {
    const std::string iptables = cat("iptables -w -t ", chain.table, ' ');
    const std::string name = cat("KESTRO-RTMP-", chain.hook);
    const std::string jump = cat(chain.hook, " -j ", name);
    std::string lines = cat('\n', iptables, "-N ", name, " 2>/dev/null || ", iptables, "-F ", name, '\n');
    lines += cat(iptables, "-C ", jump, " 2>/dev/null || ", iptables, "-I ", jump, '\n');
    if (!with_rules) return lines;
    for (const std::string& rule : chain.rules) lines += cat(iptables, "-A ", name, ' ', rule, '\n');
    return lines;
}

std::string script(const std::string& origin, bool forward) {
    const std::string forwarded = cat("-p tcp -m conntrack --ctstate DNAT --ctorigdstport 1935 --ctreplsrc ", origin);
    const Chain chains[] = {
        {"nat", "PREROUTING", {"-p tcp --dport 1935 -m addrtype --dst-type LOCAL -j DNAT --to-destination " + origin}},
        {"nat", "POSTROUTING", {forwarded + " -j MASQUERADE"}},
        {"filter", "FORWARD", {forwarded + " -j ACCEPT"}},
    };
    std::string content = "#!/bin/sh\n# Written by kestro.\nset -e\n";
    for (const Chain& chain : chains) content += commands(chain, forward);
    return content;
}

std::string unit() {
    return cat("[Unit]\nDescription=RTMP forwarding to the VINTO origin\nAfter=network.target docker.service\n\n",
               "[Service]\nType=oneshot\nRemainAfterExit=yes\nExecStart=", kScript,
               "\n\n[Install]\nWantedBy=multi-user.target\n");
}

}  // namespace

void configure_rtmp_forwarding(const std::string& ip_origin) {
    const std::string origin = py::text(py::from("ipaddress", "IPv4Address")(ip_origin));
    stack::step("Configuring RTMP forwarding", "RTMP forwarding configured", {}, [&] {
        files::make_directories(files::parent(kScript));
        // An origin on this machine takes the streams itself.
        files::write(kScript, script(origin, !text::is_one_of(origin, machine::addresses())), 0755);
        files::write("/etc/systemd/system/" + kUnit, unit());
        functions::os_system(cat(kScript, " && systemctl enable ", kUnit), "Error on configure RTMP forwarding");
    });
}

}  // namespace kestro::platform
