#include "support/module.hpp"

#include "gateprobe/checks.hpp"

namespace {

struct Gateprobe {};

}  // namespace

nanobind::object kestro::gateprobe::own_module() { return py::module(KESTRO_MODULE_PATH); }

KESTRO_MODULE(m) {
    using namespace gateprobe;

    m.doc() = "Reads the state of the node's firewall, and changes nothing.";
    py::require({"requests"});
    m.attr("EXPECTED_POLICIES") = Policies{{"INPUT", "DROP"}, {"FORWARD", "DROP"}, {"OUTPUT", "ACCEPT"}};
    m.attr("EXPECTED_CHAIN_NAMES") = Strings{"INPUT", "FORWARD", "OUTPUT"};
    m.attr("FIREWALL_API_URL") = "http://localhost:9099/get-status";

    nb::class_<Gateprobe>(m, "Gateprobe")
        .def_static("run_cmd", &run_cmd, "cmd"_a)
        .def_static("check_firewall_api", &check_firewall_api)
        .def_static("get_iptables_policy", &get_iptables_policy)
        .def_static("get_iptables_rules_count", &get_iptables_rules_count)
        .def_static("count_kestro_comment_rules", &count_kestro_comment_rules)
        .def_static("check_prometheus_rules", &check_prometheus_rules, "prometheus_ports"_a, "input_policy"_a)
        .def_static("diagnose", &firewall_report, "server_mode"_a.none());
}
