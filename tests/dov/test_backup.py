import errno
import json
import logging
import os
import signal
import stat
import sys
import tarfile
import textwrap
import threading
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

from rig import files
from rig.commands import KESTRO, kestro_output, run_kestro, run_python, start, tool, wait_until
from rig.disks import TinyDisk
from rig.stacks import ORIGIN

BACKUPS = Path("/var/www/backups")
DATABASE = Path("/var/db/dov")


@pytest.fixture(autouse=True)
def scene(configured):
    BACKUPS.mkdir(parents=True)
    for path in (ORIGIN / ".env", ORIGIN / "nginx/default.conf", "/var/www/images/logo.png", DATABASE / "manager/db"):
        files.write(path, "content")


def add_endless_file():
    """It takes no space, and minutes to archive."""
    os.truncate(files.write(DATABASE / "endless"), 1 << 40)


def wait_for_the_run(dov):
    wait_until(lambda: not dov.BACKUP_LOCK.locked(), "the backup's end")


CONFIG = [
    "usr/local/etc/der-irevoz/.env",
    *["usr/local/etc/der-irevoz/nginx/default.conf"] * 2,
    "var/www/images/logo.png",
]
DATA = ["var/db/dov/manager/db"]


@pytest.mark.parametrize("kind, members", [("config", CONFIG), ("database", DATA), ("full", CONFIG + DATA)])
def test_gnu_tar_finds_each_types_files_in_a_private_archive(kind, members):
    files.write(ORIGIN / ".env.1.0.bkp")
    files.write(DATABASE / "prometheus/origin/chunk")
    kestro_output("vinto", "backup", kind)
    (archive,) = BACKUPS.iterdir()
    assert archive.match(f"dovBackup_{kind.upper()}_??_??_????_??????.tar.gz")
    assert stat.S_IMODE(archive.stat().st_mode) == 0o600
    assert sorted(tool("tar", "-tzf", archive).split()) == sorted(members)


def test_files_that_go_between_listing_and_reading_are_left_out(dov, monkeypatch):
    """As redis does with its temporary dump when it renames it."""
    data = DATABASE / "redis-buffet/data"
    temporary = files.write(data / "temp-42.rdb", "new")
    files.write(data / "dump.rdb", "old")
    (data / "latest").symlink_to("dump.rdb")
    listing = os.scandir

    def scandir(directory):
        entries = list(listing(directory))
        if Path(directory) == data:
            temporary.rename(data / "dump.rdb")
            (data / "latest").unlink()
        return entries

    monkeypatch.setattr(os, "scandir", scandir)
    with tarfile.open(dov.create_backup("database")) as tar:
        assert sorted(tar.getnames()) == [*DATA, "var/db/dov/redis-buffet/data/dump.rdb"]
        assert tar.extractfile("var/db/dov/redis-buffet/data/dump.rdb").read() == b"new"


def test_bad_requests_write_nothing(dov):
    for arguments in [("everything",), ("full", "../../x"), ("full", "1\0x"), ("full", "1\nx")]:
        with pytest.raises(ValueError, match="Invalid backup"):
            dov.create_backup(*arguments)
    assert run_kestro("vinto", "backup", "everything").status == 1
    assert os.listdir(BACKUPS) == []


def test_the_ten_youngest_archives_are_kept_and_the_new_one_always(dov):
    future = 4e9
    for number in range(12):
        os.utime(files.write(BACKUPS / f"dovBackup_{number:02}"), (future - number, future - number))
    files.write(BACKUPS / "notes.txt")
    new = dov.create_backup("config")
    assert set(os.listdir(BACKUPS)) == {*(f"dovBackup_{n:02}" for n in range(9)), Path(new).name, "notes.txt"}


