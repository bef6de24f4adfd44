"""The throw-away node.

Three processes make one. The keeper stays on the machine and clears away what the node's containers leave in the
cgroup tree. Its child is the node's process 1: it reaps orphans, and the kernel ends everything in the node with it.
The worker runs the function.
"""

import contextlib
import os
import resource
import signal
import time
import uuid
from dataclasses import dataclass, field
from typing import Optional

from rig import forks, furnish, linux, mounts, network

HOST_NAME = "node-test"
_TIMED_OUT = 124


@dataclass
class Node:
    host_name: str = HOST_NAME
    address: str = network.ADDRESS
    cgroup: str = field(default_factory=lambda: f"kestro-node-{uuid.uuid4().hex}")
    outside: Optional[int] = None  # descriptor of the outside world's network namespace
    machine: Optional[int] = None  # descriptor of the machine's mount namespace, from which a second node is made


current = None  # the Node that this process runs in


def require():
    if current is None:
        raise RuntimeError("this changes the system, and must run inside a test node")


def run(function, timeout=None):
    """Calls `function` in a fresh node and gives its (picklable) result; raises `forks.Failed` if there is none."""
    if os.geteuid() != 0:
        raise PermissionError("only root can make a test node")
    outcome = forks.Outcome()
    keeper = forks.start(lambda: keep(Node(), lambda: outcome.record(function), timeout))
    try:
        status = forks.wait(keeper)
    except BaseException:
        os.kill(keeper, signal.SIGTERM)
        forks.wait(keeper)
        raise
    return outcome.take(_describe(status, timeout))


def _describe(status, timeout):
    if status == _TIMED_OUT:
        return f"timed out after {timeout} seconds"
    if status - 128 in set(signal.Signals):
        return f"crashed with {signal.Signals(status - 128).name}"
    return f"ended early with status {status}"


def keep(node, work, timeout=None):
    """The keeper's whole life; call it in a process forked for the purpose."""
    linux.signal_on_parent_death(signal.SIGTERM)
    linux.unshare(linux.NEW_PIDS)
    init = forks.start(lambda: _init(node, work, timeout))
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda *_: _kill(init, signal.SIGKILL))
    status = forks.wait(init)
    _remove_cgroups(node.cgroup)
    return status


def _kill(pid, number):
    with contextlib.suppress(ProcessLookupError):
        os.kill(pid, number)


def _remove_cgroups(prefix):
    for top in (*mounts.CGROUPS.glob(f"{prefix}*"), *mounts.CGROUPS.glob(f"*/{prefix}*")):
        for directory, _, _ in os.walk(top, topdown=False):
            for _ in range(100):  # a group stays busy for a moment after its last process
                with contextlib.suppress(OSError):
                    os.rmdir(directory)
                    break
                time.sleep(0.02)


def _init(node, work, timeout):
    linux.signal_on_parent_death(signal.SIGKILL)
    os.setsid()
    _enter(node)
    worker = forks.start(work)
    deadline = _Deadline(worker, timeout)
    while True:
        pid, status = os.wait()
        if pid == worker:
            return _TIMED_OUT if deadline.passed else forks.shell_status(status)


def _enter(node):
    global current
    directory = os.getcwd()
    os.umask(0o022)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    signal.signal(signal.SIGINT, signal.default_int_handler)  # ignored, if a shell started us in the background
    furnish.environment()
    node.machine = os.open("/proc/self/ns/mnt", os.O_RDONLY)
    if node.outside is None:
        node.outside = network.create_outside()
    linux.unshare(linux.NEW_NETWORK | linux.NEW_UTS | linux.NEW_IPC)
    mounts.enter_own_root()
    current = node
    network.plug_in(node.outside, node.address)
    furnish.system(node.host_name)
    os.chdir(directory)


class _Deadline:
    """Aborts the worker, so that `faulthandler` can say where it hung, and kills it if that is not enough."""

    def __init__(self, worker, seconds):
        self.passed = False
        self._worker = worker
        signal.signal(signal.SIGALRM, self._strike)
        signal.setitimer(signal.ITIMER_REAL, seconds or 0, 2)

    def _strike(self, *_):
        _kill(self._worker, signal.SIGKILL if self.passed else signal.SIGABRT)
        self.passed = True
