"""NFS and LVM mounts, as `findmnt` reads them from the table."""

import json
import os
import stat
from pathlib import Path
from subprocess import CalledProcessError

import pytest

from rig import files, programs
from rig.commands import kestro_output, run_kestro, tool
from rig.programs import Program

FSTAB = Path("/etc/fstab")
BACKUP = Path("/etc/fstab.bkp")
STORAGE = Path("/var/www/storage")
MOUNTED_ALREADY = "kestro: ValueError: /var/www/storage is a mount point already: unmount it first\n"
DENIED = "mount.nfs: access denied by server while mounting nas:/a"
OTHERS = "# /var/www/storage is below\nUUID=root / ext4 defaults 0 1\nnas:/storage /var/www/storage2 nfs defaults 0 0\n"
OLD_VOLUME = "UUID=old\t/var/www/storage/ ext4 defaults 0 1\n"
LVM_STEPS = ["pvcreate", "vgcreate", "lvcreate", "mkfs.ext4", "mount", "blkid"]


@pytest.fixture(autouse=True)
def tools(configured):
    files.write(FSTAB, OTHERS + OLD_VOLUME)
    os.mknod("/tmp/disk", stat.S_IFBLK | 0o600, os.makedev(8, 16))
    names = ["apt-get", "showmount", "umount", "vgchange", "vgremove", "pvremove", *LVM_STEPS]
    return {name: Program(name, stdout="new\n" if name == "blkid" else "") for name in names}


def storage_mounts():
    assert FSTAB.read_text().startswith(OTHERS)
    table = json.loads(tool("findmnt", "--fstab", "--json"))["filesystems"]
    return [(row["source"], row["fstype"]) for row in table if row["target"].rstrip("/") == "/var/www/storage"]


def test_a_mount_replaces_the_earlier_line_and_the_unmount_removes_only_that(tools):
    kestro_output("vinto", "mount-storage", "nas.example", "/my videos\\; reboot")
    assert tools["mount"].calls == [["nas.example:/my videos\\; reboot", "/var/www/storage"]]
    assert storage_mounts() == [("nas.example:/my videos\\; reboot", "nfs")]
    assert BACKUP.read_text() == OTHERS + OLD_VOLUME
    mounted = FSTAB.read_text()
    kestro_output("vinto", "unmount-storage")
    assert (FSTAB.read_text(), BACKUP.read_text()) == (OTHERS, mounted)
    # Nothing to take away, so the copy stays the one from before the unmount.
    kestro_output("vinto", "mount-storage", "nas.example", "/b")
    assert BACKUP.read_text() == mounted


def test_a_storage_that_is_mounted_already_is_not_mounted_over():
    STORAGE.mkdir(parents=True)
    tool("/usr/bin/mount", "-t", "tmpfs", "recordings", STORAGE)
    result = run_kestro("vinto", "mount-storage", "nas", "/a")
    assert (result.status, result.output) == (1, MOUNTED_ALREADY)
    assert programs.calls() == [] and FSTAB.read_text() == OTHERS + OLD_VOLUME


@pytest.mark.parametrize(
    "program, answer, said",
    [
        ("mount", {"status": 32, "stderr": "mount.nfs: access denied by server while mounting\nnas:/a\n"}, DENIED),
        ("showmount", {"script": "sleep 10"}, "showmount -e nas: no answer within 1 second"),
    ],
    ids=["mount", "showmount"],
)
def test_a_failed_mount_says_in_its_one_line_what_went_wrong(tools, program, answer, said):
    tools[program].answer(**answer)
    result = run_kestro("vinto", "mount-storage", "nas", "/a")
    (line,) = result.output.splitlines()
    assert result.status == 1 and line.startswith("kestro: CalledProcessError: Command ") and said in line
    assert said in Path("/var/log/kestro_doctor.log").read_text()
    assert FSTAB.read_text() == OTHERS + OLD_VOLUME


def test_what_fails_or_is_refused_leaves_the_table_alone(dov, tools):
    for host, directory in [("-oexec", "/a"), ("nas", "/a\nevil / nfs"), ("nas\t", "/a"), ("", "/a")]:
        with pytest.raises(ValueError):
            dov.mount_storage(host, directory)
    for device in ("/etc/hostname", "/dev/missing", "--all"):
        with pytest.raises(ValueError):
            dov.mount_lvm_storage(device)
    assert programs.calls() == []

    tools["mount"].answer(status=32, stderr="access denied")
    with pytest.raises(CalledProcessError) as failure:
        dov.mount_storage("nas", "/a")
    assert "access denied" in str(failure.value.output)
    tools["umount"].answer(status=32)
    assert run_kestro("vinto", "unmount-storage").status == 2
    assert FSTAB.read_text() == OTHERS + OLD_VOLUME


def test_a_new_volume_takes_the_place_of_the_old_one(dov):
    dov.mount_lvm_storage("/tmp/disk")
    assert [call[0] for call in programs.calls()] == ["vgchange", "vgremove", "pvremove", *LVM_STEPS]
    assert storage_mounts() == [("UUID=new", "ext4")]


@pytest.mark.parametrize("step, status", [*((step, 5) for step in LVM_STEPS), ("blkid", 0)])
def test_a_failing_step_stops_there_and_leaves_no_line_to_block_the_boot(dov, tools, step, status):
    tools[step].answer(status=status)
    with pytest.raises(CalledProcessError):
        dov.mount_lvm_storage("/tmp/disk")
    assert (programs.calls()[-1][0], storage_mounts()) == (step, [])
