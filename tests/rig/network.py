"""The node's network: eth0, plugged into a bridge in a second namespace that plays the outside world.

The platform's servers listen outside, so ports 80 and 443 of the node itself stay free for the stacks.
"""

import contextlib
import os
import socket

from rig import files, linux
from rig.commands import tool, wait_until

ADDRESS = "10.77.0.2"
OUTSIDE_ADDRESS = "10.77.0.1"  # also the default gateway
OUTSIDE = ("nsenter", "--net=/run/netns/outside")  # put before a command to run it outside


def current():
    """A descriptor of this thread's network namespace."""
    return os.open("/proc/thread-self/ns/net", os.O_RDONLY)


def create_outside():
    """Moves this process to a new outside world and gives a descriptor of it."""
    linux.unshare(linux.NEW_NETWORK)
    _ip("link set lo up", "link add lan up type bridge", f"address add {OUTSIDE_ADDRESS}/24 dev lan")
    return current()


def plug_in(outside_namespace, address):
    linux.mount(f"/proc/self/fd/{outside_namespace}", files.write("/run/netns/outside"), flags=linux.BIND)
    port = "port" + address.rpartition(".")[2]
    _ip(
        "link set lo up",
        f"link add eth0 up type veth peer name {port} netns outside",
        f"address add {address}/24 broadcast + dev eth0",
        f"route add default via {OUTSIDE_ADDRESS}",
    )
    with outside():
        # Asking for a link's state makes the kernel act on its carrier now, not up to a second later.
        _ip(f"link set {port} master lan up", f"link show {port}", "link show lan")


def _ip(*commands):
    tool("ip", "-batch", "-", stdin="\n".join(commands))


@contextlib.contextmanager
def outside():
    """Sockets made and programs started in this block belong to the outside world."""
    with open("/proc/thread-self/ns/net") as home, open("/run/netns/outside") as world:
        linux.setns(world.fileno())
        try:
            yield
        finally:
            linux.setns(home.fileno())


def add_host(name, address=OUTSIDE_ADDRESS):
    """Makes `name` resolve to `address`, and to nothing else, through /etc/hosts."""
    with open("/etc/hosts") as hosts:
        lines = [line for line in hosts if line.split()[1:] != [name]]
    files.write("/etc/hosts", "".join(lines) + f"{address} {name}\n")


def is_listening(host, port):
    try:
        socket.create_connection((host, port), timeout=1).close()
    except OSError:
        return False
    return True


def wait_for_port(host, port):
    wait_until(lambda: is_listening(host, port), f"a listener on {host}:{port}")
