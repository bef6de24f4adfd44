"""What the commands decide themselves; the installers' own work is tested with the installers."""

import os
import socket
import tarfile
from pathlib import Path

import pytest

from rig import files
from rig.commands import KESTRO, before_start, run_kestro
from rig.disks import TinyDisk
from rig.programs import Program
from rig.terminal import Terminal

ORIGIN_ENV, EDGE_ENV = "/usr/local/etc/der-irevoz/.env", "/usr/local/etc/outpost/.env"
GATES = Path("/usr/local/etc/outpost/nginx")
BACKUPS = Path("/var/www/backups")
MTU_RULE = "MTU value must be an integer, between 0 and 1500\n"
MTU_FLOOR = "MTU value must be 0, or between 68 and 1500: Linux takes no MTU below 68\n"

SHOW_CALLS = """
    from kestro import functions
    from kestro.node import Dov, Outpost

    for owner, names in [
        (Dov, "install uninstall upgrade share configure_docker_mtu restore_backup mount_storage"),
        (Outpost, "install uninstall upgrade sync configure_docker_mtu gate_up"),
        (functions, "compose_restart compose_recreate configure_docker_network"),
    ]:
        for name in names.split():
            label = f"{owner.__name__}.{name}"
            setattr(owner, name, lambda *given, label=label: print(label, *(repr(a) for a in given if a is not None)))
"""


@pytest.fixture
def both_stacks():
    files.write(ORIGIN_ENV, "IP_ORIGIN=10.77.0.2\n")
    files.write(EDGE_ENV)
    for compose_file in ["der-irevoz/docker-compose.dov.yml", "outpost/docker-compose.outpost.yml"]:
        files.write(f"/usr/local/etc/{compose_file}")


def kestro_says(line, **options):
    """The status and the output, less the complaint about docker that comes first where a stack has no engine."""
    result = run_kestro(*line.split(), **options)
    return result.status, result.output.replace("Docker API não está acessível. Verifique o serviço do Docker.\n", "")


@pytest.mark.parametrize(
    "line, output",
    [
        ("install vinto more", "Dov.install"),
        ("install vinto-edge", "Outpost.install"),
        ("uninstall vinto", "Dov.uninstall"),
        ("purge vinto-edge", "Outpost.uninstall"),
        ("upgrade vinto", "Dov.upgrade 'latest'\nStarted upgrade of vinto..."),
        ("upgrade vinto-edge --release", "Outpost.upgrade 'release-candidate'\nStarted upgrade of vinto-edge..."),
        ("restart vinto -f", "kestro.functions.compose_recreate 'origin'\nStarted forced restart of vinto..."),
        ("restart vinto-edge", "kestro.functions.compose_restart 'edge'\nStarted restart of vinto-edge..."),
        ("vinto share", "Dov.share"),
        ("vinto sync", "Outpost.sync"),
        ("vinto docker-network 10.70.0.0/16", "kestro.functions.configure_docker_network '10.70.0.0/16'"),
        ("vinto docker-mtu 1500", "Dov.configure_docker_mtu 1500\nOutpost.configure_docker_mtu 1500"),
        ("vinto restore atar.gz more", "Dov.restore_backup 'atar.gz'"),
        ("vinto mount-storage nas /export", "Dov.mount_storage 'nas' '/export'"),
        ("vinto gate up more", "Outpost.gate_up"),
    ],
)
def test_the_work_goes_to_the_right_stack(both_stacks, line, output):
    assert kestro_says(line, env=before_start(SHOW_CALLS)) == (0, output + "\n")


@pytest.mark.parametrize(
    "line, status, output",
    [
        ("uninstall x", 1, 'Escolha para desinstalar entre "vinto" e "vinto-edge"\n'),
        ("restart x", 1, "Invalid argument\n"),
        ("vinto docker-network a b", 1, "Specify a network for docker\n"),
        ("vinto docker-mtu", 1, "specify a MTU value for docker\n"),
        ("vinto docker-mtu 0", 0, ""),
        ("vinto docker-mtu -1", 1, MTU_RULE),
        ("vinto docker-mtu 1501", 1, MTU_RULE),
        ("vinto docker-mtu 1", 1, MTU_FLOOR),
        ("vinto docker-mtu 67", 1, MTU_FLOOR),
        ("vinto docker-mtu x", 1, MTU_RULE + "invalid literal for int() with base 10: 'x'\n"),
        ("vinto backup", 1, "backup can be run on der-irevoz only\n"),
        ("vinto restore", 1, "Specify backup tar.gz file\n"),
        ("vinto restore a.tgz", 1, "The backup file must be a compressed tar.gz file\n"),
        ("vinto mount-storage nas", 1, "vinto mount-storage receives only host and directory as parameters\n"),
        ("vinto gate up", 1, "kestro vinto gate can only be run on vinto-edge\n"),
    ],
)
def test_a_refused_command_calls_nothing(line, status, output):
    assert kestro_says(line, env=before_start(SHOW_CALLS)) == (status, output)


