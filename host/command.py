"""The `kestro` command."""

import contextlib
import sys
import traceback
import warnings

DIAGNOSIS_LOG = "/var/log/kestro_doctor.log"
INTERRUPTED = 130


def main():
    # From cryptography, which PyJWT imports. There is nothing that an operator could do about it.
    warnings.filterwarnings("ignore", r"Python 3\.\d+ is no longer supported")
    # Python has no stream for a closed descriptor, and the next file opened would take its number, so that the
    # programs we start would write into it.
    if sys.stdout is None:
        print("kestro: standard output is closed", file=sys.stderr)
        return 1
    try:
        # In a pipe or the journal too, printed and logged lines then come in their order.
        sys.stdout.reconfigure(line_buffering=True)
        from kestro import node

        node.main()
    except KeyboardInterrupt:
        return INTERRUPTED
    except Exception as error:
        with contextlib.suppress(OSError), open(DIAGNOSIS_LOG, "a", errors="backslashreplace") as log:
            traceback.print_exc(file=log)
        print("kestro:", f"{type(error).__name__}:", *str(error).split(), file=sys.stderr)
        return 1
    return 0
