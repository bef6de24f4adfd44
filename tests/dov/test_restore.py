import errno
import gzip
import io
import os
import stat
import tarfile
from pathlib import Path

import pytest

from rig import files, linux
from rig.commands import before_start, kestro_output, run_kestro, tool
from rig.disks import TinyDisk
from rig.programs import Program
from rig.stacks import ORIGIN, ORIGIN_CONTAINERS, start_operators_service

DATABASE = Path("/var/db/dov")
IMAGES = Path("/var/www/images")
INSIDE = "var/db/dov"


@pytest.fixture
def engine(configured):
    """A stand-in docker, where only the files matter."""
    return Program("docker")


def snapshot(*trees):
    """All there is to know about the files and links in `trees`."""
    found = {}
    for path in (path for tree in trees for path in Path(tree).rglob("*") if path.is_symlink() or not path.is_dir()):
        facts = path.lstat()
        content = os.readlink(path) if path.is_symlink() else (path.read_bytes(), int(facts.st_mtime), facts.st_nlink)
        found[path] = content, facts.st_mode, facts.st_uid, facts.st_gid
    return found


def archive_of(*members):
    """Each member is a name, for a small file, or (name, type, link target)."""
    with tarfile.open("/tmp/made.tar.gz", "w:gz") as tar:
        for member in members:
            name, kind, target = (member, tarfile.REGTYPE, "") if isinstance(member, str) else member
            info = tarfile.TarInfo(name)
            info.type, info.linkname, info.size = kind, target, 8 if kind == tarfile.REGTYPE else 0
            tar.addfile(info, io.BytesIO(b"archived"))
    return "/tmp/made.tar.gz"


def with_kestro(dov):
    dov.create_backup_directory()
    return dov.create_backup("full")


def with_gnu_tar(_):
    tool("tar", "-czf", "/tmp/gnu.tar.gz", "-C", "/", *(str(tree)[1:] for tree in (ORIGIN, IMAGES, DATABASE)))
    return "/tmp/gnu.tar.gz"


@pytest.mark.parametrize("back_up", [with_kestro, with_gnu_tar])
def test_a_restore_gives_back_every_file_as_it_was(dov, engine, back_up):
    env = files.write(ORIGIN / ".env", "SECRET_KEY=old\n", 0o600)
    site = files.write(ORIGIN / "nginx/default.conf", "server {}", 0o664)
    odd = files.write(IMAGES / "caf\udce9 \n.png", os.urandom(3 << 20))
    deep = files.write(DATABASE / ("long-name/" * 30) / "empty", mode=0o4755)
    os.chown(odd, 1234, 5678)
    os.utime(deep, (1e9, 1e9))
    os.symlink("../.env", ORIGIN / "nginx/link")
    os.symlink("nginx", ORIGIN / "moved")
    os.link(site, DATABASE / "same-file")
    original = snapshot(ORIGIN, IMAGES, DATABASE)
    archive = back_up(dov)

    files.write(env, "SECRET_KEY=new\n", 0o644)
    files.remove(DATABASE)
    files.remove(ORIGIN / "nginx/link")
    (ORIGIN / "moved").unlink()
    odd.unlink()
    odd.symlink_to("/etc/hostname")
    dov.restore_backup(archive)
    assert snapshot(ORIGIN, IMAGES, DATABASE) == original
    assert Path("/etc/hostname").read_text() == "node-test\n"


CONFIG = str(ORIGIN)[1:]
SECRETS_AS = {
    "files": [f"{CONFIG}/.env", f"{CONFIG}/.info_data", f"{CONFIG}/pin.txt"],
    "links": [
        f"{CONFIG}/env.kept",
        (f"{CONFIG}/.env", tarfile.LNKTYPE, f"{CONFIG}/env.kept"),
        f"{CONFIG}/record.kept",
        (f"{CONFIG}/.info_data", tarfile.SYMTYPE, "record.kept"),
        f"{CONFIG}/pin.txt",
    ],
}


@pytest.mark.parametrize("kind, stops", [("files", False), ("links", False), ("files", True)])
def test_the_files_that_the_installer_writes_0600_are_0600_after_a_restore(dov, engine, kind, stops):
    """An older system, or an operator, may have archived them 0644. A restore that stops midway leaves them so too."""
    for name in (".env", ".info_data", "pin.txt"):
        files.write(ORIGIN / name, "before", 0o600)
    archive = archive_of(*SECRETS_AS[kind], f"{CONFIG}/nginx/default.conf", *[f"{INSIDE}/second"] * stops)
    if stops:
        directory_in_the_way()
        with pytest.raises(IsADirectoryError):
            dov.restore_backup(archive)
    else:
        dov.restore_backup(archive)
    modes = {path.name: stat.S_IMODE(path.stat().st_mode) for path in ORIGIN.rglob("*") if path.is_file()}
    linked = {"env.kept": 0o600, "record.kept": 0o600} if kind == "links" else {}
    assert modes == {".env": 0o600, ".info_data": 0o600, "pin.txt": 0o600, "default.conf": 0o644, **linked}
    assert (ORIGIN / ".env").read_text() == "archived"


