import hashlib
import time
from email.utils import formatdate
from pathlib import Path

import distro
import pytest

from rig import files
from rig.commands import run, run_kestro, tool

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


MAIN_LIST = Path("/etc/apt/sources.list")
NOT_ADDED = "The source is not added, since apt can't read it:\n"
JUDGED_ALONE = "apt can't read the node's other sources, so this one was judged alone. apt says of the others:\n"


def added(name):
    return f"Added {name} to the list of sources.\n"


def assert_refused(result, complaint, name):
    assert result.status == 1 and complaint in result.stdout and "Added" not in result.stdout, result
    assert not (SOURCES / f"{name}.list").exists()


def apt_says(*command):
    """Both streams of a real apt command that ends well and reports no error."""
    result = run(*command)
    assert result.status == 0 and "E:" not in result.output, result
    return result.output


def assert_apt_installs_from_the_whole_list(apt):
    """Real apt reads every source of the node, fetches them all and installs from them."""
    apt_says("apt-get", "update")
    apt_says("apt", "list", "--installed")
    tool("apt-get", "install", "-y", "tool")
    assert apt.installed("tool") == "1.0"


def test_an_entry_that_conflicts_with_another_of_ours_is_refused(configured):
    # The sequence of the report, with the central server's repository.
    assert run_kestro("source", "kestro") == (0, added("kestro"), "")
    result = run_kestro("source", "kestro-trusted", "-t")
    assert_refused(
        result, NOT_ADDED + "E: Conflicting values set for option Trusted regarding source ", "kestro-trusted"
    )
    assert "E: The list of sources could not be read." in result.stdout
    apt_says("apt", "list", "--installed")  # as `kestro update -y` reads it
    # The file that an entry replaces is not judged against it.
    assert run_kestro("source", "kestro", "-t") == (0, added("kestro"), "")


def test_entries_of_one_repository_must_agree_and_the_node_s_apt_reads_them_all(apt):
    apt.publish("tool", "1.0")
    files.remove(SOURCES / "test-node.list")
    address = ["-u", f"copy:{apt.directory}", "-r", "stable"]
    assert run_kestro("source", "kestro", *address) == (0, added("kestro"), "")
    result = run_kestro("source", "kestro-trusted", "-t", *address)
    complaint = f"E: Conflicting values set for option Trusted regarding source copy:{apt.directory}/ stable"
    assert_refused(result, NOT_ADDED + complaint, "kestro-trusted")
    assert run_kestro("source", "kestro", "-t", *address) == (0, added("kestro"), "")
    assert run_kestro("source", "kestro-too", "-t", *address) == (0, added("kestro-too"), "")
    assert_apt_installs_from_the_whole_list(apt)


@pytest.mark.parametrize(
    "path, entry",
    [
        (MAIN_LIST, "deb [trusted=yes signed-by={keyring}] copy:/srv/apt stable main\n"),
        (SOURCES / "example.list", "deb [trusted=yes signed-by={keyring}] copy:/srv/apt stable main\n"),
        (
            SOURCES / "example.sources",
            "Types: deb\nURIs: copy:/srv/apt\nSuites: stable\nComponents: main\nTrusted: yes\nSigned-By: {keyring}\n",
        ),
    ],
)
def test_an_entry_that_conflicts_with_a_vendor_s_is_refused(apt, path, entry):
    """As vendors' instructions write their repositories."""
    apt.publish("tool", "1.0")
    files.remove(SOURCES / "test-node.list")
    files.write(path, entry.format(keyring="/usr/share/keyrings/vendor.gpg"))  # apt needs no key of a trusted one
    address = ["-t", "-u", "copy:/srv/apt", "-r", "stable"]
    complaint = "E: Conflicting values set for option Signed-By regarding source copy:/srv/apt/ stable"
    assert_refused(run_kestro("source", "same-repo", *address), NOT_ADDED + complaint, "same-repo")
    assert_apt_installs_from_the_whole_list(apt)
    if path != MAIN_LIST:
        # apt itself takes a signed-by only after the same source without one, and what apt reads is added.
        assert run_kestro("source", "a-mirror", *address) == (0, added("a-mirror"), "")
        assert_apt_installs_from_the_whole_list(apt)


