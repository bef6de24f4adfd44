import pytest

from rig import stacks

COLORS = dict(
    light_color_primary="111111",
    light_color_secondary="222222",
    dark_color_primary="333333",
    dark_color_secondary="444444",
)


@pytest.fixture
def dov(kestro, configured):
    return kestro.dov.Dov


@pytest.fixture
def settled(dov, code_host):
    """An origin's environment file and record, without its containers. Gives the record."""
    stacks.publish_files(code_host)
    domains = ["https://tv.example.org", "play.example"]
    colors = {"https://tv.example.org": COLORS, "play.example": COLORS}
    record = dov.get_data(17, "north-1", "North TV", "http://127.0.0.1", domains, colors)
    dov.create_config_directory()
    dov.save_jwt_with_info(record)
    dov.setup_env(record)
    return record
