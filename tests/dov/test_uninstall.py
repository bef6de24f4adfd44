from pathlib import Path

import pytest

from rig import files
from rig.commands import kestro_output, run_kestro, tool
from rig.disks import TinyDisk
from rig.programs import Program
from rig.stacks import ORIGIN

RECORDING, APK = Path("/var/www/storage/camera/1.ts"), Path("/var/www/apks/player.apk")
BACKUPS = Path("/var/www/backups")


@pytest.fixture(autouse=True)
def engine(configured):
    for path in (ORIGIN / ".env", "/var/db/dov/manager/db", RECORDING, APK, BACKUPS / "dovBackup_old"):
        files.write(path, "content")
    return Program("docker")


@pytest.mark.parametrize(
    "replies, left",
    [("n n n", {RECORDING, APK, BACKUPS}), ("y n y y n", {RECORDING, BACKUPS}), ("Y y y yes y", {APK})],
)
def test_data_goes_only_when_asked_twice_and_the_last_backup_always_stays(replies, left):
    TinyDisk(BACKUPS)
    shown = kestro_output("uninstall", "vinto", stdin=replies.replace(" ", "\n") + "\n")
    assert not ORIGIN.exists() and not Path("/var/db/dov").exists()
    assert {path for path in (RECORDING, APK) if path.exists()} | {path.parent for path in BACKUPS.iterdir()} == left
    archive = shown.partition("backup file: ")[2].split()[0]
    assert tool("tar", "-xzOf", archive, "var/db/dov/manager/db") == "content"


def test_without_its_backup_the_uninstall_stops_and_removes_nothing(engine):
    TinyDisk(BACKUPS).fill()
    result = run_kestro("uninstall", "vinto", stdin="y\n" * 5)
    assert result.status == 1 and "nada foi removido" in result.output
    assert engine.calls == [] and (ORIGIN / ".env").exists() and RECORDING.exists()


def test_containers_that_cannot_be_stopped_keep_their_files(engine):
    engine.answer("compose", status=1)
    assert run_kestro("uninstall", "vinto", stdin="y\n" * 5).status == 1
    assert Path("/var/db/dov/manager/db").exists()
