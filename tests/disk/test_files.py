import json
import os
import re
import socket
import stat
from datetime import datetime
from pathlib import Path

import pytest

from rig import files, programs
from rig.disks import TinyDisk

BACKUPS = Path("/usr/local/etc/kestro/vinto-disk-config-backup")
RULE = Path("/etc/udev/rules.d/60-kestro-disk-sda.rules")
TUNING = {"scheduler": "none", "nomerges": 2, "nr_requests": 32, "read_ahead_kb": 8192}
FIRST = ("bfq", 0, 60, 128)


def backup_text(**changes):
    return json.dumps({"metadata": {"disk_name": "sda"}, "config": {**TUNING, **changes}})


def test_a_rule_is_written_read_and_removed(disk, block, tools):
    block(model='Evil\nRUN+="/bin/true"')
    assert disk.persist_disk_config(disk_name="sda", **TUNING) == RULE
    assert re.sub(r"\d{4}-[\d-]+T[\d:.]+", "NOW", RULE.read_text()) == (
        "# Kestro Disk Optimization Rule for sda\n"
        "# Generated: NOW\n"
        '# Disk: Evil RUN+="/bin/true" (hdd)\n'
        "\n"
        "# Match disk by name\n"
        'KERNEL=="sda", SUBSYSTEM=="block", ACTION=="add|change", \\\n'
        '  ATTR{queue/scheduler}="none", \\\n'
        '  ATTR{queue/nomerges}="2", \\\n'
        '  ATTR{queue/nr_requests}="32", \\\n'
        '  ATTR{queue/read_ahead_kb}="8192"\n'
    )
    assert disk.check_persisted_disk_config("sda") == TUNING
    assert [disk.remove_persisted_disk_config("sda") for _ in range(2)] == [True, False]
    assert disk.check_persisted_disk_config("sda") is None
    assert tools.udevadm.calls == [["control", "--reload-rules"]] * 2


def test_no_name_gets_out_of_its_place_in_a_rule(disk, sda, block, fails):
    for scheduler in ('none", RUN+="/bin/true', "none\n", "$env{X}", ""):
        with fails("Invalid scheduler name: ..."):
            disk.persist_disk_config("sda", **{**TUNING, "scheduler": scheduler})
    block("sd*")
    with fails("Invalid disk name: 'sd*'"):
        disk.persist_disk_config("sd*", **TUNING)
    assert not list(RULE.parent.glob("60-kestro*"))

    other = files.write(RULE.with_name("70-other.rules"), 'ATTR{queue/scheduler}="bfq"')
    RULE.with_name("60-kestro-disk-x").mkdir()
    assert disk.check_persisted_disk_config("x/../70-other") is None
    assert not disk.remove_persisted_disk_config("x/../70-other") and other.exists()


def test_failures_around_a_rule(disk, sda, tools, fails):
    tools.udevadm.answer(status=1)
    with fails("Failed to reload udev rules: ...udevadm..."):
        disk.persist_disk_config("sda", **TUNING)
    RULE.write_text(RULE.read_text().replace('"32"', '"many"'))
    with fails(f"Failed to read udev rule '{RULE}': ..."):
        disk.check_persisted_disk_config("sda")
    programs.hide("udevadm")
    with fails(f"Failed to remove udev rule '{RULE}': ..."):
        disk.remove_persisted_disk_config("sda")


def test_the_other_lines_of_sysctl_conf_keep_their_bytes(disk):
    others = [b"# S\xe3o Paulo, vm.dirty_ratio=1\r\n", b"vm.dirty_bytes=0\n\n", b"kernel.x = 1"]
    real = files.write(
        "/etc/x/real.conf", b"  vm.dirty_ratio = 40\nvm.dirty_background_ratio=3\r\n".join(others), 0o640
    )
    os.symlink(real, "/etc/x/link.conf")
    disk.persist_dirty_ratios(dirty_ratio=12, sysctl_conf="/etc/x/link.conf")
    assert real.read_bytes() == b"".join(others) + b"\nvm.dirty_background_ratio=5\nvm.dirty_ratio=12\n"
    assert real.stat().st_mode & 0o777 == 0o640


