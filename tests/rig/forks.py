"""Running a function in a forked process and bringing back its outcome."""

import os
import pickle
import sys
import traceback
import warnings


class Failed(Exception):
    """The function raised, or its process ended before it returned."""


def flush():
    for stream in (sys.stdout, sys.stderr):
        if not stream.closed:
            stream.flush()


def start(function):
    """Forks a child that ends with the status `function` returns, and gives its process number."""
    flush()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)  # about threads, which no child of ours waits for
        pid = os.fork()
    if pid:
        return pid
    status = 1
    try:
        status = function() or 0
        flush()
    except BaseException:
        os.write(2, traceback.format_exc().encode())
    finally:
        os._exit(status)


def shell_status(wait_status):
    return 128 + os.WTERMSIG(wait_status) if os.WIFSIGNALED(wait_status) else os.WEXITSTATUS(wait_status)


def wait(pid):
    return shell_status(os.waitpid(pid, 0)[1])


class Outcome:
    """A slot that a forked process fills and its ancestor reads."""

    def __init__(self):
        self._file = os.fdopen(os.memfd_create("outcome"), "w+b")

    def record(self, function):
        try:
            outcome = pickle.dumps((function(), None))
        except BaseException:
            outcome = pickle.dumps((None, traceback.format_exc()))
        self._file.write(outcome)
        self._file.flush()

    def take(self, reason_if_empty):
        with self._file:
            self._file.seek(0)
            outcome = self._file.read()
        value, error = pickle.loads(outcome) if outcome else (None, reason_if_empty)
        if error:
            raise Failed(error)
        return value
