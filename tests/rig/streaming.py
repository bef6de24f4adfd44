"""The node as a streaming server."""

import yaml

from rig import files, network

VERSIONS = {"bionic": "18.04", "focal": "20.04", "jammy": "22.04", "noble": "24.04"}


def engine(mode, directory="/usr/local/etc/zemo", **changes):
    """Its origin and its VOD server are outside. None takes an entry out."""
    entries = dict(mode=mode, iface=network.ADDRESS, piface="127.0.0.1")
    entries = {**entries, "origin": network.OUTSIDE_ADDRESS, "vod": network.OUTSIDE_ADDRESS, **changes}
    files.write(f"{directory}/engine.yml", yaml.safe_dump({k: v for k, v in entries.items() if v is not None}))


def release(codename):
    for path in ("/etc/os-release", "/etc/lsb-release"):
        files.remove(path)
    files.write("/etc/os-release", f"ID=ubuntu\nVERSION_ID={VERSIONS[codename]}\nVERSION_CODENAME={codename}\n")
