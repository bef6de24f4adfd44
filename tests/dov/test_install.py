"""The origin's flows, through the command, the real dialogs and the real engine."""

import socket
import stat
from pathlib import Path

import pytest

from rig import answers, files, network, nginx, settings
from rig.commands import KESTRO, kestro_output, run_kestro, tool
from rig.programs import Program
from rig.stacks import (
    LONGEST_DOMAIN,
    ORIGIN,
    ORIGIN_CONTAINERS,
    ORIGIN_KEYS,
    env_of,
    origin_keys,
    publish_images,
    record_of,
)
from rig.terminal import CTRL_C, ESCAPE, SIZES, Terminal

DOWNLOADS = """.env.example docker-compose.dov.yml docker-compose-packetizer.yml nimble.conf db-nodeexporter.yml
der-irevoz.json ds-prometheus.yaml prometheus.yml alertmanager.yml email.tmpl""".split()


def install():
    return Terminal(KESTRO, "install", "vinto")


def mtu_of(docker):
    return docker("exec", "dov-packetizer", "cat", "/sys/class/net/eth0/mtu")


def test_an_install_leaves_a_running_stack_whose_files_their_programs_accept(stacks, docker):
    terminal = answers.log_in(answers.describe_origin(install()), password="wrong")
    answers.log_in(terminal.wait_for("Usuário ou senha inválidos").enter())
    assert not ORIGIN.exists()
    answers.succeed(answers.confirm(terminal))

    assert docker.running() == ORIGIN_CONTAINERS
    assert socket.gethostname() == "north-1"
    env = env_of(ORIGIN)
    assert [env[key] for key in ("UUID", "HOSTNAME", "APP_NAME", "IP_ORIGIN", "DOCKER_MTU", "TIME_ZONE")] == [
        *("17", "north-1", "North TV", network.ADDRESS, "1400", "America/Sao_Paulo")
    ]
    assert env["VITE_WEB_PRIMARY_COLOR_LIGHT_play.example"] == "#112233"
    assert record_of(ORIGIN)["domain_list"] == list(answers.DOMAINS)
    assert {stat.S_IMODE((ORIGIN / name).stat().st_mode) for name in (".env", ".info_data")} == {0o600}
    assert len(set(origin_keys().values())) == 4
    assert [key for key in origin_keys().values() if key.strip("'") in terminal.transcript] == []

    nginx.assert_accepts(ORIGIN / "nginx/*.conf")
    tool("logrotate", "--debug", "/etc/logrotate.d/vinto")
    assert "org-1" in tool("amtool", "config", "routes", "--config.file", ORIGIN / "alertmanager/alertmanager.yml")
    assert f"http://{network.ADDRESS}:9091" in next(ORIGIN.glob("grafana/**/ds-prometheus.yaml")).read_text()
    assert f"{network.ADDRESS}:9100" in (ORIGIN / "prometheus/prometheus.yml").read_text()
    assert len(stacks.alertmanager.requests) == 1
    assert stacks.manager.edges == [
        {"host": answers.EDGE_ADDRESS, "domain": "tv.example.org", "label": "Edge", "organization_id": 1}
    ]
    report = kestro_output("doctor", "vinto") + Path("/var/log/kestro_doctor.log").read_text()
    assert all(name in report for name in ORIGIN_CONTAINERS)