def make_special(kind, path):
    """What the writer must leave alone, made at `path`."""
    if kind == "socket":
        socket.socket(socket.AF_UNIX).bind(str(path))
    elif kind == "directory":
        path.mkdir()
    elif kind == "FIFO":
        os.mkfifo(path)
    else:
        os.mknod(path, kind | 0o666, os.makedev(1, 3))
    return stat.S_IFMT(os.lstat(path).st_mode)


@pytest.mark.parametrize("kind", [stat.S_IFCHR, stat.S_IFBLK, "FIFO", "socket", "directory"])
@pytest.mark.parametrize("behind_a_link", [False, True])
def test_the_writer_replaces_nothing_but_a_regular_file(disk, kind, behind_a_link, fails):
    special = Path("/root/special")
    made = make_special(kind, special)
    path = Path("/etc/x/sysctl.conf") if behind_a_link else special
    if behind_a_link:
        path.parent.mkdir()
        path.symlink_to(special)
    error = "[Errno 21] Is a directory" if kind == "directory" else "[Errno 22] Not a regular file"
    error = f"{error}: '{path}'" + (f" -> '{special}'" if behind_a_link else "")
    with fails(f"Failed to persist dirty ratios to '{path}': {error}"):
        disk.persist_dirty_ratios(sysctl_conf=str(path))
    with fails(f"Failed to save template to '{path}': {error}"):
        disk.save_template_to_file(disk.DEFAULT_TEMPLATE, path)
    assert stat.S_IFMT(os.lstat(special).st_mode) == made
    assert os.path.islink(path) == behind_a_link
    assert not list(path.parent.glob("*kestro~"))


def test_a_full_disk_leaves_every_file_as_it_was(disk, sda, fails):
    old = {name: "old\n" for name in ("sysctl.conf", "template.json", RULE.name)}
    for name, content in old.items():
        files.write(f"/etc/x/{name}", content)
    TinyDisk("/etc/x").fill()
    with fails("Failed to persist dirty ratios to '/etc/x/sysctl.conf': ..."):
        disk.persist_dirty_ratios(sysctl_conf="/etc/x/sysctl.conf")
    with fails("Failed to save template to '/etc/x/template.json': ..."):
        disk.save_template_to_file(disk.DEFAULT_TEMPLATE, Path("/etc/x/template.json"))
    with fails(f"Failed to write udev rule to '/etc/x/{RULE.name}': ..."):
        disk.persist_disk_config("sda", **TUNING, udev_rules_dir="/etc/x")
    with fails("Failed to write backup file '/etc/x/sda_backup_....json': ..."):
        disk.apply_recommended_config("sda", "/etc/x")
    assert {path.name: path.read_text() for path in Path("/etc/x").iterdir()} == old
    assert sda.settings == FIRST


def test_backups_in_quick_succession_are_all_kept(disk, block):
    sda = block(model="Disco ã")
    paths = []
    for value in (1, 2, 3):
        sda.set(read_ahead_kb=value)
        paths.insert(0, disk.backup_current_config("sda"))
    assert disk.list_backups("sda") == paths
    assert [json.loads(path.read_text())["config"]["read_ahead_kb"] for path in paths] == [3, 2, 1]

    stamp = json.loads(paths[0].read_text())["metadata"]["timestamp"]
    assert datetime.strptime(paths[0].name, "sda_backup_%Y%m%d_%H%M%S.json") <= datetime.fromisoformat(stamp)
    info = {"type": "hdd", "model": "Disco ã", "size_bytes": 2000398934016, "is_rotational": True}
    offered = ["none", "mq-deadline", "bfq"]
    document = {
        "metadata": {"disk_name": "sda", "timestamp": stamp, "hostname": "node-test", "disk_info": info},
        "config": dict(scheduler="bfq", available_schedulers=offered, nomerges=0, nr_requests=60, read_ahead_kb=3),
    }
    assert paths[0].read_text() == json.dumps(document, indent=2)
    sda.set(read_ahead_kb=4)
    assert (disk.restore_latest_backup("sda"), sda.settings[3]) == (paths[0], 3)


