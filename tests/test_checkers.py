import socket

import pytest

from rig import network
from rig.commands import KESTRO
from rig.terminal import Terminal

# A host name of 253 characters, in labels of 63, and a port.
LONGEST = "https://" + ".".join(["a" * 63] * 3 + ["b" * 61]) + ":8443"

# For each validator: what it makes of good values, and the values that it refuses.
CASES = {
    "validate_ip": ({" 10.0.0.1 ": "http://10.0.0.1"}, ["10.0.0", "10.0.0.256", "::1", "10.0.0.1/8", "", None]),
    "validate_network": ({"10.70.0.0/16 ": "10.70.0.0/16"}, ["10.70.0.1/16", "10.70.0.0", "10.70.0.0/33", None]),
    "validate_domain": (
        {
            " tv.example ": "https://tv.example",
            "http://tv.example:81": "http://tv.example:81",
            "A_b-1.example": "https://A_b-1.example",
            LONGEST: LONGEST,
        },
        ["localhost", "a b.example", "-d.example", "https://-d.example", "ftp://a.example", None]
        + [f"a{character}b.example" for character in "/\\;{}\"'$#=\t\n\0\x7f\u2003,~(*:[]ü"]
        + ["a.example.org,b.example.org", "~(tv.example.org", "a..org", ".a.org", "a.org.", "a.org:x", "a.org:"]
        + [LONGEST.replace("https://", "https://a"), f"{'a' * 64}.example", f"a.example:{10**5}"],
    ),
    "validate_organization": ({" São Paulo; 1 ": "São Paulo; 1"}, ['a"b', "a\\b", "$host", "a\nb", " ", None]),
    "validate_color": (
        {"#A1b2C3": "A1b2C3", " 000000 ": "000000"},
        ["fff", "1234567", "gggggg", "+12345", "-12345", "0x1234", "12_345", "١٢٣٤٥٦", None],
    ),
    "validate_pin": ({" 0042\n": "0042"}, ["123", "12345", "12a4", None]),
    "validate_uuid": ({"12": "12", 0: 0}, ["1.5", "abc", "", None]),
    "validate_mtu": ({"1500": 1500, " 1400 ": 1400}, ["1501", "-1", "9" * 30, "x", None]),
    "validate_pass_key": ({"a2V5Xw==": b"key_"}, ["a", "é", None]),
    "validate_isp_name": (
        {" My TV ": "My TV", "Rede #1 (100%)": "Rede #1 (100%)"},
        ["Rede ${NET:-Z} #1", " ", None, 3],
    ),
    "validate_ssl": ({" True ": True}, ["yes", "false", None]),
    "validate_number_of_organizations_and_domains": ({"2": True}, ["0", "-1", "two"]),
    "validate_ip_in_machine_interfaces": ({network.ADDRESS: True}, [network.OUTSIDE_ADDRESS, None]),
    "validate_hostname": (
        {" North-1 ": True, "edgeworth": True, "my-edge": True},
        ["edge", "EDGE-1", "solvik-dov", "-a", "a-", "a--b", "a.b", "a_b", "ſouth", "a" * 254, "", None],
    ),
}


@pytest.mark.parametrize("name", CASES)
def test_a_validator_cleans_good_values_and_refuses_the_rest(kestro, name):
    validate = getattr(kestro.checkers, name)
    accepted, refused = CASES[name]
    assert {value: validate(value) for value in accepted} == accepted
    assert [value for value in refused if validate(value)] == []


def test_the_guard_stops_functions_and_methods_on_a_forbidden_host_name(kestro, capsys):
    guard = kestro.decorators.require_valid_hostname

    class Handlers:
        @guard
        def method(self, value):
            return self, value

    function, handlers = guard(lambda value: value), Handlers()
    assert (function(1), handlers.method(value=2), Handlers.method.__name__) == (1, (handlers, 2), "method")
    socket.sethostname("edge-01")
    for guarded in (function, handlers.method):
        with pytest.raises(SystemExit, match="^1$"):
            guarded(1)
    shown = capsys.readouterr().out
    assert "edge-01" in shown and "hostnamectl set-hostname" in shown


DOMAIN_RULE = "Domain must be a valid domain! ex: 'example.com', 'http://example.com'"

# What a refusal writes: None for nothing, "" for the error's own text alone, else the fixed line before it.
WRITTEN = [
    ("validate_uuid", "abc", "UUID must be an integer"),
    ("validate_ip", "10.0.0", ""),
    ("validate_ip", "::1", None),
    ("validate_ip", "10.0.0.1 x", None),
    ("validate_ip", 10, "IP must be a valid IP address"),
    ("validate_network", "10.70.0.1/16", ""),
    ("validate_network", "10.70.0.0", None),
    ("validate_network", 10, "Must be a valid network, ex: 10.70.0.0/16"),
    ("validate_domain", "localhost", None),
    ("validate_domain", 10, DOMAIN_RULE),
    ("validate_color", "fff", None),
    ("validate_color", "gggggg", ""),
    ("validate_color", 10, ""),
    ("validate_mtu", "1501", None),
    ("validate_mtu", "x", ""),
    ("validate_pin", "12a4", None),
    ("validate_pass_key", "abc", ""),
    ("validate_isp_name", " ", None),
    ("validate_isp_name", 10, ""),
    ("validate_ssl", 10, ""),
]


def test_a_refusal_writes_only_what_helps(kestro, capsys):
    shown = {}
    for name, value, _ in WRITTEN:
        assert not getattr(kestro.checkers, name)(value)
        lines = capsys.readouterr().out.splitlines()
        shown[name, value] = None if not lines else "" if len(lines) == 1 else lines[0]
    assert shown == {(name, value): written for name, value, written in WRITTEN}
    assert kestro.checkers.validate_pass_key("") == b"" and capsys.readouterr().out == ""


@pytest.mark.parametrize("stack, opening", [("vinto", "Iniciando instalação VINTO"), ("vinto-edge", "Escolha OK")])
def test_both_forms_refuse_a_server_name_that_docker_compose_would_expand(configured, stack, opening):
    terminal = Terminal(KESTRO, "install", stack).wait_for(opening).enter()
    terminal.wait_for("Preencha").fill("17", "north-1", "Rede ${NET:-Z} #1", network.ADDRESS, network.ADDRESS)
    terminal.wait_for("Server Name Inválido!").enter().wait_for("Preencha").press("Cancelar")
    terminal.wait_for("Instalação Cancelada").enter().finish()
