"""The system calls that `os` lacks."""

import ctypes
import os

NEW_MOUNTS, NEW_UTS, NEW_IPC, NEW_PIDS, NEW_NETWORK = 0x20000, 0x4000000, 0x8000000, 0x20000000, 0x40000000
READ_ONLY, NO_DEVICES, REMOUNT, BIND, RECURSIVE, PRIVATE, SHARED = 1, 4, 32, 0x1000, 0x4000, 0x40000, 0x100000
_DETACH = 2
_SET_PARENT_DEATH_SIGNAL = 1

_libc = ctypes.CDLL(None, use_errno=True)


def _call(name, *arguments):
    encoded = [os.fsencode(a) if isinstance(a, (str, os.PathLike)) else a for a in arguments]
    if getattr(_libc, name)(*encoded) != 0:
        error = ctypes.get_errno()
        raise OSError(error, f"{name}{arguments}: {os.strerror(error)}")


def unshare(flags):
    _call("unshare", flags)


def setns(descriptor):
    _call("setns", descriptor, 0)


def mount(source, target, kind=None, flags=0, options=None):
    _call("mount", source, target, kind, ctypes.c_ulong(flags), options)


def unmount(target):
    _call("umount2", target, _DETACH)


def pivot_root(directory):
    """Makes `directory` the root and lets go of the old one."""
    os.chdir(directory)
    _call("pivot_root", ".", ".")
    unmount(".")
    os.chdir("/")


def signal_on_parent_death(number):
    _call("prctl", _SET_PARENT_DEATH_SIGNAL, ctypes.c_ulong(number))
