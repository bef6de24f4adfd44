import contextlib
import re
from pathlib import Path
from types import SimpleNamespace

import pytest

from rig import files
from rig.programs import Program

SETTINGS = ("scheduler", "nomerges", "nr_requests", "read_ahead_kb")
SCHEDULERS = ("none", "mq-deadline", "bfq")


class Block:
    """A 2 TB hard disk in /sys/block. `queue` adds or replaces attributes of its request queue."""

    def __init__(self, name="sda", model="ST2000", depth=64, **queue):
        self.path = Path("/sys/block", name)
        for attribute, value in {"size": 3907029168, "device/model": model, "device/queue_depth": depth}.items():
            if value is not None:
                files.write(self.path / attribute, f"{value}  \n")
        self.set(
            **{"rotational": 1, "scheduler": "bfq", "nomerges": 0, "nr_requests": 60, "read_ahead_kb": 128, **queue}
        )
        self.offer_schedulers()

    def set(self, **queue):
        for attribute, value in queue.items():
            files.write(self.path / "queue" / attribute, f"{value}\n")

    def offer_schedulers(self):
        """What the kernel shows once a scheduler's name has been written."""
        active = self.settings[0]
        self.set(scheduler=" ".join(f"[{name}]" if name == active else name for name in SCHEDULERS))

    @property
    def settings(self):
        scheduler, *numbers = ((self.path / "queue" / name).read_text().strip() for name in SETTINGS)
        return (re.sub(r".*\[|\].*", "", scheduler), *map(int, numbers))


@pytest.fixture
def tools():
    """Stand-ins for the programs that the module runs. `sysctl` remembers what it was given."""
    files.write("/run/vm.dirty_background_ratio", "10\n")
    files.write("/run/vm.dirty_ratio", "20\n")
    return SimpleNamespace(
        sysctl=Program("sysctl")
        .answer("-n", script='cat "/run/$2"')
        .answer("-w", script='echo "${2#*=}" > "/run/${2%=*}"'),
        udevadm=Program("udevadm"),
        **{name: Program(name, status=4) for name in ("lsblk", "pvdisplay", "cryptsetup")},
    )


@pytest.fixture
def block(tools):
    return Block


@pytest.fixture
def sda(block):
    return block()


@pytest.fixture
def disk(kestro, tools):
    return kestro.disk


@pytest.fixture
def fails(kestro):
    """`with fails(message)`: that error, and no other, ends the block. "..." in the message stands for any text."""

    @contextlib.contextmanager
    def expect(message, kind="DiskConfigurationError"):
        pattern = ".+".join(map(re.escape, message.split("...")))
        with pytest.raises(getattr(kestro.exceptions, kind), match=f"(?s)^{pattern}$"):
            yield

    return expect
