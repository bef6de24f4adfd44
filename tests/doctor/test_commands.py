import json
import socket
from pathlib import Path

import pytest

from rig import files, network, programs, settings, streaming
from rig.commands import run_kestro, tool
from rig.programs import Program
from rig.web import Service

SOURCES = Path("/etc/apt/sources.list.d")
ALL_FIXED = "[As correções dos problemas conhecidos foram aplicadas com sucesso.]\n"
MIGRATED = "[Migração PHP/TIVRA concluída com sucesso]"
CONSISTENT = "[Repositórios PHP já estão consistentes]"
NOT_MIGRATED = "[Erro na migração PHP/TIVRA]"
OUTSIDE_PHP = "ii  php7.0  7.0.33-9+outside.example.org  all"


def test_check_services_prints_json(central):
    streaming.engine("vod")
    rows = [{"Name": name, "Current": "", "Latest": "", "Status": "stopped"} for name in ("vod-b7", "vod-b9")]
    expected = json.dumps({"Hostname": "node-test", "Kestro Services": rows}, indent=4)
    assert run_kestro("check-services") == (0, "", expected + "\n")
    central.stop()
    result = run_kestro("check-services")
    assert result.status == 0 and result.stderr.startswith("Kestro Packages - falhou: Central fetching error: ")


def test_the_peering_checks(configured):
    streaming.engine("edge")
    for command in ("check-peering", "check-peering-api"):
        result = run_kestro(command)
        assert result.status == 0
        assert result.stderr.endswith(
            "peers.json'\n"
            "Kestro Services - FALHOU. Verifique a conectividade com central.example.org e tente novamente\n"
        )
    files.write("/usr/local/etc/zemo/peers.json", '[{"ips": ["10.77.0.1"]}]')
    Service("http://10.77.0.1:2335")
    ports = [{"Port": port, "Status": port == 2335} for port in (5000, 2335, 1925)]
    assert run_kestro("check-peering") == (0, "", f"10.77.0.1 {ports}\n")
    answer = {"Hostname": "node-test", "Check Peering": [("10.77.0.1", ports)]}
    assert run_kestro("check-peering-api") == (0, "", f"{answer}\n")


def test_container_shows_each_name_in_turn(docker):
    docker("run", "-d", "--name", "web", docker.image("web:1"))
    result = run_kestro("container", "other", "web")
    assert result.status == 1 and result.stderr == "Container 'other' not found.\n"
    missing, found = map(json.loads, result.stdout.split("\n" * 5))
    assert (missing, found["name"], found["status"]) == (None, "web", "running")
    assert run_kestro("container", "web").status == 0
    docker.stop()
    assert run_kestro("container", "web") == (1, "", "Não é possível executar o Docker VINTO - Docker not Found\n")


def test_the_mtu_option_tells_whether_it_worked(configured):
    tool("ip", "link", "add", "br0", "mtu", 1400, "type", "bridge")
    result = run_kestro("doctor", "--mtu")
    assert (result.status, result.stderr) == (0, "")
    assert result.stdout.startswith("[Applying MTU optimized values...]\n{") and "'br0': 1500" in result.stdout
    settings.write(CENTRAL="https://unknown.example.org")
    assert run_kestro("doctor", "--mtu").status == 1


def test_the_vod_option_fails_only_when_the_check_cannot_be_made(configured):
    assert run_kestro("doctor", "--vod_check").status == 1
    streaming.engine("vod", "/usr/local/etc/vod")
    assert run_kestro("doctor", "--vod_check").status == 1
    files.write("/var/www/images/other_banner.jpg", "image")
    title = {"name": "film", "have_banner": True, "have_poster": False, "have_thumbnail": False}
    Service("http://vod-api.example.org:5124").route("GET", "/info/minimal", json=[title])
    report = "[VOD-FILE-CHECK] - Collecting data...\n\n{'missing': ['film']}\n\n\n"
    assert run_kestro("doctor", "--vod_check", "--mtu") == (0, "", report)


def test_the_php_option_fails_with_the_migration(configured, apt):
    Program("add-apt-repository")
    assert run_kestro("doctor", "--php_check").status == 0
    apt.install("php7.0", "7.0.33-9+outside.example.org")
    result = run_kestro("doctor", "--php_check")
    assert result.status == 1 and "Erro ao instalar pacotes PHP: " in result.stderr


