// The checks' results as one report.
#include "gateprobe/checks.hpp"
#include "support/clock.hpp"
#include "support/text.hpp"

namespace kestro::gateprobe {
namespace {

constexpr long kMinimumRules = 5;

struct Verdict {
    bool consistent = true;
    Strings critical;
};

std::vector<long> monitoring_ports(std::string_view server_mode) {
    if (server_mode == "edge") return {9090, 9200, 9400};
    if (text::is_one_of(server_mode, {"origin", "distribution", "vod"})) return {9090};
    return {};
}

const char* judge_api(bool is_on, Verdict& verdict) {
    if (is_on) return "ON";
    verdict.consistent = false;
    verdict.critical.emplace_back("Modulo kestro-net-firewall está desativado ou está inacessível.");
    return "OFF";
}

nb::dict judge_policies(const std::optional<Policies>& policies, Verdict& verdict) {
    const auto expectations = nb::cast<Policies>(own_module().attr("EXPECTED_POLICIES"));
    verdict.consistent &= policies.has_value();
    nb::dict chains;
    for (const auto& [chain, current] : policies.value_or(Policies{})) {
        const std::string expected = expectations.get(chain, "?");
        const nb::dict entry;
        entry["Expected"] = expected;
        entry["Current"] = current;
        entry["Match"] = current == expected;
        py::set(chains, chain, entry);
        verdict.consistent &= current == expected;
        if (chain == "INPUT" && current != expected) {
            verdict.critical.push_back(
                text::cat("Política padrão da chain INPUT incorreta. Esperado: ", expected, " | Atual: ", current));
        }
    }
    return chains;
}

long judge_count(std::optional<long> count, std::string_view complaint, Verdict& verdict) {
    verdict.consistent &= count.value_or(0) >= kMinimumRules;
    if (count && *count < kMinimumRules) verdict.critical.push_back(text::cat("Apenas ", *count, ' ', complaint));
    return count.value_or(0);
}

nb::dict judge_rules(Verdict& verdict) {
    nb::dict counts;
    counts["Total"] = judge_count(get_iptables_rules_count().first,
                                  "regras totais no iptables. Verifique se as regras não estão limpas.", verdict);
    counts["KestroComment"] =
        judge_count(count_kestro_comment_rules().first, "regras com '--comment kestro'.", verdict);
    return counts;
}

// An open port is reported, but takes no part in the status.
nb::list judge_ports(nb::list rows, Verdict& verdict) {
    for (const nb::handle row : rows) {
        if (py::text(row["Status"]) != kUnguardedPort) continue;
        verdict.critical.push_back(
            text::cat("Regra para porta ", py::text(row["Port"]), " não encontrada no iptables."));
    }
    return rows;
}

}  // namespace

nb::dict firewall_report(nb::handle server_mode) {
    Verdict verdict;
    nb::dict report;
    report["Timestamp"] = clock::format_now("%Y-%m-%d %H:%M:%S");
    report["API"] = judge_api(check_firewall_api(), verdict);
    const std::optional<Policies> policies = get_iptables_policy().first;
    report["Policy"] = judge_policies(policies, verdict);
    report["Chains"] = nb::list();
    report["Rules"] = judge_rules(verdict);
    const std::string input_policy = policies.value_or(Policies{}).get("INPUT", "ACCEPT");
    report["Prometheus"] =
        judge_ports(check_prometheus_rules(monitoring_ports(py::text(server_mode)), input_policy), verdict);
    report["Status"] = verdict.consistent ? "OK" : "INCONSISTENTE";
    if (!verdict.critical.empty()) report["CRITICAL"] = verdict.critical;
    return report;
}

}  // namespace kestro::gateprobe