def test_wrong_answers_are_asked_again_with_the_others_kept(stacks):
    terminal = install().wait_for("Iniciando instalação").enter()
    terminal.wait_for("Preencha").fill("x", "edge-1", "North TV", "10.9.9.9", "10.77.0.3")
    for refusal, correction in [
        ("UUID Inválido!", ["17"]),
        ("Hostname Inválido!", [None, "north-1"]),
        ("IP Origin não consta nas interfaces da máquina!", [None, None, None, network.ADDRESS]),
    ]:
        terminal.wait_for(refusal).enter().wait_for("Preencha").fill(*correction)
    terminal.wait_for("Lista de domínios").choose("Continuar").wait_for("A lista de domínios está vazia").enter()
    terminal.wait_for("Lista de domínios").choose("Adicionar").wait_for("Insira o novo").enter("a.example; evil")
    terminal.wait_for("Domínio inválido!").enter().wait_for("Insira o novo").enter("a.example")
    terminal.wait_for("Lista de domínios").choose("Continuar")
    terminal.wait_for("Tema Claro").fill("112233", "0x1234", "112233", "112233")
    terminal.wait_for("Tema Claro Cor Secundária Inválida!").enter().wait_for("Tema Escuro").fill(None, "abcdef")
    answers.log_in(terminal).wait_for("App Name: North TV").press("Cancelar")
    assert terminal.wait_for("Instalação Cancelada").enter().finish() == 0
    assert not ORIGIN.exists() and socket.gethostname() == "node-test"


@pytest.mark.parametrize("size", SIZES.values(), ids=SIZES)
def test_every_screen_of_an_install_fits_a_domain_of_253_characters(stacks, size):
    other = LONGEST_DOMAIN[:-61] + "e" * 61
    terminal = Terminal(KESTRO, "install", "vinto", rows=size[0], columns=size[1])
    terminal.wait_for("Iniciando instalação").enter()
    terminal.wait_for("Preencha").fill("17", "north-1", "North TV", network.ADDRESS, "10.77.0.3")
    terminal.wait_for("Lista de domínios").choose("Adicionar").wait_for("Insira o novo").enter(LONGEST_DOMAIN)
    terminal.wait_for("Lista de domínios").choose("dddd").wait_for("Editando domínio").enter(other)
    terminal.wait_for("Lista de domínios").choose("Continuar").wait_for("Tema Claro").fill(*answers.COLORS)
    # The confirmation shows the domain whole, in the lines that dialog wraps.
    answers.log_in(terminal).wait_for("Confirme os dados")
    assert f"Domínios:-{other}" in terminal.characters and LONGEST_DOMAIN not in terminal.characters
    assert terminal.press("Cancelar").wait_for("Instalação Cancelada").enter().finish() == 0


def test_a_host_name_longer_than_the_kernel_takes_is_asked_again(configured):
    env = files.write(ORIGIN / ".env", f"UUID=17\nHOSTNAME={'n' * 65}\nPROJECT_NAME=TV\nIP_ORIGIN={network.ADDRESS}\n")
    before = env.read_text()
    terminal = install().wait_for("Iniciando reinstalação").enter()
    terminal.wait_for("Deseja alterar alguma informação?").enter().wait_for("Hostname Inválido!").enter()
    terminal.wait_for("Deseja alterar alguma informação?").fill(None, "north-1")
    terminal.wait_for("Lista de domínios").type(ESCAPE)
    assert terminal.wait_for("Instalação Cancelada").enter().finish() == 0
    assert (env.read_text(), socket.gethostname()) == (before, "node-test")


def test_cancel_at_the_login_sends_nothing_to_the_registry(configured):
    docker = Program("docker")
    terminal = answers.describe_origin(install()).wait_for("Login:").enter("operator").wait_for("Senha:").type(ESCAPE)
    assert terminal.wait_for("Instalação Cancelada").enter().finish() == 1
    assert [call[0] for call in docker.calls] == ["logout"] and not ORIGIN.exists()


def test_ctrl_c_ends_an_install_with_status_2(configured):
    assert install().wait_for("Iniciando instalação").type(CTRL_C).finish() == 2


def test_a_missing_setting_stops_the_install_before_the_first_screen(configured):
    settings.write(GITLAB_TOKEN=None)
    result = run_kestro("install", "vinto")
    assert result.status == 1 and "KESTRO_GITLAB_TOKEN" in result.output and not ORIGIN.exists()