def damage_compose_file(damage):
    compose = ORIGIN / "docker-compose.dov.yml"
    compose.unlink() if damage == "missing" else compose.write_text("services: [")


@pytest.mark.parametrize("damage", [None, "missing", "broken"])
def test_a_running_redis_gets_its_old_value_back(origin, docker, damage):
    def redis(*command):
        return docker("exec", "dov-redis-buffet", "redis-cli", *command)

    redis("set", "plan", "old")
    redis("save")
    kestro_output("vinto", "backup")
    redis("set", "plan", "new")
    if damage:
        damage_compose_file(damage)
    kestro_output("vinto", "restore", *Path("/var/www/backups").iterdir())
    assert (docker.running(), redis("get", "plan")) == (ORIGIN_CONTAINERS, "old")


@pytest.mark.parametrize("damage", ["missing", "broken"])
def test_without_readable_compose_files_an_operators_service_is_still_told_from_the_stack(origin, docker, damage):
    """Compose names the files that it made a container from, which is how the stack's own are known then."""
    kestro_output("vinto", "backup", "config")
    (archive,) = Path("/var/www/backups").iterdir()
    name = start_operators_service(docker, ORIGIN)
    damage_compose_file(damage)
    result = run_kestro("vinto", "restore", archive)
    assert result.status == 1 and f"network vinto-origin: {name}. " in result.stdout, result.output
    assert docker.running() == ORIGIN_CONTAINERS | {name}


HOSTILE = {
    "absolute": ["/srv/outside/victim"],
    "dots": [f"{INSIDE}/../../../srv/outside/victim"],
    "elsewhere": ["srv/outside/victim", "var/db/dover/file"],
    "symbolic link": [(f"{INSIDE}/door", tarfile.SYMTYPE, "/srv/outside"), f"{INSIDE}/door/victim"],
    "relative link": [(f"{INSIDE}/door", tarfile.SYMTYPE, "../../../srv/outside"), f"{INSIDE}/door/victim"],
    "link through a later link": [
        (f"{INSIDE}/a/b/door", tarfile.SYMTYPE, "up/../../../srv/outside"),
        (f"{INSIDE}/a/b/up", tarfile.SYMTYPE, "../.."),
        f"{INSIDE}/a/b/door/victim",
    ],
    "link on the disk": [f"{INSIDE}/planted/victim", (f"{INSIDE}/planted", tarfile.DIRTYPE, "")],
    "hard link": [(f"{INSIDE}/twin", tarfile.LNKTYPE, "srv/outside/victim")],
    "device and pipe": [(f"{INSIDE}/disk", tarfile.BLKTYPE, ""), (f"{INSIDE}/pipe", tarfile.FIFOTYPE, "")],
}


def error_of(result):
    """What the command says of the error that ended it."""
    return " ".join(line for line in result.stderr.splitlines() if line.startswith("kestro: "))


def started(engine):
    """Whether the stand-in docker's last compose command brought the stack up."""
    commands = [call for call in engine.calls if call[0] == "compose"]
    return bool(commands) and "up" in commands[-1]


@pytest.mark.parametrize("kind", HOSTILE)
def test_a_hostile_archive_reaches_nothing_outside_and_the_restore_fails(dov, engine, capsys, kind):
    files.write("/srv/outside/victim", "untouched")
    DATABASE.mkdir(parents=True)
    (DATABASE / "planted").symlink_to("/srv/outside")
    before = snapshot("/srv/outside"), os.stat("/srv/outside").st_mode
    with pytest.raises(Exception, match="left out"):
        dov.restore_backup(archive_of(*HOSTILE[kind], f"{INSIDE}/honest"))
    assert (snapshot("/srv/outside"), os.stat("/srv/outside").st_mode) == before
    assert os.listdir("/var/db") == ["dov"] and not {"disk", "pipe", "twin"} & set(os.listdir(DATABASE))
    assert (DATABASE / "honest").read_text() == "archived"
    output = capsys.readouterr().out
    left_out = output.count("Skipped archive member")
    assert left_out > 0 and started(engine)
    assert output.index("finished recreating containers") < output.index(f"Archive members left out: {left_out}")
    assert "Backup restored" not in output


