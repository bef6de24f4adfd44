import shutil

import pytest

from rig.commands import tool
from rig.programs import Program
from rig.web import Service

MODULE_OFF = "Modulo kestro-net-firewall está desativado ou está inacessível."


def iptables(*commands):
    for command in commands:
        tool("iptables", *command.split())


def accept(port, tag="kestro"):
    return f"-A INPUT -p tcp -m tcp --dport {port} -m comment --comment {tag} -j ACCEPT"


@pytest.fixture
def probe(kestro):
    return kestro.gateprobe.Gateprobe


@pytest.fixture
def api():
    return Service("http://localhost:9099").route("GET", "/get-status", json="ON")


@pytest.fixture
def healthy(api):
    """Exactly the five tagged rules that are asked for."""
    iptables("-A INPUT -i lo -m comment --comment kestro-lo -j ACCEPT", *map(accept, (22, 80, 443, 9090)))
    iptables("-P INPUT DROP", "-P FORWARD DROP")


def test_a_healthy_firewall(probe, healthy):
    report = probe.diagnose(server_mode="edge")
    policies = {"INPUT": "DROP", "FORWARD": "DROP", "OUTPUT": "ACCEPT"}
    assert list(report) == ["Timestamp", "API", "Policy", "Chains", "Rules", "Prometheus", "Status"]
    assert list(report.values())[1:] == [
        "ON",
        {chain: {"Expected": policy, "Current": policy, "Match": True} for chain, policy in policies.items()},
        [],
        {"Total": 5, "KestroComment": 5},
        [
            {"Port": 9090, "Rule": accept(9090), "Status": "WARNING_GENERIC_ACCEPT"},
            {"Port": 9200, "Rule": None, "Status": "OK_NO_RULE_BUT_POLICY_DROP"},
            {"Port": 9400, "Rule": None, "Status": "OK_NO_RULE_BUT_POLICY_DROP"},
        ],
        "OK",
    ]
    assert [probe.diagnose(mode)["Prometheus"] for mode in ("other", None)] == [[], []]


def test_an_open_firewall_raises_every_alarm(probe):
    iptables(accept(22), accept(80, tag="other"), "-A INPUT -j RETURN")
    report = probe.diagnose("origin")
    assert (report["API"], report["Status"]) == ("OFF", "INCONSISTENTE")
    assert report["CRITICAL"] == [
        MODULE_OFF,
        "Política padrão da chain INPUT incorreta. Esperado: DROP | Atual: ACCEPT",
        "Apenas 2 regras totais no iptables. Verifique se as regras não estão limpas.",
        "Apenas 1 regras com '--comment kestro'.",
        "Regra para porta 9090 não encontrada no iptables.",
    ]


def test_a_wrong_forward_policy_is_inconsistent_but_not_critical(probe, healthy):
    iptables("-P FORWARD ACCEPT")
    report = probe.diagnose("vod")
    assert report["Status"] == "INCONSISTENTE" and "CRITICAL" not in report


def test_unknown_policies_are_not_good_ones(probe, healthy):
    real = shutil.which("iptables")
    Program("iptables", script=f'[ "$*" = -S ] || exec {real} "$@"', status=4)
    report = probe.diagnose("vod")
    assert (report["Policy"], report["Rules"]["Total"], report["Status"]) == ({}, 5, "INCONSISTENTE")


def test_failed_listings_travel_in_the_results(probe, api):
    Program("iptables", stderr="denied\n", status=4)
    assert probe.get_iptables_policy() == (None, "Erro ao rodar iptables -S: denied")
    assert probe.get_iptables_rules_count() == (None, "Erro ao rodar iptables -L: denied")
    assert probe.count_kestro_comment_rules() == (None, "Erro ao rodar iptables -S INPUT: denied")
    report = probe.diagnose("vod")
    assert report["Prometheus"] == [{"Port": 9090, "Rule": None, "Status": "ERROR"}]
    assert report["Status"] == "INCONSISTENTE" and "CRITICAL" not in report


def test_only_an_accept_of_the_very_port_is_its_rule(probe):
    iptables(accept(9090), "-A INPUT -p tcp --dport 909 -j DROP", "-A INPUT -p tcp ! --dport 909 -j ACCEPT")
    (row,) = probe.check_prometheus_rules(prometheus_ports=[909], input_policy="ACCEPT")
    assert row["Status"] == "CRITICAL_NO_RULE_WITH_ACCEPT_POLICY"


RESTRICTED = "-A INPUT -p tcp -m set --match-set kestro src -m tcp --dport 9090 -j ACCEPT"
# It opens the port to every address outside the set.
EVERYONE_ELSE = "-A INPUT -p tcp -m set ! --match-set kestro src -m tcp --dport 9090 -j ACCEPT"
ANOTHER_SET = "-A INPUT -p tcp -m set --match-set kestro-old src -m tcp --dport 9090 -j ACCEPT"
# It asks where the packet goes, which says nothing of who sends it.
OUR_SET_AS_DESTINATION = "-A INPUT -p tcp -m set --match-set kestro dst -m tcp --dport 9090 -j ACCEPT"
BY_SOURCE_AND_PORT = "-A INPUT -p tcp -m set --match-set kestro src,dst -m tcp --dport 9090 -j ACCEPT"


@pytest.mark.parametrize(
    "rules, rule, status",
    [
        ([accept(9090), RESTRICTED], RESTRICTED, "OK_KESTRO"),
        ([EVERYONE_ELSE, RESTRICTED], RESTRICTED, "OK_KESTRO"),
        ([EVERYONE_ELSE], EVERYONE_ELSE, "WARNING_GENERIC_ACCEPT"),
        ([ANOTHER_SET], ANOTHER_SET, "WARNING_GENERIC_ACCEPT"),
        ([OUR_SET_AS_DESTINATION], OUR_SET_AS_DESTINATION, "WARNING_GENERIC_ACCEPT"),
        ([ANOTHER_SET, BY_SOURCE_AND_PORT], BY_SOURCE_AND_PORT, "OK_KESTRO"),
    ],
    ids=[
        "after an accept for all",
        "after an accept outside the set",
        "only outside the set",
        "a set whose name begins with ours",
        "our set on the destination",
        "our set on the source and a second dimension",
    ],
)
def test_a_rule_with_our_address_set_wins(probe, rules, rule, status):
    # Not every kernel has address sets.
    Program("iptables", stdout="".join(f"{line}\n" for line in rules))
    assert probe.check_prometheus_rules([9090], "DROP") == [{"Port": 9090, "Rule": rule, "Status": status}]


def test_the_module_is_on_only_when_it_says_so(probe, api):
    assert probe.check_firewall_api() is True
    for answer in ({"json": "off"}, {"body": "on"}, {"json": {"status": "on"}}, {"json": "on", "status": 404}):
        api.route("GET", "/get-status", **answer)
        assert probe.check_firewall_api() is False


def test_run_cmd_never_raises(probe):
    assert probe.run_cmd(cmd="echo out; echo err >&2; exit 3") == ("out", "err", 3)
    output, error, status = probe.run_cmd(r"printf '\377'")
    assert (output, status) == ("", 1) and "decode" in error


def test_the_second_build_has_its_own_constants(kestro, probe, healthy):
    kestro.firewall.FIREWALL_API_URL = "http://localhost:1/"
    assert kestro.firewall.Gateprobe.diagnose("vod")["CRITICAL"] == [MODULE_OFF]
    assert probe.diagnose("vod")["Status"] == "OK"
