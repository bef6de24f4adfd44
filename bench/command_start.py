"""What the `kestro` command costs before it does anything, beyond the libraries that it must load."""

import sys
from pathlib import Path

from bench import Figure, best_times
from rig import settings
from rig.commands import KESTRO, before_start, run, tool

LIBRARIES = "dialog, distro, docker, fastapi, jwt, netifaces, nginxparser_eb, psutil, requests, yaml, zlib_ng.gzip_ng"
COMMAND = (KESTRO, "--help")
REFERENCE = (sys.executable, "-c", f"import {LIBRARIES}")

# Asked from inside: the peak that a parent is told includes the parent's own memory before the `exec`.
LAST_WORDS = """
    import atexit, sys

    @atexit.register
    def report():
        peak = next(line for line in open("/proc/self/status") if line.startswith("VmHWM:"))
        with open("/run/footprint", "w") as file:
            print(peak.split()[1], *sys.modules, file=file)
"""


def footprint(command):
    """The peak memory in MiB, and the modules loaded."""
    assert run(*command, env=before_start(LAST_WORDS)).status == 0
    kilobytes, *modules = Path("/run/footprint").read_text().split()
    return int(kilobytes) / 1024, set(modules)


def measure():
    settings.write_platform()
    assert "check-services" in tool(*COMMAND)
    (memory, modules), (reference_memory, reference_modules) = footprint(COMMAND), footprint(REFERENCE)
    assert reference_modules <= modules, f"only the reference loads {reference_modules - modules}"
    times = best_times(lambda: tool(*COMMAND), lambda: tool(*REFERENCE), rounds=15)
    yield Figure("kestro --help, against importing its libraries", *times, at_most=1.15)
    yield Figure("its memory beyond theirs", memory - reference_memory, 15, at_most=1, unit="MiB")