def test_the_newest_whole_archive_of_each_type_outlives_the_ten(dov):
    """One full backup, then many config backups: the full one stays, and so at most twelve archives do."""
    removed = [
        "dovBackup_FULL_01_01_2026_000000.tar.gz",
        "dovBackup_FULL_PROCESSING_03_01_2026_000000.tar.gz",  # left by a run that was killed
        "dovBackup_00",
        "dovBackup_CONFIG_01_02_2026_000000.tar.gz",
    ]
    kept = [
        "dovBackup_DATABASE_01_01_2026_000000.tar.gz",
        "dovBackup_FULL_02_01_2026_000000.tar.gz",
        *(f"dovBackup_CONFIG_{day:02}_02_2026_000000.tar.gz" for day in range(2, 11)),
    ]
    by_age = [removed[0], kept[0], kept[1], *removed[1:], *kept[2:]]
    for age, name in enumerate(by_age):
        os.utime(files.write(BACKUPS / name), (1e9 + age, 1e9 + age))
    stamp = json.loads(dov.generate_backup_async("config"))["started_at"]
    wait_for_the_run(dov)
    assert sorted(os.listdir(BACKUPS)) == sorted([*kept, f"dovBackup_CONFIG_{stamp}.tar.gz"])


@pytest.mark.parametrize("gone", ["before its time is read", "after"])
def test_an_archive_that_another_rotation_removed_first_costs_nothing(dov, monkeypatch, gone):
    """Each process has its own lock, so the command and the host may rotate at the same moment."""
    for number in range(11):
        os.utime(files.write(BACKUPS / f"dovBackup_{number:02}"), (1e9 + number, 1e9 + number))
    oldest = str(BACKUPS / "dovBackup_00")
    reading = os.path.getmtime

    def getmtime(path):
        if path == oldest and gone == "before its time is read":
            os.remove(path)
        time = reading(path)
        if path == oldest and gone == "after":
            os.remove(path)
        return time

    monkeypatch.setattr(os.path, "getmtime", getmtime)
    stamp = json.loads(dov.generate_backup_async("config"))["started_at"]
    wait_for_the_run(dov)
    kept = {f"dovBackup_{n:02}" for n in range(2, 11)}
    assert set(os.listdir(BACKUPS)) == {*kept, f"dovBackup_CONFIG_{stamp}.tar.gz"}


def test_an_old_archive_that_cannot_be_removed_leaves_the_new_one_finished(dov, capsys):
    older = [files.write(BACKUPS / f"dovBackup_{number:02}") for number in range(10)]
    # A mount point can't be unlinked: EBUSY. Its time is that of the file mounted on it.
    tool("mount", "--bind", files.write("/tmp/pinned", "pinned"), older[0])
    for number, path in enumerate(older):
        os.utime(path, (1e9 + number, 1e9 + number))
    stamp = json.loads(dov.generate_backup_async("config"))["started_at"]
    wait_for_the_run(dov)
    printed = capsys.readouterr().out
    finished = BACKUPS / f"dovBackup_CONFIG_{stamp}.tar.gz"
    assert f"[OK] Backup config thread finished sucessfully: {finished}" in printed
    assert f"[ERROR] Backup rotation could not remove {BACKUPS}/dovBackup_00: " in printed
    assert tarfile.is_tarfile(finished)
    assert (BACKUPS / "dovBackup_00").read_text() == "pinned"


class ClosedAt:
    """A standard output whose reader goes at one line, as `head` does."""

    def __init__(self, stream, text):
        self.stream, self.text, self.closed = stream, text, False

    def write(self, data):
        self.closed = self.closed or self.text in data
        if self.closed:
            raise BrokenPipeError(errno.EPIPE, "Broken pipe")
        return self.stream.write(data)

    def __getattr__(self, name):
        return getattr(self.stream, name)


STAMP = "01_01_2026_000000"


def console_that_fails(monkeypatch):
    monkeypatch.setattr(sys, "stdout", ClosedAt(sys.stdout, "' created at "))
    return BACKUPS / f"dovBackup_CONFIG_{STAMP}.tar.gz", "[Errno 32] Broken pipe"


def final_name_taken(_):
    final = BACKUPS / f"dovBackup_CONFIG_{STAMP}.tar.gz"
    (final / "taken").mkdir(parents=True)
    return BACKUPS / f"dovBackup_CONFIG_PROCESSING_{STAMP}.tar.gz", f"[Errno 21] Is a directory: '{final}'"


