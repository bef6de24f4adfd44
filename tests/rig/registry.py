"""A real image registry with TLS and a password, outside the node."""

import gzip
import hashlib
import json
import uuid
from pathlib import Path

import requests

from rig import files, images, network, node, settings, tls
from rig.commands import start, tool

HOST = settings.PLATFORM["CODE_HOST"]
PORT = 5050
_HOME = Path("/run/rig/registry")
_MANIFEST = "application/vnd.docker.distribution.manifest.v2+json"


class Registry:
    address = f"{HOST}:{PORT}"
    user = "operator"
    password = "registry-password-9e27"

    def __init__(self):
        node.require()
        certificate, key = tls.write_certificate(_HOME, HOST)
        passwords = files.write(_HOME / "passwords", tool("htpasswd", "-nbB", "-C4", self.user, self.password))
        configuration = {
            "version": "0.1",
            "storage": {"filesystem": {"rootdirectory": str(_HOME / "data")}},
            "auth": {"htpasswd": {"realm": "registry", "path": str(passwords)}},
            "http": {"addr": f":{PORT}", "tls": {"certificate": str(certificate), "key": str(key)}},
        }
        path = files.write(_HOME / "config.yml", json.dumps(configuration))
        self.process = start(*network.OUTSIDE, "docker-registry", "serve", path, log=_HOME / "log")
        network.wait_for_port(HOST, PORT)
        self._session = requests.Session()
        self._session.auth = (self.user, self.password)

    def login(self):
        """Logs the node's docker in."""
        tool("docker", "login", "--username", self.user, "--password-stdin", self.address, stdin=self.password)

    def push(self, path, tag="latest", kind="busybox"):
        """Publishes an image, with a new digest each time, and gives its full name. No engine learns of it."""
        layer = images.tar_ball(kind).read_bytes()
        configuration = {
            "architecture": tool("dpkg", "--print-architecture").strip(),
            "os": "linux",
            "created": "2024-01-01T00:00:00Z",
            "config": {"Cmd": images.COMMANDS[kind], "Labels": {"build": uuid.uuid4().hex}},
            "rootfs": {"type": "layers", "diff_ids": [_digest(gzip.decompress(layer))]},
        }
        manifest = {
            "schemaVersion": 2,
            "mediaType": _MANIFEST,
            "config": self._upload(path, json.dumps(configuration).encode(), "container.image.v1+json"),
            "layers": [self._upload(path, layer, "image.rootfs.diff.tar.gzip")],
        }
        url = self._url(path, f"manifests/{tag}")
        self._session.put(url, json.dumps(manifest), headers={"Content-Type": _MANIFEST}).raise_for_status()
        return f"{self.address}/{path}:{tag}"

    def digest(self, path, tag="latest"):
        """The digest of a published image, or None."""
        answer = self._session.head(self._url(path, f"manifests/{tag}"), headers={"Accept": _MANIFEST})
        return answer.headers.get("Docker-Content-Digest")

    def _url(self, path, rest):
        return f"https://{self.address}/v2/{path}/{rest}"

    def _upload(self, path, content, media_type):
        digest = _digest(content)
        location = self._session.post(self._url(path, "blobs/uploads/")).headers["Location"]
        self._session.put(location, content, params={"digest": digest}).raise_for_status()
        return {"mediaType": f"application/vnd.docker.{media_type}", "size": len(content), "digest": digest}


def _digest(content):
    return "sha256:" + hashlib.sha256(content).hexdigest()
