import datetime
import re
import socket
from pathlib import Path

import pytest

from rig import files, images, mail, network, programs, settings, streaming, tls
from rig.commands import run_kestro, tool
from rig.programs import Program
from rig.web import Service

LOG = Path("/var/log/kestro_doctor.log")
IDENTITY = ["Data da Coleta", "Hostname", "Ubuntu Version"]
COMMON = [*IDENTITY, "MTU", "Inode", "Server Mode", "Nginx", "Nginx  - Status", "Python", "PHP", "Redis", "Firewall"]
WEB = "shop.example.org, Apache 2, Apache - Status, Iface, Piface"
SECTIONS = {
    "origin": f"{WEB}, Sources List, Player Config, Kestro Services, Vod Upstreams, Edges, Vod Ports",
    "distribution": f"{WEB}, Kestro Services, Sources List, Firewall Update",
    "edge": "Iface, Piface, Sources List, Kestro Services, Origin Upstreams, Edge Upstreams, Vod Cloud Servers, "
    "Origin Ports, Vod Ports",
    "vod": "Iface, Vod API, Shop.example.org, Sources List, Kestro Services, Edges, Origin Ports",
}
REPORTED = {
    "origin": [
        "shop.example.org OK",
        "Email enviado com sucesso! Verifique a caixa support@example.org",
        "Config.json: /var/www/html/theme/config.json não foi encontrado",
        "Name: vod_api Status: OK",
        "Edge IP: 10.77.0.1 Port: 5005 Status: OK Port: 9090 Status: FALHOU",
        "Vod IP: 10.77.0.1 Port: 8171 Status: OK",
    ],
    "distribution": ["Piface OK", "Email enviado com sucesso!", "Firewall Update {'updated': True}"],
    "edge": [
        "Name: origin_api Status: OK",
        "Name: edge_pool Status: OK",
        "'Port': '8171', 'Role': 'primary', 'Status': 'OK'",
        "Origin IP: 10.77.0.1 Port: 5001 Status: FALHOU",
        "Service: zemo-watchmon Status: stopped",
    ],
    "vod": [
        "Vod API OK",
        "Shop.example.org OK",
        "Origin IP: 10.77.0.1 Port: 5050 Status: OK Port: 3001 Status: FALHOU",
    ],
}


def flow(text):
    return " ".join(text.split())


@pytest.fixture
def surroundings(central, apt):
    """All that a streaming server's diagnosis asks, and one outdated package."""
    apt.install("zemo-nep", "1.0.0")
    apt.publish("zemo-nep", "1.1.0")
    apt.update()
    central.packages["zemo-nep"] = "1.1.0"
    Program("systemctl", status=3).answer("is-active", "nimble", stdout="active\n")
    Service("https://shop.example.org").route("GET", "/")
    Service("http://vod-api.example.org:5124").route("GET", "/categories")
    Service("http://localhost:5000").route("GET", "/mail", json=[mail.STORED])
    for port in (5005, 5050, 8171):
        Service(f"http://10.77.0.1:{port}")
    files.write("/usr/local/etc/zemo/edges.json", '[{"host": "10.77.0.1"}]')
    files.write("/var/log/kestro-net-firewall/fetch_central_firewall.log", '{"updated": true}')
    files.write(
        "/etc/nginx/conf.d/upstreams.conf",
        "".join(
            f"upstream {name} {{\n    server 10.77.0.1:8171;\n}}\n" for name in ("origin_api", "edge_pool", "vod_api")
        ),
    )
    return mail.MailServer(tls.server_context("localhost"))


@pytest.mark.parametrize("role", SECTIONS)
def test_the_whole_report_of_a_role(surroundings, role):
    streaming.engine(role)
    result = run_kestro("doctor")
    assert result.status == 0
    assert result.stdout.startswith(
        "[Collecting system info...]\n[Running MTU checks...]\n[Running inode checks...]\n"
    ) and result.stdout.endswith(f"[Collecting {role}-server info...]\n")
    common = ["Ubuntu Version 20.04 - focal", "{'MTU Sugerido': 1500}", f"Server Mode {role}", "Iface OK"]
    packages = ["Service: nimble Status: active", "Package: nimble Latest version: 1.1.0"]
    for piece in common + packages + REPORTED[role]:
        assert piece in flow(result.stderr) and piece in flow(LOG.read_text())
    assert len(surroundings.mails) == (role in ("origin", "distribution"))
    assert mail.PASSWORD not in result.output + LOG.read_text()


@pytest.mark.parametrize("role", SECTIONS)
def test_a_result_has_its_roles_labels_in_order_and_sends_no_mail(kestro, surroundings, role):
    streaming.engine(role)
    result = kestro.doctor.KestroDoctor().get_solvik_json()
    assert list(result) == [*COMMON, "CRITICAL", *SECTIONS[role].split(", ")]
    assert result["CRITICAL"] == result["Firewall"]["CRITICAL"]
    assert surroundings.mails == []


def test_a_vod_servers_diagnosis_leaves_its_image_probe_on_the_object(kestro, configured):
    streaming.engine("vod", "/usr/local/etc/vod")
    doctor = kestro.doctor.KestroDoctor()
    doctor.get_solvik_json()
    assert doctor.client.vod_client.env.uuid == settings.NODE_UUID


def test_the_test_mail_goes_to_the_given_address(surroundings):
    streaming.engine("distribution")
    assert run_kestro("doctor", "--email", "me@example.org").status == 0
    assert [recipients for _, recipients, _ in surroundings.mails] == [["me@example.org"]]


