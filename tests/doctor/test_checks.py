import itertools
import json
import os
from pathlib import Path

import pytest

from rig import files, mail, nginx, settings, streaming, tls
from rig.commands import tool
from rig.programs import Program
from rig.web import Service

UPSTREAMS = Path("/etc/nginx/conf.d/upstreams.conf")
THEME = Path("/var/www/html/theme/config.json")
SOURCES = Path("/etc/apt/sources.list.d")
FOCAL_LINES = [
    "deb [arch=amd64, trusted=yes] https://packages.example.org/ubuntu focal main",
    "deb [arch=amd64, trusted=yes] http://ppa.launchpad.net/rock-core/qt4/ubuntu focal main",
    "deb [arch=amd64, trusted=yes] http://ppa.launchpad.net/varlek/php/ubuntu focal main",
]


def values(rows):
    return [tuple(row.values()) for row in rows]


def test_upstreams_are_read_as_nginx_reads_them(doctor):
    Service("http://10.77.0.1:8171")
    files.write(
        UPSTREAMS,
        """
        # upstream origin_old { server 10.0.0.1:1; }
        map $host $origin {
            default 1;
        }
        upstream origin_api {
            least_conn;
            keepalive 10;
            # server 10.0.0.1:1;
            server 10.77.0.1:7000;  # the main one
            server 10.0.0.2:7000;
        }
        upstream origin_hls { server 10.0.0.3:80; }
        upstream edge_pool {
            server [fd00::1]:80;
            server 10.0.0.4:80;
        }
        upstream vod_api {
            server 10.77.0.1:8171 max_fails=3;
            server [fd00::1]:8171;
            server 10.0.0.7 backup;
            server 10.77.0.1:8172 weight=5 backup;
        }
        """,
    )
    nginx.assert_accepts(UPSTREAMS)
    assert values(doctor.get_nginx_upstreams(upstream_type="origin")) == [
        ("origin_api", "10.77.0.1", "7000", "OK"),
        ("origin_hls", "10.0.0.3", "80", "ERRO - IP DO UPSTREAM ESTA DIFERENTE DA ENGINE"),
    ]
    assert values(doctor.get_nginx_upstreams("edge")) == [("edge_pool", "10.0.0.4", "80", "OK")]
    assert doctor.get_vod_upstreams() == [
        {
            "Name": "vod_api",
            "Servers": [
                {"Address": "10.77.0.1", "Port": "8171", "Role": "primary", "Status": "OK"},
                {"Address": "10.77.0.1", "Port": "8172", "Role": "backup", "Status": "FAIL"},
            ],
        }
    ]


def test_other_vod_upstreams_stand_in_and_a_bad_file_is_named(doctor, capsys):
    files.write(UPSTREAMS, "upstream vod_origin {\n    server 10.77.0.1:80;\n}\n")
    assert doctor.get_vod_upstreams() == [{"Name": "vod_origin", "Address": "10.77.0.1", "Port": "80", "Status": "OK"}]
    for content in [None, "upstream vod_api { server 10.0.0.1:80", "upstream vod_api { server a:b; } upstream vod { }"]:
        files.write(UPSTREAMS, content) if content else files.remove(UPSTREAMS)
        assert (doctor.get_nginx_upstreams("vod"), doctor.get_vod_upstreams()) == (None, [])
        leads = [line.split(": ")[0] for line in capsys.readouterr().out.splitlines()]
        assert leads == ["ERRO AO CARREGAR UPSTREAMS", "ERRO AO CARREGAR VOD UPSTREAMS"]


def test_a_source_file_needs_each_line_whole_and_once(doctor):
    first, *others = FOCAL_LINES
    for lines, status in [
        ([*others, "", "# deb", "deb", first], "OK"),
        ([""], "ERRO"),
        (others, "ERRO"),
        ([first, first, others[0]], "ERRO"),
        ([first, *FOCAL_LINES], "ERRO"),
        ([first + " ", *others], "ERRO"),
        ([first[:-5], *others], "ERRO"),
    ]:
        files.write(SOURCES / "kestro.list", "\n".join(lines) + "\n")
        assert doctor.check_package_sources()[0] == {"Name": "kestro.list", "Status": status}, lines


@pytest.mark.parametrize("codename, status", [("bionic", "OK"), ("noble", "OK"), ("jammy", "NÃO ENCONTRADO")])
def test_sources_go_by_the_release_but_for_dockers(kestro, configured, codename, status):
    streaming.release(codename)
    keyring = "/usr/share/keyrings/redis-archive-keyring.gpg"
    lines = FOCAL_LINES[:1] if codename == "bionic" else FOCAL_LINES
    files.write(SOURCES / "kestro.list", "\n".join(lines).replace("focal", codename))
    files.write(SOURCES / "redis.list", f"deb [signed-by={keyring}] https://packages.redis.io/deb {codename} main\n")
    files.write(
        SOURCES / "docker.list",
        "deb [arch=amd64 signed-by=/etc/apt/keyrings/docker.gpg] https://download.docker.com/linux/ubuntu focal stable",
    )
    doctor = kestro.doctor.KestroDoctor()
    assert values(doctor.check_package_sources(docker=True)) == [("kestro.list", status), ("docker.list", "OK")]
    files.remove(keyring)
    assert values(doctor.check_package_sources())[1:] == [("redis.list", status), ("Redis - GPG Key", "ERRO")]
    files.write(keyring)
    assert doctor.check_package_sources()[2]["Status"] == "OK"


