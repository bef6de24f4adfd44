"""Container images made from the machine's own programs. Each has busybox's tools."""

import gzip
import hashlib
import io
import os
import re
import shutil
import tarfile
import uuid
from pathlib import Path

from rig import mounts
from rig.commands import tool

COMMANDS = {
    "busybox": ["sh", "-c", "trap exit TERM; sleep 86400 & wait"],  # idles, and stops at once when asked
    "hello": ["true"],
    "stubborn": ["sh", "-c", "trap '' INT TERM; sleep 86400 & wait"],  # idles, and ignores a stop
    "nginx": ["nginx", "-g", "daemon off;"],
    "redis": ["redis-server", "--dir", "/data", "--protected-mode", "no"],
}
_PROGRAMS = {"busybox": [], "hello": [], "stubborn": [], "nginx": ["nginx"], "redis": ["redis-server", "redis-cli"]}
_DIRECTORIES = ["tmp", "run", "data", "etc/nginx/conf.d", "var/log/nginx", "var/lib/nginx", "var/cache/nginx"]
_FILES = {
    "etc/passwd": "root:x:0:0::/:/bin/sh\nnobody:x:65534:65534::/:/bin/false\n",
    "etc/group": "root:x:0:\nnogroup:x:65534:\n",
    "etc/nginx/nginx.conf": "events {}\nhttp { include /etc/nginx/conf.d/*.conf; }\n",
    "etc/nginx/mime.types": "types { text/html html; }\n",
}


def tar_ball(kind):
    """The path of the image's files as a compressed tar ball, which is made once and shared by all nodes."""
    programs = [shutil.which(name, path="/usr/sbin:/usr/bin:/bin") or name for name in ["busybox", *_PROGRAMS[kind]]]
    ingredients = repr([os.stat(path).st_mtime for path in programs]).encode() + Path(__file__).read_bytes()
    path = mounts.CACHE / f"{kind}-{hashlib.sha256(ingredients).hexdigest()[:12]}.tar.gz"
    if not path.exists():
        draft = path.with_name(uuid.uuid4().hex)
        draft.write_bytes(gzip.compress(_pack(*programs), compresslevel=0, mtime=0))  # stored: fastest to unpack
        draft.rename(path)
    return path


def _pack(busybox, *programs):
    packed = io.BytesIO()
    with tarfile.open(fileobj=packed, mode="w") as tar:
        _add(tar, "bin/busybox", Path(busybox).read_bytes())
        for applet in sorted(set(tool(busybox, "--list").split()) - {"busybox"}):
            _add(tar, f"bin/{applet}", type=tarfile.SYMTYPE, linkname="busybox")
        libraries = {library for program in programs for library in re.findall(r"(/\S+) \(", tool("ldd", program))}
        for path in (*programs, *sorted(libraries)):
            _add(tar, path[1:], Path(path).read_bytes())
        for name in _DIRECTORIES:
            _add(tar, name, type=tarfile.DIRTYPE, mode=0o1777)
        for name, text in _FILES.items():
            _add(tar, name, text.encode(), mode=0o644)
    return packed.getvalue()


def _add(tar, name, content=b"", **attributes):
    member = tarfile.TarInfo(name)
    for attribute, value in {"size": len(content), "mode": 0o755, **attributes}.items():
        setattr(member, attribute, value)
    tar.addfile(member, io.BytesIO(content))
