"""The PIN exchange, the domain editor and the port check, each on a terminal of its own."""

import ast
import socket
import sys
from pathlib import Path

import pytest

from rig import answers, files, network, stacks
from rig.commands import KESTRO, before_start, run_kestro, tool
from rig.stacks import EDGE, LONGEST_DOMAIN, ORIGIN, env_of, record_of
from rig.terminal import SIZES, Terminal
from rig.web import SHORTER_EXCHANGES, Proxy, Response, trickle


def step(call, env=None, size=(50, 132)):
    """Runs `Outpost.<call>`, where `d` is a dialog, on a terminal of `size` (rows, columns)."""
    code = f"import dialog; from kestro.outpost import Outpost; d = dialog.Dialog(); result = Outpost.{call}"
    command = (sys.executable, "-c", code + "; open('/tmp/result', 'w').write(repr(result))")
    return Terminal(*command, env=env, rows=size[0], columns=size[1])


def result_of(terminal):
    answers.succeed(terminal)
    return ast.literal_eval(Path("/tmp/result").read_text())


UNUSABLE = [Response("<html>"), [], {"domain-list": []}, {"secret-key": ""}, {"secret-key": "a\nDOCKER_MTU=1"}]


def test_the_pin_is_asked_until_the_origin_gives_a_usable_key(remote_origin):
    files.write(ORIGIN / ".env", "UUID=1\nSECRET_KEY=\n")
    good = remote_origin.answer
    terminal = step(f"resolve_secret_and_domains(d, '{remote_origin.address}')")
    terminal.wait_for(answers.PIN_PROMPT).press("Help").wait_for("O PIN pode ser obtido").enter()
    for pin, answer in [("12a4", good), ("0000", good), *((remote_origin.pin, answer) for answer in UNUSABLE)]:
        remote_origin.answer = answer
        terminal.wait_for(answers.PIN_PROMPT).enter(pin).wait_for("PIN inválido").enter()
    remote_origin.answer = None
    terminal.wait_for(answers.PIN_PROMPT).enter(remote_origin.pin).wait_for("Erro na requisição").enter()
    remote_origin.answer = good
    assert result_of(answers.give_pin(terminal, remote_origin.pin)) == (good["secret-key"], good["domain-list"])
    assert "12a4" not in [request.query["pin"] for request in remote_origin.pins.requests]


@pytest.mark.parametrize(
    "body", [lambda: trickle(b"{}" * 30, every=1), lambda: [b" " * (1 << 20)] * 17], ids=["trickle", "17 MiB"]
)
def test_an_origin_whose_answer_has_no_end_is_one_that_does_not_answer(remote_origin, body):
    remote_origin.pins.route("GET", "/vinto/validate-pin/", lambda _: Response(body=body()))
    terminal = step(f"resolve_secret_and_domains(d, '{remote_origin.address}')", env=before_start(SHORTER_EXCHANGES))
    terminal.wait_for(answers.PIN_PROMPT).enter(remote_origin.pin)
    terminal.wait_for("Verifique a comunicação com o Origin").enter()
    remote_origin.pins.route("GET", "/vinto/validate-pin/", lambda request: remote_origin._validate(request))
    good = remote_origin.answer
    assert result_of(answers.give_pin(terminal, remote_origin.pin)) == (good["secret-key"], good["domain-list"])


def test_a_sync_changes_the_secret_key_and_nothing_else(outpost, code_host, remote_origin):
    stacks.publish_files(code_host)
    outpost.create_config_directory()
    outpost.setup_env(outpost.get_data(18, "south-1", "TV", network.ADDRESS, remote_origin.address, "stale"))
    before, good = env_of(EDGE), remote_origin.answer
    proxy = Proxy()  # the PIN's answer holds the origin's key

    terminal = Terminal(KESTRO, "vinto", "sync", env=proxy.variables)
    terminal.wait_for(answers.PIN_PROMPT).enter("0000").wait_for("Código de status: 403").enter()
    remote_origin.answer = {"secret-key": None}
    terminal.wait_for(answers.PIN_PROMPT).enter(remote_origin.pin).wait_for("PIN inválido").enter()
    assert env_of(EDGE) == before
    remote_origin.answer = good
    answers.succeed(answers.give_pin(terminal, remote_origin.pin))

    assert env_of(EDGE) == {**before, "SECRET_KEY": good["secret-key"]} and before["SECRET_KEY_ALGORITHM"] == "HS256"
    assert record_of(EDGE)["env_fields"]["SECRET_KEY"] == good["secret-key"]
    assert ["SECRET_KEY=stale" in copy.read_text() for copy in EDGE.glob(".env.*.bkp")] == [True]
    assert proxy.requests == []


