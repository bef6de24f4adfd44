"""A repository of small packages, the only one that the node's apt knows."""

import hashlib
import os
import tempfile
import time
from email.utils import formatdate
from pathlib import Path

from rig import files, node
from rig.commands import run, tool


class AptRepository:
    directory = Path("/srv/apt")

    def __init__(self):
        node.require()
        self._architecture = tool("dpkg", "--print-architecture").strip()
        self._entries = {}
        self._suites = ["stable"]
        self._stamp = int(time.time()) - 86400
        files.write("/etc/apt/sources.list.d/test-node.list", f"deb [trusted=yes] copy:{self.directory} stable main\n")
        self._write_index()

    def publish(self, name, version, contents=None, postinst=None, **fields):
        """Offers a package, which apt sees after its next update.

        `contents` maps absolute paths to texts (executable if they begin with "#!"), `postinst` is shell text, and
        `fields` go into the control file, such as `Depends="other"`.
        """
        fields = {"Architecture": "all", "Maintainer": "Tests <tests@example.org>", "Description": name, **fields}
        control = "".join(f"{key}: {value}\n" for key, value in {"Package": name, "Version": version, **fields}.items())
        package = self.directory / f"{name}_{version.replace(':', '+')}.deb"
        scripts = {"/DEBIAN/postinst": f"#!/bin/sh\n{postinst}\n"} if postinst else {}
        _build(package, {"/DEBIAN/control": control, **scripts, **(contents or {})})
        digest, size = _measure(package)
        self._entries[name, version] = f"{control}Filename: {package.name}\nSize: {size}\nSHA256: {digest}\n"
        self._write_index()
        return package

    def add_suite(self, suite):
        """Offers the same packages under another suite too, which a source line names as its release."""
        self._suites.append(suite)
        self._write_index()

    def install(self, name, version, **options):
        """Publishes a package and installs that version."""
        tool("dpkg", "--install", self.publish(name, version, **options))

    def update(self):
        tool("apt-get", "update")

    def installed(self, name):
        """The installed version of a package, or None."""
        state, _, version = run("dpkg-query", "-Wf", "${db:Status-Status} ${Version}", name).stdout.partition(" ")
        return version if state == "installed" else None

    def _write_index(self):
        self._stamp += 1  # apt passes over an index whose time has not changed
        name = f"main/binary-{self._architecture}/Packages"
        for suite in self._suites:
            directory = self.directory / "dists" / suite
            digest, size = _measure(files.write(directory / name, "\n".join(self._entries.values())))
            files.write(
                directory / "Release",
                f"Suite: {suite}\nComponents: main\nArchitectures: {self._architecture}\n"
                f"Date: {formatdate(self._stamp, usegmt=True)}\nSHA256:\n {digest} {size} {name}\n",
            )
            for path in (directory / name, directory / "Release"):
                os.utime(path, (self._stamp, self._stamp))


def _build(package, contents):
    with tempfile.TemporaryDirectory() as tree:
        os.chmod(tree, 0o755)
        for path, content in contents.items():
            files.write(tree + path, content, 0o755 if files.as_bytes(content).startswith(b"#!") else 0o644)
        tool("dpkg-deb", "-Znone", "--build", tree, package)


def _measure(path):
    content = path.read_bytes()
    return hashlib.sha256(content).hexdigest(), len(content)
