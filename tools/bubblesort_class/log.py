"""The log of the current class that the teacher's view reads: its answers, as the file's rows
read back, and the openings, heartbeats and ends of questions, which are kept here alone.

The view asks for what is new since its last request; a class's day of events held as
objects would take hundreds of megabytes, so each item is kept as its JSON text, a block of
them compressed at a time, and a request costs only the blocks it is sent.
"""

import collections
import datetime
import json
import secrets
import zlib

from .checking import COLUMNS, kept_text

ITEMS_A_BLOCK = 1000
# Past this many items from one student in a class, the student's openings, heartbeats and
# ends are taken but no longer logged: a page gone wrong, or a hand, cannot fill the memory.
# Answers are always logged. A heartbeat every 20 seconds makes 1,440 in a day of 8 hours.
MOST_LOGGED_A_STUDENT = 50000
# Every item's text begins with its type (see item_text), so that an answer is known by it.
ANSWER_START = b'{"type":"answer"'
NUMBER_COLUMNS = ("class", "N", "clock", "stage", "seconds", "seq")


def item_text(item):
    # A JSON text holds no line break of its own (json escapes it): a block joins its items
    # by them.
    return json.dumps(item, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


def time_ms(text):
    """The ms since the epoch of a row's time."""
    return int(datetime.datetime.fromisoformat(text).timestamp()) * 1000


def answer_of_row(row):
    """(class, item) of a row of the file, the item as the view is given it; None for a row
    that is not this program's."""
    if len(row) != len(COLUMNS):
        return None
    values = dict(zip(COLUMNS, row))
    try:
        numbers = {name: int(values[name]) if values[name] else None
                   for name in NUMBER_COLUMNS}
        at = time_ms(values["time"])
    except ValueError:
        return None
    if numbers["class"] is None or numbers["seq"] is None:
        return None
    item = {"type": "answer", "at": at, "id": values["id"], "name": kept_text(values["name"]),
            "seq": numbers["seq"], "n": numbers["N"], "clock": numbers["clock"],
            "list": values["list"] or None, "sort": values["sort"] or None,
            "report": values["report"], "steps": values["steps"] or None,
            "stage": numbers["stage"], "kind": values["kind"],
            "answer": kept_text(values["answer"]), "result": values["result"],
            "misconception": kept_text(values["misconception"]), "seconds": numbers["seconds"]}
    return numbers["class"], item


def event_item(batch, event, at):
    """The item of an event kept in memory alone: an opening, a heartbeat or an end."""
    return {"type": event["type"], "at": at, "id": batch["id"], "name": batch["name"],
            **{key: value for key, value in event.items() if key != "type"}}


def in_order(items):
    """`items` by their time, and each student's among the places its items take by seq: an
    answer's time, read from the file, is to the second alone."""
    items = sorted(items, key=lambda item: item["at"])
    places = collections.defaultdict(list)
    for place, item in enumerate(items):
        places[item["id"]].append(place)
    ordered = list(items)
    for taken in places.values():
        for place, item in zip(taken, sorted((items[p] for p in taken),
                                             key=lambda item: item["seq"])):
            ordered[place] = item
    return ordered


class Log:
    """The items of a class's log, in the order they came; `id` names this log, and changes
    when it is made anew."""

    def __init__(self):
        self.id = secrets.token_hex(8)
        self.blocks = []  # (compressed, length) of ITEMS_A_BLOCK texts joined by line breaks
        self.recent = []  # the texts of the items of no block yet
        self.logged = collections.Counter()

    @property
    def count(self):
        return len(self.blocks) * ITEMS_A_BLOCK + len(self.recent)

    def add(self, item):
        """Adds `item`, a dict whose first key is its type; whether it was logged."""
        student = item["id"]
        if item["type"] != "answer" and self.logged[student] >= MOST_LOGGED_A_STUDENT:
            return False
        self.logged[student] += 1
        self.recent.append(item_text(item))
        if len(self.recent) == ITEMS_A_BLOCK:
            text = b"\n".join(self.recent)
            self.blocks.append((zlib.compress(text), len(text)))
            self.recent = []
        return True

    def texts(self):
        for compressed, _ in self.blocks:
            yield from zlib.decompress(compressed).split(b"\n")
        yield from self.recent

    def since(self, start):
        """The count of items, and the length and the pieces of the JSON texts of those from
        `start` on, joined by commas. Taken while the log is not changed; the pieces may be
        read afterwards, as the blocks they read are never changed."""
        count = self.count
        block, skip = divmod(start, ITEMS_A_BLOCK)
        blocks = self.blocks[block:]
        recent = list(self.recent)
        first = []
        if skip and blocks:
            first = [b",".join(zlib.decompress(blocks[0][0]).split(b"\n")[skip:])]
            blocks = blocks[1:]
        elif skip:
            recent = recent[skip:]
        last = [b",".join(recent)] if recent else []
        lengths = ([len(piece) for piece in first] + [length for _, length in blocks]
                   + [len(piece) for piece in last])
        length = sum(lengths) + max(0, len(lengths) - 1)

        def pieces():
            number = 0
            for piece in first:
                yield piece
                number += 1
            for compressed, _ in blocks:
                yield (b"," if number else b"") + zlib.decompress(compressed).replace(b"\n", b",")
                number += 1
            for piece in last:
                yield (b"," if number else b"") + piece

        return count, length, pieces()
