"""The test node keeps the machine out of reach, and its real parts work."""

import os
import socket
import stat
import sys
from pathlib import Path

import pytest
import requests
from hypothesis import given, strategies

from rig import files, mounts, network, nginx, node, programs, settings
from rig.commands import run, run_python, start, tool, wait_until
from rig.disks import TinyDisk
from rig.engine import Docker
from rig.programs import Program
from rig.terminal import Terminal
from rig.web import Service

TESTS = Path(__file__).parent


@pytest.mark.on_machine
def test_a_node_leaves_nothing_on_the_machine(tmp_path):
    kept = files.write(tmp_path / "kept", "mine")
    marker = f"86400.{os.getpid()}"

    def machine():
        texts = [Path(path).read_text() for path in (kept, "/etc/hosts", "/proc/self/mountinfo")]
        return texts, socket.gethostname(), socket.if_nameindex(), os.listdir(tmp_path)

    def wreck():
        kept.unlink()
        files.write(tmp_path / "new")
        files.write("/etc/hosts", "wrecked")
        socket.sethostname("wrecked")
        start("sleep", marker)
        docker = Docker()
        docker("network", "create", "left-behind")
        docker("run", "--detach", docker.image("idle"), "sleep", marker)
        return [str(path) for path in mounts.CGROUPS.rglob(node.current.cgroup)]

    before = machine()
    cgroups = node.run(wreck)
    assert machine() == before
    assert cgroups and not any(map(os.path.exists, cgroups))
    assert run("pgrep", "--full", f"sleep {marker}", env={"LD_PRELOAD": ""}).status == 1


def test_the_machine_is_out_of_reach():
    assert run("docker", "info").status != 0
    assert [name for _, name in socket.if_nameindex()] == ["lo", "eth0"]
    assert not [path for path in Path("/dev").rglob("*") if stat.S_ISBLK(path.lstat().st_mode)]
    assert os.listdir("/sys/block") == []
    os.mknod("/dev/disk", stat.S_IFBLK | 0o600, os.makedev(7, 0))
    with pytest.raises(PermissionError):
        os.open("/dev/disk", os.O_RDONLY)
    for setting in ("/proc/sys/vm/swappiness", "/proc/sys/kernel/core_pattern", "/sys/kernel/rcu_expedited"):
        with pytest.raises(OSError, match="Read-only"):
            os.open(setting, os.O_WRONLY)


@pytest.mark.on_machine
def test_a_crash_or_a_hang_fails_only_its_own_test(tmp_path):
    files.write(tmp_path / "test_early.py", "import kestro")
    files.write(
        tmp_path / "test_sample.py",
        """
import ctypes, os, time, pytest
def test_segfault(): print("last words", flush=True); ctypes.string_at(0)
def test_exit(): os._exit(0)
@pytest.mark.timeout(1)
def test_hang(): time.sleep(600)
def test_assertion(): assert 1 + 1 == 3
def test_sound(): assert "KESTRO_CENTRAL" not in os.environ
""",
    )
    pytest_command = [sys.executable, "-m", "pytest", "-p", "rig.plugin", "--continue-on-collection-errors"]
    result = run(*pytest_command, cwd=tmp_path, env={"PYTHONPATH": TESTS, "KESTRO_CENTRAL": ""})
    assert "4 failed, 1 passed" in result.stdout
    for text in ("last words", "in test_segfault", "status 0", "timed out", "in test_hang", "only inside a test node"):
        assert text in result.stdout


def test_compose_runs_images_from_the_registry(docker, platform, tmp_path):
    registry = platform.registry
    web, cache = registry.push("stack/web", "1", "nginx"), registry.push("stack/cache", "1", "redis")
    files.write(tmp_path / "site.conf", "server { listen 443; return 200 served; }")
    files.write(
        tmp_path / "docker-compose.yml",
        f"""
        services:
          web: {{image: "{web}", ports: ["443:443"], volumes: ["./site.conf:/etc/nginx/conf.d/site.conf"]}}
          cache: {{image: "{cache}", container_name: cache}}
        """,
    )
    assert run("docker", "pull", web).status != 0
    registry.login()
    docker("compose", "up", "--detach", cwd=tmp_path)
    wait_until(lambda: run("curl", "--silent", f"http://{network.ADDRESS}:443").stdout == "served")
    wait_until(lambda: run("docker", "exec", "cache", "redis-cli", "-h", "cache", "ping").stdout == "PONG\n")
    assert docker("exec", "cache", "wget", "-qO-", "http://web:443") == "served"

    platform.code_host.repositories[41, 7] = "stack/web"
    url = f"{platform.code_host.url}/api/v4/projects/41/registry/repositories/7/tags/1"
    tag = requests.get(url, headers={"PRIVATE-TOKEN": settings.PLATFORM["GITLAB_TOKEN"]}).json()
    assert docker.inspect(tag["location"])["RepoDigests"] == [f"{registry.address}/stack/web@{tag['digest']}"]


def test_a_restarted_engine_judges_its_settings(docker):
    files.write("/etc/docker/daemon.json", '{"bip": "no network"}')
    assert run("sudo", "systemctl", "restart", "docker").status == 1
    files.write("/etc/docker/daemon.json", '{"bip": "10.200.0.1/24", "mtu": 1400, "log-driver": "local"}')
    assert run("sudo", "systemctl", "restart", "docker").status == 0
    assert "10.200.0.2/24" in docker("run", "--rm", docker.image("idle"), "ip", "address")


