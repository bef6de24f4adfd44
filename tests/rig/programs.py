"""Stand-in programs: shell scripts that record their calls and answer as told."""

import os
from pathlib import Path
from shlex import quote

from rig import files

DIRECTORY = Path("/run/rig/bin")  # first on PATH, also through sudo
_RECORDS = Path("/run/rig/programs")
_LOG = _RECORDS / "calls"


class Program:
    """Stands in for the program `name`, or for the one at an absolute path; any call succeeds unless told otherwise.

    Standard input is left alone without `reads_stdin`, since it may hold the answers to the caller's own prompts.
    """

    def __init__(self, name, reads_stdin=False, **answer):
        assert DIRECTORY.is_dir(), "stand-in programs belong in a test node"
        self.name = str(name)
        self.path = DIRECTORY / name
        self._reads_stdin = reads_stdin
        self._rules = []
        if not _LOG.exists():
            files.write(_LOG, mode=0o666)
        self.answer(**answer)

    def answer(self, *prefix, stdout="", stderr="", status=0, script=""):
        """Sets the answer to calls whose arguments begin with `prefix`; the latest matching answer wins.

        `script` is shell text that runs first, with the arguments in "$@"; it may `exit` or `exec`.
        """
        test = " && ".join(f'[ "${{{n}}}" = {quote(str(word))} ]' for n, word in enumerate(prefix, 1)) or "true"
        steps = [script, f"printf %s {quote(stdout)}", f"printf %s {quote(stderr)} >&2", f"exit {status}"]
        self._rules.insert(0, "\n".join([f"if {test}; then", *steps, "fi"]))
        self._install()
        return self

    def _install(self):
        lines = ["#!/bin/sh", f"printf '%s\\0' {quote(self.name)} $$ $# \"$@\" >> {_LOG}"]
        if self._reads_stdin:
            lines += [f"/bin/cat > {_RECORDS}/$$", f"exec < {_RECORDS}/$$"]
        files.remove(self.path)
        files.write(self.path, "\n".join([*lines, *self._rules, ""]), 0o755)

    @property
    def calls(self):
        """The argument list of each call so far."""
        return [arguments for name, _, arguments in _records() if name == self.name]

    @property
    def inputs(self):
        """What each call got on standard input."""
        return [(_RECORDS / pid).read_text() for name, pid, _ in _records() if name == self.name]


def calls():
    """The calls of all stand-ins in their order, each as [name, *arguments]."""
    return [[name, *arguments] for name, _, arguments in _records()]


def hide(*names):
    """Uninstalls programs: real ones and stand-ins."""
    assert DIRECTORY.is_dir(), "programs can be hidden only in a test node"
    for directory in os.get_exec_path():
        for name in names:
            files.remove(Path(directory, name))


def _records():
    words = iter(os.fsdecode(_LOG.read_bytes()).split("\0")[:-1] if _LOG.exists() else [])
    for name in words:
        pid, count = next(words), int(next(words))
        yield name, pid, [next(words) for _ in range(count)]
