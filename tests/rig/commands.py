"""Running programs in the node."""

import os
import subprocess
import sys
import tempfile
import textwrap
import time
from pathlib import Path
from typing import NamedTuple

KESTRO = str(Path(sys.prefix, "bin/kestro"))


class Result(NamedTuple):
    status: int
    stdout: str
    stderr: str

    @property
    def output(self):
        return self.stdout + self.stderr


def run(*command, stdin="", env=None, cwd=None):
    """Runs a program to its end; `env` adds to the node's environment."""
    done = subprocess.run(
        [str(word) for word in command],
        input=stdin,
        env={**os.environ, **(env or {})},
        cwd=cwd,
        capture_output=True,
        encoding="utf-8",
        errors="surrogateescape",
        check=False,
    )
    return Result(done.returncode, done.stdout, done.stderr)


def tool(*command, stdin="", cwd=None):
    """Runs a program that must succeed, and gives its standard output."""
    result = run(*command, stdin=stdin, cwd=cwd)
    assert result.status == 0, f"{command} ended with status {result.status}:\n{result.output}"
    return result.stdout


def run_kestro(*arguments, **options):
    """Runs the installed `kestro` command."""
    return run(KESTRO, *arguments, **options)


def before_start(code):
    """An `env` under which a Python program, such as the `kestro` command, first runs `code`."""
    directory = tempfile.mkdtemp()
    Path(directory, "sitecustomize.py").write_text(textwrap.dedent(code))
    # What `code` imports would warn before the command has set its own filter.
    return {"PYTHONPATH": directory, "PYTHONWARNINGS": "ignore:Python 3."}


def kestro_output(*arguments, stdin=""):
    """Runs a `kestro` command that must succeed, and gives its standard output."""
    return tool(KESTRO, *arguments, stdin=stdin)


def run_python(code, **options):
    """Runs a snippet, which may be indented, in a fresh interpreter."""
    return run(sys.executable, "-c", textwrap.dedent(code), **options)


def start(*command, log=os.devnull):
    """Starts a server, which ends with the node at the latest."""
    with open(log, "ab") as output:
        return subprocess.Popen(
            [str(word) for word in command],
            stdin=subprocess.DEVNULL,
            stdout=output,
            stderr=output,
            start_new_session=True,
        )


def wait_until(condition, what="the condition", timeout=30):
    """Polls `condition` and gives its first true value."""
    deadline = time.monotonic() + timeout
    while not (value := condition()):
        assert time.monotonic() < deadline, f"gave up waiting for {what}"
        time.sleep(0.02)
    return value
