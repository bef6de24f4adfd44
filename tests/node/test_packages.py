import subprocess

import pytest

from rig.programs import Program


def test_only_the_first_three_numbers_make_an_upgrade(kestro):
    for current, latest in [("1.2", "1.10"), ("1.9.9", "2.0.0"), ("1.2.0", "1.3.0-1"), ("1.2.1", "1.2.10")]:
        assert kestro.node.is_upgrade(current=current, latest=latest)
    for current, latest in [
        ("1.2.3", "1.2.3"),
        ("2.0.0", "1.9.9"),
        ("1.2", "1.2.1"),
        ("1.2.3.4", "1.2.3.5"),
        ("1.2.0-1", "1.2.1-1"),
        ("1:1.0.0", "1:2.0.0"),
        ("", "1"),
    ]:
        assert not kestro.node.is_upgrade(current, latest)


def test_an_offer_counts_when_it_is_newer_than_what_is_installed(kestro):
    def offers(name, version):
        remote = {"packages": [{"name": "absent"}, {"name": name, "version": version}]}
        return kestro.node.has_upgrades(local={"tool": {"current": "1.2.10", "latest": ""}}, remote=remote)

    assert offers("tool", "1.3.0")
    assert not any([offers("tool", "1.2"), offers("tool", "1.2.9"), offers("tool", ""), offers("other", "9.0.0")])
    with pytest.raises(KeyError):
        kestro.node.has_upgrades({}, {})


def test_the_index_is_what_apt_lists(kestro, apt, capsys):
    for name, installed, offered in [("tool-common", "1.2.0", "1.2.1"), ("revised", "1.0.0-1", "1.0.0-2")]:
        apt.install(name, installed)
        apt.publish(name, offered)
    apt.update()
    index = kestro.node.check_packages()
    assert index["tool-common"] == {"current": "1.2.0", "latest": ""}
    assert "Listing..." not in index
    assert kestro.node.check_upgrades(index=index) is index
    assert {name: entry["latest"] for name, entry in index.items() if entry["latest"]} == {"tool-common": "1.2.1"}

    assert kestro.node.is_package_updated(package_name="tool") is True
    assert kestro.node.is_package_updated("tool-common") is False
    assert capsys.readouterr().out == "\ntool-common has upgrades available.\n"


def test_a_failed_listing_is_not_an_empty_one(kestro, capsys):
    Program("apt", status=100)
    with pytest.raises(subprocess.CalledProcessError):
        kestro.node.check_packages()
    assert kestro.node.is_package_updated("kestro") is False
    assert capsys.readouterr().out == "Error on check for upgrades\n"
