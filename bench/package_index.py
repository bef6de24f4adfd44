"""The inventory of this machine's installed packages."""

from bench import Figure, best_times
from rig.commands import tool


def measure():
    from kestro.node import check_packages

    def listing():
        return tool("apt", "list", "--installed")

    assert set(check_packages()) == {line.split("/")[0] for line in listing().splitlines()[1:]}
    times = best_times(check_packages, listing, rounds=15)
    yield Figure("check_packages, against apt list --installed", *times, at_most=1.1)