@pytest.mark.parametrize("fault", [console_that_fails, final_name_taken])
def test_an_error_after_the_archive_is_whole_keeps_it(dov, caplog, monkeypatch, fault):
    caplog.set_level(logging.INFO)
    kept, error = fault(monkeypatch)
    dov._run_backup_task("config", STAMP)
    monkeypatch.undo()
    assert (
        f"[ERROR] Backup config thread has been failed: {error}; the whole archive is kept at {kept}" in caplog.messages
    )
    assert [path for path in BACKUPS.glob("dovBackup_*") if path.is_file()] == [kept]
    assert sorted(tarfile.open(kept).getnames()) == sorted(CONFIG)
    assert not dov.BACKUP_LOCK.locked()


def test_a_full_disk_leaves_the_older_archives_no_new_one_and_a_free_lock(dov, capsys):
    older = {f"dovBackup_{number}": "whole" for number in range(10)}
    for name in older:
        files.write(BACKUPS / name, "whole")
    files.write(DATABASE / "noise", os.urandom(1 << 20))
    disk = TinyDisk(BACKUPS)
    disk.fill(leave=1 << 16)

    assert json.loads(dov.generate_backup_async("full"))["status"] == "processing"
    wait_for_the_run(dov)
    assert "[ERROR] Backup full thread has been failed" in capsys.readouterr().out
    assert run_kestro("vinto", "backup").status == 1
    assert {path.name: path.read_text() for path in BACKUPS.iterdir()} == older

    disk.free()
    stamp = json.loads(dov.generate_backup_async("full"))["started_at"]
    wait_for_the_run(dov)
    assert tarfile.is_tarfile(BACKUPS / f"dovBackup_FULL_{stamp}.tar.gz")


def test_of_simultaneous_requests_one_runs_and_the_host_goes_on(dov):
    add_endless_file()
    with ThreadPoolExecutor(8) as pool:
        statuses = [json.loads(answer)["status"] for answer in pool.map(dov.generate_backup_async, ["full"] * 8)]
    assert sorted(statuses) == ["locked"] * 7 + ["processing"]
    # This thread gets here, and sees the archive grow, only if the backup lets it run.
    archive = wait_until(lambda: next(BACKUPS.glob("*_PROCESSING_*"), None))
    wait_until(lambda: archive.stat().st_size > 100_000)
    assert dov.BACKUP_LOCK.locked()


def test_the_lock_is_freed_when_the_thread_cannot_start(dov):
    threading.stack_size(1 << 60)
    with pytest.raises(RuntimeError, match="can't start new thread"):
        dov.generate_backup_async("full")
    assert not dov.BACKUP_LOCK.locked()


INTERRUPTED = "[ERROR] Backup full thread has been failed: the run was interrupted"


def only_error(output):
    (error,) = {line for line in output.splitlines() if line.startswith("[ERROR]")}
    return error


def test_ctrl_c_ends_the_command_with_status_2_and_no_finished_archive():
    add_endless_file()
    for attempt in range(3):
        output = Path(f"/tmp/backup-{attempt}.log")
        command = start(KESTRO, "vinto", "backup", log=output)
        wait_until(lambda: [path for path in BACKUPS.iterdir() if path.stat().st_size])
        command.send_signal(signal.SIGINT)
        assert command.wait() == 2
        assert os.listdir(BACKUPS) == []
        assert only_error(output.read_text()) == INTERRUPTED


def test_a_host_that_ends_during_a_backup_keeps_its_own_status():
    add_endless_file()
    result = run_python("import sys; from kestro.dov import Dov; Dov.generate_backup_async('full'); sys.exit(5)")
    assert result.status == 5, result.output


def test_a_host_that_ends_while_the_archive_grows_says_that_the_run_was_interrupted():
    add_endless_file()
    code = f"""
        import os, sys
        from kestro.dov import Dov
        Dov.generate_backup_async("full")
        while not [name for name in os.listdir("{BACKUPS}") if os.path.getsize("{BACKUPS}/" + name)]:
            pass
        sys.exit(5)
    """
    result = run_python(textwrap.dedent(code))
    assert (result.status, os.listdir(BACKUPS)) == (5, []), result.output
    assert only_error(result.stdout) == INTERRUPTED
