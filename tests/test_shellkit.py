import io
import logging
from pathlib import Path

import pytest

from rig import nginx
from rig.commands import run_python
from rig.programs import Program

SEPARATOR = "\n" + "#" * 80 + "\n\n"


def test_a_framed_line_reaches_the_console_the_logger_and_the_end_of_the_log_file(kestro, capsys, caplog):
    caplog.set_level(logging.INFO)
    Path("/var/log/install.log").write_text("earlier\n")
    kestro.shellkit.print_separator("Instalação", "/var/log/install.log")
    assert capsys.readouterr().out == f"{SEPARATOR}Instalação\n{SEPARATOR}"
    assert caplog.messages[1] == "Instalação"
    assert Path("/var/log/install.log").read_text() == f"earlier\n{SEPARATOR}Instalação\n{SEPARATOR}"


@pytest.mark.parametrize("failing", ["exit 7", "kill -KILL $$"])
def test_a_failed_command_ends_the_process_with_status_1_after_its_own_output(failing):
    result = run_python(f"""
        from kestro.shellkit import os_system
        print("before")
        os_system("echo first | cat", "not shown")
        os_system("echo second; {failing}", "Error on second")
        print("not reached")
    """)
    assert (result.status, result.stdout) == (1, "before\nfirst\nsecond\n\nError on second\n\n")


@pytest.mark.parametrize("secret", [False, True])
def test_a_prompt_is_repeated_until_the_answer_is_valid(kestro, monkeypatch, capsys, caplog, secret):
    caplog.set_level(logging.INFO)
    monkeypatch.setattr("sys.stdin", io.StringIO("12\n 4711 \n"))
    assert kestro.shellkit.input_validating("PIN: ", kestro.checkers.validate_pin, secret) == "4711"
    shown = capsys.readouterr().out
    assert shown.count("Invalid value, please enter a different value") == 1
    assert ("4711" in shown, "4711" in caplog.text) == (not secret, not secret)


def test_a_prompt_takes_any_answer_but_the_empty_text(kestro, monkeypatch, capsys):
    monkeypatch.setattr("sys.stdin", io.StringIO("no\nzero\n"))
    assert kestro.shellkit.input_validating("N: ", lambda answer: 0 if answer == "zero" else "") == 0
    assert capsys.readouterr().out.endswith(
        "Invalid value, please enter a different value\n\nN: Value that will be used: 0\n"
    )


def block(head, lines):
    return "\n".join([head + " {", *lines, "}\n"])


def configuration(upstreams, server, locations):
    blocks = [block(f"location {match}", lines) for match, lines in locations.items()]
    return "".join(
        [*(block(f"upstream {n}", lines) for n, lines in upstreams.items()), block("server", server + blocks)]
    )


def test_nginx_accepts_the_templates(kestro, configured):
    kit = kestro.shellkit
    edge = kit.upstreams_edge("10.0.0.2", "10.0.0.1")
    locations = kit.locations_edge("tv.example.org", "North Side")
    assert 'proxy_set_header org "North Side";' in locations["/auth"]
    for text in [
        configuration(kit.upstreams_origin("10.0.0.1"), kit.server2336(), kit.locations_origin()),
        configuration(edge, kit.server80("tv.example.org", False), locations),
        configuration(edge, kit.server80("tv.example.org", True), {}),
        configuration(edge, kit.server443("tv.example.org"), locations),
    ]:
        Path("/tmp/site.conf").write_text(text)
        nginx.provide_certificates(text)
        nginx.assert_accepts("/tmp/site.conf")


def test_a_certificate_is_requested_from_the_chosen_issuer(kestro, configured):
    certbot = Program("certbot")
    zerossl = Program("/usr/local/etc/kestro/zerossl-bot.sh", status=1)
    issuer = kestro.functions.CertIssuer
    assert kestro.shellkit.generate_ssl("a.example; reboot", issuer.LetsEncrypt.value) is True
    assert kestro.shellkit.generate_ssl("b.example", issuer.ZeroSSL.value) is False
    options = "certonly --nginx -n --agree-tos -m certificates@example.org --force-renewal -d".split()
    assert certbot.calls == [[*options, "a.example; reboot"]]
    assert zerossl.calls == [[*options, "b.example", "--zerossl-api-key", "certificate-key-83af"]]
    with pytest.raises(ValueError):
        kestro.shellkit.generate_ssl("--staging", issuer.LetsEncrypt.value)
