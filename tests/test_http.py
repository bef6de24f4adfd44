"""The limits, redirects and texts of the one HTTP client, seen through callers that hand its errors on."""

import contextlib
import gzip
import itertools
import json
import socket
import threading
import time
from pathlib import Path

import pytest
import requests

from rig import files, settings
from rig.stacks import ORIGIN
from rig.web import Proxy, Response, Service, trickle

API = "/api/der-irevoz/v1/"
UNPACKS_TO_20_MIB = gzip.compress(json.dumps(["x" * (20 << 20)]).encode())
UNPACKS_TO_15_MIB = gzip.compress(json.dumps(["x" * (15 << 20)]).encode())


@pytest.fixture
def limits(monkeypatch):
    """The whole exchange's limit of each request, which then ends after 2 s."""
    asked = []

    class Timer(threading.Timer):
        def __init__(self, seconds, function):
            asked.append(seconds)
            super().__init__(2, function)

    monkeypatch.setattr(threading, "Timer", Timer)
    return asked


@pytest.fixture
def manager(kestro, configured):
    """The stack manager, which answers whatever comes to the address in the origin's environment file."""
    files.write(ORIGIN / ".env", "IP_ORIGIN=127.0.0.1\nMANAGER_TOKEN=manager-secret\n")
    return Service("http://localhost:7000")


def answer(**response):
    return lambda _: Response(**response)


@pytest.mark.parametrize(
    "response, failure, message",
    [
        (dict(body=trickle(b"[" + b"1, " * 60 + b"1]", every=0.2)), requests.Timeout, "no whole answer within 540 s"),
        (dict(body=itertools.repeat(b"x" * 65536)), requests.RequestException, "larger than the limit of 16 MiB"),
        (dict(body=UNPACKS_TO_20_MIB, headers={"Content-Encoding": "gzip"}), requests.RequestException, "16 MiB"),
    ],
    ids=["trickle", "endless", "gzip"],
)
def test_an_answer_ends_within_its_time_and_its_size(kestro, manager, limits, response, failure, message):
    manager.route("GET", API + "settings/", answer(**response))
    start = time.monotonic()
    with pytest.raises(failure) as caught:
        kestro.dov.Dov.get_info_from_dov("settings/")
    assert time.monotonic() - start < 10
    assert message.replace(" s", " seconds") in str(caught.value)
    assert isinstance(caught.value, requests.Timeout) == (failure is requests.Timeout)
    assert limits == [3 * 180]


def test_a_head_that_comes_a_byte_at_a_time_ends_in_time_too(kestro, configured, limits):
    files.write(ORIGIN / ".env", "IP_ORIGIN=127.0.0.1\nMANAGER_TOKEN=manager-secret\n")
    server = socket.create_server(("127.0.0.1", 7000))

    def answer_slowly():
        connection, _ = server.accept()
        with connection, contextlib.suppress(OSError):
            connection.recv(65536)
            for byte in b"HTTP/1.1 200 OK\r\n" + b"X-Slow: yes\r\n" * 100:
                connection.sendall(bytes([byte]))
                time.sleep(0.1)

    threading.Thread(target=answer_slowly, daemon=True).start()
    start = time.monotonic()
    with pytest.raises(requests.Timeout):
        kestro.dov.Dov.get_info_from_dov("settings/")
    assert time.monotonic() - start < 10


def test_an_answer_just_under_the_limit_is_whole(kestro, manager):
    manager.route("GET", API + "settings/", body=UNPACKS_TO_15_MIB, headers={"Content-Encoding": "gzip"})
    assert kestro.dov.Dov.get_info_from_dov("settings/") == ["x" * (15 << 20)]


def test_each_request_has_three_times_its_wait_for_the_whole_exchange_and_at_least_30_s(kestro, central, limits):
    Service("http://localhost:9099").route("GET", "/get-status", json="on")
    kestro.node.Central().update({})
    assert kestro.gateprobe.Gateprobe.check_firewall_api() is True
    assert limits == [60, 30]


def test_the_web_checks_judge_the_status_without_reading_the_body(kestro, configured):
    endless = itertools.repeat(b"x" * 65536)
    Service(f"http://{settings.PLATFORM['VOD_API_HOST']}:5124").route("GET", "/categories", body=endless)
    shop = Service(f"https://{settings.PLATFORM['SHOP_HOST']}")
    shop.route("GET", "/", status=302, headers={"Location": "/home"}, body=endless)
    shop.route("GET", "/home", body=endless)
    belt = kestro.toolbelt.Toolbelt
    assert (belt.check_vod_api(), belt.check_shop_domain()) == ("OK", "OK")
    assert [request.path for request in shop.requests] == ["/", "/home"]


def test_a_token_goes_only_to_its_own_scheme_and_host(kestro, code_host):
    elsewhere = Service("http://files.example.net").route("GET", "/compose", body="services: {}\n")
    moved = {"Location": "http://files.example.net/compose"}
    code_host.route(
        "GET", "/api/v4/projects/74/repository/files/docker-compose.outpost.yml/raw", status=302, headers=moved
    )
    kestro.outpost.Outpost.get_docker_compose_edge()
    assert Path("/usr/local/etc/outpost/docker-compose.outpost.yml").read_text() == "services: {}\n"
    (request,) = elsewhere.requests
    assert "PRIVATE-TOKEN" not in request.headers
    assert code_host.requests[-1].headers["PRIVATE-TOKEN"] == settings.PLATFORM["GITLAB_TOKEN"]


def test_the_manager_follows_a_redirect_on_its_own_address_only(kestro, manager):
    other = Service("http://10.77.9.9:7000").route("GET", API + "elsewhere/", json=["not the manager's"])
    manager.route("GET", API + "settings", status=307, headers={"Location": API + "settings/"})
    manager.route("GET", API + "settings/", json={"answered": True})
    assert kestro.dov.Dov.get_info_from_dov("settings") == {"answered": True}
    assert manager.requests[-1].headers["manager-token"] == "manager-secret"

    manager.route("GET", API + "settings/", status=302, headers={"Location": f"http://10.77.9.9:7000{API}elsewhere/"})
    with pytest.raises(ValueError):
        kestro.dov.Dov.get_info_from_dov("settings/")
    assert other.requests == []


def test_the_inventory_follows_no_redirect(kestro, central):
    elsewhere = Service("http://inventory.example.net").route("PATCH", "/api/node/update", json={"packages": []})
    for status in (301, 302, 307, 308):
        location = "http://inventory.example.net/api/node/update"
        central.route("PATCH", "/api/node/update", status=status, headers={"Location": location})
        with pytest.raises(kestro.exceptions.CentralError, match=r"^Central response is not a valid JSON\.$"):
            kestro.node.Central().update({"tool": {"current": "1", "latest": ""}})
    assert elsewhere.requests == []


def test_the_node_itself_and_the_origins_metrics_get_no_proxy_of_the_environment(kestro, configured, monkeypatch):
    proxy = Proxy()
    for name, value in proxy.variables.items():
        monkeypatch.setenv(name, value)
    Service("http://localhost:9099").route("GET", "/get-status", json="on")
    assert kestro.gateprobe.Gateprobe.check_firewall_api() is True
    for origin in ("127.0.0.1", "10.77.9.1"):
        Service(f"http://{origin}:5050").route("POST", "/metric/cdns", json=[{"id": 7}])
        assert kestro.mountprobe.get_peer_ranks([{"id": 7, "ip": "10.0.0.7"}], origin) == [{"id": 7}]
    assert proxy.requests == []
