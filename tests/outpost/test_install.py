"""The edge's flows, through the command, the real dialogs and a real nginx container."""

import re
from pathlib import Path

import pytest
import requests

from rig import answers, files, network, settings
from rig.commands import KESTRO, kestro_output, run_kestro
from rig.programs import Program
from rig.stacks import (
    EDGE,
    LONGEST_DOMAIN,
    ORIGIN,
    ORIGIN_CONTAINERS,
    certificate_files,
    certificate_program,
    env_of,
    passed_on,
    publish_images,
    secrets_of,
    start_operators_service,
)
from rig.terminal import SIZES, Terminal

TV, PLAY = ("tv.example.org", "north"), ("http://play.example", "south")


def served(scheme="http"):
    return [passed_on(domain, scheme) for domain in ("tv.example.org", "play.example")]


def gate_up_session(domain, issuer):
    terminal = Terminal(KESTRO, "vinto", "gate", "up").wait_for("Lista de domínios").choose(domain)
    return terminal.wait_for("Escolha o emissor").choose(issuer)


def gate_up(domain, issuer):
    return gate_up_session(domain, issuer).finish()


def nginx_files():
    return {path.name: path.read_text() for path in (EDGE / "nginx").glob("*.conf")}


def test_an_edge_installed_by_pin_serves_each_domain_over_tls_and_shows_no_secret(stacks, remote_origin, docker):
    certificate_program("tv.example.org", "play.example")
    terminal = answers.succeed(answers.install_edge_by_pin("LetsEncrypt"))
    assert docker.running() == {"edge-proxy"}
    assert served("https") == [TV, PLAY]
    assert (
        requests.get("http://tv.example.org/", allow_redirects=False).headers["Location"] == "https://tv.example.org/"
    )
    assert env_of(EDGE)["SECRET_KEY"] == remote_origin.answer["secret-key"]

    shown = terminal.transcript + kestro_output("upgrade", "vinto-edge")
    shown += "".join(path.read_text() for path in Path("/var/log").glob("[kv]*.log"))
    secrets = [*secrets_of(EDGE), settings.PLATFORM["GITLAB_TOKEN"], stacks.platform.registry.password]
    assert "SECRET_KEY=*" in shown and [secret for secret in secrets if secret in shown] == []


def test_an_edge_beside_its_origin_needs_no_answers_of_its_own(origin, docker):
    terminal = answers.describe_edge(Terminal(KESTRO, "install", "vinto-edge"))
    terminal.wait_for("PIN não será solicitado").enter()
    answers.succeed(answers.confirm(answers.log_in(answers.name_organizations(terminal))))
    assert docker.running() == {"edge-proxy", *ORIGIN_CONTAINERS}
    assert served() == [TV, PLAY]
    assert env_of(EDGE)["SECRET_KEY"] == env_of(ORIGIN)["SECRET_KEY"] and origin.pins.requests == []

    origin.platform.registry.push("vinto/edge-proxy", kind="nginx")
    from kestro.toolbelt import Toolbelt

    stale = {row["name"]: row["latest"] != "up-to-date" for row in Toolbelt.check_vinto_upgrades()}
    assert stale == {"vinto/web": False, "vinto/redis": False, "vinto/packetizer": False, "vinto/edge-proxy": True}


@pytest.mark.parametrize("size", SIZES.values(), ids=SIZES)
def test_an_origin_that_lists_a_domain_of_253_characters_leaves_every_screen_usable(stacks, remote_origin, size):
    remote_origin.answer["domain-list"] = [LONGEST_DOMAIN, "tv.example.org"]
    identity = ("18", "south-1", "South TV", remote_origin.address, network.ADDRESS)

    def named():
        terminal = Terminal(KESTRO, "install", "vinto-edge", rows=size[0], columns=size[1])
        answers.give_pin(answers.describe_edge(terminal, identity), remote_origin.pin)
        terminal.wait_for("Gerencie os domínios").choose("dddd (sem org)").wait_for("Insira a organização (")
        terminal.enter("north").wait_for("Gerencie os domínios").choose("tv.example.org")
        return terminal.wait_for("Insira a organização (tv.example.org)").enter("south")

    # The confirmation shows the domain whole, in the lines that dialog wraps.
    terminal = answers.log_in(answers.keep_domains(named())).wait_for("Confirme os dados")
    assert f"-{LONGEST_DOMAIN}→north-tv.example.org→south" in terminal.characters
    assert terminal.press("Cancelar").wait_for("Instalação Cancelada").enter().finish() == 0
    assert not (EDGE / ".info_data").exists()

    terminal = named().wait_for("Gerencie os domínios").choose("dddd (north)")
    terminal.wait_for(f"Edição de {LONGEST_DOMAIN[:4]}").choose("Remover domínio")
    answers.succeed(answers.confirm(answers.log_in(answers.keep_domains(terminal))))
    assert passed_on("tv.example.org") == ("tv.example.org", "south")


def test_a_refused_certificate_fails_the_install_and_gate_up_mends_that_domain_only(stacks, remote_origin):
    certificate_program("play.example")
    terminal = answers.install_edge_by_pin("LetsEncrypt")
    assert terminal.finish() == 1
    assert "SSL Failed, file written without TLS" in terminal.transcript
    assert "Installed Vinto Edge" in terminal.transcript
    assert (passed_on("tv.example.org"), passed_on("play.example", "https")) == (TV, PLAY)

    other = (EDGE / "nginx/playexample.conf").stat()
    assert gate_up("tv.example.org", "LetsEncrypt") == 1
    certificate_program("tv.example.org")
    assert gate_up("tv.example.org", "LetsEncrypt") == 0
    assert served("https") == [TV, PLAY]
    assert (EDGE / "nginx/playexample.conf").stat().st_mtime_ns == other.st_mtime_ns

    assert kestro_output("vinto", "gate").split() == ["-", "playexample", "-", "tvexampleorg"]
    kestro_output("vinto", "gate", "rm", "tv.example.org")
    assert kestro_output("vinto", "gate").split() == ["-", "playexample"]


