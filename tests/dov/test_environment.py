import asyncio
import io
import os
import stat
from pathlib import Path

import jwt
import pytest
from fastapi import HTTPException

from rig import files, settings
from rig.commands import wait_until
from rig.disks import TinyDisk
from rig.programs import Program
from rig.stacks import ORIGIN, env_of, origin_keys, record_of

ENV, RECORD = ORIGIN / ".env", ORIGIN / ".info_data"


def test_a_value_is_the_whole_rest_of_its_own_line(dov):
    files.write(ENV, "SECRET_KEY_ALGORITHM=HS256\n#SECRET_KEY=old\nSECRET_KEY=a=b== \n")
    assert [dov.get_env_variable_value(key) for key in ("SECRET_KEY", "SECRET")] == ["a=b==", ""]


def test_a_lost_record_is_rebuilt_from_the_file(dov, settled):
    keys = {key: settled["env_fields"][key] for key in origin_keys()}
    RECORD.unlink()
    record = dov.get_jwt_with_info()
    assert {key: record["env_fields"][key] for key in keys} == keys
    assert record["domain_list"] == dov.get_domain_list() == ["tv.example.org", "play.example"]
    assert record["color_dict"]["tv.example.org"]["dark_color_secondary"] == "444444"
    before = ENV.read_text()
    dov.setup_env(record)
    assert ENV.read_text() == before


def test_the_record_is_signed_with_the_nodes_identity(dov, settled, capsys):
    assert dov.jwt_key()[12:] == settings.NODE_UUID + "\n"
    assert jwt.decode(RECORD.read_text(), dov.jwt_key(), ["HS256"]) == settled
    files.write("/etc/kestro/node.uuid", "another node\n")
    with pytest.raises(SystemExit, match="^1$"):
        dov.get_jwt_with_info()
    assert "did the host UUID change?" in capsys.readouterr().out


def test_further_keys_of_a_record_and_the_files_modes_survive_a_rewrite(dov, settled, monkeypatch):
    settled["env_fields"]["TIME_ZONE"] = "UTC"
    dov.save_jwt_with_info({**settled, "licence": "gold"})
    ENV.chmod(0o640)
    monkeypatch.setattr("sys.stdin", io.StringIO("n\n"))
    dov.configure_docker_mtu(1300)
    dov.setup_env(dov.get_jwt_with_info())
    assert (env_of(ORIGIN)["TIME_ZONE"], env_of(ORIGIN)["DOCKER_MTU"]) == ("UTC", "1300")
    assert (record_of(ORIGIN)["licence"], record_of(ORIGIN)["domain_list"]) == ("gold", settled["domain_list"])
    assert stat.S_IMODE(ENV.stat().st_mode) == 0o640


def test_bad_values_and_templates_replace_nothing(dov, settled, code_host):
    before = ENV.read_text(), RECORD.read_text()
    injected = {**settled, "env_fields": {**settled["env_fields"], "APP_NAME": "TV\nSECRET_KEY=mine"}}
    for operation in (dov.save_jwt_with_info, dov.configure_env, dov.setup_env):
        with pytest.raises(ValueError, match="line break"):
            operation(injected)
    code_host.files["41", ".env.example"] = "<html>Please sign in</html>"
    with pytest.raises(SystemExit, match="^1$"):
        dov.setup_env(settled)
    assert (ENV.read_text(), RECORD.read_text()) == before


def test_the_filled_file_is_shown_without_its_keys(dov, settled, capsys):
    dov.configure_env(settled)
    shown = capsys.readouterr().out
    assert "APP_NAME=North TV" in shown
    assert [key for key in origin_keys().values() if key.strip("'") in shown] == []


def test_changing_colours_touches_only_the_given_ones_and_renews_the_web_container(dov, settled):
    docker = Program("docker")
    before = env_of(ORIGIN)
    for arguments, status in [(["other.example", "abcdef"], 404), (["play.example", "abcdef", "red"], 400)]:
        with pytest.raises(HTTPException) as refusal:
            dov.change_colors(*arguments)
        assert (refusal.value.status_code, env_of(ORIGIN), docker.calls) == (status, before, [])

    dov.change_colors("https://play.example", dark_color_primary="#ABCDEF")
    assert env_of(ORIGIN) == {**before, "VITE_WEB_PRIMARY_COLOR_DARK_play.example": "#ABCDEF"}
    assert record_of(ORIGIN)["color_dict"]["play.example"]["dark_color_primary"] == "ABCDEF"
    wait_until(lambda: len(docker.calls) == 2)
    assert (docker.calls[0], docker.calls[1][-3:]) == (["rm", "-f", "dov-web"], ["up", "-d", "--no-recreate"])


def test_asynchronous_commands_are_not_waited_for(dov):
    asyncio.run(dov.execute_async_commands(["sleep 600", "touch /tmp/second"]))
    wait_until(Path("/tmp/second").exists)


def test_each_file_rotates_its_own_dated_copies_only(dov):
    files.write(ENV, "keys", 0o640)
    files.write(ORIGIN / ".env.local", "local")
    stamps = [f"2020-01-01-00-00-{n:02}" for n in range(6)] + [f"160000000{n}.25" for n in range(6)]
    for age, stamp in enumerate(stamps):
        os.utime(files.write(f"{ENV}.{stamp}.bkp"), (age + 5, age + 5))
    for stamp in stamps[:3]:
        os.utime(files.write(f"{ENV}.local.{stamp}.bkp"), (1, 1))
    dov.backup_config_files()

    assert len(list(ORIGIN.glob(".env.local.*.bkp"))) == 4
    *old, new = sorted(ORIGIN.glob(".env.[0-9]*.bkp"), key=os.path.getmtime)
    assert [path.name for path in old] == [f".env.{stamp}.bkp" for stamp in stamps[3:]]
    assert (new.read_text(), stat.S_IMODE(new.stat().st_mode)) == ("keys", 0o640)


def test_a_copy_that_fails_ends_the_upgrade_before_anything_changes(dov, settled, code_host):
    dov.get_docker_compose_origin()
    for number in range(12):
        files.write(f"{ENV}.{number}.0.bkp")
    TinyDisk(ORIGIN).fill()
    before = sorted(os.listdir(ORIGIN)), len(code_host.downloads)
    with pytest.raises(SystemExit, match="^1$"):
        dov.upgrade()
    assert (sorted(os.listdir(ORIGIN)), len(code_host.downloads)) == before