@pytest.mark.parametrize(
    "path, entry, complaint",
    [
        (MAIN_LIST, "deb copy:/srv/apt\n", "E: Malformed entry 1 in list file /etc/apt/sources.list (Suite)"),
        (SOURCES / "broken.list", "deb copy:/srv/apt\n", "list file /etc/apt/sources.list.d/broken.list (Suite)"),
        (
            SOURCES / "broken.sources",
            "Types: deb\nURIs: copy:/srv/apt\n",
            "sources file /etc/apt/sources.list.d/broken.sources",
        ),
    ],
)
def test_a_node_whose_other_sources_apt_can_t_read_still_gets_its_source(apt, path, entry, complaint):
    apt.publish("tool", "1.0")
    files.remove(SOURCES / "test-node.list")
    files.write(path, entry)
    address = ["-t", "-u", f"copy:{apt.directory}"]
    result = run_kestro("source", "local", *address, "-r", "stable")
    assert result.status == 0 and result.stdout.startswith(JUDGED_ALONE) and result.stdout.endswith(added("local"))
    assert complaint in result.stdout and "kestro-source-" not in result.stdout
    assert (
        (SOURCES / "local.list").read_text()
        == f"deb [ arch={tool('dpkg', '--print-architecture').strip()}, trusted=yes ] copy:{apt.directory} stable main"
    )
    # What apt would not read alone is still refused.
    assert_refused(run_kestro("source", "bad", *address, "-r", "stable", "-s", ""), "(Component)", "bad")
    files.remove(path)
    assert_apt_installs_from_the_whole_list(apt)


@pytest.mark.parametrize("option", ["-a", "-u", "-r", "-s"])
def test_a_value_longer_than_apt_takes_is_refused_before_anything_is_written(option):
    before = set(SOURCES.parent.rglob("*"))
    # 66,000 bytes broke apt's cache, and every apt command after it.
    value = "copy:/srv/" + "a" * 66_000 if option == "-u" else "a" * 66_000
    words = {"-u": "copy:/srv/apt", "-r": "stable", option: value}
    result = run_kestro("source", "long", "-t", *[word for pair in words.items() for word in pair])
    name = {"-a": "arch", "-u": "url", "-r": "release", "-s": "section"}[option]
    assert (
        result.status == 1 and f"The source's {name} is {len(value)} bytes long, longer than apt takes" in result.stdout
    )
    assert set(SOURCES.parent.rglob("*")) == before


def test_the_longest_release_and_address_that_are_added_work_with_apt(apt):
    apt.publish("tool", "1.0")
    files.remove(SOURCES / "test-node.list")

    def add(release):
        return run_kestro("source", "long", "-t", "-u", f"copy:{apt.directory}", "-r", release)

    # apt names the file of each index after its address, and a file system takes 255 bytes.
    accepted, refused = 100, 300
    while refused - accepted > 1:
        middle = (accepted + refused) // 2
        result = add("r" * middle)
        assert result.status in (0, 1), result
        if result.status == 0:
            accepted = middle
        else:
            refused = middle
            assert "since apt could not keep what it fetches from it" in result.stdout and "Added" not in result.stdout
    assert 180 < accepted < 240
    assert add("r" * accepted).status == 0
    apt.add_suite("r" * accepted)
    assert "too long" not in apt_says("apt-get", "update")
    # A user and password are not part of those names, and the longest address is taken.
    address = f"copy://user:@{apt.directory}"
    address = address.replace("user:", "user:" + "p" * (4096 - len(address)))
    assert run_kestro("source", "password", "-t", "-u", address, "-r", "stable") == (0, added("password"), "")
    assert_apt_installs_from_the_whole_list(apt)
    assert f"copy:{apt.directory} {'r' * accepted}/main" in tool("apt-cache", "policy", "tool")
