// The firewall module's status and the iptables listings. Findings and errors travel in the results.
#include "gateprobe/checks.hpp"

#include "support/errors.hpp"
#include "support/http.hpp"
#include "support/pattern.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kestro::gateprobe {
namespace {

constexpr const char* kListInput = "iptables -S INPUT";

struct Guard {
    std::optional<std::string> rule;
    const char* status;
};

Listing<Strings> list_rules(const char* command) {
    const auto [output, error, status] = run_cmd(command);
    if (status != 0) return {std::nullopt, text::cat("Erro ao rodar ", command, ": ", error)};
    return {text::lines(output), std::nullopt};
}

Listing<long> count_rules(const char* command, bool (*counts)(const std::string& line)) {
    const auto [rules, error] = list_rules(command);
    if (!rules) return {std::nullopt, error};
    return {std::count_if(rules->begin(), rules->end(), counts), std::nullopt};
}

Policies parse_policies(const Strings& rules) {
    Policies policies;
    for (const std::string& line : rules) {
        if (!line.starts_with("-P")) continue;
        const Strings words = text::words(line);
        if (words.size() != 3) errors::raise(PyExc_ValueError, "Unexpected policy line: " + line);
        policies.entry(words[1]) = words[2];
    }
    return policies;
}

// Neither a longer number nor "! --dport", which is about every other port.
bool accepts_port(const std::string& rule, long port) {
    return text::contains(rule, "-j ACCEPT") && pattern::search(text::cat("(?<!! )--dport ", port, R"((?!\d))"), rule);
}

// Our set, named exactly, tested against the sender's address (the first of its flags). A negated match opens the port
// to every address outside the set, and one on the destination says nothing of the sender.
bool is_restricted_to_our_set(const std::string& rule) {
    return pattern::search(R"((?<!! )--match-set kestro src(?=[,\s]|$))", rule).has_value();
}

Guard guard_of(long port, const Strings& rules, std::string_view input_policy) {
    std::optional<std::string> generic;
    for (const std::string& rule : rules) {
        if (!accepts_port(rule, port)) continue;
        if (is_restricted_to_our_set(rule)) return {rule, "OK_KESTRO"};
        if (!generic) generic = rule;
    }
    if (generic) return {generic, "WARNING_GENERIC_ACCEPT"};
    return {std::nullopt, input_policy == "ACCEPT" ? kUnguardedPort : "OK_NO_RULE_BUT_POLICY_DROP"};
}

}  // namespace

std::tuple<std::string, std::string, int> run_cmd(const std::string& line) {
    std::tuple<std::string, std::string, int> outcome;
    const auto error = errors::attempt([&] {
        const process::Result result = process::shell(line, process::kCapture);
        outcome = {text::strip(text::decode(result.out)), text::strip(text::decode(result.err)), result.status};
    });
    if (error) return {"", error->text(), 1};
    return outcome;
}

bool check_firewall_api() {
    const auto is_on = errors::or_nothing([] {
        const auto answer = http::get(py::as_text(own_module().attr("FIREWALL_API_URL")), {.timeout = 3});
        return answer.status() == 200 && text::lower(py::as_text(answer.json())) == "on";
    });
    return is_on.value_or(false);
}

Listing<Policies> get_iptables_policy() {
    const auto [rules, error] = list_rules("iptables -S");
    if (!rules) return {std::nullopt, error};
    return {parse_policies(*rules), std::nullopt};
}

Listing<long> get_iptables_rules_count() {
    return count_rules("iptables -L", [](const std::string& line) {
        return line.starts_with("ACCEPT") || line.starts_with("DROP") || line.starts_with("REJECT");
    });
}

Listing<long> count_kestro_comment_rules() {
    return count_rules(kListInput, [](const std::string& line) { return text::contains(line, "--comment kestro"); });
}

nb::list check_prometheus_rules(const std::vector<long>& ports, const std::string& input_policy) {
    const std::optional<Strings> rules = list_rules(kListInput).first;
    nb::list rows;
    for (const long port : ports) {
        const Guard guard = rules ? guard_of(port, *rules, input_policy) : Guard{std::nullopt, "ERROR"};
        const nb::dict row;
        row["Port"] = port;
        row["Rule"] = guard.rule;
        row["Status"] = guard.status;
        rows.append(row);
    }
    return rows;
}

}  // namespace kestro::gateprobe
