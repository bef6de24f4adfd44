#pragma once

#include "support/python.hpp"

namespace kestro::gateprobe {

// This build of the module, whose constants a host may set.
nb::object own_module();

// A value or an error text, never both.
template <typename Value>
using Listing = std::pair<std::optional<Value>, std::optional<std::string>>;
using Policies = OrderedMap<std::string>;

constexpr const char* kUnguardedPort = "CRITICAL_NO_RULE_WITH_ACCEPT_POLICY";

// Output, error output and status.
std::tuple<std::string, std::string, int> run_cmd(const std::string& line);
bool check_firewall_api();
Listing<Policies> get_iptables_policy();
Listing<long> get_iptables_rules_count();
Listing<long> count_kestro_comment_rules();
nb::list check_prometheus_rules(const std::vector<long>& ports, const std::string& input_policy);

nb::dict firewall_report(nb::handle server_mode);

}  // namespace kestro::gateprobe
