"""bubblesort-class's package: the checks of a result (checking), the answers' file (store),
the server (serving) and the room's addresses (addresses)."""

PROG = "bubblesort-class"


class CannotServe(Exception):
    """What keeps the server from starting, said in one line; status 2."""
