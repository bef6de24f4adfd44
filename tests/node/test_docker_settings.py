"""docker's network and MTU, and the forced restart, as a real engine running the origin stack judges them."""

import ipaddress
from pathlib import Path

import pytest

from rig.commands import kestro_output, run_kestro, tool
from rig.engine import Docker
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


def boot_docker(docker):
    """Restarts docker as a boot does: docker0 is made anew, from the pool."""
    docker.stop()
    tool("ip", "link", "delete", "docker0")
    docker.start()


def refusal(pool):
    daemon = DAEMON_FILE.read_text()
    result = run_kestro("vinto", "docker-network", pool)
    assert (result.status, DAEMON_FILE.read_text()) == (1, daemon), result.output
    return result.stderr


def take(docker, pool, restart):
    """The stack runs on the pool after docker's restart and a forced one of its own."""
    kestro_output("vinto", "docker-network", pool)
    restart(docker)
    kestro_output("restart", "vinto", "-f")
    assert docker.running() == ORIGIN_CONTAINERS, pool
    assert ipaddress.ip_address(address_of(docker, "dov-web")) in ipaddress.ip_network(pool)


@pytest.mark.timeout(600)
def test_the_stack_runs_after_every_pool_that_docker_network_takes_on_a_node_with_a_second_address(origin, docker):
    tool("ip", "address", "add", "10.77.1.10/25", "dev", "eth0")
    # One /25 is left: docker0 would take it, and the stack's network find none.
    too_small = (
        "Invalid network '10.77.0.0/23': it leaves docker 1 /25 network outside this node's own 10.77.0.0/24 (eth0), "
        "10.77.1.0/25 (eth0), where it needs 2, for docker0 and vinto-origin"
    )
    assert too_small in refusal("10.77.0.0/23")
    take(docker, "10.77.1.0/24", boot_docker)
    # In force, with docker0 and the stack's network on its last two /26.
    take(docker, "10.77.1.0/24", Docker.restart)
    assert too_small in refusal("10.77.0.0/23")
    take(docker, "10.77.0.0/22", boot_docker)
    take(docker, "10.77.0.0/22", Docker.restart)
    # docker0, on the whole of it, is made anew when docker restarts.
    take(docker, "10.77.2.0/24", Docker.restart)
    # The stack's network keeps it all until the next forced restart, and docker0 is made before that.
    network = docker.inspect("vinto-origin")["IPAM"]["Config"][0]["Subnet"]
    assert f"no /28 network outside docker's {network} (br-" in refusal(network)
    assert "where it needs 1, for docker0" in refusal(network)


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
