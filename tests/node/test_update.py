import textwrap
from pathlib import Path

import pytest

from rig import files, settings
from rig.commands import before_start, run_kestro
from rig.programs import Program
from rig.web import SHORTER_EXCHANGES, Response, trickle

HEADER = "Installed packages\nName                          |  Current                       |  Latest\n"


def row(name, current, latest=""):
    return f"{name:30}|  {current:30}|  {latest}\n"


@pytest.fixture
def offer(apt, central):
    """Installs a package, and has the server and the repository offer another version of it."""

    def offer(name, installed, offered, **options):
        apt.install(name, installed)
        apt.publish(name, offered, **options)
        central.packages[name] = offered

    return offer


def run_daemon(*options, cycles, code=""):
    """The daemon, with its pauses printed instead of taken, and a Ctrl-C after that many cycles."""
    pauses = f"""
        import itertools, time

        def sleep(seconds, real=time.sleep, count=itertools.count()):
            if seconds < 60:
                return real(seconds)
            print("pause", int(seconds))
            if next(count) == {cycles}:
                raise KeyboardInterrupt

        time.sleep = sleep
    """
    return run_kestro("-d", *options, env=before_start(textwrap.dedent(code) + textwrap.dedent(pauses)))


def test_a_cycle_ends_against_a_central_that_answers_a_byte_at_a_time(central):
    central.route("PATCH", "/api/node/update", lambda _: Response(body=trickle(b'{"packages": []}' * 4, every=1)))
    result = run_daemon("-a", "-y", cycles=1, code=SHORTER_EXCHANGES)
    assert result.status == 130
    address = "https://central.example.org/api/node/update"
    down = f"Error: central is down? Central fetching error: {address}: no whole answer within 60 seconds\n"
    assert result.stdout.split("pause 1200\n") == ["", "Reading packages...\nWaiting central...\n" + down, ""]


def test_a_cycle_reports_shows_and_upgrades_the_managed_packages(apt, central, offer):
    offer("tool", "1.2.0", "1.3.0")
    offer("steady", "2.0.0", "2.0.0")
    offer("unmanaged", "1.0.0", "1.1.0")
    del central.packages["unmanaged"]
    central.packages["absent"] = "1.0.0"
    table = HEADER + row("tool", "1.2.0", "New Update [1.3.0]") + row("steady", "2.0.0")

    result = run_kestro("update")
    assert result.status == 0
    assert result.stdout.startswith("Reading packages...\nWaiting central...\nChecking upgrades...\n")
    assert result.stdout.endswith(table)
    assert apt.installed("tool") == "1.2.0"

    result = run_kestro("update", "-y")
    assert result.status == 0
    assert table + "Upgrading packages...\n" in result.stdout
    assert "Upgrades pending: 1\nyes N | apt install -y --only-upgrade tool\n" in result.stderr
    assert [apt.installed(name) for name in ("tool", "unmanaged", "absent")] == ["1.3.0", "1.0.0", None]
    assert central.inventories[-1]["tool"] == {"current": "1.2.0", "latest": ""}
    assert central.requests[-1].headers["uuid"] == settings.NODE_UUID


def test_an_upgrade_keeps_an_edited_configuration_file(apt, central):
    def contents(text):
        return {"/DEBIAN/conffiles": "/etc/tool.conf\n", "/etc/tool.conf": text}

    apt.install("tool", "1.0.0", contents=contents("old"))
    apt.publish("tool", "1.1.0", contents=contents("new"))
    central.packages["tool"] = "1.1.0"
    edited = files.write("/etc/tool.conf", "edited")
    assert run_kestro("update", "-y").status == 0
    assert (apt.installed("tool"), edited.read_text()) == ("1.1.0", "edited")


def test_the_index_is_refreshed_only_when_needed_and_may_fail(central):
    program = Program("apt", status=100).answer("list").answer("list", "--installed", stdout="tool/now 1.0.0 all\n")
    for offered, options, refreshed in [
        ("1.0.0", "-y", 0),
        ("1.0.0", "-f", 1),
        ("1.1.0", "-v", 1),
        ("1.1.0", "-qf", 0),
    ]:
        central.packages["tool"] = offered
        before = program.calls.count(["update"])
        assert run_kestro("update", options).status == 0
        assert program.calls.count(["update"]) - before == refreshed, options