LIVE = "/etc/letsencrypt/live/tv.example.org"
BROKEN_CERTIFICATE = f"mkdir -p {LIVE} && echo no > {LIVE}/fullchain.pem && echo no > {LIVE}/privkey.pem"


def without_origin_address():
    env = EDGE / ".env"
    files.write(env, re.sub("^IP_ORIGIN=.*$", "IP_ORIGIN=", env.read_text(), flags=re.MULTILINE))


# What gate up is given, the issuer, what it says, and whether the proxy may be restarted.
FAULTS = {
    "a certificate program that leaves no files": (
        lambda: Program("certbot"),
        "LetsEncrypt",
        "SSL Failed, file written without TLS",
        True,
    ),
    "a certificate that nginx can't load": (
        lambda: Program("certbot", script=BROKEN_CERTIFICATE),
        "LetsEncrypt",
        "cannot load certificate",
        False,
    ),
    "an environment file without the origin's address": (
        without_origin_address,
        "Sem Certificado",
        "IP_ORIGIN is empty",
        False,
    ),
}


@pytest.mark.parametrize("fault", FAULTS)
def test_gate_up_ends_1_and_leaves_the_files_and_the_proxy_serving_as_before(edge, docker, fault):
    make_fault, issuer, said, may_restart = FAULTS[fault]
    before, started = nginx_files(), docker.inspect("edge-proxy")["State"]["StartedAt"]
    make_fault()
    terminal = gate_up_session("tv.example.org", issuer)
    assert terminal.finish() == 1 and said in terminal.transcript
    assert nginx_files() == before and served() == [TV, PLAY]
    assert may_restart or docker.inspect("edge-proxy")["State"]["StartedAt"] == started


def test_a_stopped_proxy_is_not_started_on_files_that_its_nginx_refuses(edge, docker):
    before = nginx_files()
    docker("stop", "edge-proxy")
    Program("certbot", script=BROKEN_CERTIFICATE)
    terminal = gate_up_session("tv.example.org", "LetsEncrypt")
    assert terminal.finish() == 1 and "cannot load certificate" in terminal.transcript
    assert nginx_files() == before and docker.running() == set()


def test_after_a_refused_renewal_the_proxy_s_nginx_accepts_what_is_left_and_serves_each_domain_on_a_restart(
    stacks, remote_origin, docker
):
    certificate_program("tv.example.org", "play.example")
    answers.succeed(answers.install_edge_by_pin("LetsEncrypt"))
    before, certificates = nginx_files(), certificate_files()
    Program("certbot", script=BROKEN_CERTIFICATE)
    terminal = gate_up_session("tv.example.org", "LetsEncrypt")
    assert terminal.finish() == 1 and "cannot load certificate" in terminal.transcript
    assert (nginx_files(), certificate_files()) == (before, certificates)
    docker("exec", "edge-proxy", "nginx", "-t")
    docker("restart", "edge-proxy")
    assert served("https") == [TV, PLAY]


def test_a_reinstall_shows_the_same_pairs_and_keeps_the_mtu(edge, remote_origin, docker):
    kestro_output("vinto", "docker-mtu", "1300", stdin="y\n")
    env = env_of(EDGE)
    terminal = answers.give_pin(answers.describe_edge(Terminal(KESTRO, "install", "vinto-edge")), remote_origin.pin)
    terminal.wait_for("tv.example.org (north)").wait_for("play.example (south)")
    answers.succeed(answers.log_in(answers.keep_domains(terminal)).wait_for("[y/N]").enter("y"))
    assert (env_of(EDGE), served()) == (env, [TV, PLAY])
    assert docker("exec", "edge-proxy", "cat", "/sys/class/net/eth0/mtu") == "1300"


def test_an_edge_is_upgraded_restarted_and_uninstalled(edge, docker):
    env = env_of(EDGE)
    publish_images(edge.platform.registry, "release-candidate")
    kestro_output("upgrade", "vinto-edge", "--release")
    proxy = docker.inspect("edge-proxy")
    assert proxy["Config"]["Image"].endswith(":release-candidate")
    assert env_of(EDGE) == env and f"{network.ADDRESS}:9100" in (EDGE / "prometheus/prometheus.yml").read_text()

    kestro_output("restart", "vinto-edge")
    assert docker.inspect("edge-proxy")["State"]["StartedAt"] > proxy["State"]["StartedAt"]
    assert served() == [TV, PLAY]

    kestro_output("uninstall", "vinto-edge")
    assert (docker("ps", "-aq"), docker("images", "-q"), EDGE.exists()) == ("", "", False)
    assert run_kestro("uninstall", "vinto-edge").status == 1


@pytest.mark.parametrize(
    "command, stdin",
    [
        (("restart", "vinto-edge", "-f"), ""),
        (("vinto", "docker-mtu", "1400"), "y\n"),
        (("uninstall", "vinto-edge"), ""),
    ],
    ids=["forced restart", "mtu", "uninstall"],
)
def test_a_take_down_leaves_the_edge_running_beside_an_operators_compose_service(edge, docker, command, stdin):
    name = start_operators_service(docker, EDGE)
    proxy = docker.inspect("edge-proxy")["Id"]
    result = run_kestro(*command, stdin=stdin)
    assert result.status == 1 and f"vinto-edge: {name}." in result.stdout, result.output
    assert docker.running() == {"edge-proxy", name} and docker.inspect("edge-proxy")["Id"] == proxy
    assert served() == [TV, PLAY]
