"""What the lab and the class server share: their version and their command line's parser."""

import argparse
import os
import re
import sys


class UsageError(Exception):
    pass


class OutputFailed(Exception):
    """Standard output cannot be written; the reason is the system's."""


class Parser(argparse.ArgumentParser):
    """Wrong use raises UsageError, so that the tool says it in its own words and status."""

    def error(self, message):
        raise UsageError(message)

    def _print_message(self, message, file=None):
        # argparse drops a failed write of --help or --version and ends with status 0: the
        # tool would report success with nothing written.
        if not message:
            return
        file = file or sys.stderr
        try:
            file.write(message)
            file.flush()
        except BrokenPipeError:
            raise
        except OSError as error:
            raise OutputFailed(error.strerror) from None


def version(stamped, script):
    """The version the build wrote into `script` (`stamped`), else the one in the checkout's
    CMakeLists.txt, one folder above the script's."""
    if stamped is not None:
        return stamped
    here = os.path.dirname(os.path.realpath(script))
    try:
        with open(os.path.join(here, os.pardir, "CMakeLists.txt"), encoding="utf-8") as lists:
            found = re.search(r"project\(bubblesort VERSION ([0-9.]+)", lists.read())
    except OSError:
        found = None
    return found.group(1) if found else "unknown"
