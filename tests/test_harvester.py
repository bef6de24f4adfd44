import datetime
import json
import math
import re
import threading
from pathlib import Path

import pytest

from rig import files, streaming
from rig.commands import run_python, wait_until
from rig.programs import Program

DATA = Path("/usr/local/etc/kestro")
LOG = Path("/var/log/kestro_doctor.log")


@pytest.fixture(autouse=True)
def data_directory():
    DATA.mkdir(parents=True, exist_ok=True)


def passes():
    return LOG.read_text().count("Coleta Finalizada")


def collector_lines():
    return re.findall(r"(?m)^\[KESTRO-DOCTOR\] - (.*?)(?: - \d\d/\d\d/\d{4} \d\d:\d\d:\d\d)?$", LOG.read_text())


def start(harvester, wait_for_passes=1):
    threading.Thread(target=harvester.init, daemon=True).start()
    wait_until(lambda: passes() >= wait_for_passes, timeout=120)


def test_the_modes_are_the_installed_roles(kestro):
    files.write("/usr/local/etc/der-irevoz", "not a directory")
    assert list(kestro.harvester.Harvester().modes) == ["solvik"]
    files.write("/usr/local/etc/outpost/.env")
    assert list(kestro.harvester.Harvester().modes) == ["vinto"]
    streaming.engine("edge")
    assert list(kestro.collector.Harvester().modes) == ["vinto", "solvik"]


@pytest.mark.parametrize("build", ["harvester", "collector"])
def test_a_pass_writes_each_roles_diagnosis(kestro, central, docker, build):
    streaming.engine("vod")
    files.write("/usr/local/etc/outpost/.env", "SERVER_HOST=10.77.0.2\n")
    archive = files.write("/var/www/backups/dovBackup_FULL.tar.gz")
    start(getattr(kestro, build).Harvester())
    assert collector_lines() == [
        "Coleta Iniciada",
        f"VINTO coletado em {DATA}/doctor-vinto.json",
        f"SOLVIK coletado em {DATA}/doctor-solvik.json",
        "Coleta Finalizada",
    ]
    text = (DATA / "doctor-vinto.json").read_text()
    recording = json.loads(text)
    assert text == json.dumps(recording, indent=4) and r"m\u00e1quina" in text
    assert recording["Last Backup"] == str(datetime.datetime.fromtimestamp(int(archive.stat().st_ctime)))
    assert list(json.loads((DATA / "doctor-solvik.json").read_text()))[-1] == "Origin Ports"


def test_a_snapshot_holds_what_json_cannot_as_it_is_shown(kestro):
    harvester = kestro.harvester.Harvester()
    at = datetime.datetime(2024, 5, 1, 13, 45, 10)
    harvester.modes = {"solvik": lambda: {"Last Backup": at, "Path": Path("/x"), "Empty": {}, "Keys": {None: math.inf}}}
    start(harvester)
    assert (DATA / "doctor-solvik.json").read_text() == (
        '{\n    "Last Backup": "2024-05-01 13:45:10",\n    "Path": "PosixPath(\'/x\')",\n    "Empty": {},\n'
        '    "Keys": {\n        "null": Infinity\n    }\n}'
    )


def test_a_builder_that_fails_or_exits_costs_only_its_own_snapshot(kestro):
    earlier = files.write(DATA / "doctor-solvik.json", "{}")
    kestro.harvester.COLLECT_INTERVAL = 0.01
    harvester = kestro.harvester.Harvester()
    harvester.modes.update(broken=lambda: 1 / 0, vinto=dict)
    start(harvester, wait_for_passes=2)
    assert collector_lines()[:10] == 2 * [
        "Coleta Iniciada",
        "Erro na coleta SOLVIK: diagnóstico encerrado com status 1",
        "Erro na coleta BROKEN: division by zero",
        f"VINTO coletado em {DATA}/doctor-vinto.json",
        "Coleta Finalizada",
    ]
    assert earlier.read_text() == "{}"


