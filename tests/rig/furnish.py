"""Turns the node's copy of the machine into a plain server, the same on every machine."""

import os
import socket
import sys
from pathlib import Path

from rig import files, network, programs, sanitizers, settings, tls

PATH = f"{programs.DIRECTORY}:{sys.prefix}/bin:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"

_KEPT_VARIABLES = ("LD_LIBRARY_PATH", "ASAN_", "LSAN_", "UBSAN_", "PYTEST_", "PYTHONMALLOC", "PYTHONPATH", "TERM")
_REMOVED = (
    "/etc/kestro",
    "/etc/docker/daemon.json",
    "/etc/apt/apt.conf",
    "/etc/hosts",  # these two may be links to something the node lacks
    "/etc/resolv.conf",
    "/root/.docker",
    "/root/.dialogrc",
    "/root/.netrc",
    "/root/.config/rclone",
)
_EMPTIED = (
    "/etc/apt/apt.conf.d",
    "/etc/apt/auth.conf.d",
    "/etc/apt/preferences.d",
    "/etc/apt/sources.list.d",
    "/var/lib/apt/lists",
)


def environment():
    kept = {name: value for name, value in os.environ.items() if name.startswith(_KEPT_VARIABLES)}
    os.environ.clear()
    os.environ.update(kept, PATH=PATH, HOME="/root", USER="root", LOGNAME="root", SHELL="/bin/bash", LANG="C.UTF-8")


def system(host_name):
    for path in (*_REMOVED, *(entry for directory in _EMPTIED for entry in Path(directory).glob("*"))):
        files.remove(path)
    socket.sethostname(host_name)
    platform_hosts = "".join(f"{network.OUTSIDE_ADDRESS} {name}\n" for name in settings.HOST_NAMES)
    files.write("/etc/hostname", f"{host_name}\n")
    files.write("/etc/hosts", f"127.0.0.1 localhost\n127.0.1.1 {host_name}\n{platform_hosts}")
    files.write("/etc/resolv.conf", "nameserver 127.0.0.1\n")  # nobody listens, so other names fail at once
    files.write("/etc/fstab", "# <file system> <mount point> <type> <options> <dump> <pass>\n")
    files.write("/etc/environment")
    files.write("/etc/sudoers", f'Defaults secure_path="{PATH}", !fqdn\nroot ALL=(ALL:ALL) ALL\n', 0o440)
    files.write("/etc/apt/sources.list")
    files.write("/etc/apt/apt.conf.d/no-cache", 'Dir::Cache::pkgcache "";\nDir::Cache::srcpkgcache "";\n')
    programs.DIRECTORY.mkdir(parents=True)
    tls.trust()
    sanitizers.confine_to_python()
