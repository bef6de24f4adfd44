"""Backup and restore of a 50 MB SQLite file, 2,000 small files and 12 MB of random bytes.

The database is a table of recorded segments. The gain over gzip depends on such data: the less it repeats itself, the
smaller the gain, and for random bytes there is none.
"""

import contextlib
import io
import itertools
import os
import random
import sqlite3
import sys
import time
from pathlib import Path

from bench import Figure, best_times
from rig import files, settings
from rig.commands import tool
from rig.programs import Program

DATA = Path("/var/db/dov")
REFERENCE = "/var/www/reference.tar.gz"
PEAK_MEMORY = """
from kestro.dov import Dov
Dov.restore_backup(Dov.create_backup("database", "memory"))
print(open("/proc/self/status").read().partition("VmHWM:")[2].split()[0])
"""


def make_data():
    chance = random.Random(1)
    words = ["".join(chance.choices("abcdefghijklmnopqrstuvwxyz", k=chance.randint(3, 9))) for _ in range(3000)]

    def sentence(length):
        return " ".join(chance.choices(words, k=length))

    def segment(second):
        camera, started = f"camera-{chance.randrange(500)}", time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(second))
        state = chance.choice(["stored", "exported", "expired"])
        return camera, started, f"/var/www/storage/{camera}/{second}.ts", state, chance.randrange(10**7), sentence(2)

    for number in range(2000):
        files.write(DATA / f"small/{number % 40}/{number}.json", sentence(150))
    files.write(DATA / "random", os.urandom(12_000_000))
    large = DATA / "manager.sqlite"
    with contextlib.closing(sqlite3.connect(large)) as database:
        database.execute("create table segments (id integer primary key, camera, started, path, state, bytes, note)")
        database.execute("create index by_camera on segments (camera, started)")
        seconds = itertools.count(1_700_000_000)
        while large.stat().st_size < 50_000_000:
            rows = (segment(next(seconds)) for _ in range(5000))
            database.executemany("insert into segments values (null, ?, ?, ?, ?, ?, ?)", rows)
            database.commit()
    return large


def peak_mebibytes():
    return int(tool(sys.executable, "-c", PEAK_MEMORY).split()[-1]) / 1024


def measure():
    settings.write_platform()
    Program("docker")
    from kestro.dov import Dov

    large = make_data()
    content = large.read_bytes()
    with contextlib.redirect_stdout(io.StringIO()):
        Dov.create_backup_directory()
        backup, pack = best_times(
            lambda: Dov.create_backup("database", "now"),
            lambda: tool("sh", "-c", f"tar -cC / {str(DATA)[1:]} | gzip -9 > {REFERENCE}"),
        )
        (archive,) = Path(Dov.backup_directory).iterdir()
        large.unlink()
        Dov.restore_backup(str(archive))
        assert large.read_bytes() == content
        restore, unpack = best_times(
            lambda: Dov.restore_backup(str(archive)), lambda: tool("tar", "-xzf", archive, "-C", "/")
        )
    yield Figure("backup, against tar | gzip -9", backup, pack, at_most=0.5)
    yield Figure(
        "archive size, against the same", archive.stat().st_size / 1e6, os.path.getsize(REFERENCE) / 1e6, 1.01, "MB"
    )
    yield Figure("check and extraction, against tar -xzf", restore, unpack, at_most=2)

    before = peak_mebibytes()
    large.write_bytes(content * 10)
    yield Figure(
        "more peak memory for a file ten times as big, against 10 MiB", peak_mebibytes() - before, 10, 1, "MiB"
    )