def test_the_player_theme_and_its_manager(doctor):
    default = dict(name="Rizurora RA", description="TV na internet", demo=False, protocol="https")
    default["managerUrl"] = "players.example.org"
    # Only the status counts: a page without end is no problem.
    manager = Service("https://players.example.org").route("GET", "/", body=itertools.repeat(b"x" * 65536))
    for changes, verdict, connectivity in [
        ({}, "está com a configuração default, ajuste e teste novamente", "OK"),
        ({"demo": True}, "é válido", "OK"),
        ({"managerUrl": "players.example.org/x"}, "é válido", "Não foi possivel comunicar com {}"),
        ({"protocol": "http"}, "é válido", "Domínio não respondeu"),
    ]:
        theme = {**default, **changes}
        files.write(THEME, json.dumps(theme))
        address = "{protocol}://{managerUrl}".format(**theme)
        assert list(doctor.check_player_config().items()) == [
            ("PlayerURL", address),
            ("Config", f"{THEME} {verdict}"),
            ("Conectividade", connectivity.format(address)),
        ]
    assert manager.requests[0].headers["uuid"] == settings.NODE_UUID


def test_an_unusable_theme_is_never_valid(doctor, capsys):
    not_found = {"PlayerURL": "", "Config": f"{THEME} não foi encontrado", "Conectividade": "Domínio não respondeu"}
    for content in ["{", b"\xff", "{}", "[1]", '{"protocol": "https", "managerUrl": 1}']:
        files.write(THEME, content)
        assert doctor.check_player_config() == not_found
        assert capsys.readouterr().out.startswith("Erro: ") == (content not in ("{", b"\xff"))


def test_each_mail_account_gets_its_row(kestro, doctor):
    with pytest.raises(kestro.exceptions.MailSettingsError):
        doctor.check_mailserver()
    mail.MailServer(tls.server_context("localhost"))
    changes = [{"provider": "unknown.example.org"}, {"port": 588}, {"port": "587"}]
    Service("http://localhost:5000").route("GET", "/mail", json=[{**mail.STORED, **change} for change in changes])
    unknown, refused, working = doctor.check_mailserver()
    assert list(unknown.values())[4:] == ["Resolução de DNS para o dominio unknown.example.org falhou"] * 2 + [
        "DNS FALHOU"
    ]
    assert refused["Port Check"] == "Teste de conexão com a porta 588 falhou"
    assert list(working.items()) == [
        ("Organization", "North"),
        ("Mail Host", "localhost"),
        ("Port", "587"),
        ("User", "login@north.example"),
        ("DNS Resolve", "127.0.0.1"),
        ("Port Check", "OK"),
        ("SMTP Check", "Email enviado com sucesso! Verifique a caixa support@example.org"),
    ]


def test_the_services_are_the_managed_packages_and_the_roles_own(doctor, central, apt):
    apt.install("solvik-play", "1.0.0")
    central.packages.update({"absent": "1.0.0", "solvik-play": "1.0.0"})
    Program("systemctl", status=3).answer("is-active", "solvik-web", stdout="active\n")
    for mode, names in {
        "origin": "zemo-b1 zemo-b2 zemo-b8",
        "edge": "zemo-b1 zemo-b2 zemo-b8 vod-b9 vod-watchmon zemo-watchmon",
        "vod": "vod-b7 vod-b9",
        "distribution": "",
    }.items():
        doctor.engine = {"mode": mode}
        own = [(name, "", "", "stopped") for name in names.split()]
        assert values(doctor.check_kestro_packages()) == [("solvik-web", "1.0.0", "", "active"), *own]
    doctor.engine = {}
    assert doctor.check_kestro_packages() is None
    assert "Kestro Packages - erro inesperado\n" in Path("/var/log/kestro_doctor.log").read_text()


def test_each_edge_is_probed_once(doctor):
    Service("http://10.77.0.1:9090")
    hosts = ["10.77.0.1", {"ip": "10.77.0.1"}, "unknown.example.org"]
    files.write("/usr/local/etc/zemo/edges.json", json.dumps([{"host": host} for host in hosts]))
    doctor.edge_ports = [5005, 9090]
    assert [(edge["Host"], values(edge["Edge Ports"])) for edge in doctor.get_edge_port_status_list()] == [
        ("10.77.0.1", [(5005, False), (9090, True)]),
        ("unknown.example.org", [(5005, None), (9090, None)]),
    ]


def test_a_peer_file_is_read_whole_or_not_at_all(doctor):
    peers = [{"ips": [" 10.0.0.1", 7], "host": "x"}, {"ips": None, "host": "10.0.0. 3"}, {"ips": [], "host": ""}]
    files.write("/srv/peers.json", json.dumps(peers))
    assert doctor.get_peering_ip_list(engine_path="/srv/") == ["10.0.0.1", "7", "10.0.0.3"]
    for content in [[*peers, {"ips": []}], {"ips": ["a"]}, [{"ips": "10.0.0.1"}]]:
        files.write("/srv/peers.json", json.dumps(content))
        assert doctor.get_peering_ip_list("/srv/") is None


def test_inodes_and_the_storage_directory(doctor):
    assert doctor.check_storage() == {"Path Exists": False, "Permissions": None, "Writable": None}
    os.makedirs(doctor.storage_path)
    tool("mount", "-t", "tmpfs", "-o", "nr_inodes=3,mode=1751", "none", doctor.storage_path)
    assert (doctor.get_inodes_usage(path=doctor.storage_path), doctor.get_inodes_usage("/proc")) == (33.3, 0.0)
    assert list(doctor.check_storage().items()) == [("Path Exists", True), ("Permissions", "751"), ("Writable", True)]
    os.seteuid(65534)
    assert doctor.check_storage()["Writable"] is False
    os.seteuid(0)
    tool("mount", "-o", "remount,ro", doctor.storage_path)
    assert doctor.check_storage()["Writable"].startswith("Erro ao tentar criar arquivo temporário: [Errno 30]")
