"""The command runners, the formatters, and the readers of apt and systemd."""

import os
import sys

import pytest

from rig import files, programs
from rig.commands import tool
from rig.programs import Program
from rig.terminal import Terminal


def test_run_command_is_silent_and_ends_the_run_on_failure(belt, capfd):
    assert belt.run_command(command="head -c 5000000 /dev/zero | tee /dev/stderr") is True
    with pytest.raises(SystemExit) as ended:
        belt.run_command("echo noise; exit 2")
    assert ended.value.code == 1
    assert capfd.readouterr() == ("Erro ao executar o comando: echo noise; exit 2\n", "")


def test_run_command_on_a_terminal_ends_a_question_that_nobody_would_see(belt, apt):
    for name in os.listdir("/etc/dpkg/dpkg.cfg.d"):  # as on a server, where dpkg asks about a changed file
        files.remove(f"/etc/dpkg/dpkg.cfg.d/{name}")
    ini = "/etc/site/site.ini"
    old, new = (
        apt.publish("site", version, contents={"/DEBIAN/conffiles": f"{ini}\n", ini: version}) for version in "12"
    )
    tool("dpkg", "--install", old)
    files.write(ini, "changed")
    code = f"from kestro.toolbelt import Toolbelt; Toolbelt.run_command('dpkg --install {new}')"
    terminal = Terminal(sys.executable, "-c", code).wait_for("Erro ao executar o comando: dpkg --install")
    assert terminal.finish() == 1 and open(ini).read() == "changed"


def test_execute_command_gives_the_output_of_a_success_only(kestro):
    cases = {r"printf 'a\r\nb\n'": "a\nb\n", "true": "", "echo a; false": None, r"printf '\377'": None}
    assert {line: kestro.toolbelt.StorageUtils.execute_command(cmd=line) for line in cases} == cases


def test_sizes_step_at_1024(kestro):
    cases = {
        -5: "-5.00 B",
        1023: "1023.00 B",
        1536.0: "1.50 KB",
        2**20 - 1: "1024.00 KB",
        10**12: "931.32 GB",
        2**50 - 1: "1024.00 TB",
        2**50: "1.00 PB",
        2**64: "16384.00 PB",
    }
    assert {size: kestro.toolbelt.StorageUtils.format_size(size_in_bytes=size) for size in cases} == cases


def test_docker_time_stamps_become_report_dates(belt, caplog):
    assert belt.friendly_date_format(date_timestamp="2024-05-01T12:34:56.123456789Z") == "01/05/2024 12:34:56"
    assert [belt.friendly_date_format(bad) for bad in ("2024-05-01 12:34:56", "é" * 30, None)] == [None] * 3
    assert caplog.messages[:2] == ["Kestro Doctor Error - Timestamp não está no formato correto"] * 2
    assert "NoneType" in caplog.messages[2]


def test_source_lists_are_read_by_line(belt, caplog):
    assert belt.get_source_list(source_path=files.write("/tmp/a.list", "a\r\n\n# b\rc")) == ["a", "", "# b", "c"]
    assert belt.get_source_list(files.write("/tmp/a.list")) == []
    assert belt.get_source_list("/tmp/b.list") is None
    assert caplog.messages == ["Arquivo /tmp/b.list não encontrado. Verifique e tente novamente."]
    with pytest.raises(UnicodeDecodeError):
        belt.get_source_list(files.write("/tmp/a.list", b"\xff"))


def test_a_key_ring_only_has_to_exist(belt):
    files.write("/usr/share/keyrings/empty.gpg")
    assert belt.check_gpg_keyring(gpg_key="empty.gpg") is True
    assert belt.check_gpg_keyring("other.gpg") is False
    with pytest.raises(IsADirectoryError):
        belt.check_gpg_keyring("")


def test_the_version_is_the_line_that_apt_shows(belt, apt):
    apt.publish("offered", "1.2-3")
    apt.update()
    assert belt.check_service_version(package="offered") == "Version: 1.2-3"
    assert belt.check_service_version("unheard-of") == "Package not Installed"
    with pytest.raises(ValueError):
        belt.check_service_version("--version")


def test_a_service_is_stopped_unless_systemd_says_otherwise(belt):
    Program("systemctl", stdout="failed\n", status=3).answer("is-active", "nginx", stdout="active\n")
    assert [belt.check_service_status(service=unit) for unit in ("nginx", "redis")] == ["active", "stopped"]
    programs.hide("systemctl")
    assert belt.check_service_status("nginx") == "stopped"


@pytest.mark.parametrize("installed", [[], ["docker-ce"]])
def test_the_inode_clean_up_goes_on_after_a_failed_step(kestro, belt, caplog, installed):
    kestro.functions.is_apt_service_installed = installed.__contains__
    apt = Program("apt-get").answer("clean", status=100)
    docker = Program("docker")
    belt.fix_inodes()
    assert [call[:2] for call in docker.calls] == ([["system", "prune"]] if installed else [])
    assert apt.calls == [["clean"], ["autoremove"], ["autoclean"]]
    failure, *successes = [record.message for record in caplog.records if record.levelname == "WARNING"]
    assert failure.startswith("Error occurred while running 'apt-get clean': ") and "100" in failure
    assert successes == ["Successfully ran 'apt-get autoremove'.", "Successfully ran 'apt-get autoclean'."]
