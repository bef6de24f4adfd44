"""Kestro: the administration tool set of the streaming and recording servers."""

__version__ = "1.2.0"
