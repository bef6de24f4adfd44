import pytest

from rig import streaming


@pytest.fixture(autouse=True)
def focal():
    streaming.release("focal")


@pytest.fixture
def doctor(kestro, configured):
    """The diagnosis object of an edge server."""
    streaming.engine("edge")
    return kestro.doctor.KestroDoctor()