def test_rotation_goes_by_age_and_takes_the_name_literally(disk, sda, fails):
    with fails(f"No backups found for disk 'sda' in '{BACKUPS}'"):
        disk.restore_latest_backup("sda")
    own = [files.write(BACKUPS / f"sda_backup_{letter}.json") for letter in "cafbgde"]
    for age, path in enumerate(own):
        os.utime(path, (0, 4e9 - age))  # in the future, as after a correction of the clock
    others = [files.write(BACKUPS / name) for name in ("sdaa_backup_1.json", "sda_backup_1.json.txt")]
    assert [disk.cleanup_old_backups(name, 0) for name in ("*", "sd?", "sd[a]", "./sda")] == [0, 0, 0, 0]
    assert (disk.cleanup_old_backups("sda"), disk.list_backups("sda")) == (2, own[:5])

    disk.apply_recommended_config("sda")
    *older, made = disk.list_backups("sda")
    assert older == own[:4] and json.loads(made.read_text())["config"]["scheduler"] == "bfq"
    assert all(path.exists() for path in others)


def test_nothing_is_applied_from_a_faulty_backup(disk, sda, fails):
    path = Path("/root/backup.json")
    with fails(f"Backup file '{path}' not found"):
        disk.restore_config_from_backup("sda", path)
    unreadable = ["", "[]", b"\xff", '{"metadata": 1}', '{"metadata": {"disk_name": "sda"}, "config": []}']
    wrong_types = [{"scheduler": 1}, {"nomerges": True}, {"nr_requests": "32"}, {"read_ahead_kb": None}]
    for content, message in [
        *((content, f"Failed to read backup file '{path}': ...") for content in unreadable),
        *((backup_text(**wrong), "Failed to restore config from backup: ... must be ...") for wrong in wrong_types),
        (backup_text().replace("read_ahead_kb", "other"), "Failed to restore config from backup: 'read_ahead_kb'"),
        (backup_text().replace("sda", "sdb"), "Backup is for disk 'sdb', not 'sda'"),
        ("{}", "Backup is for disk 'None', not 'sda'"),
    ]:
        with fails(message):
            disk.restore_config_from_backup("sda", files.write(path, content))
        assert sda.settings == FIRST


def test_a_restore_heeds_a_stated_limit_but_not_the_assumed_one(disk, sda, fails):
    path = files.write("/root/backup.json", backup_text(nr_requests=10000))
    disk.restore_config_from_backup("sda", path)
    assert sda.settings == ("none", 2, 10000, 8192)
    sda.set(nr_requests_max=4096)
    with fails("Failed to restore config from backup: Invalid nr_requests value: 10000. Must be between 1 and 4096"):
        disk.restore_config_from_backup("sda", path)


def test_template_files(disk, fails):
    path = Path("/root/new/template.json")
    with fails(f"Template file '{path}' not found"):
        disk.load_template_from_file(path)
    template = disk.DiskConfigTemplate(disk.Scheduler.BFQ, 1, 64, 256, 3, 7, False)
    disk.save_template_to_file(template, path)
    assert path.read_text() == json.dumps(vars(template), indent=2)
    assert disk.load_template_from_file(path) == template

    path.write_text('{"nr_requests": -3, "note": []}')
    assert disk.load_template_from_file(path) == disk.DiskConfigTemplate(nr_requests=-3)
    for content in ("", "[]", '{"nomerges": null}', '{"dirty_ratio": 1.5}', '{"use_disk_type_scheduler": "no"}'):
        with fails(f"Failed to load template from '{path}': ..."):
            disk.load_template_from_file(files.write(path, content))
