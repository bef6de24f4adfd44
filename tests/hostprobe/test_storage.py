import os
from datetime import datetime

import pytest

from rig import files
from rig.commands import tool
from rig.disks import TinyDisk
from rig.programs import Program

STORAGE = "/var/www/storage"
NOT_WRITABLE = f"O diretório {STORAGE} não possui permissão de escrita."


@pytest.fixture
def analyze(kestro):
    return lambda **options: kestro.hostprobe.StorageAnalyzer(**options).analyze()


def test_a_healthy_storage_with_an_awkward_name(analyze):
    path = "/srv/it's $(a) disk"
    TinyDisk(path, size="8m")
    files.write(f"{path}/recording", bytes(1 << 20))
    os.chmod(path, 0o2075)
    os.utime(path, (datetime(2024, 5, 2, 12, 34, 56, 900000).timestamp(), datetime(2024, 5, 1, 1, 2, 3).timestamp()))
    usage = {"Total": "8.00 MB", "Livre": "7.00 MB", "Usado": "1.00 MB", "Porcentagem": "12.5%"}
    expected = {
        "Storage": {
            "Caminho da Storage": path,
            "Diretório Existe": "Sim",
            "Permissões": "075",
            "Último Acesso": "2024-05-02 12:34:56",
            "Última Modificação": "2024-05-01 01:02:03",
            "Gravável": "Sim",
        },
        "Disk": {"Dispositivo": "tmpfs", "Sistema de Arquivos": "tmpfs", "Utilização": usage},
    }
    assert repr(analyze(path=path)) == repr(expected)  # the order counts
    assert os.listdir(path) == ["recording"]


def test_a_missing_storage(analyze):
    assert analyze() == {
        "Storage": {"Caminho da Storage": STORAGE, "Diretório Existe": "Não"},
        "CRITICAL": ["O diretório não existe."],
    }


def test_a_full_and_read_only_storage(analyze):
    disk = TinyDisk(STORAGE, size="4000k")
    files.write(disk.directory / "recording", bytes(3800 * 1024))
    report = analyze()
    assert report["Disk"]["Utilização"]["Porcentagem"] == "95.0%" and "CRITICAL" not in report
    files.write(disk.directory / "more", "x")
    tool("mount", "-o", "remount,ro", STORAGE)
    assert analyze()["CRITICAL"] == [NOT_WRITABLE, "O disco está acima de 95% de utilização."]


def test_what_cannot_be_measured_is_not_available(analyze):
    Program("df", status=1)
    assert analyze(path="/proc")["Disk"] == {"Dispositivo": "N/A", "Sistema de Arquivos": "N/A", "Utilização": "N/A"}


def test_an_error_leaves_only_the_problems(analyze):
    files.write(STORAGE)
    Program("df", stdout="too few fields\n")
    ((label, (first, second)),) = analyze().items()
    assert (label, first) == ("CRITICAL", NOT_WRITABLE)
    assert second.startswith("Erro ao analisar o armazenamento: ")
