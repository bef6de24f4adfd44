import re
import socket
import threading
import time
from contextlib import suppress
from pathlib import Path
from types import SimpleNamespace
from unittest.mock import Mock

import ldap3
import pydantic
import pytest
import trustme
from ldap3.core.exceptions import LDAPBindError, LDAPException, LDAPStartTLSError

from rig import files, network, settings, tls
from rig.commands import run_python, start, tool, wait_until

HOST = "ldap.example.org"
BASE = "dc=example,dc=org"
UNITS = f"ou=kestro,ou=group,{BASE}"
# Each user's password is "<name>-secret".
USERS = {"ana": "ana", "bia": "bia", "a*": "a*", "x)(cn=*": "x)(cn=*", "Reis, Rui": r"Reis\, Rui", "joão": "joão"}
GROUPS = [
    ("vinto", ["admins"], ["ana"]),
    ("vinto", ["viewers", "watchers"], ["ana", "Reis, Rui"]),
    ("solvik", ["editors"], ["ana", "a*"]),
]


def entry(name, kind, **attributes):
    lines = [f"{key}: {value}\n" for key, values in attributes.items() for value in values]
    return f"dn: {name}\nobjectClass: {kind}\n{''.join(lines)}\n"


def content():
    yield entry(BASE, "domain")
    for unit in [f"ou=People,{BASE}", f"ou=Guests,ou=People,{BASE}", f"ou=group,{BASE}", UNITS]:
        yield entry(unit, "organizationalUnit")
    for product in ("vinto", "solvik"):
        yield entry(f"ou={product},{UNITS}", "organizationalUnit")
    yield entry(f"ou=moved,{UNITS}", "referral", objectClass=["extensibleObject"], ref=[f"ldap://{HOST}/{BASE}"])
    people = {f"uid={escaped}": f"{name}-secret" for name, escaped in USERS.items()}
    for name, password in {**people, "uid=ana,ou=Guests": "guest-secret"}.items():
        yield entry(
            f"{name},ou=People,{BASE}", "account", objectClass=["simpleSecurityObject"], userPassword=[password]
        )
    for product, names, members in GROUPS:
        yield entry(f"cn={names[0]},ou={product},{UNITS}", "posixGroup", cn=names, gidNumber=[1], memberUid=members)


class Directory:
    """A real slapd, of the kind that takes a name without a password for an anonymous login."""

    def __init__(self, name=HOST, trusted=True, start_tls=True):
        home = Path("/run/directory")
        certificate, key = tls.write_certificate(home, name, trusted=trusted)
        lines = [
            *(f"include /etc/ldap/schema/{schema}.schema" for schema in ("core", "cosine", "nis")),
            *([f"TLSCertificateFile {certificate}", f"TLSCertificateKeyFile {key}"] if start_tls else []),
            "allow bind_anon_dn",
            "modulepath /usr/lib/ldap",
            "moduleload back_mdb",
            "database mdb",
            f"suffix {BASE}",
            f"directory {home}",
        ]
        configuration = files.write(home / "slapd.conf", "\n".join(lines) + "\n")
        tool("slapadd", "-f", configuration, stdin="".join(content()))
        self._log = home / "log"
        start(*network.OUTSIDE, "slapd", "-f", configuration, "-h", "ldap:///", "-d", "stats", log=self._log)
        wait_until(lambda: "slapd starting" in self._log.read_text(), "slapd")
        wait_until(lambda: tool(*network.OUTSIDE, "ss", "-Hltn", "sport", "389"), "slapd's port")

    def _count(self, pattern):
        return len(re.findall(pattern, self._log.read_text()))

    def seen(self):
        """How many connections and passwords came, once the client has hung up on all of them."""
        wait_until(lambda: self._count(" ACCEPT from") == self._count(r"fd=\d+ closed"), "the hang-up", timeout=10)
        return {"connections": self._count(" ACCEPT from"), "binds": self._count(" BIND .* method=")}


@pytest.fixture
def login(kestro, configured):
    def attempt(username, password, product="vinto"):
        record = kestro.dirlogin.Authentication(username=username, password=password, product=product)
        return kestro.dirlogin.AuthLdap().authenticate(record)

    return attempt


def test_the_right_password_gives_the_users_own_groups(login):
    directory = Directory()
    expected = [
        ("ana", "vinto", ["admins", "viewers"]),
        ("ana", "solvik", ["editors"]),
        ("bia", "vinto", []),
        ("joão", "vinto", []),
        ("a*", "vinto", []),
        ("a*", "solvik", ["editors"]),
        ("x)(cn=*", "vinto", []),
        ("Reis, Rui", "vinto", ["viewers"]),
    ]
    assert [(name, product, login(name, f"{name}-secret", product)) for name, product, _ in expected] == expected
    assert directory.seen() == {"connections": len(expected), "binds": len(expected)}


