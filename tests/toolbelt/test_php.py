import os
import sys

import distro
import pytest

from rig import files, programs, settings
from rig.commands import tool
from rig.programs import Program
from rig.terminal import Terminal

OUTSIDE = "7.0.33-9+outside.example.org+1"
LOCAL_PACKAGES = ["php7.0"] + [f"php7.0-{name}" for name in ("cgi", "curl", "mbstring", "xml", "sqlite3", "imagick")]
SOURCES = "/etc/apt/sources.list.d"


def run_on(monkeypatch, codename):
    monkeypatch.setattr(distro, "id", lambda: "ubuntu")
    monkeypatch.setattr(distro, "codename", lambda: codename)
    for name in ("varlek-php.list", "varlek-php.list.save", "docker.list", "a-varlek.list/file"):
        files.write(f"{SOURCES}/{name}")
    return Program("add-apt-repository")


def test_the_archive_sources_go_on_focal(belt, monkeypatch, capsys):
    remover = run_on(monkeypatch, "focal")
    assert belt.fix_php_repo() is True
    assert remover.calls == [["-r", "ppa:varlek/php"]]
    assert sorted(os.listdir(SOURCES)) == ["a-varlek.list", "docker.list", "varlek-php.list.save"]
    assert "a-varlek.list" in capsys.readouterr().out
    assert belt.fix_php_repo() is False


def test_other_releases_are_left_alone(belt, monkeypatch):
    remover = run_on(monkeypatch, "noble")
    assert belt.fix_php_repo() is False
    assert remover.calls == [] and "varlek-php.list" in os.listdir(SOURCES)


def test_without_the_marker_nothing_is_repaired(kestro, monkeypatch, apt, caplog):
    settings.write(PHP_ARCHIVE_MARKER=None)
    apt.install("php7.4", "7.4.3")
    remover = run_on(monkeypatch, "focal")
    belt = kestro.toolbelt.Toolbelt
    assert (belt.fix_php_repo(), belt.fix_php_tivra_migration(), belt.has_deprecated_php()) == (False,) * 3
    assert ["KESTRO_PHP_ARCHIVE_MARKER" in line for line in caplog.messages] == [True] * 3
    assert remover.calls == [] and apt.installed("php7.4")
    belt.PHP_ARCHIVE_MARKER = "7.4"
    assert belt.get_deprecated_php_packages() == ["php7.4"]


def test_the_migration_replaces_the_archive_builds(belt, apt, caplog):
    for name in ("php7.0", "php7.4-gd", "php-common", "php-zip", "libphp"):
        apt.install(name, OUTSIDE)
    apt.install("php-pear", "1.0")
    files.remove(apt.directory)
    local = type(apt)()
    for name in LOCAL_PACKAGES:
        local.publish(name, "7.0.33-1+focal1")
    local.publish("tivra", "2.0")
    assert belt.get_deprecated_php_packages() == ["php7.0", "php7.4-gd"]

    assert belt.fix_php_tivra_migration() is True
    assert [apt.installed(name) for name in ("php7.0", "php7.4-gd", "php-zip")] == ["7.0.33-1+focal1", None, OUTSIDE]
    assert belt.fix_php_tivra_migration() is True
    assert caplog.messages == [
        "[Detectados 2 pacotes PHP do repositório VARLEK - iniciando migração.]",
        "[Pacotes antigos do PHP removidos...]",
        "[Instalando pacotes PHP do repositório local...]",
        "[Reinstalando TIVRA...]",
        "[Migração concluída - Pacotes PHP locais: 7, TIVRA instalado: True]",
        "[Nenhum pacote do PHP do repositório VARLEK foi encontrado...]",
    ]


def test_an_archive_build_that_apt_installs_again_fails_the_migration(belt, apt, caplog):
    """focal's expected sources still name the archive, whose php7.0 may be newer than the local one."""
    apt.install("php7.0", OUTSIDE)
    for name in LOCAL_PACKAGES[1:]:
        apt.publish(name, "7.0.33-1+focal1")
    apt.publish("tivra", "2.0")
    apt.update()
    assert belt.fix_php_tivra_migration() is False
    assert apt.installed("php7.0") == OUTSIDE and apt.installed("tivra") == "2.0"
    assert caplog.messages[-1] == "[Migração concluída - Pacotes PHP locais: 6, TIVRA instalado: True]"


