"""The class being taught: its number, its students' tokens, the events each student sent in
order, and the log the teacher's view reads.

Its methods run on the server's one thread for the answers' file, in turn.
"""

import json

from . import CannotServe
from .checking import rows_of_event
from .classes import ClassKey
from .log import ANSWER_START, Log, answer_of_row, event_item, in_order
from .store import CHANGED, STARTED, rows_of_text


class ClassEnded(Exception):
    """The batch is of a class that is no longer the current one."""


class Gap(Exception):
    """The batch's first event is past the one that should come next."""


class Lesson:
    def __init__(self, results, key, new_class=False):
        self.results = results
        self.key = key
        self.highest = {}  # (class, id): the highest seq taken from the student
        self.taken = set()  # (class, id) of the students who sent this server a batch
        found, log = self.read_back()
        current = max(key.class_number, found)
        # A new file, one that was emptied, or a new key: no page holds a student of a class
        # it could go on with.
        fresh = results.started_empty or key.made or current == 0
        if fresh or new_class:
            current += 1
        self.class_number = current
        self.log = log if current == found else Log()
        # The class this server took over from an earlier one: what its students sent
        # that was kept in memory alone is gone.
        self.carried = None if fresh or new_class else current
        if key.made or key.class_number != current:
            key.write(current)

    @classmethod
    def open(cls, results, new_class=False):
        try:
            key = ClassKey.open(results.path)
            return cls(results, key, new_class)
        except OSError as error:
            results.close()
            raise CannotServe(f"--results {results.path}: its key, {results.path}.key, cannot "
                              f"be written: {error.strerror}") from None
        except CannotServe:
            results.close()
            raise

    def read_back(self):
        """The highest class in the file, and the log of its rows, read as a restart reads
        them; the highest seq of each class and student is kept."""
        found, log = 0, Log()
        for row in self.results.rows():
            answer = answer_of_row(row)
            if answer is None:
                continue
            class_number, item = answer
            student = (class_number, item["id"])
            self.highest[student] = max(self.highest.get(student, 0), item["seq"])
            if class_number > found:
                found, log = class_number, Log()
            if class_number == found:
                log.add(item)
        return found, log

    def student(self):
        """A new student of the current class: its id and its token."""
        return {"class": self.class_number, "student": self.key.student(self.class_number)}

    def fits(self, batch):
        return self.key.fits(batch["class"], batch["id"], batch["token"])

    def begin_class(self, number):
        self.log = Log()
        self.carried = None
        self.key.write(number)
        self.class_number = number

    def new_class(self):
        self.begin_class(self.class_number + 1)
        return self.class_number

    def follow(self):
        """Takes in what was done to the file: a file started anew begins a class; one
        changed has its rows read into the log again."""
        happened = self.results.follow_the_path()
        if happened == STARTED:
            self.begin_class(self.class_number + 1)
        elif happened == CHANGED:
            self.log = self.log_again()

    def log_again(self):
        """The log of the file's rows of the current class, and of the events kept in memory
        alone, in their order."""
        items = [json.loads(text) for text in self.log.texts()
                 if not text.startswith(ANSWER_START)]
        for row in self.results.rows():
            answer = answer_of_row(row)
            if answer and answer[0] == self.class_number:
                items.append(answer[1])
        log = Log()
        for item in in_order(items):
            log.add(item)
        return log

    def take(self, batch, time_text, at):
        """Takes a checked batch whose token fits, the events it holds that are new written
        and logged at `at` (ms); ClassEnded, Gap, FileFull or OSError when it takes none."""
        self.follow()
        if batch["class"] != self.class_number:
            raise ClassEnded()
        student = (batch["class"], batch["id"])
        held = self.highest.get(student, 0)
        events = batch["events"]
        if events[-1]["seq"] <= held:
            return
        if events[0]["seq"] > held + 1 and not self.may_skip(student):
            raise Gap(held)
        new = [event for event in events if event["seq"] > held]
        rows = [rows_of_event(batch, event, time_text) for event in new]
        written = self.results.write([row for some in rows for row in some])
        self.highest[student] = events[-1]["seq"]
        self.taken.add(student)
        # The answers as a restart reads them back, so that the view is the same after one.
        read_back = rows_of_text(written)
        for event, some in zip(new, rows):
            if some:
                for _ in some:
                    self.log.add(answer_of_row(next(read_back))[1])
            else:
                self.log.add(event_item(batch, event, at))

    def may_skip(self, student):
        # A server started again has only the file's seq of each student: the events it
        # kept in memory alone are gone, so the first batch of each may skip them.
        return student[0] == self.carried and student not in self.taken

    def view(self, since, log):
        """What the view is given from `since` of the log named `log` (all of it for another
        log): the head of its answer, and the length and pieces of its items."""
        try:
            self.follow()
        except OSError:
            pass  # the next answer tries again, and is refused if it cannot be written
        start = since if log == self.log.id and 0 <= since <= self.log.count else 0
        count, length, pieces = self.log.since(start)
        head = {"log": self.log.id, "since": start, "count": count,
                "class": self.class_number}
        if self.results.notice:
            head["notice"] = self.results.notice
        return head, length, pieces