def test_the_command_fails_when_a_member_was_left_out(engine):
    result = run_kestro("vinto", "restore", archive_of(f"{INSIDE}/honest", (f"{INSIDE}/pipe", tarfile.FIFOTYPE, "")))
    assert (result.status, started(engine), (DATABASE / "honest").read_text()) == (1, True, "archived")
    assert "Archive members left out: 1" in result.stdout and "left out 1 archive member," in error_of(result)


STOPPED = (
    "The origin stack is stopped, and the restore is not finished: running the same restore again finishes it, "
    "since the archive was checked whole first"
)


def directory_in_the_way():
    files.write(DATABASE / "second/in the way")
    return lambda: files.remove(DATABASE / "second")


def read_only_tree():
    DATABASE.mkdir(parents=True)
    linux.mount(DATABASE, DATABASE, flags=linux.BIND)
    linux.mount(DATABASE, DATABASE, flags=linux.BIND | linux.REMOUNT | linux.READ_ONLY)
    return lambda: tool("umount", DATABASE)


def full_disk():
    disk = TinyDisk(DATABASE)
    disk.fill()
    return disk.free


def ctrl_c_at_the_second_file():
    """The writer names each new file with six random bytes: a Ctrl-C comes when the second one is made."""
    code = f"""
        import os, signal
        random = os.urandom
        def urandom(size):
            if size == 6 and os.path.exists("{DATABASE}/first"):
                signal.raise_signal(signal.SIGINT)
            return random(size)
        os.urandom = urandom
    """
    return before_start(code)


@pytest.mark.parametrize(
    "fault, status",
    [(directory_in_the_way, 1), (read_only_tree, 1), (full_disk, 1), (ctrl_c_at_the_second_file, 2)],
)
def test_a_restore_that_stops_midway_says_so_and_a_second_run_finishes_it(engine, fault, status):
    archive = archive_of(f"{INSIDE}/first", f"{INSIDE}/second", f"{INSIDE}/third")
    mend = fault()
    result = run_kestro("vinto", "restore", archive, env=mend if isinstance(mend, dict) else None)
    assert (result.status, started(engine)) == (status, False), result.output
    assert any(call[0] == "compose" and "down" in call for call in engine.calls)
    assert result.stdout.splitlines()[-1] == STOPPED
    assert ("Error: [Errno " in error_of(result)) is (status == 1)
    if callable(mend):
        mend()
    assert run_kestro("vinto", "restore", archive).status == 0 and started(engine)
    assert [(DATABASE / name).read_text() for name in ["first", "second", "third"]] == ["archived"] * 3


@pytest.mark.parametrize(
    "fault, kind, number, name",
    [
        (directory_in_the_way, IsADirectoryError, errno.EISDIR, "second"),
        (read_only_tree, OSError, errno.EROFS, "first"),
        (full_disk, OSError, errno.ENOSPC, "first"),
    ],
)
def test_a_host_catches_the_error_that_stopped_the_restore_as_it_was(dov, engine, capsys, fault, kind, number, name):
    fault()
    with pytest.raises(OSError) as caught:
        dov.restore_backup(archive_of(f"{INSIDE}/first", f"{INSIDE}/second"))
    assert (type(caught.value), caught.value.errno, caught.value.filename) == (kind, number, f"/{INSIDE}/{name}")
    assert capsys.readouterr().out.splitlines()[-1] == STOPPED


def flipped(data, position):
    return data[:position] + bytes([data[position] ^ 1]) + data[position + 1 :]


def test_a_damaged_archive_writes_nothing_and_stops_nothing(dov, engine):
    files.write(DATABASE / "first", "old")
    files.write(DATABASE / "second/noise", os.urandom(1 << 18))
    whole = Path(with_kestro(dov)).read_bytes()
    files.write(DATABASE / "first", "current")
    before = snapshot(DATABASE)
    plain = gzip.decompress(whole)
    for name, content in {
        "a byte of the data": flipped(whole, len(whole) // 2),
        "a byte of the checksum": flipped(whole, len(whole) - 6),
        "the last byte cut": whole[:-1],
        "half cut": whole[: len(whole) // 2],
        "members cut before compression": gzip.compress(plain[:2048]),
        "a bad header under a good checksum": gzip.compress(flipped(plain, 2050)),
        "empty": b"",
    }.items():
        result = run_kestro("vinto", "restore", files.write("/tmp/damaged.tar.gz", content))
        assert result.status == 1 and "not a whole tar.gz archive" in result.stderr, name
        assert (snapshot(DATABASE), engine.calls) == (before, []), name
