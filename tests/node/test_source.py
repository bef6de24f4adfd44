import hashlib
import time
from email.utils import formatdate
from pathlib import Path

import distro
import pytest

from rig import files
from rig.commands import run_kestro, tool

SOURCES = Path("/etc/apt/sources.list.d")


def flat_repository(apt):
    """The repository's packages once more, as a flat repository at its top."""
    (index,) = apt.directory.glob("dists/stable/main/binary-*/Packages")
    content = index.read_bytes()
    files.write(apt.directory / "Packages", content)
    digest, date = hashlib.sha256(content).hexdigest(), formatdate(time.time() - 3600, usegmt=True)
    files.write(apt.directory / "Release", f"Date: {date}\nSHA256:\n {digest} {len(content)} Packages\n")


def test_apt_installs_from_a_written_entry(apt):
    apt.publish("tool", "1.0")
    flat_repository(apt)
    files.remove(SOURCES / "test-node.list")
    address = ["-t", "-u", f"copy:{apt.directory}"]
    for name, words in [("local", ["-r", "stable"]), ("flat_1.0-x", ["-r", "./", "-s", ""])]:
        assert run_kestro("source", name, *address, *words) == (0, f"Added {name} to the list of sources.\n", "")
    apt.update()
    policy = tool("apt-cache", "policy", "tool")
    assert f"copy:{apt.directory} stable/main" in policy and f"copy:{apt.directory} ./ Packages" in policy
    tool("apt-get", "install", "-y", "tool")
    assert apt.installed("tool") == "1.0"


@pytest.mark.parametrize(
    "words, complaint",
    [
        (["kept", "-r", "stable", "-s", ""], "(Component)"),
        (["kept", "-r", "stable", "-s", "#"], "(Component)"),
        (["kept", "-r", "./"], "(absolute Suite Component)"),
        (["kept", "-r", "stable/"], "(absolute Suite Component)"),
        (["kept", "-r", "sta[ble"], "(Suite)"),
        (["kept", "-r", "stable", "-u", "relative/path"], "(URI parse)"),
        (["kept", "-r", "stable", "-u", "copy:/srv/a[pt"], "(URI)"),
        (["my repo", "-r", "stable"], "skips a file named my repo.list"),
        (["büro", "-r", "stable"], "skips a file named büro.list"),
        (["repo+1", "-r", "stable"], "skips a file named repo+1.list"),
        (["repo~old", "-r", "stable"], "skips a file named repo~old.list"),
        ([".hidden", "-r", "stable"], "skips a file named .hidden.list"),
    ],
)
def test_what_apt_would_not_read_is_refused_and_the_old_entry_kept(words, complaint):
    old = "deb [trusted=yes] copy:/srv/apt stable main\n"
    files.write(SOURCES / "kept.list", old)
    before = set(SOURCES.parent.rglob("*"))
    result = run_kestro("source", *words[:1], "-t", "-u", "copy:/srv/apt", *words[1:])
    assert result.status == 1 and complaint in result.stdout and "Added" not in result.stdout
    assert set(SOURCES.parent.rglob("*")) == before and (SOURCES / "kept.list").read_text() == old
    if "(" in complaint:  # apt's own words, about the file that the line was for
        assert f"list file /etc/apt/sources.list.d/kept.list {complaint}" in result.stdout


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
