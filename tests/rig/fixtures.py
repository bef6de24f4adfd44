"""The fixtures that every test can ask for. None needs tearing down: the node takes it all along."""

import importlib

import pytest

from rig import answers, node, settings
from rig.apt import AptRepository
from rig.central import Central
from rig.code_host import CodeHost
from rig.engine import Docker
from rig.platform import Platform
from rig.registry import Registry
from rig.second_node import SecondNode
from rig.stacks import Stacks


class _Package:
    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        return importlib.import_module(f"kestro.{name}")


@pytest.fixture
def kestro():
    """`kestro.dov` imports that module at first use, so a test can write its settings before."""
    return _Package()


@pytest.fixture
def configured():
    node.require()
    settings.write_platform()


@pytest.fixture
def docker():
    return Docker()


@pytest.fixture
def registry():
    return Registry()


@pytest.fixture
def code_host(configured):
    """The code host alone, for files; `platform.code_host` also knows the registry."""
    return CodeHost()


@pytest.fixture
def central(configured):
    return Central()


@pytest.fixture
def platform(registry):
    return Platform(registry)


@pytest.fixture
def stacks(docker, platform):
    return Stacks(platform)


@pytest.fixture
def origin(stacks):
    """`stacks`, after `kestro install vinto`."""
    answers.install_origin()
    return stacks


@pytest.fixture
def apt():
    return AptRepository()


@pytest.fixture
def second_node():
    return SecondNode()
