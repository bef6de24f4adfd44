import pytest

from rig import answers, stacks


@pytest.fixture
def outpost(kestro, configured):
    return kestro.outpost.Outpost


@pytest.fixture
def remote_origin(configured):
    return stacks.RemoteOrigin()


@pytest.fixture
def edge(stacks, remote_origin):
    """`stacks`, after `kestro install vinto-edge` without certificates."""
    answers.succeed(answers.install_edge_by_pin())
    return stacks
