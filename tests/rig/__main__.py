"""A throw-away node with the stand-in platform.

python -m rig shell [COMMAND...]   a shell on it, or one command
python -m rig run                  installs the origin stack on it and prints the diagnosis
"""

import os
import shutil
import signal
import subprocess
import sys

import pexpect

from rig import answers, files, network, node
from rig.commands import KESTRO
from rig.engine import Docker
from rig.platform import Platform
from rig.stacks import DOMAINS, Stacks, certificate_program


def start_platform():
    Docker().image("hello-world", "hello")
    certificate_program(*(domain.rpartition("/")[2] for domain in DOMAINS))
    return Stacks(Platform()).platform


def demonstrate():
    start_platform()
    print("Running `kestro install vinto` on a throw-away node, with scripted answers...", flush=True)
    answers.install_origin()
    print("Installed. Running `kestro doctor vinto`:", flush=True)
    status = subprocess.call([KESTRO, "doctor", "vinto"])
    print("\nThat node is gone now. `make shell` gives you one of your own: try `kestro install vinto` there.")
    return status


def shell(command):
    registry = start_platform().registry
    if not command:
        print("This node is thrown away when the shell ends; nothing done here reaches the machine.")
        print(f"Try `kestro install vinto`, with the address {network.ADDRESS} and the domain {DOMAINS[0]}.")
        print(f"Registry {registry.address}: user {registry.user}, password {registry.password}", flush=True)
        command = ["bash", "--rcfile", str(files.write("/run/rig/bashrc", r"PS1='\u@\h:\w\$ '"))]
    return _on_own_terminal(command) if os.isatty(0) and os.isatty(1) else subprocess.call(command)


def _on_own_terminal(command):
    # The machine's terminal is not among the node's devices, which job control and sudo need.
    child = pexpect.spawn(command[0], command[1:], dimensions=shutil.get_terminal_size()[::-1])
    signal.signal(signal.SIGWINCH, lambda *_: child.setwinsize(*shutil.get_terminal_size()[::-1]))
    child.interact(escape_character=None)
    child.wait()
    return 128 + child.signalstatus if child.signalstatus else child.exitstatus


if __name__ == "__main__":
    if sys.argv[1:] == ["run"]:
        sys.exit(node.run(demonstrate))
    if sys.argv[1:2] != ["shell"]:
        sys.exit(__doc__)
    sys.exit(node.run(lambda: shell(sys.argv[2:])))
