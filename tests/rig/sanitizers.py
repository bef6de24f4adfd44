"""Keeps a preloaded sanitizer to the node's Python interpreters: some system programs hang with it."""

import os
import sys
import sysconfig
from pathlib import Path
from shlex import quote

from rig import files

_PRELOAD = os.environ.get("LD_PRELOAD")
_INTERPRETER = os.path.realpath(sys.executable)


def active():
    """Whether a sanitizer is preloaded: it reserves terabytes of address space and holds freed memory a while."""
    return bool(_PRELOAD)


def confine_to_python():
    if not _PRELOAD:
        return
    # `exec -a` keeps the name by which the interpreter finds its virtual environment.
    wrapper = f'#!/bin/bash\nLD_PRELOAD={quote(_PRELOAD)} exec -a "$0" {quote(_INTERPRETER)} "$@"\n'
    for link in filter(Path.is_symlink, list(Path(sys.prefix, "bin").glob("python*"))):
        link.unlink()
        files.write(link, wrapper, 0o755)
    files.write(Path(sysconfig.get_path("purelib"), "no_preload.pth"), 'import os; os.environ.pop("LD_PRELOAD", "")\n')
