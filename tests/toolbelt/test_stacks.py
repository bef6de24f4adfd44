import datetime
import os
import signal
import sys
import time

import pytest

from rig import commands, files, programs
from rig.programs import Program


def test_the_docker_check_tells_the_engine_from_the_container(kestro, belt, docker):
    with pytest.raises(kestro.exceptions.DockerContainerUpError, match="Não foi possível subir um container"):
        belt.check_docker_service()
    docker.image("hello-world", "hello")
    assert belt.check_docker_service() == "O serviço do Docker está funcionando corretamente."
    assert docker("ps", "-aq") == ""
    docker.stop()
    with pytest.raises(kestro.exceptions.DockerServiceError, match="parece não estar rodando"):
        belt.check_docker_service()
    programs.hide("docker")
    assert belt.check_docker_service() == "Docker não instalado ou o comando 'docker' não está no PATH."


def test_a_test_container_that_hangs_is_a_time_out(kestro, belt):
    docker = Program("docker")
    docker.answer("run", script="exec sleep 600")
    with pytest.raises(kestro.exceptions.DockerTimeoutError, match="Tempo limite excedido"):
        belt.check_docker_service()
    (_, run, remove) = docker.calls
    assert run[:3] == ["run", "--rm", "--name"] and remove == ["rm", "-f", run[3]]


def test_a_test_container_past_its_time_is_removed(kestro, belt, docker):
    docker.image("hello-world", "busybox")  # it idles
    with pytest.raises(kestro.exceptions.DockerTimeoutError) as raised:
        belt.check_docker_service()
    assert raised.value.args == ("Tempo limite excedido ao tentar subir um container de testes.",)
    assert docker("ps", "-aq") == ""


DOCTOR = [commands.KESTRO, "doctor", "vinto"]
COLLECTOR = [sys.executable, "-c", "from kestro.harvester import Harvester; Harvester().init()"]


@pytest.mark.parametrize(
    "host, signal_number, to_group, status",
    [
        # Ctrl-C in a terminal reaches docker's client too, which passes it on to the container.
        (DOCTOR, signal.SIGINT, True, 130),
        (DOCTOR, signal.SIGTERM, False, -signal.SIGTERM),
        # The collector's service is stopped so, and the check runs on the collector's own thread.
        (COLLECTOR, signal.SIGTERM, True, -signal.SIGTERM),
        (COLLECTOR, signal.SIGTERM, False, -signal.SIGTERM),
        # The host ends, and so does its collector. Its status is the host's own.
        (COLLECTOR, signal.SIGINT, True, None),
    ],
    ids=["doctor-ctrl-c", "doctor-sigterm", "collector-stopped", "collector-sigterm", "collector-ctrl-c"],
)
def test_an_interrupted_check_removes_its_test_container(docker, host, signal_number, to_group, status):
    docker.image("hello-world", "stubborn")
    files.write("/usr/local/etc/der-irevoz/.env")
    checker = commands.start(*host)
    commands.wait_until(lambda: docker("ps", "-q", "--filter", "name=kestro-check-"), "the test container", 120)
    (os.killpg if to_group else os.kill)(checker.pid, signal_number)
    ended = checker.wait(timeout=60)
    assert status is None or ended == status
    assert docker("ps", "-aq") == ""


def test_the_first_bad_compose_file_is_named(belt):
    good = {"der-irevoz": files.write("/srv/good.yml", "{}")}
    assert belt.validate_docker_compose_file(file_path=[good]) == "Docker-Compose é valido"
    for content, problem in [
        (None, "não encontrado."),
        ("# nothing\n", "vazio ou com erros de sintaxe."),
        ("a: 1\n---\nb: 2\n", "tem erros de sintaxe e não é válido"),
        ("!!python/object/apply:os.getpid []", "tem erros de sintaxe e não é válido"),
    ]:
        if content:
            files.write("/srv/edge.yml", content)
        result = belt.validate_docker_compose_file([good, {"outpost": "/srv/edge.yml"}, {"later": "/srv"}])
        assert result == f"FALHOU - Docker-Compose outpost {problem}"


def test_the_last_backup_is_the_archive_changed_last(kestro, belt):
    directory = "/var/www/backups/"
    assert belt.check_last_backup_date(backup_path=directory) is None
    os.makedirs(directory)
    assert belt.check_last_backup_date(directory) is None
    files.write(directory + "dovBackup-folder/file")
    files.write(directory + "notes.txt")
    with pytest.raises(kestro.exceptions.BackupNotFoundError, match="Problema ao validar os backups"):
        belt.check_last_backup_date(directory)

    files.write(directory + "dovBackup_Z.tar.gz")
    time.sleep(1.1)
    newest = files.write(directory + "dovBackup_A.tar.gz")
    os.utime(newest, (0, 0))
    assert belt.check_last_backup_date(directory) == datetime.datetime.fromtimestamp(int(newest.stat().st_ctime))


def test_the_upgrades_are_the_deployed_stacks_images_and_then_the_managed_packages(kestro, belt, central, apt):
    apt.install("tool", "1.0.0")
    apt.publish("tool", "1.1.0")
    apt.update()
    central.packages.update(absent="1.0.0", tool="1.1.0")
    kestro.dov.Dov.get_vinto_updates = lambda: [{"name": "web"}]
    kestro.outpost.Outpost.get_vinto_edge_updates = lambda: [{"name": "proxy"}]
    assert belt.check_vinto_upgrades() == [{"name": "tool", "current": "1.0.0", "latest": "1.1.0"}]
    assert central.inventories[0]["tool"]["latest"] == "1.1.0"

    files.write("/usr/local/etc/outpost/docker-compose.outpost.yml")
    files.write("/usr/local/etc/der-irevoz/docker-compose.dov.yml")
    assert [row["name"] for row in belt.check_vinto_upgrades()] == ["web", "proxy", "tool"]
    central.stop()
    with pytest.raises(kestro.exceptions.CentralError):
        belt.check_vinto_upgrades()
