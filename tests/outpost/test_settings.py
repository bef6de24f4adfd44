import io

import pytest

from rig import files
from rig.stacks import EDGE, env_of, record_of

ENV, RECORD = EDGE / ".env", EDGE / ".info_data"
PASSWORDS = {
    "REDIS_BUFFET_TO_GET_PASSWORD": "wq7ter5bmyo3lka8pzvx2nch6gd1rfu9eis0b3",
    "REDIS_MICROWAVE_TO_GET_PASSWORD": "wq7ter5bmyo3lka8pzvx2nch6gd1rfu9eis0b5",
    "REDIS_KIOSK_TO_GET_PASSWORD": "wq7ter5bmyo3lka8pzvx2nch6gd1rfu9eis0b8",
}
ENV_TEXT = (
    "UUID=node-7\n"
    "HOSTNAME=edge-7\n"
    "PROJECT_NAME=Acme TV\n"
    "IP_ORIGIN=10.0.0.1\n"
    " SERVER_HOST=10.9.9.9\n"
    "SERVER_HOST=10.0.0.2\n"
    "SECRET_KEY=s3cr3t==\n"
    "DOCKER_MTU=1400\n"
    "DOCKER_MTU_MAX=9000\n"
    "DOCKER_MTU=1350\n"
)


@pytest.fixture
def settled(outpost):
    """An edge whose record is still to be made from its environment file."""
    files.write(ENV, ENV_TEXT)
    return outpost


def test_a_read_rebuilds_the_record_from_the_project_name_and_the_constants(settled, capsys):
    record = settled.get_jwt_with_info()
    fields = record["env_fields"]
    assert (record["hostname"], record["isp_name"], record["ip_origin"]) == ("edge-7", "Acme TV", "10.0.0.1")
    assert (fields["PROJECT_NAME"], fields["SERVER_NAME"], fields["SERVER_HOST"]) == ("Acme TV", "edge-7", "10.0.0.2")
    assert (fields["SECRET_KEY"], fields["DOCKER_MTU"]) == ("s3cr3t==", "1350")
    assert {key: fields[key] for key in PASSWORDS} == PASSWORDS
    assert record_of(EDGE) == record
    # What a stored record says of the replicas does not count: they follow the settings.
    changed = {**fields, "REDIS_KIOSK_TO_GET_PASSWORD": "guessed", "REDIS_KIOSK_TO_GET_PORT": "1"}
    settled.save_jwt_with_info({**record, "env_fields": changed})
    assert settled.get_jwt_with_info() == record
    shown = capsys.readouterr().out
    assert "'PROJECT_NAME': 'Acme TV'" in shown and "'SECRET_KEY': '*" in shown
    assert not [secret for secret in ("s3cr3t", *PASSWORDS.values(), RECORD.read_text()) if secret in shown]


def test_without_record_or_environment_file_a_read_says_so_and_makes_nothing(outpost, capsys):
    assert outpost.get_jwt_with_info() == "env file not found"
    assert capsys.readouterr().out.split("\n")[-3:] == ["", "env file not found", ""]
    assert not RECORD.exists()


def test_a_new_mtu_goes_into_the_file_and_the_record_before_the_question(settled, monkeypatch, capsys):
    monkeypatch.setattr("sys.stdin", io.StringIO("yes\nN\n"))
    settled.configure_docker_mtu(docker_mtu=0)
    assert ENV.read_text() == ENV_TEXT.replace("DOCKER_MTU=1400", "DOCKER_MTU=0").replace("=1350", "=0")
    assert record_of(EDGE)["env_fields"]["DOCKER_MTU"] == "0"
    shown = capsys.readouterr().out
    assert "Input y/Y to recreate or n/N to skip\n" in shown
    assert shown.endswith("Changes to MTU will only apply after containers are recreated.\n")


def test_an_mtu_change_without_its_line_fails_before_the_question(settled, monkeypatch):
    files.write(ENV, ENV_TEXT.replace("DOCKER_MTU=", "#DOCKER_MTU="))
    monkeypatch.setattr("sys.stdin", io.StringIO(""))
    with pytest.raises(ValueError, match="DOCKER_MTU"):
        settled.configure_docker_mtu(1300)
    assert "DOCKER_MTU" not in env_of(EDGE) and not RECORD.exists()
