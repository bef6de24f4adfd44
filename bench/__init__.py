"""The benchmarks: `make bench`, or `make bench BENCH="image_probe ..."` for some of them.

Each other file here is one. Its `measure()` runs in a fresh test node (tests/rig/README.md), imports what it needs of
`kestro` there, checks that the work was really done, and gives its `Figure`s. A figure is a ratio to a reference that
was measured in the same run, so that it means the same on every machine; for memory, the reference is the allowance.
"""

import time
from typing import NamedTuple


class Figure(NamedTuple):
    what: str
    measured: float
    reference: float
    at_most: float  # the target for measured / reference
    unit: str = "s"

    @property
    def ratio(self):
        return self.measured / self.reference

    @property
    def met(self):
        return self.ratio <= self.at_most


def best_times(*works, rounds=3):
    """The shortest time of each function. They take turns, so that a busy moment on the machine hits all alike."""
    times = [[_seconds(work) for work in works] for _ in range(rounds)]
    return [min(column) for column in zip(*times)]


def _seconds(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start
