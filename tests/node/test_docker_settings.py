"""docker's network and MTU, and the forced restart, as a real engine running the origin stack judges them."""

from pathlib import Path

import pytest

from rig.commands import kestro_output, run_kestro
from rig.stacks import ORIGIN, ORIGIN_CONTAINERS, env_of, start_operators_service

DAEMON_FILE = Path("/etc/docker/daemon.json")


def address_of(docker, container):
    return docker.inspect(container)["NetworkSettings"]["Networks"]["vinto-origin"]["IPAddress"]


def test_the_stack_runs_on_every_network_and_mtu_that_the_commands_take(origin, docker):
    daemon = DAEMON_FILE.read_text()
    # The node's eth0 is 10.77.0.2/24.
    result = run_kestro("vinto", "docker-network", "10.77.0.0/24")
    assert (result.status, DAEMON_FILE.read_text()) == (1, daemon)
    assert "ValueError: Invalid network '10.77.0.0/24'" in result.stderr
    kestro_output("vinto", "docker-network", "10.77.0.0/23")
    docker.restart()
    kestro_output("restart", "vinto", "-f")
    assert docker.running() == ORIGIN_CONTAINERS and address_of(docker, "dov-web").startswith("10.77.1.")

    for mtu, status in [("67", 1), ("68", 0), ("1", 1), ("0", 0), ("1500", 0)]:
        before = env_of(ORIGIN)["DOCKER_MTU"]
        result = run_kestro("vinto", "docker-mtu", mtu, stdin="y\n")
        assert result.status == status, result.output
        assert env_of(ORIGIN)["DOCKER_MTU"] == (mtu if status == 0 else before)
        assert docker.running() == ORIGIN_CONTAINERS, mtu
    assert docker("exec", "dov-packetizer", "cat", "/sys/class/net/eth0/mtu") == "1500"


def test_a_forced_restart_leaves_the_stack_running_while_another_container_uses_its_network(origin, docker):
    docker("run", "-d", "--name", "operators-box", "--network", "vinto-origin", docker.image("idle"))
    web = docker.inspect("dov-web")["Id"]
    result = run_kestro("restart", "vinto", "-f")
    assert result.status == 1 and "vinto-origin: operators-box." in result.stdout
    assert docker.running() == ORIGIN_CONTAINERS | {"operators-box"} and docker.inspect("dov-web")["Id"] == web

    docker("network", "disconnect", "vinto-origin", "operators-box")
    kestro_output("restart", "vinto", "-f")
    assert docker.running() == ORIGIN_CONTAINERS | {"operators-box"} and docker.inspect("dov-web")["Id"] != web


def test_a_forced_restart_without_an_engine_fails_as_its_compose_command_does():
    result = run_kestro("restart", "vinto", "-f")
    assert result.status == 1 and "Error on recreate containers origin" in result.output


def operators_container(docker):
    docker("run", "-d", "--name", "operators-box", "--network", "vinto-origin", docker.image("idle"))
    return "operators-box"


def operators_compose_service(docker):
    return start_operators_service(docker, ORIGIN)


@pytest.mark.parametrize("neighbour", [operators_container, operators_compose_service], ids=["container", "service"])
@pytest.mark.parametrize(
    "command, stdin",
    [
        (("restart", "vinto", "-f"), ""),
        (("vinto", "docker-mtu", "1400"), "y\n"),
        (("vinto", "restore", "ARCHIVE"), ""),
        (("uninstall", "vinto"), "y\n"),
    ],
    ids=["forced restart", "mtu", "restore", "uninstall"],
)
def test_a_command_that_takes_the_stack_down_leaves_it_running_while_another_container_uses_its_network(
    origin, docker, command, stdin, neighbour
):
    kestro_output("vinto", "backup", "config")
    (archive,) = Path("/var/www/backups").iterdir()
    name = neighbour(docker)
    web = docker.inspect("dov-web")["Id"]
    result = run_kestro(*(str(archive) if word == "ARCHIVE" else word for word in command), stdin=stdin)
    assert result.status == 1 and f"vinto-origin: {name}." in result.stdout, result.output
    assert docker.running() == ORIGIN_CONTAINERS | {name} and docker.inspect("dov-web")["Id"] == web
