"""A program on a pseudo-terminal, seen and worked as an operator would."""

import os
import re
import time

import pexpect
import pyte

ENTER, TAB, SPACE, ESCAPE, BACKSPACE, CTRL_C, CTRL_D, CTRL_U = "\r", "\t", " ", "\x1b", "\x7f", "\x03", "\x04", "\x15"
UP, DOWN, RIGHT, LEFT, HOME = "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[1~"

# (rows, columns) of the smallest terminal that the dialogs must fit, and of a large one.
SIZES = {"80x24": (24, 80), "132x50": (50, 132)}

_QUIET = 0.05  # seconds without output, after which a screen counts as drawn


class Terminal:
    def __init__(self, *command, env=None, rows=50, columns=132, timeout=60):
        self.transcript = ""  # all output so far, control sequences included
        self.timeout = timeout
        self._answered = 0  # the transcript's length at the last key
        self._ended = False
        self._screen = pyte.Screen(columns, rows)
        self._stream = pyte.Stream(self._screen)
        environment = {**os.environ, "TERM": "linux", "NCURSES_NO_UTF8_ACS": "1", "ESCDELAY": "100", **(env or {})}
        program, *arguments = map(str, command)
        self.process = pexpect.spawn(
            program, arguments, env=environment, dimensions=(rows, columns), encoding="utf-8", codec_errors="replace"
        )
        self.process.delaybeforesend = None

    @property
    def screen(self):
        return "\n".join(line.rstrip() for line in self._screen.display).rstrip()

    @property
    def characters(self):
        """The screen without blanks and frames: a text that `dialog` wrapped over lines is found whole in it."""
        return re.sub(r"[\s\u2500-\u257f]", "", self.screen)

    def wait_for(self, text):
        """Waits until `text` is on the screen, wrapped or not, or has been printed since the last key."""
        self._wait(lambda: text in self.transcript[self._answered :] or _flow(text) in _flow(self.screen), repr(text))
        self._settle()
        return self

    def type(self, *keys):
        """Sends texts and keys as they are."""
        self._answered = len(self.transcript)
        self.process.send("".join(keys))
        return self

    def enter(self, text=""):
        """Answers a prompt, an input box, or any dialog with its current button."""
        self.type(text)
        self._settle()
        self._screen.erase_in_display(2)  # so that the next wait is not met by the screen just answered
        return self.type(ENTER)

    def fill(self, *values):
        """Replaces the fields of a `dialog` form or input box from the top, and submits it; None keeps a field."""
        return self.enter(DOWN.join("" if value is None else CTRL_U + value for value in values))

    def highlight(self, text):
        """Moves down a `dialog` menu or list to the first row that shows `text`."""
        self.type(HOME)
        self._settle()
        return self._move_to(text, DOWN)

    def choose(self, text):
        """Picks the row of a `dialog` menu that shows `text`."""
        return self.highlight(text).enter()

    def press(self, label):
        """Presses a `dialog` button."""
        return self._move_to(label, TAB).enter()

    def finish(self):
        """Waits for the program's end and gives its status, negative for a signal."""
        self._wait(lambda: self._ended, "the end of the program")
        self.process.wait()
        return -self.process.signalstatus if self.process.signalstatus else self.process.exitstatus

    def _move_to(self, text, key):
        seen = []
        while text not in (selection := self._selection()):
            assert seen.count(selection) < 3, f"{text!r} cannot be selected on this screen:\n{self.screen}"
            seen.append(selection)
            self.type(key)
            self._read(2)
            self._settle()
        return self

    def _selection(self):
        # dialog shows the selected row and the active button on blue, where its back title is in cyan.
        rows = (self._screen.buffer[y] for y in range(self._screen.lines))
        cells = (row[x] for row in rows for x in range(self._screen.columns))
        return _flow("".join(cell.data if cell.bg == "blue" and cell.fg != "cyan" else " " for cell in cells))

    def _wait(self, condition, what):
        deadline = time.monotonic() + self.timeout
        while not condition():
            assert not self._ended, f"the program ended while waiting for {what}:\n{self.screen}"
            assert time.monotonic() < deadline, f"gave up waiting for {what}:\n{self.screen}"
            self._read(0.5)

    def _settle(self):
        deadline = time.monotonic() + 1
        while self._read(_QUIET) and time.monotonic() < deadline:
            pass

    def _read(self, seconds):
        try:
            output = self.process.read_nonblocking(65536, seconds)
        except pexpect.TIMEOUT:
            return False
        except pexpect.EOF:
            self._ended = True
            return False
        self.transcript += output
        self._stream.feed(output)
        return True


def _flow(text):
    """The words of `text` on one line, without the frames around them."""
    return " ".join(re.sub("[\u2500-\u257f]", " ", text).split())
