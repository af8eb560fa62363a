"""bubblesort-class's package: the checks of a batch of events (checking), the class key and
the students' tokens (classes), the answers' file (store), the teacher's view's log (log), the
class being taught (lesson), the server (serving) and the room's addresses (addresses)."""

import sys

PROG = "bubblesort-class"


class CannotServe(Exception):
    """What keeps the server from starting, said in one line; status 2."""


def say(line, stream=None):
    """A line on the terminal, which is no reason to stop when it cannot be written."""
    try:
        print(line, file=stream or sys.stdout, flush=True)
    except (OSError, ValueError):
        pass
