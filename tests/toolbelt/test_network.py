import socket

import pytest

from rig import files, network, settings
from rig.commands import tool
from rig.web import Service


def test_ports_are_open_closed_or_silent(belt, caplog):
    with socket.create_server(("", 7001)), socket.create_server(("", 7002)):
        tool("iptables", "-A", "INPUT", "-p", "tcp", "--dport", 7002, "-j", "DROP")
        assert [belt.check_port(ip="localhost", port=port) for port in (7001, 7002, 7003)] == [True, False, False]
    assert caplog.messages == []


def test_a_port_test_that_cannot_be_made_is_logged(belt, caplog):
    # No host at all would be this node's own addresses, where the port is open.
    cases = [
        ("unknown.example.org", 80),
        ("::1", 80),
        ("localhost", "80"),
        ("localhost", 70000),
        (None, None),
        ("", 7001),
    ]
    with socket.create_server(("", 7001)):
        assert [belt.check_port(*case) for case in cases] == [None] * len(cases)
    line = "NÃO FOI POSSÍVEL REALIZAR O TESTE DE PORTA PARA O IP %s e PORT %s\n"
    assert caplog.messages == [line % case for case in cases]


def test_names_are_resolved(belt, caplog):
    assert belt.resolve_host(hostname="shop.example.org") == network.OUTSIDE_ADDRESS
    assert belt.resolve_host("unknown.example.org") is None
    assert caplog.messages == ["Falha na resolução do nome do host."]


def test_the_nodes_addresses(belt):
    addresses = belt.get_ip_addresses()
    assert [address for address in addresses if ":" not in address] == ["127.0.0.1", network.ADDRESS]
    assert belt.validate_ip_in_machine_interfaces(value=network.ADDRESS).startswith("OK - ")
    for other in (network.OUTSIDE_ADDRESS, f" {network.ADDRESS}", ""):
        assert belt.validate_ip_in_machine_interfaces(other).startswith("FALHOU - ")


def test_servers_files(belt, caplog):
    assert belt.load_servers(engine_path="/srv/", file="edges.json") is None
    assert caplog.messages == ["Kestro Doctor Error - File /srv/edges.json not found"]
    files.write("/srv/edges.json", '[{"host": "a"}, {"host": "b", "x": 1}, {"host": "a"}]')
    assert belt.load_servers("/srv/", "edges.json") == ["a", "b", "a"]
    for content, error in [("[", ValueError), ("{}", TypeError), ("[1]", TypeError), ('[{"ip": "a"}]', KeyError)]:
        files.write("/srv/edges.json", content)
        with pytest.raises(error):
            belt.load_servers("/srv/", "edges.json")


def test_only_a_final_200_is_a_healthy_shop(belt, caplog):
    assert belt.check_shop_domain() == "FALHOU - Not Answer"
    shop = Service("https://shop.example.org").route("GET", "/home")
    for answer, expected in [
        ({"status": 302, "headers": {"Location": "/home"}}, "OK"),
        ({"status": 204}, "PROBLEM"),
        ({"status": 302, "headers": {"Location": "/"}}, None),
    ]:
        shop.route("GET", "/", **answer)
        assert belt.check_shop_domain() == expected
    assert caplog.messages == ["Exceeded 30 redirects."]
    shop.trusted = False
    assert belt.check_shop_domain() == "FALHOU - Not Answer"


def test_a_silent_shop_times_out(belt):
    with network.outside():
        listener = socket.create_server(("", 443))
    with listener:
        assert belt.check_shop_domain() == "FALHOU - Timeout"


def test_a_missing_shop_setting_is_the_checks_failure(kestro):
    settings.write(SHOP_HOST=None)
    assert kestro.toolbelt.Toolbelt.check_shop_domain().startswith("FALHOU - The setting KESTRO_SHOP_HOST")


def test_the_vod_api_is_asked_with_the_nodes_identity(belt):
    assert belt.check_vod_api() == "FALHOU - Not Answer"
    api = Service("http://vod-api.example.org:5124")
    assert belt.check_vod_api() == "PROBLEM"
    api.route("GET", "/categories")
    files.write("/etc/kestro/node.uuid", "renewed\n")
    assert belt.check_vod_api() == "OK"
    assert [request.headers["uuid"] for request in api.requests] == [settings.NODE_UUID, "renewed"]
