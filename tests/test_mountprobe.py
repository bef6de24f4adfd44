import os

import pytest

from rig import files, programs
from rig.commands import tool
from rig.programs import Program
from rig.web import Service

ENGINE = "/usr/local/etc/vod/engine.yml"
SHARE = "10.77.0.1:/export/vod"
MOUNT_POINT = "/home/brivane/vod-cloud-3"
PEERS = [{"id": 7, "ip": "10.0.0.7", "name": "seven"}, {"id": 9, "ip": "10.0.0.9", "name": "nine"}]
FALLBACK = "Error in choosing the cdn,the first available will be used seven"
OK, FAILED = "Status: OK", "Status: FALHOU"


@pytest.fixture
def probe(kestro, configured):
    return kestro.mountprobe


@pytest.fixture
def api():
    return Service("http://vod-api.example.org").route("GET", "/vod-cdns", json=PEERS)


@pytest.fixture
def metrics():
    files.write(ENGINE, "origin: origin.example.org\n")
    ranking = [{"id": 1}, {"id": 9}, {"id": 7}]
    return Service("http://origin.example.org:5050").route("POST", "/metric/cdns", json=ranking)


@pytest.fixture
def mounted():
    os.makedirs(MOUNT_POINT)
    tool("mount", "-t", "tmpfs", SHARE, MOUNT_POINT)


def test_a_healthy_share(probe, api, metrics, mounted, apt):
    apt.install("nfs-common", "9:9")
    files.write("/etc/fstab", f"{SHARE} {MOUNT_POINT} nfs defaults 0 0\n")
    showmount = Program("showmount")
    assert list(probe.nfs_diag().items()) == [
        ("nfs-common-package", OK),
        ("remote-mountpoint", SHARE),
        ("local-mountpoint", MOUNT_POINT),
        ("fstab", OK),
        ("nfs-server", "10.77.0.1"),
        ("check-server-ip", OK),
        ("best-peer", PEERS[1]),
        ("best-peer-check", OK),
    ]
    assert showmount.calls == [["-e", "10.0.0.9"]]
    assert metrics.requests[0].body == b'{"cdns": [{"oid": 7, "host": "10.0.0.7"}, {"oid": 9, "host": "10.0.0.9"}]}'


def test_a_broken_share_without_peers_is_still_reported(probe, mounted):
    Program("dpkg", stdout="rc  nfs-common 1:1.3 amd64 ascii files\nii  nfs-common-extra 1 all\n")
    files.write("/etc/fstab", f"  # {SHARE} {MOUNT_POINT} nfs defaults 0 0\n")
    tool("ip", "route", "add", "unreachable", "10.77.0.1")
    result = probe.nfs_diag()
    assert list(result.values()) == [FAILED, SHARE, MOUNT_POINT, FAILED, "10.77.0.1", FAILED, None, FAILED]


@pytest.mark.parametrize(
    "fstab, named",
    [
        (f"{SHARE} {MOUNT_POINT} nfs defaults 0 0\n", True),
        (f"proc /proc proc defaults 0 0\n\t{SHARE}\t{MOUNT_POINT}\tnfs\tdefaults\t0 0\n", True),
        (f"{SHARE}-old {MOUNT_POINT} nfs defaults 0 0\n", False),
        (f"10.77.0.11:/export/vod {MOUNT_POINT} nfs defaults 0 0\n", False),
        (f"tmpfs /mnt/{SHARE} tmpfs defaults 0 0\n", False),
        (f"other:/x {MOUNT_POINT} nfs defaults,comment={SHARE} 0 0\n", False),
        (f"#{SHARE} {MOUNT_POINT} nfs defaults 0 0\n", False),
        ("", False),
    ],
)
def test_fstab_names_the_share_only_in_a_source_field_of_its_own(probe, fstab, named):
    files.write("/etc/fstab", fstab)
    assert probe.check_etc_fstab_entry(SHARE) is named


def test_no_share_no_diagnosis(probe):
    assert probe.nfs_diag() is False
    assert probe.get_mountpoint() is None


def test_a_bad_address_reaches_no_program(probe, capsys):
    Program("ping", stdout="1 received")
    Program("showmount")
    for address in ("-f", None):
        assert probe.check_ip_accessibility(ip=address) is False
        assert probe.check_nfs_server_connection(ip=address) is False
    assert programs.calls() == []
    assert [line.partition(": ")[0] for line in capsys.readouterr().out.splitlines()] == [
        "[NFS-DIAG] - Erro ao verificar a acessibilidade do IP",
        "[NFS-DIAG] - Erro ao executar o comando 'showmount'",
    ] * 2


def test_an_export_query_that_hangs_fails_quietly(probe, capsys):
    Program("showmount", script="exec sleep 600")
    assert probe.check_nfs_server_connection("10.0.0.9", timeout_sec=0.1, kill_after_sec=1) is False
    assert capsys.readouterr().out == ""


def test_an_unusable_ranking_falls_back_to_the_first_peer(probe, api, metrics, caplog):
    for answer, best, warnings in [
        ({"json": [{"id": "7"}]}, None, []),
        ({"json": []}, "10.0.0.7", [FALLBACK]),
        ({"json": {"id": 9}}, "10.0.0.7", [FALLBACK]),
        ({"status": 404, "json": {"detail": "gone"}}, "10.0.0.7", ["response 404 detail: gone", FALLBACK]),
        ({"status": 500, "body": "oops"}, "10.0.0.7", ["response 500 detail: oops", FALLBACK]),
    ]:
        caplog.clear()
        metrics.route("POST", "/metric/cdns", **answer)
        assert (probe.get_best_peer(server_info=True), caplog.messages) == (best, warnings)


def test_without_the_origins_address_the_first_peer_is_taken(probe, api, capsys):
    assert probe.get_best_peer() == "10.0.0.7"
    assert capsys.readouterr().out.startswith("Error on get origin ip: ")


def test_without_a_peer_list_the_choice_fails(probe, api, metrics):
    api.route("GET", "/vod-cdns", body="<html>")
    assert probe.get_available_peers() is False
    assert probe.get_peer_ranks(peer_informations=[{"id": 1}], origin_ip="origin.example.org") is False
    with pytest.raises(LookupError):
        probe.get_best_peer()
    assert metrics.requests == []
