"""The pytest plugin that runs each test, with its fixtures, in a node of its own."""

import contextlib
import faulthandler
import gc
import importlib
import sys
import warnings

import hypothesis
import hypothesis.configuration
import pytest
from _pytest.runner import runtestprotocol

from rig import forks, mounts, node

DEFAULT_TIMEOUT = 180
# Imported once, before the forks, instead of in every test.
_PRELOADED = ("requests", "yaml", "jwt", "docker", "psutil", "pydantic", "fastapi", "ldap3", "dialog", "distro")


class _OnlyInsideNode:
    @staticmethod
    def find_spec(name, path=None, target=None):
        if name == "kestro" and node.current is None:
            raise ImportError("kestro loads only inside a test node: use the `kestro` fixture, or import in the test")


def pytest_configure(config):
    config.addinivalue_line("markers", f"timeout(seconds): the test's time limit, instead of {DEFAULT_TIMEOUT}")
    config.addinivalue_line("markers", "on_machine: runs outside any node; only for tests of the node itself")
    sys.meta_path.insert(0, _OnlyInsideNode)
    relaxed = [hypothesis.HealthCheck.function_scoped_fixture, hypothesis.HealthCheck.too_slow]
    hypothesis.settings.register_profile("node", deadline=None, database=None, suppress_health_check=relaxed)
    hypothesis.settings.load_profile("node")


def pytest_collection_finish():
    for name in _PRELOADED:
        with contextlib.suppress(ImportError), warnings.catch_warnings():  # a test that needs it will say so
            warnings.simplefilter("ignore")
            importlib.import_module(name)
    gc.freeze()  # or each child's first collection would copy the whole heap


@pytest.hookimpl(tryfirst=True)
def pytest_runtest_protocol(item):
    item.ihook.pytest_runtest_logstart(nodeid=item.nodeid, location=item.location)
    on_machine = item.get_closest_marker("on_machine")
    for report in runtestprotocol(item, log=False) if on_machine else _reports_from_node(item):
        item.ihook.pytest_runtest_logreport(report=report)
    item.ihook.pytest_runtest_logfinish(nodeid=item.nodeid, location=item.location)
    return True


def _reports_from_node(item):
    marker = item.get_closest_marker("timeout")
    try:
        reports = node.run(lambda: _run_test(item), marker.args[0] if marker else DEFAULT_TIMEOUT)
    except forks.Failed as failure:
        return _failure_reports(item, f"The test's process failed: {failure}")
    return [item.config.hook.pytest_report_from_serializable(config=item.config, data=data) for data in reports]


def _run_test(item):
    faulthandler.enable(2)  # into the captured output, not across the progress line
    hypothesis.configuration.set_hypothesis_home_dir(mounts.CACHE / "hypothesis")
    reports = runtestprotocol(item, log=False)
    return [item.config.hook.pytest_report_to_serializable(config=item.config, report=report) for report in reports]


def _failure_reports(item, reason):
    # The capture files are shared with the dead process, and still hold its last words.
    output = item.config.pluginmanager.getplugin("capturemanager").read_global_capture()
    sections = [(f"Captured std{name}", text) for name, text in zip(("out", "err"), output) if text]
    return [
        pytest.TestReport(item.nodeid, item.location, {}, "passed", None, "setup"),
        pytest.TestReport(item.nodeid, item.location, {}, "failed", reason, "call", sections),
        pytest.TestReport(item.nodeid, item.location, {}, "passed", None, "teardown"),
    ]
