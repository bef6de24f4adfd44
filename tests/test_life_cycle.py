"""An origin and an edge on two nodes, from their installation to their removal."""

import json
import os
import sys
from pathlib import Path

import pytest

from rig import answers, commands, files, network, settings
from rig.commands import KESTRO
from rig.stacks import EDGE, ORIGIN, ORIGIN_CONTAINERS, env_of, passed_on, publish_images, secrets_of

NOTE_COMMAND_LINES = """
import sys

def note(event, arguments):
    if event in ("subprocess.Popen", "os.system", "os.exec", "os.posix_spawn"):
        with open("/var/log/command-lines.log", "a") as log:
            print(arguments[:2], file=log)

sys.addaudithook(note)
"""
COLLECT_ONCE = """
import glob, threading, time
from kestro.collector import Harvester

threading.Thread(target=Harvester().init, daemon=True).start()
while not glob.glob("/usr/local/etc/kestro/doctor-vinto.json"):
    time.sleep(0.1)
"""


def prepare_node():
    files.remove("/var/log")
    for directory in ("/var/log", "/usr/local/etc/kestro"):
        os.makedirs(directory, exist_ok=True)
    files.write("/run/rig/audit/sitecustomize.py", NOTE_COMMAND_LINES)


def logs_and_snapshots():
    paths = [*Path("/var/log").rglob("*"), *Path("/usr/local/etc/kestro").glob("*.json")]
    return "".join(path.read_text(errors="replace") for path in paths if path.is_file())


@pytest.mark.timeout(600)
def test_two_nodes_live_and_go_without_showing_a_secret(stacks, docker, second_node):
    shown = []

    def on(node, *command, stdin=""):
        """`node` is `commands` for the origin's."""
        result = node.run(*command, stdin=stdin)
        assert result.status == 0, result.output
        shown.append(result.output)
        # Each command starts the diagnosis log anew.
        shown.append(second_node.call(logs_and_snapshots) if node is second_node else logs_and_snapshots())
        return result.output

    def redis(*command):
        return docker("exec", "dov-redis-buffet", "redis-cli", *command)

    def assert_serves():
        assert passed_on("tv.example.org", edge=second_node.address) == ("tv.example.org", "north")

    prepare_node()
    second_node.call(prepare_node)
    second_node.start_docker()
    os.environ["PYTHONPATH"] = "/run/rig/audit"

    shown += [answers.install_origin().transcript, logs_and_snapshots()]
    pin = answers.share_pin()
    identity = ("18", "south-1", "North TV", network.ADDRESS, second_node.address)
    wizard = answers.describe_edge(second_node.terminal(KESTRO, "install", "vinto-edge"), identity)
    answers.succeed(answers.confirm(answers.log_in(answers.name_organizations(answers.give_pin(wizard, pin)))))
    shown += [wizard.transcript, second_node.call(logs_and_snapshots)]
    assert_serves()
    env = env_of(ORIGIN)
    assert env_of(second_node.path(EDGE))["SECRET_KEY"] == env["SECRET_KEY"]
    secrets = [*secrets_of(ORIGIN), *secrets_of(second_node.path(EDGE)), stacks.platform.registry.password]
    secrets += [settings.PLATFORM["GITLAB_TOKEN"], (ORIGIN / ".info_data").read_text()]

    for node, container in [(commands, "dov-web"), (second_node, "edge-proxy")]:
        assert container in on(node, KESTRO, "doctor", "vinto")
        on(node, sys.executable, "-c", COLLECT_ONCE)
        assert container in str(json.loads(on(node, "cat", "/usr/local/etc/kestro/doctor-vinto.json")))

    redis("set", "plan", "old")
    redis("save")
    on(commands, KESTRO, "vinto", "backup")
    redis("set", "plan", "new")
    publish_images(stacks.platform.registry)
    on(commands, KESTRO, "upgrade", "vinto")
    on(second_node, KESTRO, "upgrade", "vinto-edge")
    assert redis("get", "plan") == "new"
    on(commands, KESTRO, "vinto", "restore", *Path("/var/www/backups").iterdir())
    assert (redis("get", "plan"), docker.running(), env_of(ORIGIN)) == ("old", ORIGIN_CONTAINERS, env)
    assert_serves()

    recording = files.write("/var/www/storage/camera/1.ts")
    on(second_node, KESTRO, "uninstall", "vinto-edge")
    on(commands, KESTRO, "uninstall", "vinto", stdin="n\nn\nn\n")
    assert [on(node, "docker", "ps", "-aq") for node in (commands, second_node)] == ["", ""]
    assert (ORIGIN.exists(), second_node.path(EDGE).exists(), recording.exists()) == (False, False, True)

    everything = "".join(shown)
    assert "'--password-stdin'" in everything
    assert [secret for secret in secrets if secret in everything] == []
