"""`python -m rig shell [COMMAND...]`: a shell, or one command, on a throw-away node with the stand-in platform."""

import os
import shutil
import signal
import subprocess
import sys

import pexpect

from rig import files, node
from rig.engine import Docker
from rig.platform import Platform


def shell(command):
    Docker()
    registry = Platform().registry
    if not command:
        print("This node is thrown away when the shell ends; nothing done here reaches the machine.")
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
    if sys.argv[1:2] != ["shell"]:
        sys.exit(__doc__)
    sys.exit(node.run(lambda: shell(sys.argv[2:])))