def test_stand_in_programs_record_and_answer():
    udevadm = Program("udevadm", stdout="any\n").answer("info", "a b", stderr="it's gone", status=4)
    script = Program("/opt/setup/run.sh", reads_stdin=True)
    assert run("sudo", "udevadm", "info", "a b", "") == (4, "", "it's gone")
    assert run("/opt/setup/run.sh", stdin="fed") == (0, "", "")
    assert run("udevadm", "info") == (0, "any\n", "")
    assert udevadm.calls == [["info", "a b", ""], ["info"]]
    assert script.inputs == ["fed"]
    assert [call[0] for call in programs.calls()] == ["udevadm", "/opt/setup/run.sh", "udevadm"]


def test_stand_in_services_share_a_port_and_leave_the_nodes_own_free(code_host):
    central = Service("https://central.example.org").route("POST", "/echo", lambda request: request.json)
    assert requests.post("https://central.example.org/echo?a=1", json=[1]).json() == [1]
    assert central.requests[0].query == {"a": "1"}
    with pytest.raises(requests.exceptions.SSLError):
        requests.get(Service("https://forged.example.org", trusted=False).url)
    for url in ("https://localhost", "http://203.0.113.9:8080"):
        service = Service(url).route("GET", "/", body=url)
        assert tool("sudo", "curl", "--silent", url) == url
        service.stop()
        assert run("curl", url).status == 7

    code_host.files["conf/.env"] = "A=1"
    url = f"{code_host.url}/api/v4/projects/41/repository/files/conf%2F.env/raw?ref=main"
    token = {"PRIVATE-TOKEN": settings.PLATFORM["GITLAB_TOKEN"]}
    assert requests.get(url).status_code == 401
    assert run_python(f"import requests; print(requests.get({url!r}, headers={token}).text)").stdout == "A=1\n"
    code_host.failing["conf/.env"] = 503
    assert requests.get(url, headers=token).status_code == 503


def test_apt_upgrades_from_the_local_repository(apt):
    apt.install("sample", "1.0")
    apt.update()
    apt.publish("sample", "1.1", contents={"/usr/bin/sample": "#!/bin/sh\necho new"})
    assert "sample" not in tool("apt", "list", "--upgradable")
    apt.update()
    assert "sample/stable 1.1" in tool("apt", "list", "--upgradable")
    tool("apt-get", "upgrade", "--yes")
    assert (apt.installed("sample"), tool("sample")) == ("1.1", "new\n")


def test_nginx_judges_files(tmp_path):
    text = """server {
        listen 443 ssl; ssl_certificate /c/a; ssl_certificate_key /c/b;
        location / { proxy_pass http://up; }
    }"""
    site = files.write(tmp_path / "site.conf", text)
    assert nginx.check(site, hosts=["up"]).status != 0
    nginx.provide_certificates(text)
    nginx.assert_accepts(site, hosts=["up"])


def test_the_terminal_works_real_dialogs():
    script = """
        dialog --form Instalação 0 0 0 A 1 1 old 1 9 20 0 B 2 1 kept 2 9 20 0 C 3 1 "" 3 9 20 0 2>/tmp/a
        dialog --backtitle Third --menu "Pick one of these three rows" 12 24 3 1 First 2 Second 3 Third 2>>/tmp/a
        dialog --yesno Sure? 0 0; echo " $?" >>/tmp/a
        read -p "Status: " status; exit $status
    """
    terminal = Terminal("bash", "-c", script)
    terminal.wait_for("Instalação").fill("novo é", None, "c")
    terminal.wait_for("Pick one of these three rows").choose("Third")
    terminal.wait_for("Sure?").press("No")
    assert terminal.wait_for("Status:").enter("3").finish() == 3
    assert Path("/tmp/a").read_text() == "novo é\nkept\nc\n3 1\n"


def test_a_second_node_is_a_server_of_its_own(docker, registry, second_node):
    files.write("/etc/only-here")
    assert not second_node.path("/etc/only-here").exists()
    assert second_node.path("/etc/hostname").read_text() == second_node.run("hostname").stdout == "node-second\n"
    second_node.start_docker()
    second_node.call(registry.login)
    server = ["sh", "-c", "hostname > /tmp/index.html; httpd -f -h /tmp"]
    assert second_node.run("docker", "run", "-dp80:80", "-hfar", registry.push("web"), *server).status == 0
    wait_until(lambda: run("curl", "--silent", second_node.address).stdout == "far\n")
    assert docker.running() == set()
    assert second_node.terminal("dialog", "--yesno", "There?", 0, 0).wait_for("There?").press("No").finish() == 1


def test_a_tiny_disk_fills_up(tmp_path):
    kept = files.write(tmp_path / "kept", "old")
    disk = TinyDisk(tmp_path)
    disk.fill()
    with pytest.raises(OSError, match="No space"):
        files.write(tmp_path / "new", "x")
    disk.free()
    assert files.write(tmp_path / "new", kept.read_text()).read_text() == "old"


@given(strategies.text())
def test_hypothesis_and_capturing_work_in_a_node(capfd, text):
    os.write(1, text.encode().hex().encode())
    assert bytes.fromhex(capfd.readouterr().out).decode() == text