def test_the_server_can_refuse_automatic_upgrades_only(apt, central, offer):
    offer("tool", "1.0.0", "1.1.0")
    central.automatic_update = False
    result = run_kestro("update", "-ay")
    assert (result.status, result.stdout) == (0, "Reading packages...\nWaiting central...\n")
    assert result.stderr.endswith("Access granted\nUpgrade denied\n")
    assert apt.installed("tool") == "1.0.0"
    assert run_kestro("update", "-y").status == 0
    assert apt.installed("tool") == "1.1.0"


def test_without_the_server_a_cycle_stops(central):
    central.stop()
    result = run_kestro("update", "-y")
    assert result.status == 0
    assert result.stdout.splitlines()[-1].startswith("Error: central is down? Central fetching error: ")
    settings.write(CENTRAL=None)
    result = run_kestro("update")
    assert result.status == 1
    assert "KESTRO_CENTRAL" in result.stderr and str(settings.FILE) in result.stderr


def test_deployed_stacks_are_listed_pulled_and_brought_up(central):
    files.write("/usr/local/etc/der-irevoz/docker-compose.dov.yml")
    files.write("/usr/local/etc/outpost/docker-compose.outpost.yml")
    installers = """
        from kestro.node import Dov, Outpost

        Dov.get_vinto_updates = lambda: [dict(name="w" * 31, current="1.0", latest="1.0 up-to-date")]
        Outpost.get_vinto_edge_updates = lambda: [dict(name="proxy", current="1.0", latest="1.1")]
        Dov.docker_compose_pull = lambda: print("origin pull")
        Dov.up_containers_origin = lambda: print("origin up")
        Outpost.docker_compose_pull = lambda: print("edge pull")
        Outpost.up_containers_edge = lambda: print("edge up")
    """
    table = HEADER + row("w" * 31, "1.0", "1.0 up-to-date") + row("proxy", "1.0", "New Update [1.1]")
    assert run_kestro("update", env=before_start(installers)).stdout.endswith(table)
    result = run_kestro("update", "-y", env=before_start(installers))
    assert result.stdout.endswith(table + "origin pull\norigin up\nedge pull\nedge up\n")


def test_a_failed_upgrade_fails_the_command(offer):
    offer("tool", "1.0.0", "1.1.0", postinst="exit 1")
    result = run_kestro("update", "-y")
    assert result.status == 1
    assert result.stderr.splitlines()[-1].startswith("kestro: CalledProcessError: ")


def test_the_daemon_outlives_a_failing_cycle_and_ends_for_its_own_upgrade(apt, central, offer):
    offer("kestro", "1.2.0", "1.2.1", contents={"/DEBIAN/preinst": "#!/bin/sh\nmkdir /run/tried && exit 1\nexit 0\n"})
    result = run_daemon("-ay", cycles=5)
    assert result.status == 0
    before, failed, upgraded, ended = result.stdout.split("pause 1200\n")
    assert before == ""
    assert failed.endswith("returned non-zero exit status 100.\n")
    assert "Upgrading packages..." in upgraded and ended.endswith(row("kestro", "1.2.1"))
    assert "subprocess.CalledProcessError" in result.stderr
    assert result.stderr.endswith("Self upgrade available, restarting...\n")


def test_a_package_that_never_installs_does_not_keep_an_old_daemon_running(apt, offer):
    apt.install("kestro", "1.2.1")
    offer("tool", "1.0.0", "1.1.0", Depends="unheard-of")
    result = run_daemon("-ay", cycles=2)
    assert result.status == 1
    assert result.stdout.endswith("returned non-zero exit status 100.\n")
    assert result.stderr.endswith("Self upgrade available, restarting...\n")


def test_the_daemon_reads_the_identity_for_each_cycle_and_ends_on_ctrl_c(central):
    def answer(_):
        Path("/etc/kestro/node.uuid").write_text("renewed")
        return {"packages": []}

    central.route("PATCH", "/api/node/update", answer)
    result = run_daemon("-a", cycles=2)
    assert result.status == 130 and "Traceback" not in result.stderr
    assert [request.headers["uuid"] for request in central.requests] == [settings.NODE_UUID, "renewed"]
