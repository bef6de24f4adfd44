"""Kestro's settings in the node. Write them before the first module loads."""

from pathlib import Path

from rig import files

FILE = Path("/etc/kestro/settings.env")
NODE_UUID = "3f2b8c1e-7a45-4d09-9c6e-51d0a8e4b7f2"

HOSTS = {
    "CODE_HOST": "code.example.org",
    "VOD_API_HOST": "vod-api.example.org",
    "SHOP_HOST": "shop.example.org",
    "PLAYER_MANAGER_HOST": "players.example.org",
    "APPLIANCE_REPO_HOST": "packages.example.org",
    "LDAP_HOST": "ldap.example.org",
}
HOST_NAMES = ["central.example.org", *HOSTS.values()]
PLATFORM = {
    **HOSTS,
    "CENTRAL": "https://central.example.org",
    "GITLAB_TOKEN": "code-host-token-5d1c",
    "ORIGIN_PROJECT": "41",
    "BASE_DOMAIN": "video.example.org",
    "CERT_EMAIL": "certificates@example.org",
    "ZEROSSL_API_KEY": "certificate-key-83af",
    "SUPPORT_EMAIL": "support@example.org",
    "PHP_ARCHIVE_MARKER": "outside.example.org",
    "LDAP_BASE_DN": "dc=example,dc=org",
}


def write(**values):
    """Adds to the settings file. Names go without "KESTRO_"; None takes a setting out."""
    lines = FILE.read_text().splitlines() if FILE.exists() else []
    merged = dict(line.split("=", 1) for line in lines)
    merged.update({f"KESTRO_{name}": value for name, value in values.items()})
    files.write(FILE, "".join(f"{name}={value}\n" for name, value in merged.items() if value is not None), 0o600)


def write_platform():
    """Makes this a node of the example platform: all its settings, and an identifier."""
    write(**PLATFORM)
    files.write("/etc/kestro/node.uuid", NODE_UUID + "\n")
