import ipaddress
import json
import re
import socket
from pathlib import Path

import pytest
import requests

from rig import files, settings
from rig.commands import tool
from rig.programs import Program

DAEMON_FILE = Path("/etc/docker/daemon.json")


def test_the_engine_takes_the_merged_network_and_logging_settings(kestro, docker):
    files.write(DAEMON_FILE, '{"labels": ["rack=4"], "log-driver": "syslog", "log-opts": {"syslog-facility": "user"}}')
    kestro.functions.configure_docker_network("10.70.0.0/24")
    kestro.functions.configure_docker_network()
    kestro.functions.configure_docker_logging()
    kestro.functions.restart_docker_service()

    assert json.loads(docker("info", "--format", "{{json .Labels}}")) == ["rack=4"]
    for stack in ("origin", "edge"):
        kestro.functions.create_bridge_network(stack)
        subnet = docker.inspect(f"vinto-{stack}")["IPAM"]["Config"][0]["Subnet"]
        assert ipaddress.ip_network(subnet).subnet_of(ipaddress.ip_network("10.70.0.0/24"))
    logs = docker.inspect(docker("create", docker.image("idle")))["HostConfig"]["LogConfig"]
    assert logs == {"Type": "json-file", "Config": {"max-file": "3", "max-size": "10m"}}


@pytest.mark.parametrize(
    "content, network, complaint",
    [
        ("{}", "10.70.0.1/16", "Invalid network"),
        ("{}", "10.70.0.0/30", "Invalid network"),
        ("{,", None, "not a JSON"),
        # The node's eth0 is 10.77.0.2/24: docker would find no subnet of its own there, and not start.
        ("{}", "10.77.0.0/24", "no /26 network outside this node's own 10.77.0.0/24 \\(eth0\\)"),
        ("{}", "10.77.0.64/26", "no /28 network"),
        ("{}", "127.0.0.0/8", "a loopback address"),
        ("{}", "224.0.0.0/4", "a multicast address"),
        ("{}", "169.254.0.0/16", "a link-local address"),
        ("{}", "240.0.0.0/4", "a reserved address"),
        ("{}", "0.0.0.0/8", "an unspecified address"),
    ],
)
def test_a_bad_network_or_daemon_file_changes_nothing(kestro, content, network, complaint):
    files.write(DAEMON_FILE, content)
    with pytest.raises(ValueError, match=complaint):
        kestro.functions.configure_docker_network(network)
    assert DAEMON_FILE.read_text() == content


@pytest.mark.parametrize("network", ["10.77.0.0/23", "10.76.0.0/15"])
def test_a_pool_that_only_partly_overlaps_the_nodes_network_is_taken(kestro, network):
    kestro.functions.configure_docker_network(network)
    assert json.loads(DAEMON_FILE.read_text())["default-address-pools"][0]["base"] == network


@pytest.mark.parametrize(
    "stacks, bridge, complaint",
    [
        (
            ("der-irevoz", "outpost"),
            None,
            "2 /25 networks outside this node's own 10.77.0.0/24 (eth0), where it needs 3, "
            "for docker0, vinto-origin and vinto-edge",
        ),
        # Without an engine to name its networks, a bridge named as docker names them stands for the stack's network...
        (("outpost",), "br-0123456789ab", None),
        # ... and any other is the node's own.
        (
            ("outpost",),
            "br-lan",
            "1 /25 network outside this node's own 10.77.0.0/24 (eth0), 10.77.1.128/25 (br-lan), "
            "where it needs 2, for docker0 and vinto-edge",
        ),
    ],
)
def test_a_pool_leaves_a_subnet_for_docker0_and_for_the_network_of_each_stack(kestro, stacks, bridge, complaint):
    for directory in stacks:
        files.write(f"/usr/local/etc/{directory}/.env", "DOCKER_MTU=1400\n")
    if bridge:
        tool("ip", "link", "add", bridge, "type", "bridge")
        tool("ip", "address", "add", "10.77.1.129/25", "dev", bridge)
    files.write(DAEMON_FILE, "{}")
    if complaint:
        with pytest.raises(
            ValueError, match=re.escape(f"Invalid network '10.77.0.0/23': it leaves docker {complaint}")
        ):
            kestro.functions.configure_docker_network("10.77.0.0/23")
    else:
        kestro.functions.configure_docker_network("10.77.0.0/23")
    assert ("10.77.0.0/23" in DAEMON_FILE.read_text()) == (complaint is None)