@pytest.mark.parametrize("codename", ["bionic", "noble"])
def test_the_php_option_leaves_the_php_of_another_release_alone(configured, apt, codename):
    """Only focal's archive goes, and its builds are replaced by focal's; elsewhere they are what the node runs on."""
    streaming.release(codename)
    remover = Program("add-apt-repository")
    apt.install("php8.3", "8.3.6-1+outside.example.org")
    apt.install("tivra", "2.0", Depends="php8.3")
    result = run_kestro("doctor", "--php_check")
    assert result.status == 0 and remover.calls == []
    assert (apt.installed("php8.3"), apt.installed("tivra")) == ("8.3.6-1+outside.example.org", "2.0"), result.output


@pytest.fixture
def repair_tools(configured):
    streaming.engine("distribution")
    for name in ("apt-add-repository", "add-apt-repository", "apt-get"):
        Program(name)
    Program("apt").answer("show", status=100)
    Program("gpg").answer("--export", script='echo "key $3"')
    return Program("apt-key", reads_stdin=True)


def test_the_repairs_run_in_order_before_the_report(repair_tools):
    stale, kept = files.write(SOURCES / "nginx-stable.list"), files.write(SOURCES / "redis.list")
    result = run_kestro("doctor", "--fix")
    assert result.status == 0 and "Server Mode" in result.stderr
    assert ALL_FIXED + "[Collecting system info...]" in result.stdout and "PHP" not in result.stdout
    assert programs.calls()[0] == ["gpg", "--keyserver", "hkp://keyserver.ubuntu.com:80", "--recv", "5B6DD9FFB7113D9B"]
    assert repair_tools.inputs == ["key 5B6DD9FFB7113D9B\n", "key 46EA779A1A8B9B55\n"]
    assert [" ".join(call) for call in programs.calls() if call[0] not in ("gpg", "apt-key", "apt")] == [
        "apt-add-repository -r ppa:certbot/certbot",
        "add-apt-repository -r ppa:varlek/php",
        *(f"apt-get {step}" for step in ("clean", "autoremove", "autoclean", "-y update", "-y upgrade")),
    ]
    assert not stale.exists() and kept.exists()


def test_a_failing_repair_ends_the_run(repair_tools):
    Program("gpg", status=2)
    result = run_kestro("doctor", "--fix")
    assert result.status == 1 and "Erro ao executar o comando: timeout 60 gpg --keyserver" in result.stdout
    assert len(programs.calls()) == 1


def test_a_key_server_that_never_answers_ends_the_repairs(configured):
    """The real gpg, whose key fetch has no limit of its own."""
    streaming.engine("distribution")
    network.add_host("keyserver.ubuntu.com")
    with network.outside():
        silent = socket.create_server(("0.0.0.0", 80))
    result = run_kestro("doctor", "--fix")
    silent.settimeout(1)
    assert silent.accept()
    assert result.status == 1, result.output
    assert result.stdout.endswith(
        "--recv 5B6DD9FFB7113D9B && gpg --export --armor 5B6DD9FFB7113D9B | sudo apt-key add -\n"
    )
    assert "46EA779A1A8B9B55" not in result.stdout


@pytest.mark.parametrize(
    "listing, outcome",
    [
        ("true", CONSISTENT),
        ("exit 2", NOT_MIGRATED),
        (f"[ -e /run/removed ] || echo '{OUTSIDE_PHP}'", NOT_MIGRATED),
        (f"[ -e /run/removed ] && echo 'ii  tivra  7.0.33-1+focal1' || echo '{OUTSIDE_PHP}'", MIGRATED),
    ],
    ids=["nothing to do", "detection fails", "old packages gone and no new ones", "migrated"],
)
def test_the_closing_line_needs_a_sound_migration(repair_tools, listing, outcome):
    files.write(SOURCES / "varlek-php.list")
    Program("apt").answer("remove", script="touch /run/removed")
    Program("dpkg", script=listing)
    result = run_kestro("doctor", "--fix", "--mtu")
    assert [line for line in (MIGRATED, CONSISTENT, NOT_MIGRATED) if line in result.stderr] == [outcome]
    assert ["apt-get", "-y", "upgrade"] in programs.calls()
    assert (ALL_FIXED in result.stdout) == (outcome != NOT_MIGRATED)
