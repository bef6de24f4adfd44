"""The stand-in platform, started in this one place for the tests, `make shell` and `make run`."""

from rig import settings
from rig.central import Central
from rig.code_host import CodeHost
from rig.registry import Registry


class Platform:
    """Writes the node's settings and starts the servers that they name."""

    def __init__(self, registry=None):
        self.registry = registry or Registry()
        self.code_host = CodeHost(self.registry)
        self.central = Central()
        settings.write_platform()