def test_the_editor_keeps_each_organisation_with_its_domain(configured):
    offered = ["a.example", "b.example", "c.example", "evil.example;"]
    terminal = step(f"handle_domains(d, {offered}, ['a.example', 'b.example'], ['one', None])")

    def menu(row):
        return terminal.wait_for("Gerencie os domínios").choose(row)

    menu("Continuar").wait_for("precisam ter uma organização").enter()
    menu("b.example (sem org)").wait_for("Insira a organização").enter(" two ")
    menu("Adicionar").wait_for("disponível da Origin").choose("evil").wait_for("evil.example; inválido!").enter()
    terminal.wait_for("disponível da Origin").choose("c.example").wait_for("Insira a organização").enter('"')
    terminal.wait_for("inválida.").enter().wait_for("Insira a organização").enter("three")
    menu("a.example").wait_for("Edição de").choose("Remover domínio")
    menu("c.example").wait_for("Edição de").choose("Editar domínio").wait_for("novo domínio").choose("a.example")
    terminal.wait_for("Insira a organização (a.example)").enter()
    assert result_of(menu("Continuar")) == (["b.example", "a.example"], ["two", "three"])


@pytest.mark.parametrize("size", SIZES.values(), ids=SIZES)
def test_every_box_of_the_editor_fits_a_domain_of_253_characters_and_keeps_it_whole(configured, size):
    other, refused = LONGEST_DOMAIN[:-61] + "e" * 61, "ç" * 244 + ".example;"
    offered = [LONGEST_DOMAIN, other, refused, "tv.example.org"]
    terminal = step(f"handle_domains(d, {offered}, [{LONGEST_DOMAIN!r}], [''])", size=size)

    def menu(row):
        return terminal.wait_for("Gerencie os domínios").choose(row)

    # Each shows the domain's end, and the main menu its organisation.
    menu("dddd (sem org)").wait_for("Insira a organização (").enter("north")
    menu("dddd (north)").wait_for("Edição de").choose("Editar domínio")
    terminal.wait_for("Selecione novo domínio para").choose("eeee").wait_for("Insira a organização (").enter()
    # Shortened by code point: its first 15 and its last 16.
    menu("Adicionar").wait_for("disponível da Origin").choose("example;")
    terminal.wait_for(f"Domínio {'ç' * 15}…{'ç' * 7}.ex").wait_for("inválido!").enter()
    terminal.wait_for("disponível da Origin").choose("dddd").wait_for("Insira a organização para").enter("south")
    assert result_of(menu("Continuar")) == ([other, LONGEST_DOMAIN], ["north", "south"])


def test_the_editor_refuses_two_domains_that_would_share_one_file(configured):
    terminal = step("handle_domains(d, [], ['tv.net.example', 'tvnet.example'], ['one', 'two'])")
    terminal.wait_for("Gerencie os domínios").choose("Continuar").wait_for("não podem ser servidos juntos").enter()
    terminal.wait_for("Gerencie os domínios").choose("tvnet.example").wait_for("Edição de").choose("Remover domínio")
    assert result_of(terminal.wait_for("Gerencie os domínios").choose("Continuar")) == (["tv.net.example"], ["one"])


def test_gate_up_without_domains_says_so(configured):
    files.write(EDGE / ".env")
    assert Terminal(KESTRO, "vinto", "gate", "up").wait_for("Nenhum domínio").enter().finish() == 1


@pytest.mark.parametrize("port", [80, 443])
def test_the_port_check_names_the_listener_and_takes_over_a_host_nginx(configured, port):
    with socket.create_server(("", 8080)), socket.create_server(("", 4430)):
        assert result_of(step("check_nginx_ports(d)")) is False
        files.remove("/etc/nginx/sites-enabled")
        files.write("/etc/nginx/conf.d/site.conf", f"server {{ listen {port}; }}")
        tool("nginx")
        terminal = step("check_nginx_ports(d)").wait_for("O serviço nginx").wait_for(f"na porta {port},").enter()
        terminal.wait_for("Edge da SOLVIK?").press("Sim").wait_for("foram copiados").enter()
        assert result_of(terminal) is True
    assert f"listen {port}" in (EDGE / "nginx/site.conf").read_text()


def test_a_sync_without_an_edge_says_so_and_opens_no_screen(configured):
    result = run_kestro("vinto", "sync")
    assert result.status == 1 and "Não foi encontrado uma instalação do OUTPOST nesta máquina" in result.output
    assert not EDGE.exists()


def test_the_registry_logins_hand_over_the_credentials_by_name(kestro, configured, monkeypatch):
    """As a platform's own `kestro.functions` may take them in another order."""
    logins = []

    def gitlab_login(*, user_gitlab, pass_gitlab, log_file=None):
        logins.append((user_gitlab, pass_gitlab, log_file))
        return True

    answers = iter(["ana", "s3cret"] * 2)
    monkeypatch.setattr(kestro.functions, "os_system", lambda *_: None)
    monkeypatch.setattr(kestro.functions, "get_user_input", lambda *_, **__: next(answers))
    monkeypatch.setattr(kestro.functions, "gitlab_login", gitlab_login)
    assert kestro.outpost.Outpost.request_login() is True
    assert kestro.dov.Dov.request_login() is True
    assert logins == [("ana", "s3cret", "/var/log/vinto_edge_install.log"), ("ana", "s3cret", None)]
