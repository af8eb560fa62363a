"""The answers' file, and what the teacher's view is given of it."""

import csv
import io
import os
import re
import threading

from . import CannotServe, PROG
from .checking import CHOICES, COLUMNS, FORMULA_STARTS

def as_text(value):
    """A text field as a spreadsheet must show it: never run as a formula."""
    return "'" + value if value.startswith(FORMULA_STARTS) else value


def csv_text(rows):
    out = io.StringIO()
    writer = csv.writer(out, quoting=csv.QUOTE_ALL, lineterminator="\r\n")
    for row in rows:
        writer.writerow([as_text(field) if index in (2, 11) else field
                         for index, field in enumerate(row)])
    return out.getvalue()


MISTAKE = re.compile(r"stage ([0-9]+): (yes|no|shown|-?[0-9]+)")
MORE = re.compile(r"and ([0-9]+) more")
QUESTION = re.compile(r"(worst|random|best) (compares|swaps): (.+) \((right|wrong)\)")
CHOICE_KEYS = {name: key for key, name in CHOICES.items()}


def kept_text(value):
    """A text field as it was sent, the formula guard taken off."""
    return value[1:] if value.startswith("'") and value[1:].startswith(FORMULA_STARTS) else value


def record_of(row):
    """What the teacher's view is given of a row of the file, or None for a row that is not
    this program's."""
    if len(row) != len(COLUMNS):
        return None
    values = dict(zip(COLUMNS, row))
    try:
        record = {"id": values["id"], "name": kept_text(values["name"]), "n": int(values["N"]),
                  "clock": int(values["clock"]), "sort": values["sort"],
                  "report": values["report"], "steps": values["steps"],
                  "kind": values["kind"], "right": int(values["right"]),
                  "asked": int(values["asked"])}
    except ValueError:
        return None
    detail = kept_text(values["detail"])
    parts = detail.split("; ") if detail else []
    if record["kind"] == "growth":
        found = [QUESTION.fullmatch(part) for part in parts]
        if not all(found) or not all(m.group(3) in CHOICE_KEYS for m in found):
            return None
        record["questions"] = [{"report": m.group(1), "count": m.group(2),
                                "choice": CHOICE_KEYS[m.group(3)], "verdict": m.group(4)}
                               for m in found]
        return record
    more = MORE.fullmatch(parts[-1]) if parts else None
    if more:
        parts.pop()
    found = [MISTAKE.fullmatch(part) for part in parts]
    if not all(found):
        return None
    record["mistakes"] = [{"stage": int(m.group(1)), "answer": m.group(2)} for m in found]
    record["unlisted"] = int(more.group(1)) if more else 0
    return record


class Results:
    """The answers' file, and what the teacher's view is given of it.

    A row is on the disk before its result is acknowledged; a write that fails is taken
    back, so that the file holds whole rows only."""

    def __init__(self, path, descriptor, records):
        self.path = path
        self.descriptor = descriptor
        self.records = records
        self.lock = threading.Lock()

    @classmethod
    def open(cls, path):
        try:
            descriptor = os.open(path, os.O_RDWR | os.O_APPEND | os.O_CREAT | os.O_CLOEXEC,
                                 0o600)
        except OSError as error:
            raise CannotServe(f"--results {path}: {error.strerror}") from None
        results = cls(os.path.realpath(path), descriptor, [])
        with os.fdopen(os.dup(descriptor), "r", encoding="utf-8", newline="") as file:
            try:
                rows = list(csv.reader(file))
            except (UnicodeDecodeError, csv.Error):
                rows = [[]]
        if not rows:
            results.append(csv_text([COLUMNS]))
            directory = os.open(os.path.dirname(results.path), os.O_RDONLY)
            try:
                os.fsync(directory)
            finally:
                os.close(directory)
        elif tuple(rows[0]) != COLUMNS:
            os.close(descriptor)
            raise CannotServe(f"--results {path}: this file is not one of {PROG}'s answers "
                              f"(its first line is not {','.join(COLUMNS)}); name a new file, "
                              "or one this program wrote")
        else:
            size = os.fstat(descriptor).st_size
            window = min(size, 1 << 16)  # far longer than a row
            cut = os.pread(descriptor, window, size - window).rpartition(b"\n")[2]
            if cut:
                # A row cut short (the machine stopped while it was written, so it was never
                # acknowledged) is closed and ended here, or the next row would join it and
                # be lost when the file is read again. Its quotes are doubled inside a field.
                results.append(('"' if cut.count(b'"') % 2 else "") + "\r\n")
        results.records = [record for record in map(record_of, rows[1:]) if record]
        return results

    def append(self, text):
        data = text.encode("utf-8")
        size = os.fstat(self.descriptor).st_size
        try:
            while data:
                data = data[os.write(self.descriptor, data):]
            os.fsync(self.descriptor)
        except OSError:
            os.ftruncate(self.descriptor, size)
            raise

    def add(self, rows):
        text = csv_text(rows)
        with self.lock:
            self.append(text)
            # Read back as a restart reads the file, so that the view is the same.
            self.records.extend(map(record_of, csv.reader(io.StringIO(text, newline=""))))

    def view(self):
        with self.lock:
            return {"results": list(self.records)}