@pytest.mark.parametrize(
    "role, failing",
    [
        ("origin", ["Iface", "Piface", "Mail Check", "Vod Ports"]),
        ("distribution", ["Iface", "Piface", "Mail Check", "Firewall Update"]),
        ("edge", ["Iface", "Piface", "Origin Ports", "Vod Ports"]),
        ("vod", ["Iface", "Origin Ports"]),
    ],
)
def test_a_report_is_written_when_all_but_the_mode_is_missing(role, failing):
    streaming.engine(role, iface=None, piface=None, origin=None, vod=None)
    result = run_kestro("doctor")
    assert result.status == 0
    assert re.findall(r"(?m)^(.*) - falhou: \w+Error: ", result.stderr) == failing
    assert "Iface FALHOU" in flow(result.stderr) and "Kestro Services FALHOU" in result.stderr
    assert ("Shop FALHOU - The setting KESTRO_SHOP_HOST" in flow(result.stderr)) == (role != "edge")
    assert "Todos os pacotes" not in result.stderr and "Traceback" not in result.output


def test_an_unknown_mode_has_only_the_common_entries(kestro):
    streaming.release("jammy")
    streaming.engine("Origin")
    socket.sethostname("solvik")
    doctor = kestro.doctor.DoctorManager()
    result = doctor.get_solvik_json()
    assert [label for label in result if label != "CRITICAL"] == [label for label in COMMON if label != "Python"]
    assert result["Hostname"] == "solvik - ALTERAR HOSTNAME PADRAO"
    assert doctor.get_vinto_json() is doctor.doctor_result and "Firewall" in result


def test_without_a_mode_there_is_no_report():
    result = run_kestro("doctor")
    assert result.status == 1
    assert result.stderr == (
        "Kestro Doctor: Engine Error\nSOLVIK pode não estar instalada\n"
        "Para executar o doctor em um servidor VINTO tente: kestro doctor vinto\n"
    )


def test_a_bare_node_is_reported_up_to_docker():
    programs.hide("docker")
    tool("ip", "link", "set", "eth0", "down")
    result = run_kestro("doctor", "vinto")
    assert result.status == 0 and "Traceback" not in result.output
    assert "[Ocorreu um problema ao tentar verificar o serviço do DOCKER.]" in result.stderr
    assert "[Verifique se o serviço está rodando e tente novamente.]" in result.stderr
    labels = re.findall(r"(?m)^(\w.{31}) ", result.stderr.split("_\n\n", 1)[1])
    assert [label.strip() for label in labels] == [
        *IDENTITY,
        *["Inode", "Storage", "CRITICAL", "MTU", "Docker", "Docker-Compose", "Docker Service"],
    ]


def test_a_recording_servers_result(kestro, central, docker):
    files.write("/usr/local/etc/der-irevoz/.env", f"IP_ORIGIN={network.ADDRESS}\n")
    files.write("/var/www/storage/recording")
    files.write("/var/www/backups/notes")
    docker("run", "-d", "--name", "dov-web", docker.image("web:1"))
    doctor = kestro.doctor.KestroDoctor()
    result = doctor.get_vinto_json()
    assert [label for label in result if label != "CRITICAL"][:7] == [*IDENTITY, "Inode", "Storage", "Disk", "MTU"]
    assert list(result.items())[-8:] == [
        ("Docker Service", "Não foi possível subir um container de testes, verifique."),
        ("Server Mode", "der-irevoz"),
        ("Last Backup", "Problema ao validar os backups. Verifique os arquivos e tente novamente."),
        ("Sources List", [{"Name": name, "Status": "NÃO ENCONTRADO"} for name in ("kestro.list", "docker.list")]),
        ("Docker-Compose File", "FALHOU - Docker-Compose der-irevoz não encontrado."),
        ("Machine IP", "OK - IP cadastrado no VINTO consta nas interfaces da máquina"),
        ("Vinto Services", [{"Name": "dov-web", "Status": "OK"}]),
        ("Vinto Upgrades", []),
    ]

    docker("import", "--change", 'CMD ["true"]', images.tar_ball("busybox"), "hello-world")
    files.write("/var/www/backups/dovBackup_FULL.tar.gz")
    central.stop()
    report = flow(run_kestro("doctor", "vinto").stderr)
    assert "Docker Service O serviço do Docker está funcionando corretamente." in report
    assert f"Last Backup {datetime.date.today().year}-" in report and "Name: dov-web Status: OK" in report
    assert "Não foi possível obter os pacotes da central, verifique. Central fetching error: " in report

    docker.stop()
    result = doctor.get_vinto_json()
    assert result["Docker"] == result["Docker-Compose"] == "O Serviço do Docker parece não estar rodando"
    assert "Docker Service" not in result and list(result)[-1] == "Machine IP"


def test_the_engines_configuration_is_looked_for_in_two_places(kestro):
    def found():
        doctor = kestro.doctor.KestroDoctor()
        return doctor.engine_path, doctor.engine

    assert found() == ("/usr/local/etc/vod/", None)
    files.write("/usr/local/etc/vod/engine.yml", "mode: vod")
    assert found() == ("/usr/local/etc/vod/", {"mode": "vod"})
    files.write("/usr/local/etc/zemo/engine.yml")
    assert found() == ("/usr/local/etc/zemo/", None)
    files.write("/usr/local/etc/zemo/engine.yml", b"\xff")
    with pytest.raises(kestro.doctor.EngineNotFoundError):
        found()
