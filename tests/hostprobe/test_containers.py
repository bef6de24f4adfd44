import re
import sys

import pytest

from rig import files

ORIGIN, EDGE = "/usr/local/etc/der-irevoz", "/usr/local/etc/outpost"
ORIGIN_COMPOSE = {"der-irevoz": f"{ORIGIN}/docker-compose.dov.yml"}
EDGE_COMPOSE = {"outpost": f"{EDGE}/docker-compose.outpost.yml"}


def test_the_installed_stacks_decide_mode_and_address(kestro, docker):
    def found():
        manager = kestro.hostprobe.ContainerManager()
        return manager.server_mode, manager.docker_compose_path, manager.ip_address

    assert found() == ("VINTO-NOT-INSTALLED", [], "")
    files.write(f"{EDGE}/.env", "IP_ORIGIN=10.0.0.9\nSERVER_HOST=10.0.0.2\n")
    assert found() == ("outpost", [EDGE_COMPOSE], "10.0.0.2")
    files.write(f"{ORIGIN}/.env", "IP_ORIGIN=old\n IP_ORIGIN = 10.0.0.1 \r\n#IP_ORIGIN=a\nOLD_IP_ORIGIN=b\nIP_ORIGIN\n")
    assert found() == ("both", [ORIGIN_COMPOSE, EDGE_COMPOSE], "10.0.0.1")
    files.remove(EDGE)
    assert found() == ("der-irevoz", [ORIGIN_COMPOSE], "10.0.0.1")
    files.remove(f"{ORIGIN}/.env")
    with pytest.raises(FileNotFoundError):
        found()


def test_no_engine_no_manager(kestro):
    with pytest.raises(kestro.exceptions.DockerApiError, match="Docker API não está acessível"):
        kestro.hostprobe.ContainerManager()


def test_only_the_stacks_containers_are_listed(kestro, docker):
    image = docker.image("app:1")
    for name in ("dov-api", "proxy-gateway"):
        docker("run", "-d", "--name", name, image)
    docker("create", "--name", "edge-proxy", image)
    manager = kestro.hostprobe.ContainerManager()
    assert manager.list_active_containers() == [
        {"Name": "edge-proxy", "Status": "PROBLEMA"},
        {"Name": "dov-api", "Status": "OK"},
    ]
    assert sorted(manager.list_container_names()) == ["dov-api", "proxy-gateway"]


def test_a_containers_record(kestro, docker, caplog):
    caplog.set_level("INFO")
    identifier = docker("run", "-d", "--name", "web", "-p", "127.0.0.1:8080:80", docker.image("app:1"))
    manager = kestro.hostprobe.ContainerManager()
    details = docker.inspect("web")
    assert list(manager.container_info(container_name="web").items()) == [
        ("id", identifier),
        ("name", "web"),
        ("status", "running"),
        ("image", "app:1"),
        ("created", re.sub(r"(\d+)-(\d+)-(\d+)T(.{8}).*", r"\3/\2/\1 \4", details["Created"])),
        ("ports", {"80/tcp": [{"HostIp": "127.0.0.1", "HostPort": "8080"}]}),
    ]
    docker("rmi", "-f", "app:1")  # takes only the tag, while the container runs
    assert manager.container_info("web")["image"] == details["Image"]
    docker("kill", "web")
    docker("rmi", "-f", details["Image"])
    assert manager.container_info("web")["image"] == details["Image"]
    assert manager.container_info("other") is None
    assert caplog.messages == ["Container 'other' not found."]


def test_the_second_build_looks_for_its_utilities_only_when_used(kestro, docker):
    vinto = kestro.vinto
    assert "kestro.toolbelt" not in sys.modules
    sys.modules["kestro.doctor.utils"] = None
    for probe in (vinto.ContainerManager, vinto.StorageAnalyzer):
        with pytest.raises(ImportError):
            probe()
    del sys.modules["kestro.doctor.utils"]
    assert vinto.ContainerManager().server_mode == kestro.hostprobe.ContainerManager().server_mode
    assert vinto.StorageAnalyzer("/none").analyze() == kestro.hostprobe.StorageAnalyzer("/none").analyze()
    from kestro.doctor.utils import StorageUtils, Toolbelt

    assert (Toolbelt, StorageUtils) == (kestro.toolbelt.Toolbelt, kestro.toolbelt.StorageUtils)