def test_what_a_removal_leaves_behind_does_not_fail_the_migration(belt, apt):
    """The configuration files of a removed build stay, and dpkg lists it as "rc" with the archive's version."""
    ini = "/etc/php/7.4/mods-available/gd.ini"
    apt.install("php7.4-gd", OUTSIDE, contents={"/DEBIAN/conffiles": f"{ini}\n", ini: "extension=gd.so\n"})
    for name in LOCAL_PACKAGES:
        apt.publish(name, "7.0.33-1+focal1")
    apt.publish("tivra", "2.0")
    apt.update()
    assert belt.fix_php_tivra_migration() is True
    assert tool("dpkg-query", "-Wf", "${db:Status-Abbrev}${Version}", "php7.4-gd") == f"rc {OUTSIDE}"


@pytest.mark.parametrize(
    "failing, steps, line",
    [
        ("remove", 1, "Erro ao remover pacotes PHP: broken"),
        ("autoclean", 3, "Erro executando apt autoclean: broken"),
        ("install", 5, "Erro ao instalar pacotes PHP: broken"),
        ("install -y tivra", 6, "Erro ao instalar TIVRA: broken"),
        ("nothing", 6, "[Migração concluída - Pacotes PHP locais: 0, TIVRA instalado: True]"),
    ],
)
def test_the_migration_stops_at_the_first_failure(belt, caplog, failing, steps, line):
    Program("dpkg", stdout=f"rc  php7.0  {OUTSIDE}  all\nii  tivra  2.0  all\n")
    apt = Program("apt").answer(*failing.split(), status=100, stderr="broken")
    assert belt.fix_php_tivra_migration() is False
    assert (len(apt.calls), caplog.messages[-1]) == (steps, line)


def test_a_failed_detection_is_not_a_clean_node(belt, caplog):
    Program("dpkg", status=2)
    assert belt.fix_php_tivra_migration() is False
    programs.hide("dpkg")
    assert belt.fix_php_tivra_migration() is False
    listing, detection = caplog.messages
    assert listing == "Erro ao listar pacotes instalados"
    assert detection.startswith("Erro ao detectar pacotes PHP do VARLEK: ")


def test_a_changed_configuration_file_fails_the_migration_instead_of_waiting_unseen(belt, apt):
    """dpkg asks on the terminal what to do with a file that the operator changed, and the question is captured."""
    ini = "/etc/php/7.0/cgi/php.ini"

    def ini_package(repository, version, text):
        return repository.publish("php7.0-cgi", version, contents={"/DEBIAN/conffiles": f"{ini}\n", ini: text})

    for name in os.listdir("/etc/dpkg/dpkg.cfg.d"):  # as on a server, where dpkg asks
        files.remove(f"/etc/dpkg/dpkg.cfg.d/{name}")
    tool("dpkg", "--install", ini_package(apt, OUTSIDE, "memory_limit = 128M\n"))
    files.write(ini, "memory_limit = 2G\n")
    files.remove(apt.directory)
    local = type(apt)()
    for name in LOCAL_PACKAGES[:1] + LOCAL_PACKAGES[2:]:
        local.publish(name, "7.0.33-1+focal1")
    ini_package(local, "7.0.33-1+focal1", "memory_limit = 256M\n")
    local.publish("tivra", "2.0")

    code = "import logging; from kestro.toolbelt import Toolbelt; logging.basicConfig(level='INFO'); "
    terminal = Terminal(sys.executable, "-c", code + "print('migrated:', Toolbelt.fix_php_tivra_migration())")
    terminal.wait_for("migrated: False")
    assert terminal.finish() == 0 and "Erro ao instalar pacotes PHP" in terminal.transcript
    assert open(ini).read() == "memory_limit = 2G\n"
