import socket
import threading
import time
from contextlib import suppress

import pytest

from rig import settings, tls
from rig.mail import PASSWORD, STORED, MailServer
from rig.web import Proxy, Service

ACCOUNT = {**STORED, "origin_address": "10.77.0.2", "to_addr": "operator@example.org"}


@pytest.fixture
def server():
    return MailServer(tls.server_context("localhost"))


def test_the_stored_accounts_send_a_test_mail(kestro, belt, server, monkeypatch):
    api = Service("http://10.77.0.2:5000").route("GET", "/mail", json=[{"id": 1, **STORED, "poster": "x"}])
    proxy = Proxy()  # the request carries the platform's token
    for name, value in proxy.variables.items():
        monkeypatch.setenv(name, value)
    (account,) = belt.get_mail_settings(origin_address="10.77.0.2", dst_email="operator@example.org")
    assert list(account.items()) == list(ACCOUNT.items())
    token = kestro.toolbelt.MAILSERVER_API_TOKEN
    assert len(token) == 128 and api.requests[0].headers["Authorization"] == f"Bearer {token}"
    assert proxy.requests == []

    assert belt.check_smtp(**account) == "Email enviado com sucesso! Verifique a caixa operator@example.org"
    ((sender, recipients, message),) = server.mails
    assert (sender, recipients) == ("tv@north.example", ["operator@example.org"])
    assert (message["Subject"], message["From"]) == ("Teste SMTP", "North TV <tv@north.example>")
    assert message.get_content().strip() == "Teste de SMTP da North - Server 10.77.0.2"


def test_defaults_and_accents(belt, server):
    changes = {"emailsender": "", "namesender": "São João", "organization": "Ação", "to_addr": None, "port": "587"}
    assert belt.check_smtp(**{**ACCOUNT, **changes}).endswith("caixa support@example.org")
    ((sender, recipients, message),) = server.mails
    assert (sender, recipients) == ("login@north.example", ["support@example.org"])
    (author,) = message["From"].addresses
    assert (author.display_name, author.addr_spec) == ("São João", sender)
    assert "Ação" in message.get_content()


def test_failures_are_texts_without_the_password(kestro, server):
    settings.write(SUPPORT_EMAIL=None)
    for changes, reason in [
        ({"password": "wrong-word"}, "535"),
        # The server's answer is shown as Python shows bytes, where these are written otherwise.
        ({"password": "wrong-w\\ord"}, "535"),
        ({"password": "wrong-w\tord"}, "535"),
        ({"password": "wrong-w'\"ord"}, "535"),
        ({"password": "wrong-wörd"}, "ASCII"),
        ({"port": 588}, "refused"),
        ({"port": None}, "NoneType"),
        ({"to_addr": None}, "KESTRO_SUPPORT_EMAIL"),
        ({"namesender": "x\nBcc: other@example.org"}, "header"),
    ]:
        result = kestro.toolbelt.Toolbelt.check_smtp(**{**ACCOUNT, **changes})
        assert result.startswith("Erro ao enviar email - ") and reason in result
        assert "wrong-w" not in result and "xf6" not in result
    assert server.mails == []


@pytest.mark.parametrize("name, trusted", [("localhost", False), ("other.example.org", True), (None, None)])
def test_the_password_goes_only_to_a_verified_server(belt, name, trusted):
    server = MailServer(name and tls.server_context(name, trusted=trusted))
    assert ("CERTIFICATE_VERIFY_FAILED" if name else "STARTTLS") in belt.check_smtp(**ACCOUNT)
    assert server.logins == []


def test_a_silent_mail_server_times_out(belt):
    with socket.create_server(("", 587)):
        assert belt.check_smtp(**ACCOUNT, timeout=0.2) == "Tempo limite de conexão excedido."


class Peer:
    """Takes one connection on the mail port, and plays `script` on it in a thread. `.sent` counts what it sent."""

    def __init__(self, script):
        self.sent = 0
        self._listener = socket.create_server(("", 587))
        threading.Thread(target=self._serve, args=(script,), daemon=True).start()

    def _serve(self, script):
        connection, _ = self._listener.accept()
        with connection, suppress(OSError):
            script(self, connection)

    def send(self, connection, data):
        connection.sendall(data)
        self.sent += len(data)


def trickling_greeting(peer, connection):
    while True:
        peer.send(connection, b"2")
        time.sleep(0.3)


def answering_ehlo(line, times, pause):
    """A script that greets, then answers EHLO with `line` again and again."""

    def script(peer, connection):
        peer.send(connection, b"220 mail.example.org ESMTP\r\n")
        connection.recv(1024)
        for _ in range(times):
            peer.send(connection, line)
            time.sleep(pause)
        time.sleep(600)

    return script


@pytest.mark.timeout(60)
@pytest.mark.parametrize("script", [trickling_greeting, answering_ehlo(b"250-STARTTLS\r\n", 1000, 0.3)])
def test_a_mail_server_that_trickles_gets_three_times_the_time_out_in_all(belt, script):
    Peer(script)
    start = time.monotonic()
    assert belt.check_smtp(**ACCOUNT, timeout=1) == "Tempo limite de conexão excedido."
    assert time.monotonic() - start < 3 + 1


@pytest.mark.timeout(60)
def test_a_mail_server_reply_ends_at_one_mebibyte(belt):
    peer = Peer(answering_ehlo(b"250-" + b"x" * 1018 + b"\r\n", 64 * 1024, 0))
    assert belt.check_smtp(**ACCOUNT, timeout=2) == "Tempo limite de conexão excedido."
    assert peer.sent < 8 * 2**20


@pytest.mark.parametrize("body", [None, "<html>", "{}", f'["{PASSWORD}"]'])
def test_unusable_mail_settings(kestro, belt, caplog, body):
    if body:
        Service("http://localhost:5000").route("GET", "/mail", body=body)
    with pytest.raises(kestro.exceptions.MailSettingsError) as raised:
        belt.get_mail_settings("localhost", None)
    assert raised.value.args == ()
    (line,) = caplog.messages
    assert PASSWORD not in line and kestro.toolbelt.MAILSERVER_API_TOKEN not in line
