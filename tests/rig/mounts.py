"""The node's file systems: the machine's files under overlays, and its own /dev, /proc, /run and /sys."""

import os
import stat
import sys
import tempfile
from pathlib import Path

from rig import linux

PROJECT = Path(__file__).resolve().parents[2]
CACHE = Path("/run/rig/cache")  # the project's build/rig: the one directory that outlives a node
CGROUPS = Path("/sys/fs/cgroup")

_SCRATCH = Path("/dev")  # exists everywhere, and hides nothing that an overlay needs
_ROOT = _SCRATCH / "root"
_DEVICES = {"null": (1, 3), "zero": (1, 5), "full": (1, 7), "random": (1, 8), "urandom": (1, 9)}
_DEVICES.update(tty=(5, 0), fuse=(10, 229))
_DEVICE_LINKS = {"ptmx": "pts/ptmx", "fd": "/proc/self/fd", "stdin": "fd/0", "stdout": "fd/1", "stderr": "fd/2"}


def enter_own_root():
    """Leaves the machine's file systems for good. The process must be in the node's other namespaces already."""
    cache = PROJECT / "build/rig"
    cache.mkdir(parents=True, exist_ok=True)
    mount_points = _needed_mount_points()
    linux.unshare(linux.NEW_MOUNTS)
    linux.mount(None, "/", flags=linux.RECURSIVE | linux.PRIVATE)
    linux.mount("tmpfs", _SCRATCH, "tmpfs")
    for number, mount_point in enumerate(mount_points):
        _overlay(mount_point, _SCRATCH / f"layer{number}")
    _mount_dev()
    _mount_proc()
    _mount_sys()
    _mount("tmpfs", "/run", linux.NO_DEVICES, "mode=755")
    _mount("tmpfs", "/run/lock", linux.NO_DEVICES)
    _bind(cache, CACHE)
    linux.pivot_root(_ROOT)
    linux.mount(None, "/", flags=linux.RECURSIVE | linux.SHARED)  # as systemd leaves it


def _needed_mount_points():
    needed = [PROJECT, os.getcwd(), sys.prefix, sys.base_prefix, tempfile.gettempdir(), "/usr/local", "/var/lib"]
    paths = [Path(path).resolve() for path in needed]
    return sorted({step for path in paths for step in (path, *path.parents) if os.path.ismount(step)})


def _inside(path):
    return _ROOT / Path(path).relative_to("/")


def _mount(kind, target, flags=0, options=None):
    _inside(target).mkdir(parents=True, exist_ok=True)
    linux.mount(kind, _inside(target), kind, flags, options)


def _bind(source, target):
    if Path(source).is_dir():
        _inside(target).mkdir(parents=True, exist_ok=True)
    linux.mount(source, _inside(target), flags=linux.BIND | linux.RECURSIVE)


def _protect(path):
    linux.mount(None, _inside(path), flags=linux.REMOUNT | linux.BIND | linux.READ_ONLY)


def _overlay(mount_point, layer):
    for part in ("upper", "work"):
        (layer / part).mkdir(parents=True)
    (layer / "upper").chmod(stat.S_IMODE(mount_point.stat().st_mode))
    options = f"lowerdir={mount_point},upperdir={layer}/upper,workdir={layer}/work,redirect_dir=on"
    _mount("overlay", mount_point, linux.NO_DEVICES, options)


def _mount_dev():
    # The usable devices are bound in one by one, so that a block device made by a test can never be opened.
    _mount("tmpfs", "/dev", linux.NO_DEVICES, "mode=755")
    for name, numbers in _DEVICES.items():
        os.mknod(_SCRATCH / name, stat.S_IFCHR, os.makedev(*numbers))
        (_SCRATCH / name).chmod(0o666)
        _inside(f"/dev/{name}").touch()
        _bind(_SCRATCH / name, f"/dev/{name}")
    for name, target in _DEVICE_LINKS.items():
        _inside(f"/dev/{name}").symlink_to(target)
    _mount("devpts", "/dev/pts", options="newinstance,ptmxmode=666,mode=620")
    _mount("tmpfs", "/dev/shm", linux.NO_DEVICES)


def _mount_proc():
    _mount("proc", "/proc")
    _bind(_inside("/proc/sys/net"), "/proc/sys/net")  # belongs to the network namespace, and stays writable
    for path in ("/proc/sys", "/proc/sysrq-trigger", "/proc/irq", "/proc/bus"):
        if _inside(path).exists():
            _bind(_inside(path), path)
            _protect(path)


def _mount_sys():
    _mount("sysfs", "/sys")
    _protect("/sys")
    for path in ("/sys/block", "/sys/class/block", "/sys/dev/block"):
        _mount("tmpfs", path, linux.NO_DEVICES, "mode=755")
    _bind(CGROUPS, CGROUPS)
