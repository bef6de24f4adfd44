import errno
import os
import socket
from pathlib import Path

import pytest

from rig import files, network
from rig.commands import tool
from rig.disks import TinyDisk
from rig.programs import Program


@pytest.mark.parametrize(
    "before, after",
    [
        ("127.0.0.1 localhost", "127.0.0.1 localhost\n127.0.1.1 north-1\n"),
        (
            "127.0.1.1\tnode-test alias # ours\n10.0.0.9 node-test-2\n",
            "127.0.1.1 north-1 alias # ours\n10.0.0.9 node-test-2\n",
        ),
    ],
)
def test_the_host_name_changes_in_the_kernel_and_both_files(kestro, before, after):
    files.write("/etc/hosts", before)
    kestro.functions.update_hostname("north-1")
    with pytest.raises(ValueError):
        kestro.functions.update_hostname("a\n10.0.0.6 central.example.org")
    assert (socket.gethostname(), Path("/etc/hostname").read_text()) == ("north-1", "north-1\n")
    assert Path("/etc/hosts").read_text() == after


@pytest.mark.parametrize(
    "before, after",
    [
        ("127.0.1.1 node-test.example.org node-test\n", "127.0.1.1 north-1.example.org north-1\n"),
        (
            "127.0.1.1 db.example.org db\n127.0.1.1\tnode-test.example.org node-test\n",
            "127.0.1.1 db.example.org db\n127.0.1.1 north-1.example.org north-1\n",
        ),
        ("127.0.1.1 db.example.org db\n", "127.0.1.1 db.example.org db\n127.0.1.1 north-1\n"),
    ],
)
def test_the_full_name_follows_the_host_name_on_its_own_line(kestro, before, after):
    files.write("/etc/hosts", "127.0.0.1 localhost\n" + before)
    kestro.functions.update_hostname("north-1")
    assert Path("/etc/hosts").read_text() == "127.0.0.1 localhost\n" + after
    assert tool("hostname", "-f").strip() == after.splitlines()[-1].split()[1]


def test_a_second_run_mends_what_a_stopped_first_run_left(kestro):
    """The kernel has the new name, the files the old one."""
    socket.sethostname("north-1")
    kestro.functions.update_hostname("north-1")
    assert Path("/etc/hosts").read_text().splitlines()[1] == "127.0.1.1 north-1"
    assert (tool("hostname", "-f").strip(), Path("/etc/hostname").read_text()) == ("north-1", "north-1\n")


def test_a_name_longer_than_the_kernel_takes_changes_nothing(kestro):
    hosts = Path("/etc/hosts").read_text()
    with pytest.raises(OSError, match="at most 64 characters") as raised:
        kestro.functions.update_hostname("n" * 65)
    assert raised.value.errno == errno.EINVAL
    assert (socket.gethostname(), Path("/etc/hostname").read_text(), Path("/etc/hosts").read_text()) == (
        "node-test",
        "node-test\n",
        hosts,
    )
    kestro.functions.update_hostname("n" * 64)
    assert socket.gethostname() == "n" * 64


def test_removing_a_directory_follows_no_link_and_empties_a_mount_point(kestro):
    precious = files.write("/srv/elsewhere/recording.ts", "video")
    TinyDisk("/srv/mounted")
    for directory in ("/srv/plain", "/srv/mounted"):
        files.write(f"{directory}/deep/caf\udce9")
        os.symlink("/srv/elsewhere", f"{directory}/deep/link")
    os.symlink("/srv/elsewhere", "/srv/link")
    for path in ("/srv/plain/", "/srv/mounted/", "/srv/link/", "/srv/missing/"):
        kestro.functions.remove_directory(path)
    assert not os.path.lexists("/srv/plain") and os.listdir("/srv/mounted") == []
    assert precious.read_text() == "video"


def test_a_package_counts_as_installed_until_it_is_removed(kestro, apt):
    apt.publish("widget", "1.0")
    apt.install("widget", "1.0")
    assert [kestro.functions.is_apt_service_installed(name) for name in ("widget", "widge")] == [True, False]
    tool("dpkg", "--remove", "widget")
    assert not kestro.functions.is_apt_service_installed("widget")


def test_rtmp_streams_are_forwarded_to_the_latest_origin_only(kestro):
    def targets():
        rules = tool("iptables", "-t", "nat", "-S").splitlines()
        return [rule.split()[-1] for rule in rules if "-j DNAT" in rule]

    systemctl = Program("systemctl")
    for origin, expected in [("10.0.0.8", ["10.0.0.8"]), ("10.0.0.9", ["10.0.0.9"]), (network.ADDRESS, [])]:
        kestro.functions.configure_rtmp_forwarding(origin)
        assert targets() == expected
    assert systemctl.calls[-1] == ["enable", "kestro-rtmp-forwarding.service"]
    tool("systemd-analyze", "verify", "/etc/systemd/system/kestro-rtmp-forwarding.service")
