"""The limits, redirects and texts of the one HTTP client, seen through callers that hand its errors on."""

import contextlib
import functools
import gzip
import itertools
import json
import socket
import sys
import tempfile
import textwrap
import threading
import time
import zlib
from pathlib import Path
from urllib.parse import urlencode

import pytest
import requests
import trustme

from rig import files, sanitizers, settings
from rig.commands import KESTRO, before_start, run
from rig.stacks import ORIGIN
from rig.web import SHORTER_EXCHANGES, Proxy, Response, Service, trickle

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


def raw_deflate(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


SETTINGS = json.dumps({"settings": ["é" * 40_000, list(range(20_000))]}).encode()
ENCODED = {
    "gzip": gzip.compress(SETTINGS),
    "x-gzip": gzip.compress(SETTINGS),
    "deflate": zlib.compress(SETTINGS),
    "Deflate": raw_deflate(SETTINGS),
    "gzip, gzip": gzip.compress(gzip.compress(SETTINGS)),
    "deflate, x-gzip": gzip.compress(zlib.compress(SETTINGS)),
    "gzip,deflate ,gzip": gzip.compress(raw_deflate(gzip.compress(SETTINGS))),
    "identity": SETTINGS,
    "br": SETTINGS,  # not asked for, and left as it is
}


@pytest.mark.parametrize("coding", ENCODED)
@pytest.mark.parametrize("chunked", [False, True], ids=["whole", "chunked"])
def test_an_answer_is_decoded_as_the_library_decodes_it(kestro, manager, coding, chunked):
    body = ENCODED[coding]
    if chunked:
        pieces = [body[start : start + 1000] for start in range(0, len(body), 1000)]
        manager.route("GET", API + "settings/", body=iter(pieces), headers={"Content-Encoding": coding})
    else:
        manager.route("GET", API + "settings/", body=body, headers={"Content-Encoding": coding})
    assert kestro.dov.Dov.get_info_from_dov("settings/") == json.loads(SETTINGS)
    assert "gzip, deflate" in manager.requests[-1].headers["Accept-Encoding"]


@pytest.mark.parametrize(
    "body",
    [gzip.compress(b"[1, ") + gzip.compress(b"2, ") + gzip.compress(b"3]"), gzip.compress(b"[1, 2, 3]") + b"not gzip"],
    ids=["members", "trailing bytes"],
)
def test_a_gzip_body_is_each_of_its_members_and_nothing_after_them(kestro, manager, body):
    manager.route("GET", API + "settings/", body=body, headers={"Content-Encoding": "gzip"})
    assert kestro.dov.Dov.get_info_from_dov("settings/") == [1, 2, 3]


def test_a_body_that_does_not_unpack_fails_as_the_library_says(kestro, manager):
    manager.route("GET", API + "settings/", body=b"not gzip at all", headers={"Content-Encoding": "gzip"})
    with pytest.raises(requests.exceptions.ContentDecodingError) as caught:
        kestro.dov.Dov.get_info_from_dov("settings/")
    assert "Received response with content-encoding: gzip, but failed to decode it." in str(caught.value)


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


# Answers that would hold memory past their limit. Each is judged by the peak resident memory of the program that
# asks, against the same request answered as usual, in a program of its own whose address space is capped, so that
# a fault ends in a MemoryError rather than in a full machine.

LIMIT_MIB = 16
ADDRESS_SPACE = 1280 << 20  # a normal run reserves some 230 MiB
MEASURED = """
    import atexit, os, resource

    if int(os.environ["ADDRESS_SPACE"]):
        resource.setrlimit(resource.RLIMIT_AS, (int(os.environ["ADDRESS_SPACE"]),) * 2)

    @atexit.register
    def report_peak():
        with open("/proc/self/status") as status, open(os.environ["PEAK_FILE"], "w") as peak:
            peak.write(next(line for line in status if line.startswith("VmHWM:")).split()[1])
"""


def measured(*command):
    """The result of `command`, run with a twentieth of each exchange's time, and its peak memory in MiB.

    A sanitizer's own memory hides the program's: under one, the program runs as it is, and its peak counts as 0.
    """
    peak = Path(tempfile.mkdtemp(), "peak")
    code = textwrap.dedent(SHORTER_EXCHANGES) + textwrap.dedent(MEASURED)
    start = time.monotonic()
    space = 0 if sanitizers.active() else ADDRESS_SPACE
    result = run(*command, env={**before_start(code), "PEAK_FILE": str(peak), "ADDRESS_SPACE": str(space)})
    seconds = time.monotonic() - start
    assert peak.exists(), f"{command} ended without a report, status {result.status}:\n{result.output}"
    return result, 0 if space == 0 else int(peak.read_text()) / 1024, seconds


def head(*fields, status="200 OK"):
    return "".join([f"HTTP/1.1 {status}\r\n", *(field + "\r\n" for field in fields), "\r\n"]).encode()


@functools.lru_cache(maxsize=None)
def gzip_in_layers(layers, size=1 << 30):
    """`size` zero bytes in `layers` of gzip: some kilobytes."""
    packer, zeros = zlib.compressobj(9, wbits=31), bytes(1 << 20)
    data = b"".join([packer.compress(zeros) for _ in range(size >> 20)]) + packer.flush()
    for _ in range(layers - 1):
        data = gzip.compress(data, 9)
    return data


CHUNKED = "Transfer-Encoding: chunked"
# Under the limit on the wire, and some 400 MiB once decoded.
EMPTY_LISTS = b"[" + b"[]," * (5 << 20) + b"[]]"
USUAL_ANSWER = b'{"packages": []}'
# A head as long as http.client reads: 95 lines of some 65,000 characters. Its parsing alone takes some 45 MiB.
LONG_HEAD = [",".join(["gzip"] * 13_000)] * 95


def gzip_layers():
    bomb = gzip_in_layers(2)
    return [head("Content-Encoding: gzip, gzip", f"Content-Length: {len(bomb)}") + bomb]


def deflate_layers():
    bomb = zlib.compress(gzip_in_layers(1), 9)
    return [head("Content-Encoding: gzip, deflate", f"Content-Length: {len(bomb)}") + bomb]


def long_head(name):
    return lambda: [
        head(*(f"{name}: {value}" for value in LONG_HEAD), f"Content-Length: {len(USUAL_ANSWER)}") + USUAL_ANSWER
    ]


def empty_members_in_layers():
    """A gzip member over a gigabyte of empty gzip members, which give nothing however long they are undone."""
    packer, empty_members = zlib.compressobj(9, wbits=31), gzip.compress(b"") * (1 << 20)
    bomb = b"".join([packer.compress(empty_members) for _ in range(50)]) + packer.flush()
    return [head("Content-Encoding: gzip, gzip", f"Content-Length: {len(bomb)}") + bomb]


# Each with the words of its failure and, where it differs from the central's own, the usual answer to measure against.
HOSTILE_ANSWERS = {
    "gzip in layers": (gzip_layers, f"is larger than the limit of {LIMIT_MIB} MiB", None),
    "deflate in layers": (deflate_layers, f"is larger than the limit of {LIMIT_MIB} MiB", None),
    # Undone within the exchange's time, which may come first.
    "empty members in layers": (
        empty_members_in_layers,
        (f"is larger than the limit of {LIMIT_MIB} MiB", "no whole answer within 60 seconds"),
        None,
    ),
    "endless encodings": (
        long_head("Content-Encoding"),
        f"Too many content encodings in the chain: {95 * 13_000} > 5",
        long_head("X-Filler"),
    ),
    "JSON of little values": (
        lambda: [head(f"Content-Length: {len(EMPTY_LISTS)}") + EMPTY_LISTS],
        f"is larger than the limit of {LIMIT_MIB} MiB",
        None,
    ),
    "endless chunk-size line": (
        lambda: itertools.chain([head(CHUNKED)], itertools.repeat(b"1" * 65536)),
        "Response chunk size line exceeded maximum allowed length",
        None,
    ),
    "endless trailer line": (
        lambda: itertools.chain([head(CHUNKED) + b"2\r\n{}\r\n0\r\n"], itertools.repeat(b"X" * 65536)),
        "Response chunk trailer line exceeded maximum allowed length",
        None,
    ),
}


@pytest.mark.parametrize("answer", HOSTILE_ANSWERS)
def test_no_answer_takes_an_update_more_than_its_limit_however_it_is_encoded_or_chunked(central, answer):
    make_hostile, failure, make_usual = HOSTILE_ANSWERS[answer]
    if make_usual:
        usual_wire = make_usual()
        central.route("PATCH", "/api/node/update", lambda _: Response(wire=usual_wire))
    usual, usual_peak, _ = measured(KESTRO, "update")
    assert usual.status == 0 and "Installed packages" in usual.stdout, usual.output
    wire = make_hostile()
    central.route("PATCH", "/api/node/update", lambda _: Response(wire=wire))
    result, peak, seconds = measured(KESTRO, "update")
    assert result.status == 0, result.output
    down = "Reading packages...\nWaiting central...\nError: central is down? Central fetching error: "
    failures = failure if isinstance(failure, tuple) else (failure,)
    assert result.stdout.startswith(down) and any(words in result.stdout for words in failures), result.stdout
    assert peak < usual_peak + 2 * LIMIT_MIB, f"{peak:.0f} MiB against {usual_peak:.0f} MiB"
    assert seconds < 30


def program(request):
    """A program that makes `request` and prints its result or the error that ended it."""
    return "try:\n" + textwrap.indent(request, "    ") + "\nexcept BaseException as error:\n    print(repr(error))"


REDIRECTED = {
    # caller: (the request in a program of its own, the path asked, the usual answer)
    "manager": ("from kestro.dov import Dov\nprint(Dov.get_info_from_dov('settings/'))", API + "settings/", "{}"),
    "code host": (
        "from kestro.outpost import Outpost\nOutpost.get_docker_compose_edge()",
        "/api/v4/projects/74/repository/files/docker-compose.outpost.yml/raw",
        "services: {}\n",
    ),
    "VOD API": (
        "from kestro.reelprobe import Env, VodClientAPI\nprint(VodClientAPI(Env()).minimal())",
        "/info/minimal",
        "[]",
    ),
}


@pytest.mark.parametrize("caller, body_mib", [("manager", 15), ("code host", 15), ("VOD API", 250)])
def test_a_chain_of_redirects_holds_no_more_than_one_answer(code_host, caller, body_mib):
    files.write(ORIGIN / ".env", "IP_ORIGIN=127.0.0.1\nMANAGER_TOKEN=manager-secret\n")
    files.write("/usr/local/etc/vod/engine.yml", "origin: 10.0.0.1\nmode: vod\n")
    service = {
        "manager": Service("http://localhost:7000"),
        "code host": code_host,
        "VOD API": Service(f"http://{settings.PLATFORM['VOD_API_HOST']}:5124"),
    }[caller]
    request, path, usual_body = REDIRECTED[caller]
    code = program(request)
    service.route("GET", path, body=usual_body)
    usual, usual_peak, _ = measured(sys.executable, "-c", code)
    assert "Error" not in usual.output, usual.output

    def back_to_itself(request):
        query = "?" + urlencode(request.query) if request.query else ""
        body = itertools.repeat(b"x" * (1 << 20), body_mib)
        return Response(status=302, headers={"Location": path + query}, body=body)

    service.route("GET", path, back_to_itself)
    result, peak, seconds = measured(sys.executable, "-c", code)
    assert "Exceeded 30 redirects" in result.output, result.output
    assert len(service.requests) == 1 + 31
    assert peak < usual_peak + 2 * LIMIT_MIB, f"{peak:.0f} MiB against {usual_peak:.0f} MiB"
    assert seconds < 60


def test_the_heads_of_the_redirects_followed_count_against_the_limit(manager):
    code = program(REDIRECTED["manager"][0])
    fields = [f"X-Filler: {value}" for value in LONG_HEAD]
    answer = [head(*fields, f"Content-Length: {len(USUAL_ANSWER)}") + USUAL_ANSWER]
    manager.route("GET", API + "settings/", lambda _: Response(wire=answer))
    usual, usual_peak, _ = measured(sys.executable, "-c", code)
    assert usual.stdout == "{'packages': []}\n", usual.output
    moved = [head(*fields, f"Location: {API}settings/", "Content-Length: 0", status="302 Found")]
    manager.route("GET", API + "settings/", lambda _: Response(wire=moved))
    result, peak, _ = measured(sys.executable, "-c", code)
    assert f"larger than the limit of {LIMIT_MIB} MiB" in result.stdout, result.output
    assert len(manager.requests) == 1 + 3
    assert peak < usual_peak + 2 * LIMIT_MIB, f"{peak:.0f} MiB against {usual_peak:.0f} MiB"


@pytest.mark.parametrize("variable", ["REQUESTS_CA_BUNDLE", "CURL_CA_BUNDLE"])
def test_the_node_itself_is_asked_past_no_proxy_but_with_the_authorities_of_the_environment(
    kestro, configured, monkeypatch, variable
):
    authority = trustme.CA()
    bundle = Path(tempfile.mkdtemp(), "authority.pem")
    authority.cert_pem.write_to_path(bundle)
    for name in ("REQUESTS_CA_BUNDLE", "CURL_CA_BUNDLE"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv(variable, str(bundle))
    proxy = Proxy()
    for name, value in proxy.variables.items():
        monkeypatch.setenv(name, value)
    settings.write(CENTRAL="https://localhost:8443")
    Service("https://localhost:8443", authority=authority).route("PATCH", "/api/node/update", json={"packages": []})
    assert kestro.node.Central().update({}) == {"packages": []}
    # A redirect on the node's own address takes no proxy either.
    files.write(ORIGIN / ".env", "IP_ORIGIN=127.0.0.1\nMANAGER_TOKEN=manager-secret\n")
    manager = Service("http://localhost:7000")
    manager.route("GET", API + "settings", status=307, headers={"Location": API + "settings/"})
    manager.route("GET", API + "settings/", json={"answered": True})
    assert kestro.dov.Dov.get_info_from_dov("settings") == {"answered": True}
    assert proxy.requests == []
