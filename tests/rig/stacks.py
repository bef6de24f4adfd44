"""What the platform offers for the two stacks, and the stacks' own services that Kestro talks to."""

import itertools
import re
from pathlib import Path

import jwt

from rig import settings, tls
from rig.programs import Program
from rig.web import Response, Service

ORIGIN = Path("/usr/local/etc/der-irevoz")
EDGE = Path("/usr/local/etc/outpost")
ORIGIN_CONTAINERS = {"dov-web", "dov-redis-buffet", "dov-packetizer"}
ORIGIN_KEYS = ("SECRET_KEY", "REFRESH_SECRET_KEY", "PASS_KEY", "MANAGER_TOKEN")

_FILES = Path(__file__).parent / "stack_files"
_PROJECTS = {"origin": settings.PLATFORM["ORIGIN_PROJECT"], "edge": "74"}
_IMAGES = {"vinto/web": "nginx", "vinto/redis": "redis", "vinto/packetizer": "busybox", "vinto/edge-proxy": "nginx"}
_ORIGIN_REPOSITORIES = [
    *[(77, 42), (31, 61), (78, 60), (93, 59), (72, 50), (80, 44)],
    *[(79, 45), (82, 47), (106, 79), (121, 89), (124, 93), (126, 95)],
]
_EDGE_REPOSITORIES = [(74, 46), (31, 66)]
_API = "/api/der-irevoz/v1/"


def env_of(directory):
    """The values in a stack's environment file."""
    lines = Path(directory, ".env").read_text().splitlines()
    return dict(line.split("=", 1) for line in lines if "=" in line)


def record_of(directory):
    """What a stack's signed record holds."""
    return jwt.decode(Path(directory, ".info_data").read_text(), options={"verify_signature": False})


def origin_keys():
    return {key: env_of(ORIGIN)[key] for key in ORIGIN_KEYS}


def publish_files(code_host):
    for stack, project in _PROJECTS.items():
        code_host.files.update({(project, path.name): path.read_text() for path in (_FILES / stack).iterdir()})


def publish_images(registry, tag="latest"):
    for path, kind in _IMAGES.items():
        registry.push(path, tag, kind)


def certificate_program(*domains, name="certbot"):
    """A client of a certificate authority that issues certificates for `domains` and fails for any other."""
    for domain in domains:
        tls.write_certificate(f"/run/rig/certificates/{domain}", domain)
    script = """while [ "$1" != -d ]; do shift; done
        mkdir -p /etc/letsencrypt/live && cp -r "/run/rig/certificates/$2" /etc/letsencrypt/live/ || exit 1"""
    return Program(name, script=script)


class Manager(Service):
    """The origin's stack manager. Any other request that reaches its port is answered with its own headers."""

    def __init__(self):
        super().__init__("http://localhost:7000")
        self.organizations = [{"id": 1, "alert_emails": ["noc@example.org"]}]
        self.edges = []
        self.route("GET", re.compile(".*"), lambda request: dict(request.headers))
        self.route("GET", _API + "organizations/manager/", self._guarded(lambda _: self.organizations))
        self.route("POST", _API + "edges/manager/", self._guarded(lambda call: self.edges.append(call.json) or {}))

    @staticmethod
    def _guarded(handler):
        def guarded(request):
            known = request.headers["manager-token"] == env_of(ORIGIN)["MANAGER_TOKEN"]
            return handler(request) if known else Response(status=401, json={"detail": "Bad token"})

        return guarded


def _validate_pin(request):
    pin_file = ORIGIN / "pin.txt"
    if not pin_file.exists() or request.query["pin"] != pin_file.read_text():
        return Response(status=401)
    return {"secret-key": env_of(ORIGIN)["SECRET_KEY"], "domain-list": record_of(ORIGIN)["domain_list"]}


class Stacks:
    """Makes both stacks installable from `platform`, and plays the services of an origin on this node."""

    def __init__(self, platform):
        self.platform = platform
        publish_files(platform.code_host)
        publish_images(platform.registry)
        *origin_images, edge_image = _IMAGES
        platform.code_host.repositories.update(zip(_ORIGIN_REPOSITORIES, itertools.cycle(origin_images)))
        platform.code_host.repositories.update(dict.fromkeys(_EDGE_REPOSITORIES, edge_image))
        self.manager = Manager()
        self.pins = Service("http://localhost:1701").route("GET", "/vinto/validate-pin/", _validate_pin)
        self.alertmanager = Service("http://localhost:9093").route("POST", "/-/reload")