def test_a_network_of_dockers_that_is_no_stacks_keeps_its_subnets(kestro, docker):
    docker("network", "create", "--subnet", "10.80.0.0/24", "ops")
    complaint = "it leaves docker no /26 network outside docker's 10.80.0.0/24 (br-"
    with pytest.raises(ValueError, match=re.escape(complaint)):
        kestro.functions.configure_docker_network("10.80.0.0/24")
    kestro.functions.configure_docker_network("10.80.0.0/23")


def test_a_bridge_network_has_its_stacks_mtu_and_can_be_made_or_removed_twice(kestro, docker):
    files.write("/usr/local/etc/outpost/.env", "DOCKER_MTU=1280\n")
    for stack, mtu in [("origin", "1400"), ("edge", "1280")] * 2:
        kestro.functions.create_bridge_network(stack)
        assert docker.inspect(f"vinto-{stack}")["Options"]["com.docker.network.driver.mtu"] == mtu
    for _ in range(2):
        kestro.functions.remove_bridge_network("edge")
        assert docker("network", "ls", "--filter", "name=vinto", "--format", "{{.Name}}") == "vinto-origin"


def test_unused_images_are_pruned_only_on_request(kestro, docker):
    docker.image("unused")
    kestro.functions.docker_system_prune()
    assert docker("images", "-q")
    kestro.functions.docker_system_prune(all=True)
    assert not docker("images", "-q")


def test_the_registry_judges_the_login(kestro, docker, platform):
    registry = platform.registry
    image = registry.push("vinto/web")
    assert kestro.functions.gitlab_login(registry.user, "wrong") is False
    assert kestro.functions.gitlab_login(registry.user, registry.password) is True
    docker("pull", image)


def test_the_password_is_on_no_command_line(kestro, configured):
    docker = Program("docker", reads_stdin=True)
    kestro.functions.gitlab_login("operator", "p4ss word")
    assert docker.inputs == ["p4ss word"] and "p4ss" not in str(docker.calls)


def test_a_login_that_hangs_fails(kestro, configured, capsys, monkeypatch):
    """The real docker command waits for an engine that is stuck without end; the installer then asks again."""
    engine = socket.socket(socket.AF_UNIX)
    engine.bind("/run/stuck.sock")
    engine.listen()
    monkeypatch.setenv("DOCKER_HOST", "unix:///run/stuck.sock")
    assert kestro.functions.gitlab_login("operator", "p4ss word") is False
    out = capsys.readouterr().out
    assert "timed out" in out and "p4ss" not in out


def test_only_the_tags_of_the_platforms_images_change(kestro, configured):
    compose = (
        "services:\r\n"
        "  a:\n    image: code.example.org:5050/vinto/web{old}\r\n"
        "  b:\n    image: 'code.example.org:5050/vinto/b{none}'  # code.example.org:5050/vinto/b:1\n"
        "  c:\n    image: redis:7\n"
        "  d:\n    image: code.example.org:5050/vinto/d@sha256:0a1b\n"
        "  e:\n    image: code.example.org.evil.example:5050/vinto/e:1\n"
        '  f:\n    image: "code.example.org:5050/vinto/f{old}"'
    )
    path = files.write("/srv/compose.yml", compose.format(old=":latest", none=""))
    kestro.functions.edit_docker_compose_tags(str(path), "v2.1")
    with pytest.raises(ValueError, match="Invalid image tag"):
        kestro.functions.edit_docker_compose_tags(str(path), "x\n    privileged: true")
    assert path.read_bytes().decode() == compose.format(old=":v2.1", none=":v2.1")


def test_an_image_is_up_to_date_when_its_digest_is_the_registrys(kestro, docker, platform):
    registry = platform.registry
    registry.login()
    names = ["vinto/current", "vinto/old", "vinto/absent"]
    platform.code_host.repositories = {(7, number): name for number, name in enumerate(names)}
    for name in names[:2]:
        docker("pull", registry.push(name))
    was = registry.digest("vinto/old")[7:19]
    for name in names[1:]:
        registry.push(name)
    current, old, absent = (registry.digest(name)[7:19] for name in names)

    addresses = [f"{platform.code_host.url}/api/v4/projects/7/registry/repositories/{n}/tags/latest" for n in range(3)]
    assert kestro.functions.get_vinto_images_updates(settings.PLATFORM["GITLAB_TOKEN"], addresses) == [
        {"name": "vinto/current", "current": current, "latest": "up-to-date"},
        {"name": "vinto/old", "current": was, "latest": old},
        {"name": "vinto/absent", "current": "not installed", "latest": absent},
    ]
    with pytest.raises(requests.HTTPError, match="401"):
        kestro.functions.get_vinto_images_updates("wrong", addresses)
