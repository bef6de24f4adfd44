"""Small and full disks."""

import errno
import os
import tempfile
from pathlib import Path

from rig import linux
from rig.commands import tool


class TinyDisk:
    """Moves `directory`, with what it holds, to a file system of its own."""

    def __init__(self, directory, size="8m"):
        self.directory = Path(directory)
        self.directory.mkdir(parents=True, exist_ok=True)
        self._ballast = None
        with tempfile.TemporaryDirectory(dir="/run") as saved:
            tool("cp", "-aT", directory, saved)
            linux.mount("tmpfs", directory, "tmpfs", linux.NO_DEVICES, f"size={size}")
            tool("cp", "-aT", saved, directory)

    def fill(self, leave=0):
        """Takes all space but `leave` bytes (in whole pages), with a file that no listing shows."""
        self.free()
        self._ballast = os.open(self.directory, os.O_TMPFILE | os.O_WRONLY)
        try:
            while True:
                os.write(self._ballast, bytes(1 << 20))
        except OSError as error:
            if error.errno != errno.ENOSPC:
                raise
        os.ftruncate(self._ballast, max(0, os.fstat(self._ballast).st_size - leave))

    def free(self):
        if self._ballast is not None:
            os.close(self._ballast)
            self._ballast = None
