import pytest


@pytest.fixture
def belt(kestro, configured, caplog):
    """`Toolbelt` on a node of the example platform, with its info lines in `caplog`."""
    caplog.set_level("INFO")
    return kestro.toolbelt.Toolbelt
