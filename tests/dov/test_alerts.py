import pytest
import yaml
from fastapi import HTTPException

from rig.commands import tool
from rig.stacks import ORIGIN, Manager
from rig.web import Proxy, Service

CONFIG = ORIGIN / "alertmanager/alertmanager.yml"


@pytest.fixture
def manager(settled):
    manager = Manager()
    manager.organizations = [
        {"id": 1, "alert_emails": ["a@example.org", "b@example.org"]},
        {"id": 2, "alert_emails": ["b@example.org"]},
        {"id": 3, "alert_emails": []},
    ]
    return manager


def rebuild(dov):
    dov.configure_alert_manager_files("10.0.0.1", dov.get_alert_manager_files())
    return CONFIG.read_text()


def addressees(*labels):
    """Where the real alert manager would send an alert with these labels."""
    names = tool("amtool", "config", "routes", "test", "--config.file", CONFIG, *labels).strip().split(",")
    receivers = [receiver for receiver in yaml.safe_load(CONFIG.read_text())["receivers"] if receiver["name"] in names]
    mails = [mail["to"] for receiver in receivers for mail in receiver.get("email_configs", [])]
    return [hook["url"] for receiver in receivers for hook in receiver.get("webhook_configs", [])] + mails


def test_an_organisations_alerts_reach_only_its_own_people(dov, manager):
    first = rebuild(dov)
    tool("amtool", "check-config", CONFIG)
    webhook = "http://10.0.0.1:7001/api/alerts"
    assert addressees("organization_id=2") == [webhook, "b@example.org"]
    assert addressees("organization_id=3") == [webhook]
    assert addressees("alertname=DiskFull") == [webhook, "a@example.org", "b@example.org"]
    dov.configure_alert_manager_files("10.0.0.1", dov.get_existing_alertmanager_emails())
    assert CONFIG.read_text() == first


def test_the_recipients_are_kept_while_the_manager_is_away(dov, manager):
    first = rebuild(dov)
    manager.stop()
    assert rebuild(dov) == first


def test_the_managers_refusal_reaches_the_host_as_an_http_error(dov, manager):
    manager.route("GET", "/api/der-irevoz/v1/settings/", status=403, json={"detail": "Not yours"})
    with pytest.raises(HTTPException) as refusal:
        dov.get_info_from_dov("settings/")
    assert (refusal.value.status_code, refusal.value.detail) == (403, "Not yours")


ORGANIZATIONS, EDGES = "/api/der-irevoz/v1/organizations/manager/", "/api/der-irevoz/v1/edges/manager/"


@pytest.mark.parametrize(
    "path, answer, line",
    [
        (ORGANIZATIONS, dict(json=[]), "organization not found"),
        (ORGANIZATIONS, dict(status=401, json={"detail": "Bad token"}), "erro inesperado ao adicionar"),
        (ORGANIZATIONS, dict(json=[{"name": "no id"}]), "erro inesperado ao adicionar"),
        (EDGES, dict(status=422, json={"detail": [{"loc": "host"}]}), "status: 422, detail: [{'loc': 'host'}]"),
        (EDGES, dict(status=500, json={"detail": ""}), 'status: 500, detail: {"detail": ""}'),
        (EDGES, dict(status=500, body="down"), "status: 500, detail: down"),
    ],
)
def test_an_edge_that_the_manager_does_not_take_is_reported_and_nothing_raised(
    dov, manager, capsys, path, answer, line
):
    manager.route("GET" if path == ORGANIZATIONS else "POST", path, **answer)
    dov.add_edge_info_to_dov("127.0.0.1", "10.0.0.9", "tv.example.org", "Edge")
    assert line in capsys.readouterr().out
    assert manager.edges == []


def test_an_edge_is_registered_under_the_first_organisation(dov, manager):
    dov.add_edge_info_to_dov("127.0.0.1", "10.0.0.9", "tv.example.org", "Edge")
    assert manager.edges == [{"host": "10.0.0.9", "domain": "tv.example.org", "label": "Edge", "organization_id": 1}]
    assert list(manager.edges[0]) == ["host", "domain", "label", "organization_id"]


def test_the_managers_token_goes_to_the_manager_past_a_proxy_of_the_environment(dov, manager, monkeypatch):
    proxy = Proxy()
    for name, value in proxy.variables.items():
        monkeypatch.setenv(name, value)
    assert dov.get_info_from_dov("organizations/manager/") == manager.organizations
    dov.add_edge_info_to_dov("127.0.0.1", "10.0.0.9", "tv.example.org", "Edge")
    assert (len(manager.edges), proxy.requests) == (1, [])


def test_alertmanager_is_reloaded_past_a_proxy_of_the_environment(dov, manager, monkeypatch):
    alertmanager = Service("http://localhost:9093").route("POST", "/-/reload")
    recipients = dov.get_alert_manager_files()  # from the code host, which is reached through the proxy
    proxy = Proxy()
    for name, value in proxy.variables.items():
        monkeypatch.setenv(name, value)
    dov.configure_alert_manager_files("10.0.0.1", recipients)
    assert ([request.path for request in alertmanager.requests], proxy.requests) == (["/-/reload"], [])
