"""What the collector holds on to after 200 passes over both roles, with checks that succeed and checks that fail."""

import json
from pathlib import Path

from bench import Figure
from rig import files, settings, streaming
from rig.central import Central
from rig.commands import run_python
from rig.engine import Docker
from rig.programs import Program
from rig.web import Service

WARM_UP, PASSES = 30, 200

# A process of its own, since the stand-in services remember every request.
HOST = f"""
    import itertools, json, os, psutil
    from kestro import harvester

    process, passes, readings = psutil.Process(), itertools.count(1), []

    def gauge():
        if next(passes) in ({WARM_UP}, {WARM_UP + PASSES}):
            readings.append((process.memory_info().rss / 2**20, process.num_fds()))
        if len(readings) == 2:
            with open("/run/readings", "w") as file:
                json.dump(readings, file)
            os._exit(0)

    harvester.COLLECT_INTERVAL = 0
    collector = harvester.Harvester()
    collector.modes["gauge"] = gauge
    collector.init()
"""


def furnish():
    settings.write_platform()
    streaming.engine("origin")
    files.write("/usr/local/etc/der-irevoz/.env", "IP_ORIGIN=10.77.0.2\n")
    files.write("/usr/local/etc/zemo/edges.json", '[{"host": "10.77.0.1"}]')
    files.write("/etc/nginx/conf.d/upstreams.conf", "upstream vod_api { server 10.77.0.1:80; }\n")
    files.write("/var/www/storage/recording")
    files.write("/var/www/backups/dovBackup_FULL.tar.gz")
    Path("/usr/local/etc/kestro").mkdir(exist_ok=True)
    Central().packages["tool-1"] = "1.0.0"
    Service("https://shop.example.org").route("GET", "/")
    docker = Docker()
    docker("run", "-d", "--name", "dov-web", docker.image("web:1"))
    # The real ones would take most of the time, and none of the collector's memory.
    Program("tracepath", stdout=" 1?: [LOCALHOST]  pmtu 1500\n")
    listing = "".join(f"tool-{number}/now 1.0.0 all [installed]\n" for number in range(1000))
    Program("apt", stdout="Package: tool\nVersion: 1.0.0\n").answer("list").answer(
        "list", "--installed", stdout=listing
    )


def measure():
    furnish()
    result = run_python(HOST)
    assert result.status == 0, result.stderr[-2000:]
    for mode, last_label in [("vinto", "Vinto Upgrades"), ("solvik", "Vod Ports")]:
        assert result.stderr.count(f"{mode.upper()} coletado") == WARM_UP + PASSES
        assert isinstance(json.loads(Path(f"/usr/local/etc/kestro/doctor-{mode}.json").read_text())[last_label], list)
    (memory_before, open_before), (memory_after, open_after) = json.loads(Path("/run/readings").read_text())
    yield Figure("memory gained in 200 passes", memory_after - memory_before, 1, at_most=1, unit="MiB")
    yield Figure("descriptors after them, against before", open_after, open_before, at_most=1, unit="open")