def test_nobody_gets_in_as_someone_else(kestro, login):
    directory = Directory()
    names = ["*", "an*", "ana)(uid=*", "ana\0x", "\\61na", "ana+uid=ana", "#ana", "", "nobody"]
    attempts = [("ana", "bia-secret"), ("ana,ou=Guests", "guest-secret"), *((name, "ana-secret") for name in names)]
    for name, password in attempts:
        with pytest.raises(kestro.exceptions.InvalidCredentialsException, match="^Invalid Credentials$") as refusal:
            login(name, password)
        assert isinstance(refusal.value.__context__, LDAPBindError)
    assert directory.seen()["connections"] == len(attempts)


def test_an_empty_password_never_reaches_the_directory(kestro, login):
    directory = Directory()
    with pytest.raises(kestro.exceptions.InvalidCredentialsException, match="^Invalid Credentials$"):
        login("ana", "")
    assert directory.seen() == {"connections": 0, "binds": 0}
    # The client package strips a soft hyphen from a password, which leaves this one empty.
    with pytest.raises((IndexError, LDAPException)):
        login("ana", "\u00ad")
    assert directory.seen()["binds"] == 0


@pytest.mark.parametrize("server", [{"trusted": False}, {"name": "other.example.org"}, {"start_tls": False}], ids=str)
def test_a_server_that_cannot_prove_its_name_gets_no_password(login, server):
    directory = Directory(**server)
    with pytest.raises(LDAPStartTLSError) as failure:  # held, and with it every frame of the client package
        login("ana", "ana-secret")
    assert directory.seen() == {"connections": 1, "binds": 0}
    assert "ana-secret" not in str(failure.value)


def test_a_directory_that_never_answers_fails_the_login_instead_of_holding_it(login):
    silent = "import socket, time; s = socket.socket(); s.bind(('', 389)); s.listen(); time.sleep(3600)"
    start(*network.OUTSIDE, "python3", "-c", silent)
    wait_until(lambda: tool(*network.OUTSIDE, "ss", "-Hltn", "sport", "389"), "the silent port")
    with pytest.raises(LDAPException) as failure:
        login("ana", "ana-secret")
    assert "ana-secret" not in str(failure.value)


class TricklingDirectory:
    """Begins an answer that never ends whole, and sends a byte of it every two seconds, at once or after StartTLS.
    With `flood`, it sends the answer as fast as it can, and announces more than it will ever send."""

    def __init__(self, after_start_tls, flood=False):
        self._after_start_tls = after_start_tls
        self._flood = flood
        with network.outside():
            self._listener = socket.create_server(("", 389))
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        connection, _ = self._listener.accept()
        with connection, suppress(OSError):
            request = connection.recv(1024)
            if self._after_start_tls:  # a success, with the request's message ID
                connection.sendall(b"\x30\x0c\x02\x01" + request[4:5] + b"\x78\x07\x0a\x01\x00\x04\x00\x04\x00")
                connection = tls.server_context(HOST).wrap_socket(connection, server_side=True)
                connection.recv(1024)
            if self._flood:
                # a message of two gibibytes, nearly all of it one value
                connection.sendall(b"\x30\x84\x7f\xff\xff\xff\x02\x01\x01\x04\x84\x7f\xff\xff\xf6")
                block = bytes(1 << 16)
                while True:
                    connection.sendall(block)
            connection.sendall(b"\x30\x84\x00\x10\x00\x00")  # a message of a mebibyte
            while True:
                time.sleep(2)
                connection.sendall(b"\x00")


@pytest.mark.timeout(120)
@pytest.mark.parametrize("after_start_tls", [False, True])
def test_a_directory_that_trickles_fails_the_login_within_forty_seconds(login, after_start_tls):
    TricklingDirectory(after_start_tls)
    start = time.monotonic()
    with pytest.raises(LDAPException, match="timed out"):
        login("ana", "ana-secret")
    assert time.monotonic() - start < 40 + 2


@pytest.mark.parametrize("after_start_tls", [False, True])
def test_a_directory_whose_answer_never_ends_fails_the_login_at_its_size_limit(login, after_start_tls):
    TricklingDirectory(after_start_tls, flood=True)
    with pytest.raises(LDAPException, match="larger than the limit of 16 MiB"):
        login("ana", "ana-secret")


