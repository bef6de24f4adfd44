import ast
import socket
from pathlib import Path

import pytest

from rig import files
from rig.commands import KESTRO, before_start, run, run_kestro
from rig.terminal import CTRL_C, Terminal

LOG = Path("/var/log/kestro_doctor.log")
TOP_LEVEL = dict(conf="/etc/kestro", daemon=False, yes=False, force=False, quick=False, verbose=False, auto=False)
DOCTOR = dict(
    dict.fromkeys(["fix", "disk_fix", "disk_restore", "mtu", "php_check", "vod_check"], False),
    email=None,
    vinto=None,
    subcommand_vinto=None,
)
INSTALL = dict(upgrade=False, cpu=False, gpu=False)
SOURCE = dict(name=None, arch=None, release=None, section="main", trusted=False)

# Every handler only prints its name and what it was given.
SHOW_HANDLER = """
    from kestro import doctor, node

    def shown(name):
        return lambda *given: print((name, {k: v for k, v in vars(given[-1]).items() if k != "func"}))

    for name in "_daemon _update _install _uninstall _upgrade _restart_vinto _docker_login _vinto _source".split():
        setattr(node, name, shown(name))
    for name in "_doctor _vinto _get_services _get_peering _get_peering_api _container_info".split():
        setattr(doctor.KestroDoctor, name, shown("doctor." + name))
"""


@pytest.mark.parametrize(
    "line, handler, fields",
    [
        ("", "_daemon", {}),
        ("-dya --verb -c /srv", "_daemon", dict(daemon=True, yes=True, auto=True, verbose=True, conf="/srv")),
        ("-y -c /srv update", "_update", {}),
        ("update -yqf", "_update", dict(yes=True, quick=True, force=True)),
        ("-c /srv vinto gate up", "_vinto", dict(conf="/srv", command=["gate", "up"])),
        ("install a b -u --gpu", "_install", dict(INSTALL, package=["a", "b"], upgrade=True, gpu=True)),
        ("uninstall vinto", "_uninstall", dict(package=["vinto"])),
        ("purge vinto", "_uninstall", dict(package=["vinto"])),
        ("remove vinto", "_uninstall", dict(package=["vinto"])),
        ("upgrade vinto --release", "_upgrade", dict(package=["vinto"], release=True)),
        ("restart -f vinto", "_restart_vinto", dict(package=["vinto"], force=True)),
        ("docker login", "_docker_login", dict(package=["login"])),
        ("source", "_source", dict(SOURCE, url="https://central.example.org/ubuntu")),
        ("doctor --fix --email=a@b.c", "doctor._doctor", dict(DOCTOR, fix=True, email="a@b.c")),
        ("doctor vinto", "doctor._vinto", dict(DOCTOR, subcommand_vinto="vinto")),
        ("check-services", "doctor._get_services", {}),
        ("check-peering", "doctor._get_peering", {}),
        ("check-peering-api", "doctor._get_peering_api", {}),
        ("container a b", "doctor._container_info", dict(vinto_container=["a", "b"])),
    ],
)
def test_a_command_line_reaches_its_handler(configured, line, handler, fields):
    result = run_kestro(*line.split(), env=before_start(SHOW_HANDLER))
    assert result.status == 0
    assert ast.literal_eval(result.stdout) == (handler, {**TOP_LEVEL, **fields})


def test_a_line_that_does_not_fit_is_a_usage_error():
    for line in ["nothing", "doctor foo", "doctor --disk", "doctor vinto -h", "vinto share -y", "container -h"]:
        result = run_kestro(*line.split())
        assert (result.status, result.stdout) == (2, ""), line
        assert result.stderr.startswith("usage: kestro")


def test_the_help_needs_no_setting_and_no_docker():
    result = run_kestro("--help")
    assert (result.status, result.stderr) == (0, "")
    assert (
        "{doctor,check-services,check-peering,check-peering-api,install,uninstall,purge,remove,upgrade,restart,"
        "update,source,vinto,docker,container}"
    ) in result.stdout
    lines = [line.strip() for line in run_kestro("vinto", "-h").stdout.splitlines()]
    assert (
        lines[lines.index('Default is "full"') + 1] == "restore: restore backup from file, specify tar.gz backup file"
    )
    assert "login: opens the wizard to login" in run_kestro("docker", "-h").stdout
    assert run_kestro() == (0, "", "")


def test_an_error_is_one_line_with_its_traceback_in_the_log():
    files.write("/usr/local/etc/zemo/engine.yml", "mode: [")
    assert run_kestro("--help") == (1, "", "kestro: EngineNotFoundError: Erro ao processar o arquivo engine.yml.\n")
    assert "Traceback (most recent call last)" in LOG.read_text()


@pytest.mark.parametrize(
    "content, error",
    [("mode: [", "ParserError"), ("mode: vod\n\x07", "ReaderError"), (b"mode: \xff\n", "UnicodeDecodeError")],
)
def test_an_engine_configuration_that_cannot_be_read_is_named(content, error):
    files.write("/usr/local/etc/vod/engine.yml", content)
    result = run_kestro("--help")
    assert (result.status, result.stdout) == (1, "")
    assert result.stderr.startswith(f"kestro: {error}: ") and result.stderr.count("\n") == 1
    assert "/usr/local/etc/vod/engine.yml" in result.stderr


def test_a_settings_record_that_cannot_be_read_is_named(configured):
    for name, content in [("docker-compose.dov.yml", ""), (".env", "IP_ORIGIN=10.77.0.2\n"), (".info_data", "x")]:
        files.write(f"/usr/local/etc/der-irevoz/{name}", content)
    result = run_kestro("upgrade", "vinto")
    assert result.status == 1
    assert result.stderr.endswith("kestro: DecodeError: /usr/local/etc/der-irevoz/.info_data: Not enough segments\n")


@pytest.mark.parametrize("arguments", [[], ["doctor", "vinto"], ["source", "local"]])
def test_a_closed_standard_output_is_said_before_anything_is_done(arguments):
    files.write(LOG, "earlier\n")
    result = run("sh", "-c", '"$@" >&-', "sh", KESTRO, *arguments)
    assert result == (1, "", "kestro: standard output is closed\n")
    assert LOG.read_text() == "earlier\n"
    assert not Path("/etc/apt/sources.list.d/local.list").exists()


def test_ctrl_c_prints_no_traceback():
    terminal = Terminal(KESTRO, "install", "accelkit").wait_for("(CPU/GPU)").type(CTRL_C)
    assert terminal.finish() == 130
    assert "Traceback" not in terminal.transcript


def test_a_default_host_name_stops_the_guarded_commands_only(configured):
    socket.sethostname("vinto")
    guarded = ["update", "purge x", "upgrade x", "restart x", "docker x"]
    guarded += ["doctor", "doctor vinto", "check-services", "check-peering", "container x"]
    for line in guarded:
        result = run_kestro(*line.split())
        assert result.status == 1 and result.stdout.startswith("Invalid hostname 'vinto'"), line
    for line in ["source", "vinto docker-mtu 1400", "check-peering-api"]:
        result = run_kestro(*line.split())
        assert result.status == 0 and "Invalid hostname" not in result.output, line
