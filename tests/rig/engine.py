"""The node's own docker engine."""

import json
import shutil
from pathlib import Path

from rig import files, images, linux, node
from rig.commands import run, tool
from rig.programs import Program

_HERE = Path(__file__).parent
_DATA = Path("/var/lib/docker")


class Docker:
    """Starts the engine, and a stand-in `systemctl` through which it can be stopped and started."""

    def __init__(self):
        node.require()
        _DATA.mkdir(exist_ok=True)
        linux.mount("tmpfs", _DATA, "tmpfs", options="mode=710")
        if run("docker", "compose", "version").status != 0:
            plugin = files.write("/usr/local/lib/docker/cli-plugins/docker-compose")
            shutil.copy(_HERE / "docker-compose.sh", plugin)
        self.systemctl = Program("systemctl")
        for action in ("start", "stop", "restart", "is-active"):
            for unit in ("docker", "docker.service"):
                self.systemctl.answer(action, unit, script=f"exec '{_HERE}/dockerd.sh' {action} {node.current.cgroup}")
        self.start()

    def __call__(self, *arguments, **options):
        """Runs a docker command that must succeed, and gives its output without the white space around it."""
        return tool("docker", *arguments, **options).strip()

    def start(self):
        self._control("start")

    def stop(self):
        self._control("stop")

    def restart(self):
        self._control("restart")

    def _control(self, action):
        tool(_HERE / "dockerd.sh", action, node.current.cgroup)

    def image(self, name, kind="busybox"):
        """Makes a local image called `name` and gives that name."""
        self("import", "--change", f"CMD {json.dumps(images.COMMANDS[kind])}", images.tar_ball(kind), name)
        return name

    def inspect(self, name):
        """What docker knows of a container, an image or a network."""
        return json.loads(self("inspect", name))[0]

    def running(self):
        """The names of the running containers."""
        return set(self("ps", "--format", "{{.Names}}").split())
