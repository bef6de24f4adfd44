"""Setting a scene of files."""

import os
import shutil
from pathlib import Path


def write(path, content="", mode=None):
    """Writes text or bytes, making the directories above, and gives the path."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(as_bytes(content))
    if mode is not None:
        path.chmod(mode)
    return path


def remove(path):
    """Removes a file, a link or a whole directory, if it is there."""
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.unlink(path)


def as_bytes(content):
    return content.encode(errors="surrogateescape") if isinstance(content, str) else content