def ber(tag, content=b""):
    """An element: its tag, its length in as few bytes as it takes, and its content."""
    length = len(content).to_bytes(max(1, (len(content).bit_length() + 7) // 8), "big")
    return bytes([tag]) + (length if len(content) < 0x80 else bytes([0x80 | len(length)]) + length) + content


def message(number, operation):
    return ber(0x30, ber(0x02, bytes([number])) + operation)


def found(number, values=None):
    """A search entry without a name, whose `cn` holds `values` (encoded already), or with no attributes at all."""
    attributes = b"" if values is None else ber(0x30, ber(0x04, b"cn") + ber(0x31, values))
    return message(number, ber(0x64, ber(0x04) + ber(0x30, attributes)))


def done(number):
    return message(number, ber(0x65, ber(0x0A, b"\x00") + ber(0x04) + ber(0x04)))


def nested_past_their_ends(number, depth):
    """An entry whose values are sets that each end where the last one does: the client reads what follows such
    a set both inside it and after it, so each set doubles what it decodes."""
    tail = ber(0x04)
    sets = b""
    for _ in range(depth):  # from the innermost outwards, each header as long as the ones outside it
        sets = b"\x31\x06\x31\x84" + (len(sets) + len(tail)).to_bytes(4, "big") + sets
    return found(number, sets + tail)


def request_of(request):
    """The message ID and the operation's tag of a request, whose lengths the client writes in as few bytes as
    they take."""
    offset = 2 + (request[1] & 0x7F if request[1] & 0x80 else 0)
    return request[offset + 2], request[offset + 3]


class HostileDirectory:
    """Takes StartTLS and the bind of each login, and answers each request after them with `answer(message_id)`:
    pieces of bytes, sent as they come. With `description`, that answers the search for the server's description
    that the client makes after the bind, and `answer` the search for the groups."""

    def __init__(self, *answers, description=None):
        self._description = description
        with network.outside():
            self._listener = socket.create_server(("", 389))
        threading.Thread(target=self._serve, args=(answers,), daemon=True).start()

    def _serve(self, answers):
        success = ber(0x0A, b"\x00") + ber(0x04) + ber(0x04)
        for answer in answers:
            connection, _ = self._listener.accept()
            with connection, suppress(OSError):
                number, _ = request_of(connection.recv(1024))
                connection.sendall(message(number, ber(0x78, success)))
                connection = tls.server_context(HOST).wrap_socket(connection, server_side=True)
                number, _ = request_of(connection.recv(1024))
                connection.sendall(message(number, ber(0x61, success)))
                while (request := connection.recv(1 << 16)) and request_of(request)[1] != UNBIND:
                    chosen = answer if b"memberUid" in request or not self._description else self._description
                    for piece in chosen(request_of(request)[0]):
                        connection.sendall(piece)


UNBIND = 0x42


def endless_entries(number):
    while True:
        yield found(number) * 4096


def entries_then_one_every_five_seconds(number):
    yield found(number) * ((15 << 20) // len(found(number)))
    for _ in range(10):
        time.sleep(5)
        yield found(number)


PEAK_OF_A_LOGIN = """
    import resource, sys
    import kestro.dirlogin as login
    limit = 2 << 30
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))  # a fault ends here, not in the machine's memory
    try:
        record = login.Authentication(username="ana", password="ana-secret", product="vinto")
        print("groups", len(login.AuthLdap().authenticate(record)))
    except Exception as error:
        print(type(error).__name__, error)
    peak = next(line for line in open("/proc/self/status") if line.startswith("VmHWM:"))
    print(int(peak.split()[1]) // 1024, file=sys.stderr)
"""

HOSTILE_ANSWERS = {
    "endless entries": endless_entries,
    "15 MiB of entries, then one every 5 s": entries_then_one_every_five_seconds,
    "one entry of 15 MiB in values of 2 bytes": lambda number: [found(number, ber(0x04) * (15 << 19)), done(number)],
    "sets that run past their ends": lambda number: [nested_past_their_ends(number, 40), done(number)],
    "a message number of 4 MiB": lambda number: [ber(0x30, ber(0x02, b"\x01" * (4 << 20)) + ber(0x65)), done(number)],
}


def one_group(number):
    return [found(number, ber(0x04, b"admins")), done(number)]


@pytest.mark.parametrize("answer", HOSTILE_ANSWERS.values(), ids=HOSTILE_ANSWERS)
def test_a_directory_that_answers_too_much_fails_the_login_before_it_holds_much(configured, answer):
    HostileDirectory(one_group, answer)
    normal, hostile = (run_python(PEAK_OF_A_LOGIN) for _ in range(2))
    assert normal.stdout == "groups 1\n", normal.output
    assert re.fullmatch(
        r"LDAPSocketReceiveError error receiving data: the directory's answer is .*\n", hostile.stdout
    ), hostile.output
    assert int(hostile.stderr) < int(normal.stderr) + 32, hostile.output


def test_the_most_groups_that_a_login_takes_hold_little(configured):
    """Nine elements for each group, and the bind's and the server description's before them."""
    most = 50_000 // 9 - 10

    def groups(number):
        return [b"".join(found(number, ber(0x04, b"group %d" % group)) for group in range(most)), done(number)]

    HostileDirectory(one_group, groups, description=one_group)
    normal, largest = (run_python(PEAK_OF_A_LOGIN) for _ in range(2))
    assert (normal.stdout, largest.stdout) == ("groups 1\n", f"groups {most}\n"), largest.output
    assert int(largest.stderr) < int(normal.stderr) + 32, (normal.stderr, largest.stderr)


def test_a_referral_is_not_followed_with_the_password(kestro, login):
    directory = Directory()
    kestro.functions.PRODUCTS["vinto"] = "moved"
    assert login("ana", "ana-secret") == []
    assert directory.seen() == {"connections": 1, "binds": 1}


def test_a_named_authority_replaces_the_systems(login):
    Directory()
    own = files.write("/etc/kestro/directory-ca.pem", "")
    settings.write(LDAP_CA_FILE=own)
    own.write_bytes(trustme.CA().cert_pem.bytes())
    with pytest.raises(LDAPStartTLSError):
        login("ana", "ana-secret")
    own.write_bytes(tls.CA.cert_pem.bytes())
    files.write(tls.CA_FILE, "")
    assert login("ana", "ana-secret") == ["admins", "viewers"]


def test_without_a_product_the_machine_is_asked_at_most_twice(kestro, login):
    directory = Directory()
    lookup = kestro.functions.get_product_from_machine = Mock(side_effect=[None, "", "", "solvik", "vinto"])
    del kestro.functions.PRODUCTS["solvik"]
    for product in (None, "solvik"):
        with pytest.raises(kestro.exceptions.InvalidProductException, match="^$"):
            login("ana", "ana-secret", product)
    assert directory.seen()["connections"] == 0
    assert login("ana", "ana-secret", None) == ["editors"]
    assert login("ana", "ana-secret", None) == ["admins", "viewers"]
    assert lookup.call_count == 5


@pytest.mark.parametrize("name", ["LDAP_HOST", "LDAP_BASE_DN"])
def test_a_missing_setting_is_named(login, name):
    settings.write(**{name: None})
    with pytest.raises(RuntimeError, match=f"KESTRO_{name}"):
        login("ana", "ana-secret")


def test_the_record_takes_only_whole_logins(kestro):
    for fields in [{}, {"product": "other"}, {"product": None, "password": 1234}]:
        with pytest.raises(pydantic.ValidationError):
            kestro.dirlogin.Authentication(**{"username": "ana", "password": "x", **fields})


def test_the_password_shows_neither_in_the_record_nor_in_its_validation_errors(kestro):
    record = kestro.dirlogin.Authentication(username="ana", password="s3cr3t-pw", product="vinto")
    assert (record.password, record.model_dump()["password"]) == ("s3cr3t-pw", "s3cr3t-pw")
    assert "s3cr3t-pw" not in repr(record) + str(record) and "ana" in repr(record)
    for fields in [{"product": "other"}, {"username": 5, "product": None}, {}]:
        with pytest.raises(pydantic.ValidationError) as raised:
            kestro.dirlogin.Authentication(**{"username": "ana", "password": "s3cr3t-pw", **fields})
        assert "s3cr3t-pw" not in str(raised.value) + repr(raised.value)


def test_the_host_may_bring_its_own_client_package(kestro, configured):
    connection = SimpleNamespace(search=Mock(), entries=[SimpleNamespace(cn=SimpleNamespace(value="admins"))])
    client = SimpleNamespace(
        Server=Mock(), Connection=Mock(return_value=connection), AUTO_BIND_TLS_BEFORE_BIND="tls", core=ldap3.core
    )
    record = kestro.dirlogin.Authentication(username=' "a;(b)\0 ', password="x", product="vinto")
    assert kestro.dirlogin.AuthLdap(ldap_module=client).authenticate(record) == ["admins"]
    user = rf"uid=\ \"a\;(b)\00\ ,ou=People,{BASE}"
    client.Connection.assert_called_once_with(client.Server(), user=user, password="x", auto_bind="tls", read_only=True)
    connection.search.assert_called_once_with(
        search_base=f"ou=vinto,{UNITS}", search_filter=r'(memberUid= "a;\28b\29\00 )', attributes=["cn"]
    )
