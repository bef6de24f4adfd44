import base64
import gzip
import time
from pathlib import Path

import pytest

from rig import files, settings
from rig.commands import run_kestro
from rig.web import Service


def test_a_report_carries_the_identity_and_the_compressed_index(kestro, central, capsys):
    files.write("/srv/conf/node.uuid", "  abc \nmore\n")
    kestro.node.load(conf="/srv/conf/")
    kestro.node.load("/srv/none")
    assert capsys.readouterr().out == "Node unregistered [Errno 2] No such file or directory: '/srv/none/node.uuid'\n"

    assert kestro.node.Central().update(data={"z": "é", "a": 1}) == {"automatic_update": 1, "packages": []}
    (request,) = central.requests
    assert gzip.decompress(request.body) == rb'{"z": "\u00e9", "a": 1}'
    assert request.headers["User-Agent"].startswith("kestro/1.2.0 (Linux-")
    expected = {
        "uuid": "abc",
        "Hostname": "node-test",
        "Authorization": "",
        "Content-Encoding": "gzip",
        "Content-Type": "application/octet-stream",
        "Product-Type": "",
    }
    assert [item for item in request.headers.items() if item[0] in expected] == list(expected.items())


@pytest.mark.parametrize(
    "answer, message",
    [
        (dict(status=500, json={}), "^Central fetching error: 500 Server Error"),
        (dict(handler=lambda _: None), "^Central fetching error: .*Connection aborted"),
        (dict(handler=lambda _: time.sleep(600)), "^Central fetching error: .*timed out"),
        (dict(body="<html>"), r"^Central response is not a valid JSON\.$"),
        (dict(status=204), r"^Central response is not a valid JSON\.$"),
    ],
)
def test_every_failure_is_a_central_error(kestro, central, answer, message):
    central.route("PATCH", "/api/node/update", **answer)
    with pytest.raises(kestro.exceptions.CentralError, match=message):
        kestro.node.Central().update({}, timeout=(6, 3))


def test_a_server_with_an_unknown_certificate_gets_no_report(kestro, configured):
    impostor = Service(settings.PLATFORM["CENTRAL"], trusted=False)
    with pytest.raises(kestro.exceptions.CentralError, match="CERTIFICATE_VERIFY_FAILED"):
        kestro.node.Central().update({})
    assert impostor.requests == []


def test_no_line_shows_the_user_and_password_of_the_central_address(central):
    settings.write(CENTRAL="https://agent:s3cret@central.example.org")
    central.route("PATCH", "/api/node/update", status=500, json={})
    result = run_kestro("update")
    assert (
        "500 Server Error: Internal Server Error for url: https://central.example.org/api/node/update" in result.stdout
    )
    log = Path("/var/log/kestro_doctor.log").read_text()
    assert "for url: https://central.example.org/" in log
    assert [text for text in (result.output, log) if "s3cret" in text or "agent" in text] == []
    assert central.requests[-1].headers["Authorization"] == "Basic " + base64.b64encode(b"agent:s3cret").decode()