def test_an_unknown_action_lists_the_known_ones(both_stacks):
    heading = "Invalid argument. Please use one of the following commands:"
    status, output = kestro_says("vinto x")
    first, second, *actions, last = output.splitlines()
    assert (status, first, second, last) == (1, heading, "Available vinto commands:", " " * 12)
    assert (len(actions), actions[2]) == (10, " " * 16 + "secret-key: show vinto secret-key")
    status, output = kestro_says("vinto gate x")
    assert (status, [line.split(":")[0] for line in output.splitlines()]) == (1, [heading[:-1], "\tup", "\trm"])


NOTHING_THERE = "Não foi encontrado uma instalação do {} nesta máquina\n"
SEPARATOR = "\n" + "#" * 80 + "\n\n"


def ignored(stack, word):
    """Printed, and logged after the command's own line."""
    lines = SEPARATOR + f"{stack} update ignored, has no docker compose file\n" + SEPARATOR
    return lines + f"Started upgrade of {word}...\n" + lines


@pytest.mark.parametrize(
    "scene, line, status, output",
    [
        ({}, "", 0, ""),
        ({}, "vinto docker-mtu 1400", 0, ""),
        ({}, "check-peering-api", 0, None),
        ({}, "doctor vinto", 0, None),
        ({}, "upgrade x", 1, "Invalid argument\n"),
        ({}, "docker x", 1, "Invalid argument\n"),
        ({}, "vinto x", 1, None),
        ({EDGE_ENV: ""}, "vinto gate x", 1, None),
        ({}, "vinto share", 1, NOTHING_THERE.format("DER-Irevoz")),
        ({}, "vinto sync", 1, NOTHING_THERE.format("OUTPOST")),
        ({ORIGIN_ENV: ""}, "upgrade vinto", 1, ignored("DOV ORIGIN", "vinto")),
        ({EDGE_ENV: ""}, "upgrade vinto-edge", 1, ignored("OUTPOST", "vinto-edge")),
        ({ORIGIN_ENV: "PASS_KEY=\n"}, "vinto secret-key", 1, "Variable not found\n"),
        ({ORIGIN_ENV: "SECRET_KEY=\n"}, "vinto pass-key", 1, "Variable not found\n"),
        ({}, "container dov-web", 1, "Não é possível executar o Docker VINTO - Docker not Found\n"),
    ],
)
def test_a_command_ends_with_1_when_it_refuses_or_finds_nothing_to_act_on(scene, line, status, output):
    """Only the diagnosis, help, no words at all, and an MTU for no stack end with 0 without doing anything."""
    for path, content in scene.items():
        files.write(path, content)
    said = kestro_says(line)
    assert said[0] == status, said
    assert output is None or said[1] == output


def test_a_stack_is_not_upgraded_by_an_outdated_agent(apt):
    apt.install("kestro", "1.2.0")
    apt.publish("kestro", "1.2.1")
    apt.update()
    hint = "\nkestro has upgrades available.\n\nInstall the latest kestro package to upgrade.\n"
    assert kestro_says("upgrade vinto", env=before_start(SHOW_CALLS)) == (1, hint)


def test_other_packages_go_to_apt_after_a_default_host_name_is_replaced(apt):
    apt.publish("tool", "1.0")
    apt.update()
    assert run_kestro("install", "-u", "tool").status == 0
    assert run_kestro("install", "tool", "unheard-of").status == 1
    assert "must not begin with '-'" in run_kestro("install", "--", "tool", "--yes").stderr
    assert apt.installed("tool") is None

    socket.sethostname("origin")
    # The kernel takes 64 characters.
    result = run_kestro("install", "tool", stdin=f"edge-1\n{'n' * 65}\nnorth-1\n")
    assert result.stdout.count("Hostname inválido, não pode ser o hostname padrão\nInsira um novo hostname:") == 3
    assert (result.status, socket.gethostname(), apt.installed("tool")) == (0, "north-1", "1.0")


