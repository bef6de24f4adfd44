from pathlib import Path

import distro

from rig import files
from rig.commands import run_kestro, tool

SOURCES = Path("/etc/apt/sources.list.d")


def test_apt_installs_from_a_written_entry(apt):
    apt.publish("tool", "1.0")
    files.remove(SOURCES / "test-node.list")
    result = run_kestro("source", "local", "-t", "-r", "stable", "-u", f"copy:{apt.directory}")
    assert result == (0, "Added local to the list of sources.\n", "")
    apt.update()
    tool("apt-get", "install", "-y", "tool")
    assert apt.installed("tool") == "1.0"


def test_an_entry_is_for_this_machine_and_the_central_server_by_default(configured):
    files.write(SOURCES / "kestro.list", "replaced\n" * 20)
    files.write(SOURCES / "old.list.save", "kept\n")
    assert run_kestro("source", "kestro").status == 0
    architecture = tool("dpkg", "--print-architecture").strip()
    line = f"deb [ arch={architecture}, trusted=no ] https://central.example.org/ubuntu {distro.codename()} main"
    assert run_kestro("source") == (0, f"kestro\n{line}\nold.save\nkept\n\n", "")


def test_a_bad_entry_is_refused_and_nothing_is_written():
    before = set(SOURCES.parent.rglob("*"))
    address = ["-u", "http://mirror.example.org"]
    for words, complaint in [
        (["../escaped", *address], "plain file name"),
        (["two\nlines", *address], "line break"),
        (["x", "-u", "http://a\ndeb http://b"], "line break"),
        (["x", *address, "-s", "main\rdeb"], "line break"),
        (["x"], "KESTRO_CENTRAL"),
        # Trusting a repository that --url doesn't name, whatever --trusted says.
        (["x", "-a", "amd64 trusted=yes ] copy:/srv/apt stable main #", *address], "one word"),
        (["x", "-a", "amd64]trusted=yes[", *address], "bracket"),
        (["x", "-u", "http://a stable main #"], "one word"),
        (["x", "-r", "stable main #", *address], "one word"),
    ]:
        result = run_kestro("source", *words)
        assert result.status == 1 and complaint in result.stdout
    assert set(SOURCES.parent.rglob("*")) == before
