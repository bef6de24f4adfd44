"""What the platform offers for the two stacks, and the stacks' own services that Kestro talks to."""

import itertools
import json
import os
import re
import stat
from pathlib import Path

import jwt

from rig import network, settings, tls
from rig.commands import tool
from rig.programs import Program
from rig.web import Response, Service

ORIGIN = Path("/usr/local/etc/der-irevoz")
EDGE = Path("/usr/local/etc/outpost")
DOMAINS = ("tv.example.org", "http://play.example")
# The longest that both installers' forms take, in labels of at most 63 characters.
LONGEST_DOMAIN = ".".join(["a" * 63, "b" * 63, "c" * 63, "d" * 61])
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
_PIN_PATH = "/vinto/validate-pin/"
_ANY_PATH = re.compile(".*")


def env_of(directory):
    """The values in a stack's environment file."""
    lines = Path(directory, ".env").read_text().splitlines()
    return dict(line.split("=", 1) for line in lines if "=" in line)


def record_of(directory):
    """What a stack's signed record holds."""
    return jwt.decode(Path(directory, ".info_data").read_text(), options={"verify_signature": False})


def origin_keys():
    return {key: env_of(ORIGIN)[key] for key in ORIGIN_KEYS}


def secrets_of(directory):
    """The keys, tokens and passwords in a stack's environment file."""
    return [value.strip("'") for key, value in env_of(directory).items() if key.endswith(("KEY", "TOKEN", "PASSWORD"))]


def publish_files(code_host):
    for stack, project in _PROJECTS.items():
        code_host.files.update({(project, path.name): path.read_text() for path in (_FILES / stack).iterdir()})


def publish_images(registry, tag="latest"):
    for path, kind in _IMAGES.items():
        registry.push(path, tag, kind)


def certificate_program(*domains, name="certbot"):
    """A client of a certificate authority that issues certificates for `domains` and fails for any other.

    As certbot does, each issue is a new pair of numbered files in archive/, which the links in live/ then name.
    """
    for domain in domains:
        tls.write_certificate(f"/run/rig/certificates/{domain}", domain)
    script = """while [ "$1" != -d ]; do shift; done
        issued="/run/rig/certificates/$2" archive="/etc/letsencrypt/archive/$2" live="/etc/letsencrypt/live/$2"
        [ -d "$issued" ] || exit 1
        n=1; while [ -e "$archive/fullchain$n.pem" ]; do n=$((n + 1)); done
        mkdir -p "$archive" "$live" || exit 1
        for file in fullchain privkey; do
            cp "$issued/$file.pem" "$archive/$file$n.pem" || exit 1
            ln -sfn "../../archive/$2/$file$n.pem" "$live/$file.pem" || exit 1
        done
        chmod 600 "$archive/privkey$n.pem" """
    return Program(name, script=script)


def certificate_files():
    """Everything under /etc/letsencrypt but directories: each link's target, each file's content and mode."""
    found = {}
    for path in Path("/etc/letsencrypt").rglob("*"):
        if path.is_symlink():
            found[path] = os.readlink(path)
        elif path.is_file():
            found[path] = (path.read_bytes(), stat.S_IMODE(path.stat().st_mode))
    return found


def start_operators_service(docker, directory):
    """Starts the container `ops` on the stack's network from a compose file of the operator's own in the stack's
    directory, so that compose gives it the stack's project name, and gives its name."""
    stack_network = "vinto-edge" if Path(directory) == EDGE else "vinto-origin"
    service = {"image": docker.image("operators-image"), "container_name": "ops"}
    compose = {"services": {"ops": service}, "networks": {"default": {"name": stack_network, "external": True}}}
    operators_file = Path(directory, "ops.yml")
    operators_file.write_text(json.dumps(compose))
    docker("compose", "-f", str(operators_file), "up", "-d")
    return "ops"


def _echo_headers(request):
    return dict(request.headers)


def passed_on(domain, scheme="http", edge=network.ADDRESS):
    """The domain and the organisation that the origin is told when a viewer asks an edge for `domain`."""
    network.add_host(domain, edge)
    asking = ("curl", "--silent", "--fail", "--retry", 10, "--retry-all-errors", "--retry-delay", 1)
    headers = json.loads(tool(*network.OUTSIDE, *asking, f"{scheme}://{domain}/auth"))
    return headers["Domain"], headers["org"]


class RemoteOrigin:
    """An origin on another machine, as an edge sees it."""

    address = "10.77.9.1"
    pin = "4711"

    def __init__(self):
        self.answer = {"secret-key": "origin-secret=7c1d==", "domain-list": list(DOMAINS)}
        self.pins = Service(f"http://{self.address}:1701").route("GET", _PIN_PATH, self._validate)
        Service(f"http://{self.address}:7000").route("GET", _ANY_PATH, _echo_headers)

    def _validate(self, request):
        return self.answer if request.query["pin"] == self.pin else Response(status=403)


class Manager(Service):
    """The origin's stack manager. Any other request that reaches its port is answered with its own headers."""

    def __init__(self):
        super().__init__("http://localhost:7000")
        self.organizations = [{"id": 1, "alert_emails": ["noc@example.org"]}]
        self.edges = []
        self.route("GET", _ANY_PATH, _echo_headers)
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
        self.pins = Service("http://localhost:1701").route("GET", _PIN_PATH, _validate_pin)
        self.alertmanager = Service("http://localhost:9093").route("POST", "/-/reload")