def test_reinstalls_and_upgrades_keep_the_keys_the_colours_and_the_mtu(origin, docker):
    kestro_output("vinto", "docker-mtu", "1300", stdin="maybe\ny\n")
    assert mtu_of(docker) == "1300"
    env = env_of(ORIGIN)
    rules = files.write(ORIGIN / "nimble/rules.conf", "the streams")
    # As an editor may leave them; the refresh key keeps the form that the installer writes.
    edited = (ORIGIN / ".env").read_text()
    for key, line in [
        ("SECRET_KEY", "SECRET_KEY = "),
        ("PASS_KEY", "PASS_KEY\t=  "),
        ("MANAGER_TOKEN", "MANAGER_TOKEN ="),
    ]:
        edited = edited.replace(f"\n{key}={env[key]}\n", f"\n{line}{env[key]} \n")
    assert edited.count(" \n") == 3
    files.write(ORIGIN / ".env", edited, 0o600)

    answers.succeed(answers.reinstall_origin(install()))
    assert (env_of(ORIGIN), rules.read_text()) == (env, "the streams")
    recorded = record_of(ORIGIN)["env_fields"]
    assert {key: recorded[key] for key in ORIGIN_KEYS} == {key: env[key].strip("'") for key in ORIGIN_KEYS}
    for options, tag in [(["--release"], "release-candidate"), ([], "latest")]:
        publish_images(origin.platform.registry, tag)
        kestro_output("upgrade", "vinto", *options)
        image = docker.inspect(docker.inspect("dov-web")["Image"])
        assert image["RepoDigests"][0].endswith(origin.platform.registry.digest("vinto/web", tag))
        assert (env_of(ORIGIN), docker.running(), mtu_of(docker)) == (env, ORIGIN_CONTAINERS, "1300")
    assert len(origin.manager.edges) == 1


@pytest.mark.timeout(600)
@pytest.mark.parametrize(
    "flow",
    [lambda: answers.reinstall_origin(install()).finish(), lambda: run_kestro("upgrade", "vinto").status],
    ids=["reinstall", "upgrade"],
)
def test_a_failed_download_damages_nothing_and_a_second_run_kestro_output(origin, docker, flow):
    code_host = origin.platform.code_host
    assert {name for name, _ in code_host.downloads} == set(DOWNLOADS)
    before = {path: path.read_bytes() for path in ORIGIN.rglob("*") if path.is_file() and path.name != ".info_data"}
    for name in DOWNLOADS:
        code_host.failing = {name: 502}
        assert flow() == 1, name
        assert {path: path.read_bytes() for path in before} == before, name
    code_host.failing = {}
    assert flow() == 0
    assert docker.running() == ORIGIN_CONTAINERS


def test_the_small_commands_work_on_a_running_stack(origin, docker):
    env = env_of(ORIGIN)
    assert kestro_output("vinto", "secret-key") == env["SECRET_KEY"] + "\n"
    assert kestro_output("vinto", "pass-key") == env["PASS_KEY"].strip("'") + "\n" and env["PASS_KEY"].endswith("='")
    assert answers.share_pin() == (ORIGIN / "pin.txt").read_text()

    web = docker.inspect("dov-web")
    kestro_output("restart", "vinto")
    restarted = docker.inspect("dov-web")
    assert restarted["Id"] == web["Id"] and restarted["State"]["StartedAt"] > web["State"]["StartedAt"]

    kestro_output("vinto", "docker-network", "10.70.0.0/16")
    docker.restart()
    kestro_output("restart", "vinto", "--force")
    assert docker.inspect("dov-web")["NetworkSettings"]["Networks"]["vinto-origin"]["IPAddress"].startswith("10.70.")

    registry = origin.platform.registry
    docker("logout", registry.address)
    answers.succeed(answers.log_in(Terminal(KESTRO, "docker", "login")))
    registry.push("vinto/web", kind="nginx")
    assert f"New Update [{registry.digest('vinto/web')[7:19]}]" in kestro_output("update", "-q", "-y")
    assert "New Update" not in kestro_output("update", "-q")
    assert docker.inspect("dov-web")["Image"] != web["Image"]
