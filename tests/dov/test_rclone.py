import datetime
import json
import shlex
import socket
import stat
import sys
from pathlib import Path

import pytest
import requests

from rig import files, network
from rig.commands import start, tool, wait_until
from rig.programs import Program

UNITS = Path("/etc/systemd/system")
DROP_IN = UNITS / "docker.service.d/override.conf"
CONFIG = "/root/.config/rclone/rclone.conf"
PASSWORD = "aVeryLongPasswordThatLooksLikeBase64"


@pytest.fixture(autouse=True)
def systemctl():
    Program("docker-compose")
    return Program("systemctl")


def unit():
    (path,) = UNITS.glob("*rclone*.service")
    return path


OTHER_REMOTES = (
    "[dropbox]\ntype = dropbox\ntoken = {}\n\n[storage_sftp]\ntype = sftp\nhost = old-nas\n\n[nas]\ntype = local"
)


@pytest.mark.parametrize("config", [None, OTHER_REMOTES])
def test_rclone_reaches_an_sftp_server_with_the_remote_of_the_unit(dov, systemctl, config):
    files.write("/srv/sftp/my videos/1.ts")
    start("rclone", "serve", "sftp", "/srv/sftp", "--addr", ":2022", "--user", "nvr", "--pass", PASSWORD)
    network.wait_for_port("127.0.0.1", 2022)
    if config:
        files.write(CONFIG, config, 0o600)
    commands = []
    sys.addaudithook(lambda event, arguments: event == "subprocess.Popen" and commands.append(arguments[1]))
    dov.mount_storage_rclone_sftp("127.0.0.1", 2022, "nvr", PASSWORD, remote_directory="/my videos")

    assert [command for command in commands if PASSWORD in " ".join(map(str, command))] == []
    assert any("rclone" in str(command[0]) for command in commands)
    tool("systemd-analyze", "verify", unit())
    words = shlex.split(unit().read_text().partition("ExecStart=")[2])
    assert tool("rclone", "lsf", words[2], "--config", words[words.index("--config") + 1]) == "1.ts\n"
    assert stat.S_IMODE(Path(CONFIG).stat().st_mode) == 0o600
    remotes = json.loads(tool("rclone", "config", "dump"))
    assert sorted(remotes) == (["dropbox", "nas", "storage_sftp"] if config else ["storage_sftp"])
    assert config is None or remotes["dropbox"] == {"type": "dropbox", "token": "{}"}
    assert f"Requires={unit().name}" in DROP_IN.read_text()
    wait_until(lambda: [call[0] for call in systemctl.calls] == ["daemon-reload", "enable", "start"])


@pytest.mark.parametrize(
    "host, user, password",
    [("nas\n[evil]", "nvr", PASSWORD), ("nas", " nvr", PASSWORD), ("nas", "nvr", PASSWORD + "\ntype = local")],
)
def test_a_setting_that_rclone_would_read_otherwise_is_refused(dov, host, user, password):
    files.write(CONFIG, OTHER_REMOTES, 0o600)
    with pytest.raises(ValueError) as refusal:
        dov.mount_storage_rclone_sftp(host, 22, user, password)
    assert PASSWORD not in str(refusal.value)
    assert (Path(CONFIG).read_text(), list(UNITS.glob("*rclone*"))) == (OTHER_REMOTES, [])


def test_a_directory_cannot_add_lines_to_the_unit(dov):
    dov.add_rclone_mount_to_startup('dropbox:/50% "off"', "/mnt/a\nExecStartPre=/bin/evil")
    tool("systemd-analyze", "verify", unit())
    assert "\nExecStartPre" not in unit().read_text()


@pytest.mark.parametrize("failing", [["rclone"], ["systemctl", "daemon-reload"], ["systemctl", "enable"]])
def test_a_failure_is_raised_without_the_password(dov, capfd, failing):
    Program(failing[0]).answer(*failing[1:], script='echo "$@" >&2', status=1)
    with pytest.raises(Exception, match="Failed to") as failure:
        dov.mount_storage_rclone_sftp("nas", 22, "nvr", PASSWORD)
    assert PASSWORD not in repr(failure.value) + str(capfd.readouterr())


