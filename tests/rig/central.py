"""The central management server, as far as a node's inventory report goes."""

import gzip
import json

from rig import settings
from rig.web import Service


class Central(Service):
    def __init__(self):
        super().__init__(settings.PLATFORM["CENTRAL"])
        self.packages = {}  # the managed packages, each with the version on offer
        self.automatic_update = 1
        self.inventories = []
        self.route("PATCH", "/api/node/update", self._update)

    def _update(self, request):
        self.inventories.append(json.loads(gzip.decompress(request.body)))
        packages = [{"name": name, "version": version} for name, version in self.packages.items()]
        return {"automatic_update": self.automatic_update, "packages": packages}