@pytest.mark.parametrize("accepted", [True, False])
def test_the_status_of_a_login_is_the_registrys_answer(configured, docker, registry, accepted):
    terminal = Terminal(KESTRO, "docker", "login").wait_for("Login:").enter(registry.user)
    terminal.wait_for("Senha:").enter(registry.password if accepted else "not-the-password")
    if not accepted:
        terminal.wait_for("Usuário ou senha inválidos").enter()
    assert terminal.finish() == (0 if accepted else 1)


def test_the_keys_are_shown_whole():
    assert "FileNotFoundError" in run_kestro("vinto", "secret-key").stderr
    files.write(ORIGIN_ENV, "SECRET_KEY=a=b\nPASS_KEY='c2VjcmV0='\n")
    assert kestro_says("vinto secret-key") == (0, "a=b\n")
    assert kestro_says("vinto pass-key") == (0, "c2VjcmV0=\n")
    files.write(ORIGIN_ENV, "PASS_KEY=''\n")
    assert kestro_says("vinto pass-key") == (0, "\n")
    files.write(ORIGIN_ENV)
    assert kestro_says("vinto pass-key") == (1, "Variable not found\n")


def test_a_backup_is_complete_when_the_command_ends(both_stacks):
    BACKUPS.mkdir(parents=True)
    files.write("/var/db/dov/dump.rdb", os.urandom(5_000_000))
    assert kestro_says("vinto backup")[0] == 0
    (archive,) = BACKUPS.iterdir()
    assert archive.name.startswith("dovBackup_FULL_") and "PROCESSING" not in archive.name
    with tarfile.open(archive) as tar:
        assert tar.getmember("var/db/dov/dump.rdb").size == 5_000_000


def test_a_backup_that_made_no_archive_fails_whatever_older_ones_exist(both_stacks):
    older = files.write(BACKUPS / "dovBackup_FULL_01_01_2020_000000.tar.gz", "older")
    TinyDisk(BACKUPS).fill()
    for line, reason in [("vinto backup", "No space left"), ("vinto backup other", "Invalid backup type")]:
        status, output = kestro_says(line)
        assert status == 1 and reason in output
    assert list(BACKUPS.glob("dovBackup*")) == [older]


def test_a_failed_unmount_and_ctrl_c_end_with_status_2():
    Program("umount", status=32)
    assert kestro_says("vinto unmount-storage")[0] == 2
    interrupted = "import signal, kestro.dov; kestro.dov.Dov.share = lambda: signal.raise_signal(signal.SIGINT)"
    assert kestro_says("vinto share", env=before_start(interrupted)) == (2, "")


def test_gates_are_listed_and_removed(both_stacks):
    others = ["upstreams.conf", "delivery/x", "cache/x", "cache_aexample/x", "aexample.conf_1.bkp"]
    for name in ["aexample.conf", "bexample.conf", *others, "cexample.conf.kestro~"]:
        files.write(GATES / name)
    assert kestro_says("vinto gate") == (0, "- aexample\n\n- bexample\n\n")
    assert kestro_says("vinto gate rm") == (1, "kestro vinto gate rm must receive a domain to remove\n")
    assert kestro_says("vinto gate rm a.example") == (0, "")
    assert kestro_says("vinto gate") == (0, "- bexample\n\n")

    outside = files.write(GATES.parent / "other.conf")
    assert kestro_says("vinto gate rm ../other") == (2, f"[Errno 2] No such file or directory: '{GATES}//other.conf'\n")
    assert kestro_says("vinto gate rm upstreams") == (
        2,
        "kestro vinto gate rm: upstreams.conf is not a domain's file\n",
    )
    assert outside.exists() and (GATES / "upstreams.conf").exists()


def test_a_dialog_without_a_terminal_says_so_before_anything_changes(configured, both_stacks):
    for line in ["vinto share", "vinto sync", "vinto gate up"]:
        status, output = kestro_says(line)
        assert (status, output.count("\n")) == (1, 1), (line, output)
        assert output.startswith("kestro: DialogError: ") and "needs a terminal" in output, line
    assert not Path(ORIGIN_ENV).with_name("pin.txt").exists()


@pytest.mark.parametrize("line", ["vinto share", "vinto sync", "vinto gate up", "install vinto"])
def test_a_flow_for_root_alone_ends_with_1_for_another_user(both_stacks, line):
    os.chmod("/root", 0o711)  # the node's copy, where the interpreter may be
    terminal = Terminal("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", KESTRO, *line.split())
    assert terminal.wait_for("Este método requer privilégios de usuário root").enter().finish() == 1