@pytest.mark.parametrize("own_lines", [None, "[Unit]\nAfter=vpn.service\n[Service]\nEnvironment=A=1\n"])
def test_the_unmount_frees_docker_first_and_keeps_the_operators_lines(dov, systemctl, own_lines):
    if own_lines:
        files.write(DROP_IN, own_lines)
    for _ in range(2):
        dov.add_rclone_mount_to_startup("dropbox:/a", "/mnt/a")
    assert DROP_IN.read_text().count("Requires=") == 1
    wait_until(lambda: len(systemctl.calls) == 6)

    systemctl.answer("daemon-reload", script=f"grep -qs Requires {DROP_IN} && exit 1")
    dov.unmount_storage_rclone("/mnt/a")
    assert [call[0] for call in systemctl.calls[6:8]] == ["daemon-reload", "stop"]
    assert (DROP_IN.read_text() if DROP_IN.exists() else None) == own_lines
    assert list(UNITS.glob("*rclone*")) == []


def mount_types(directory):
    """The file systems mounted on `directory`, the last one last."""
    lines = Path("/proc/self/mountinfo").read_text().splitlines()
    return [line.split(" - ")[1].split()[0] for line in lines if line.split()[4] == str(directory)]


@pytest.mark.parametrize("on_top", ["rclone", None])
def test_the_unmount_takes_off_an_rclone_mount_and_nothing_beneath(dov, capsys, on_top):
    """The unit's stop has mostly unmounted rclone already, and left the storage that it covered."""
    storage = Path("/var/www/storage")
    storage.mkdir(parents=True)
    tool("mount", "-t", "tmpfs", "recordings", storage)
    if on_top:
        files.write("/srv/remote/1.ts")
        start("rclone", "mount", "/srv/remote", storage, "--allow-non-empty")
        wait_until(lambda: (storage / "1.ts").exists(), "the rclone mount")
    dov.unmount_storage_rclone(str(storage))
    assert mount_types(storage) == ["tmpfs"]
    assert ("Error unmounting" in capsys.readouterr().out) is not on_top


def test_the_authorisation_displaces_only_the_listener_and_gives_rclones_address(dov):
    listener = start(sys.executable, "-m", "http.server", "--bind", "127.0.0.1", 53682)
    network.wait_for_port("127.0.0.1", 53682)
    # Another service's outgoing connection, which happens to have got the same port.
    with socket.create_server(("127.0.0.1", 9000)), socket.socket() as bystander:
        bystander.bind(("127.0.0.2", 53682))
        bystander.connect(("127.0.0.1", 9000))
        address = dov.authorize_dropbox()["auth_url"]
    assert listener.wait() == -9
    assert "/oauth2/authorize" in requests.get(address, allow_redirects=False).headers["Location"]
    assert stat.S_IMODE(Path("/root/authorization_url.log").stat().st_mode) == 0o600


def test_a_port_lookup_that_hangs_does_not_hold_the_authorisation(dov):
    """lsof blocks on a share whose server has gone, and the host web service waits for this call."""
    Program("lsof", script="exec sleep 600")
    assert dov.authorize_dropbox()["auth_url"].startswith("http://127.0.0.1:53682/auth?state=")


def test_a_token_counts_until_its_expiry_in_any_zone(dov):
    assert dov.is_dropbox_authorized() is False
    for minutes_left, zone, offset in [
        (10, "Z", 0),
        (-10, ".123456789Z", 0),
        (10, ".5-03:30", -210),
        (-10, "+05:45", 345),
    ]:
        moment = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(minutes=minutes_left + offset)
        token = json.dumps({"access_token": "100%", "expiry": f"{moment:%Y-%m-%dT%H:%M:%S}{zone}"})
        files.write(CONFIG, f"[dropbox]\ntype = dropbox\ntoken = {token}\n")
        assert dov.is_dropbox_authorized() is (minutes_left > 0), zone
    with pytest.raises(Exception, match="Failed authorization"):
        dov.mount_dropbox_storage()