def test_a_reader_never_sees_half_a_snapshot(kestro):
    kestro.harvester.COLLECT_INTERVAL = 0
    harvester = kestro.harvester.Harvester()
    numbers = iter(range(10**9))
    harvester.modes = {"solvik": lambda: {"pass": next(numbers), "filling": "x" * 500_000}}
    start(harvester)
    reader = f"""
        import json, pathlib

        seen = set()
        while len(seen) < 200:
            seen.add(json.loads(pathlib.Path("{DATA}/doctor-solvik.json").read_text())["pass"])
    """
    assert run_python(reader) == (0, "", "")


def host(ending, daemon=True):
    """Runs a program that starts the collector from a thread, and then goes on with `ending`."""
    return run_python(f"""
        import os, sys, threading, time
        from kestro import harvester

        harvester.COLLECT_INTERVAL = 0
        starter = threading.Thread(target=harvester.Harvester().init, daemon={daemon})
        starter.start()
        starter.join()
        {ending}
    """)


def test_a_host_that_exits_during_a_pass_ends_with_its_own_status(central):
    streaming.engine("edge")
    for delay in (0, 0.01, 0.05, 0.1, 0.2, 0.4, 0.8, 1.6):
        result = host(f"time.sleep({delay}); sys.exit(7)")
        assert result.status == 7 and "Traceback" not in result.stderr, result.stderr


# Builders that are still at work when the host exits.
BUSY_BUILDERS = {
    # An interrupt that lands in one of their finalisers is only reported there, and the builder goes on.
    "drops objects that have finalisers": """
        class Thing:
            pass

        while True:
            weakref.finalize(Thing(), int)
    """,
    # It still runs when the interpreter ends.
    "ignores Ctrl-C": """
        while True:
            try:
                time.sleep(0.01)
            except KeyboardInterrupt:
                pass
    """,
}


@pytest.mark.parametrize("body", BUSY_BUILDERS.values(), ids=BUSY_BUILDERS)
def test_a_host_that_exits_while_a_builder_is_busy_ends_with_its_own_status(kestro, body):
    program = f"""
        import sys, textwrap, threading, time, weakref
        from kestro import harvester

        def builder():
            exec(textwrap.dedent({body!r}))

        harvester.COLLECT_INTERVAL = 0
        collector = harvester.Harvester()
        collector.modes = {{"solvik": builder}}
        starter = threading.Thread(target=collector.init, daemon=True)
        starter.start()
        starter.join()
        time.sleep(0.2)
        sys.exit(7)
    """
    for _ in range(3):
        result = run_python(program)
        assert result.status == 7 and "Traceback" not in result.stderr, result.stderr


def test_what_the_collector_held_goes_before_the_interpreter_ends(central):
    """Its last reference to a client closes sockets, which lets other threads run: not inside C++ once the
    interpreter is ending."""
    streaming.engine("edge")
    program = f"""
        import os, sys, threading, time
        from kestro import harvester

        class SlowToGo:
            def __del__(self, sleep=time.sleep):
                sleep(0.5)
                os.write(1, b"gone")

        collector = harvester.Harvester()
        collector.held = SlowToGo()
        starter = threading.Thread(target=collector.init, daemon=True)
        starter.start()
        starter.join()
        del collector, starter
        while not os.path.exists("{DATA}/doctor-solvik.json"):
            time.sleep(0.01)
        sys.exit(7)
    """
    result = run_python(program)
    assert result.status == 7 and "gone" in result.stdout, result.output


def test_a_check_that_returns_while_the_interpreter_is_ending_does_not_abort_it(configured):
    Program("tracepath", script="touch /run/tracing; until [ -e /run/ending ]; do sleep 0.05; done")
    ending = """
        class SlowEnd:
            def __del__(self, mkdir=os.mkdir, sleep=time.sleep):
                mkdir("/run/ending")
                sleep(1)

        sys.slow_end = SlowEnd()
        while not os.path.exists("/run/tracing"):
            time.sleep(0.01)
        sys.exit(7)
    """
    assert host(ending).status == 7
    assert Path("/run/ending").exists()


def test_started_from_an_ordinary_thread_it_outlives_the_main_one(central):
    streaming.engine("vod")
    watcher = f"""
        def watch():
            threading.main_thread().join()
            while open("{LOG}").read().count("SOLVIK coletado") < 2:
                time.sleep(0.05)
            os._exit(9)

        threading.Thread(target=watch, daemon=True).start()
    """
    assert host(watcher, daemon=False).status == 9
