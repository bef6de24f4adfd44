"""A kill at each file replacement, and a disk that is full at each write, in the flows that rewrite files."""

import contextlib
import itertools
import mmap
import signal
from pathlib import Path

import pytest

from rig import answers, files, programs, stacks
from rig.commands import KESTRO, run
from rig.disks import TinyDisk
from rig.programs import Program
from rig.stacks import EDGE, ORIGIN, RemoteOrigin
from rig.terminal import Terminal

pytestmark = pytest.mark.timeout(900)

ETC = Path("/etc")
BACKUPS = Path("/var/www/backups")
HOST_FILES = [ETC / name for name in ("fstab", "hosts", "hostname", "docker/daemon.json")]
# These are downloaded in one step and filled in by the next. They hold nothing that the second step doesn't know.
FILLED_IN_LATER = {"prometheus.yml", "ds-prometheus.yaml"}


def reinstall_origin(*command):
    return answers.reinstall_origin(Terminal(*command, "install", "vinto")).finish()


def reinstall_edge(*command):
    terminal = answers.describe_edge(Terminal(*command, "install", "vinto-edge"))
    answers.log_in(answers.keep_domains(answers.give_pin(terminal, RemoteOrigin.pin)))
    with contextlib.suppress(AssertionError):  # a fault may come before the question
        terminal.wait_for("[y/N]").enter("y")
    return terminal.finish()


def sync(*command):
    terminal = Terminal(*command, "vinto", "sync")
    with contextlib.suppress(AssertionError):  # a fault comes before the closing message
        answers.give_pin(terminal, RemoteOrigin.pin)
    return terminal.finish()


def plain(*arguments):
    return lambda *command: run(*command, *arguments, stdin="n\n").status


def restore(*command):
    """A restore that ends well has brought the stack up again, and one that fails says that it is down."""
    (archive,) = BACKUPS.glob("dovBackup_CONFIG_*")
    calls_before = len(programs.calls())
    result = run(*command, "vinto", "restore", archive)
    ups = [call for call in programs.calls()[calls_before:] if call[:2] == ["docker", "compose"] and "up" in call]
    assert result.status != 0 or ups, "the stack was not started"
    error = [line for line in result.stderr.splitlines() if line.startswith("kestro: ")]
    if result.status == 1:
        assert result.stdout.splitlines()[-1].startswith("The origin stack is stopped"), result.output
        assert error[-1].startswith("kestro: OSError: [Errno "), result.output
    return result.status


def back_up_and_move_on():
    """The archive holds the files as installed, and each of them changes afterwards."""
    assert run(KESTRO, "vinto", "backup", "config").status == 0
    for path, text in state().items():
        if ORIGIN in path.parents:
            path.write_text(text + "\n")


FLOWS = {
    "origin reinstall": (ORIGIN, reinstall_origin),
    "origin upgrade": (ORIGIN, plain("upgrade", "vinto")),
    "origin mtu": (ORIGIN, plain("vinto", "docker-mtu", "1300")),
    "origin restore": (ORIGIN, restore),
    "edge reinstall": (EDGE, reinstall_edge),
    "edge upgrade": (EDGE, plain("upgrade", "vinto-edge")),
    "edge mtu": (EDGE, plain("vinto", "docker-mtu", "1300")),
    "edge sync": (EDGE, sync),
    "mount": (ETC, plain("vinto", "mount-storage", "nas", "/new")),
    "unmount": (ETC, plain("vinto", "unmount-storage")),
}


def set_scene(directory, code_host):
    """Installs the stack without containers, and then lets the platform move on, so that a flow has work to do."""
    for name in ("docker", "systemctl", "apt", "apt-get", "showmount", "mount", "umount"):
        Program(name)
    files.write("/etc/fstab", "UUID=root / ext4 defaults 0 1\nnas:/old /var/www/storage nfs defaults 0 0\n")
    stacks.publish_files(code_host)
    if directory == ORIGIN:
        manager = stacks.Manager()
        answers.install_origin()
        manager.stop()
    elif directory == EDGE:
        origin = RemoteOrigin()
        answers.succeed(answers.install_edge_by_pin())
        origin.answer["secret-key"] = "the-next-key"
    code_host.files = {key: text + "\nnext: 1\n" for key, text in code_host.files.items()}


def state():
    paths = [*ORIGIN.rglob("*"), *EDGE.rglob("*"), *HOST_FILES]
    return {path: path.read_text() for path in paths if path.is_file() and not path.name.endswith((".bkp", "~"))}


def go_back_to(old):
    for path in [*ORIGIN.rglob("*.bkp"), *EDGE.rglob("*.bkp")]:
        path.unlink()
    for path, text in old.items():
        path.write_text(text)


def kills(_, flow):
    for count in itertools.count(1):
        injection = f"inject=/^rename:signal=KILL:when={count}"
        yield flow("strace", "-o", "/dev/null", "-e", "trace=/^rename", "-e", injection, KESTRO), -signal.SIGKILL


def full_disks(directory, flow):
    disk = TinyDisk(directory, "32m")
    for pages in itertools.count():
        disk.fill(leave=pages * mmap.PAGESIZE)
        status = flow(KESTRO)
        disk.free()
        yield status, 2 if flow is FLOWS["unmount"][1] else 1


@pytest.mark.parametrize("faults", [kills, full_disks])
@pytest.mark.parametrize("name", FLOWS)
def test_each_file_is_the_old_or_the_new_one_and_a_second_run_finishes(code_host, name, faults):
    directory, flow = FLOWS[name]
    set_scene(directory, code_host)
    if flow is restore:
        back_up_and_move_on()
    old = state()
    assert flow(KESTRO) == 0
    new = state()
    assert new != old

    go_back_to(old)
    for attempt, (status, failure) in enumerate(faults(directory, flow)):
        if status == 0:
            break
        assert status == failure
        found = state()
        strays = {path: text for path, text in found.items() if text not in (old[path], new[path])}
        assert found.keys() == old.keys()
        assert all(
            path.name in FILLED_IN_LATER and text in code_host.files.values() for path, text in strays.items()
        ), strays
        assert (flow(KESTRO), state()) == (0, new), f"after fault {attempt}"
        go_back_to(old)
    assert attempt > 0 and state() == new
