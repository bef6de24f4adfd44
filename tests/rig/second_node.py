"""A further node on the first one's network, with its own files, host name and processes."""

import gc
import os
import signal
from pathlib import Path

from rig import commands, forks, linux, node, settings
from rig.engine import Docker
from rig.terminal import Terminal


class SecondNode:
    """Starts from the machine's files, not from the first node's, and ends with the first node."""

    def __init__(self, host_name="node-second", address="10.77.0.3"):
        node.require()
        self.address = address
        self._node = node.Node(host_name, address, f"{node.current.cgroup}-{host_name}", node.current.outside)
        ready, report = os.pipe()
        keeper = forks.start(lambda: self._keep(report))
        os.close(report)
        with open(ready, "rb") as pipe:
            assert pipe.read(1), "the second node did not start"
        self._init = commands.tool("pgrep", "--parent", keeper).strip()
        self._prefix = ("nsenter", "--target", self._init, "--mount", "--net", "--uts", "--ipc", "--pid")
        self.call(settings.write_platform)

    def _keep(self, report):
        linux.setns(node.current.machine)
        # The first node's listeners and terminals must close when it closes them.
        gc.disable()
        for descriptor in set(map(int, os.listdir("/proc/self/fd"))) - {0, 1, 2, report, self._node.outside}:
            os.closerange(descriptor, descriptor + 1)
        return node.keep(self._node, lambda: _idle(report))

    def path(self, path):
        """Where the first node sees a file of this one."""
        return Path(f"/proc/{self._init}/root{path}")

    def run(self, *command, **options):
        return commands.run(*self._prefix, *command, **options)

    def terminal(self, *command, **options):
        return Terminal(*self._prefix, *command, **options)

    def call(self, function):
        """Calls `function` in a short-lived process of this node and gives its (picklable) result."""
        outcome = forks.Outcome()
        status = forks.wait(forks.start(lambda: self._join(lambda: outcome.record(function))))
        return outcome.take(f"ended early with status {status}")

    def _join(self, work):
        for kind in ("net", "uts", "ipc", "pid", "mnt"):  # mounts last: they bring another /proc
            linux.setns(os.open(f"/proc/{self._init}/ns/{kind}", os.O_RDONLY))
        node.current = self._node
        return forks.wait(forks.start(work))

    def start_docker(self):
        self.call(lambda: Docker().start())


def _idle(report):
    os.write(report, b"!")
    while True:
        signal.pause()
