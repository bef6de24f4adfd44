import pytest
import yaml
from fastapi import HTTPException

from rig.commands import tool
from rig.stacks import ORIGIN, Manager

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
