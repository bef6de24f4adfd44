"""Runs the benchmarks and prints one table. Ends with status 1 when one fails or misses its target."""

import importlib
import sys
from pathlib import Path

from rig import forks, node

HEADINGS = ("benchmark", "figure", "measured", "reference", "ratio", "target", "")


def rows_of(name):
    print(f"Running {name}...", file=sys.stderr, flush=True)
    try:
        figures = node.run(lambda: list(importlib.import_module(f"bench.{name}").measure()))
    except forks.Failed as failure:
        print(failure, file=sys.stderr)
        return [(name, "", "", "", "", "", "FAILED")]
    return [(name, *cells_of(figure)) for figure in figures]


def cells_of(figure):
    amounts = [f"{amount:.3f} {figure.unit}" for amount in (figure.measured, figure.reference)]
    return figure.what, *amounts, f"{figure.ratio:.2f}", f"<= {figure.at_most:g}", "ok" if figure.met else "MISSED"


def print_table(rows):
    widths = [max(map(len, column)) for column in zip(*rows)]
    for row in rows:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())


def main(names):
    names = names or sorted(path.stem for path in Path(__file__).parent.glob("[!_]*.py"))
    rows = [row for name in names for row in rows_of(name)]
    print_table([HEADINGS, *rows])
    return 0 if all(row[-1] == "ok" for row in rows) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
