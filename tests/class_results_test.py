#!/usr/bin/env python3
"""Tests of tools/bubblesort-class gathering the room's answers (--results) as each one is given,
and showing the class to the teacher, on the loopback address only.

    python3 tests/class_results_test.py --tool tools/bubblesort-class

Each student is one the server made (GET /class.json), whose batches of events come, as a
room's laptops' would, from loopback addresses of their own (127.0.0.2 and on) unless a test
means them to share one. Exits non-zero on a failure.
"""

import asyncio
import collections
import contextlib
import csv
import hashlib
import hmac
import io
import itertools
import json
import os
import re
import select
import shutil
import signal
import socket
import stat
import subprocess
import threading
import unittest
from unittest import mock

import class_support
from class_support import (HANG_GUARD, SITE_FILES, InProcess, Server, connect, exchange, get,
                           header, kernel_local_addresses, load_tool, make_site, open_lesson,
                           post, read_response, run_tool, scratch, status_of)

COLUMNS = ("time", "class", "id", "name", "N", "clock", "list", "sort", "report", "steps",
           "stage", "kind", "answer", "result", "misconception", "seconds", "seq")
HEADER = ",".join(f'"{column}"' for column in COLUMNS) + "\r\n"
EARLIER_HEADER = ('"time","id","name","N","clock","sort","report","steps","kind","right",'
                  '"asked","detail"\r\n')
TIME = r'"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}"'
ADDRESSES = (f"127.0.{block}.{host}" for block in itertools.count(1) for host in range(2, 255))
RUN = {"n": 8, "clock": 1700000000, "list": "5e8f0a3b2c1d4e6f", "sort": "plain",
       "report": "worst", "steps": "passes"}
SERIES = {("worst", "compares"): ("minusOneSquared", "right"),
          ("worst", "swaps"): ("half", "right"),
          ("random", "compares"): ("square", "right"),
          ("random", "swaps"): ("nlog", "wrong"),
          ("best", "compares"): ("minusOneSquared", "right"),
          ("best", "swaps"): ("zero", "right")}


def source():
    """A loopback address no batch has come from yet."""
    return next(ADDRESSES)


def opened(seq, **changes):
    return {"seq": seq, "type": "open", **RUN, "stage": 3, "kind": "pass-swaps", **changes}


def answered(seq, **changes):
    return {**opened(seq), "type": "answer", "answer": 4, "result": "wrong", "misconception": "",
            "seconds": 12, **changes}


def heartbeat(seq):
    return {"seq": seq, "type": "heartbeat"}


def ended(seq, **changes):
    return {"seq": seq, "type": "end", **RUN, "reports": 3, **changes}


def series(seq, **changes):
    return {"seq": seq, "type": "growth", "largest": 1024, "clock": 1700000000,
            "questions": [{"report": report, "count": count, "choice": choice,
                           "verdict": verdict}
                          for (report, count), (choice, verdict) in SERIES.items()], **changes}


def answer_fields(student, seq, name="Ada", **changes):
    """The fields of an answer's row after its time, for answered(seq, **changes)."""
    event = answered(seq, **changes)
    return [str(student.class_number), student.id, name, "8", "1700000000", event["list"],
            event["sort"], event["report"], event["steps"], str(event["stage"]), event["kind"],
            str(event["answer"]), event["result"], event["misconception"], str(event["seconds"]),
            str(seq)]


def series_fields(student, seq, name="Ada"):
    choices = {"minusOneSquared": "(N-1)²", "half": "N(N-1)/2", "square": "N²",
               "nlog": "NLog(N)", "zero": "does not grow"}
    return [[str(student.class_number), student.id, name, "1024", "1700000000", "", "",
             report, "", "", "growth", f"{count}: {choices[SERIES[report, count][0]]}",
             SERIES[report, count][1], "", "", str(seq)]
            for report in ("worst", "random", "best") for count in ("compares", "swaps")]


class Student:
    """A student the server made, its id and token asked of /class.json."""

    def __init__(self, port, address=None, host="127.0.0.1"):
        status, head, body = get(port, "/class.json", source=host, host=host)
        if status != 200:
            raise AssertionError(f"/class.json: {status} {body!r}")
        given = json.loads(body)
        self.class_number = given["class"]
        self.id, self.token = given["student"]["id"], given["student"]["token"]
        self.port = port
        self.address = address or source()

    def body(self, events, **changes):
        return {"class": self.class_number, "id": self.id, "token": self.token, "name": "Ada",
                "events": events, **changes}

    def send(self, events, port=None, **changes):
        """The status and the body of the answer to a batch of `events`."""
        status, _, text = post(port or self.port, json.dumps(self.body(events, **changes))
                               .encode(), source=self.address)
        return status, text


def rows_of(text):
    """The rows of the answers' file after its header, each a list of its fields after its
    time, which is checked to be a time with its offset."""
    rows = []
    for line in text.split("\r\n")[1:-1]:
        if not re.match(TIME + ",", line):
            raise AssertionError(f"a row without its time: {line!r}")
        rows.append(next(csv.reader([line]))[1:])
    return rows


def read(path):
    with open(path, encoding="utf-8", newline="") as file:
        return file.read()


def view(port, since=None, log=None):
    query = "" if since is None else f"?since={since}&log={log}"
    status, head, body = get(port, "/teacher/results.json" + query)
    if status != 200:
        raise AssertionError(f"the view: {status} {body!r}")
    return json.loads(body)


def without_times(items):
    return [{key: value for key, value in item.items() if key != "at"} for item in items]


class Gathering(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = scratch()
        cls.site = make_site(os.path.join(cls.root, "site"))
        cls.answers = os.path.join(cls.root, "answers.csv")
        cls.server = Server("--bind", "127.0.0.1", "--port", "0", "--site", cls.site,
                            "--results", cls.answers)

    @classmethod
    def tearDownClass(cls):
        cls.server.kill()
        shutil.rmtree(cls.root)

    def new_rows(self, send):
        """The rows `send` adds to the file."""
        before = read(self.answers)
        send()
        after = read(self.answers)
        self.assertTrue(after.startswith(before))
        return rows_of(HEADER + after[len(before):])

    def taken(self, student, events, **changes):
        """The rows a batch adds, once it is answered 204."""
        return self.new_rows(lambda: self.assertEqual(student.send(events, **changes),
                                                      (204, b"")))

    def test_the_file_and_its_key_are_made_for_the_teacher_alone(self):
        self.assertTrue(read(self.answers).startswith(HEADER))
        for path in (self.answers, self.answers + ".key"):
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600, path)
        self.assertIn(f"The room's answers are kept in {self.answers}, on this machine alone.\n"
                      f"Your view of the room's answers: http://127.0.0.1:{self.server.port}"
                      "/teacher\nClass 1 begins: each answer reaches your view as it is "
                      "given;\nits Start a new class button begins the next class.\n", self.server.out)

    def test_the_page_is_given_a_student_of_the_class(self):
        given = []
        for _ in range(2):
            status, head, body = get(self.server.port, "/class.json")
            self.assertEqual((status, header(head, "Content-Type"),
                              header(head, "Cache-Control")),
                             (200, "application/json", "no-store"))
            given.append(json.loads(body))
        with open(self.answers + ".key", encoding="ascii") as kept:
            key = bytes.fromhex(json.load(kept)["key"])
        for answer in given:
            self.assertEqual(set(answer), {"results", "class", "student"})
            self.assertEqual((answer["results"], answer["class"]), (True, 1))
            identity, token = answer["student"]["id"], answer["student"]["token"]
            self.assertRegex(identity, "^[0-9a-f]{32}$")
            self.assertEqual(token, hmac.new(key, f"1:{identity}".encode(),
                                             hashlib.sha256).hexdigest())
        self.assertNotEqual(given[0]["student"]["id"], given[1]["student"]["id"])
        self.assertEqual(header(get(self.server.port, "/class.json", method="POST")[1],
                                "Allow"), "GET, HEAD")
        for method in ("GET", "PUT"):
            status, head, _ = get(self.server.port, "/results", method=method)
            self.assertEqual((status, header(head, "Allow")), (405, "POST"))

    def test_the_rows_of_each_event(self):
        # Each of a student of its own: a student sends at most 5 batches a second.
        cases = (("a count answered", [answered(1)], lambda s: [answer_fields(s, 1)]),
                 ("an exchange answered", [answered(1, kind="exchange", answer="yes",
                                                    result="right", steps="compares")],
                  lambda s: [answer_fields(s, 1, kind="exchange", answer="yes", result="right",
                                           steps="compares")]),
                 ("an answer shown", [answered(1, answer="shown", result="shown", seconds=0)],
                  lambda s: [answer_fields(s, 1, answer="shown", result="shown", seconds=0)]),
                 ("a growth series, its questions in any order",
                  [series(1, questions=series(1)["questions"][::-1])],
                  lambda s: series_fields(s, 1)),
                 ("an opening, a heartbeat and an end: none", [opened(1), heartbeat(2),
                                                               ended(3)], lambda s: []),
                 ("the largest answer and time",
                  [answered(1, answer=10 ** 12, seconds=86400, stage=64)],
                  lambda s: [answer_fields(s, 1, answer=10 ** 12, seconds=86400, stage=64)]),
                 ("an answer among the rest", [opened(1), answered(2), heartbeat(3)],
                  lambda s: [answer_fields(s, 2)]),
                 ("a pass made by hand, as its places", [answered(1, kind="pass-list",
                                                                  answer="2 3 5")],
                  lambda s: [answer_fields(s, 1, kind="pass-list", answer="2 3 5")]),
                 ("a pass made by hand with no exchange", [answered(1, kind="pass-list",
                                                                    answer="")],
                  lambda s: [answer_fields(s, 1, kind="pass-list", answer="")]),
                 ("the most places, each the last below N", [
                     answered(1, kind="pass-list", answer=" ".join(["7"] * 32))],
                  lambda s: [answer_fields(s, 1, kind="pass-list", answer=" ".join(["7"] * 32))]),
                 ("a pass put in order", [answered(1, kind="order-code", stage=0,
                                                   answer="3 0 2 1 4 5 | 6 7")],
                  lambda s: [answer_fields(s, 1, kind="order-code", stage=0,
                                           answer="3 0 2 1 4 5 | 6 7")]),
                 ("a pass put in order, nothing set aside, shown", [
                     answered(1, kind="order-code", answer="1 0 |"),
                     answered(2, kind="order-code", answer="shown", result="shown")],
                  lambda s: [answer_fields(s, 1, kind="order-code", answer="1 0 |"),
                             answer_fields(s, 2, kind="order-code", answer="shown",
                                           result="shown")]),
                 ("a wrong answer named for what it fits",
                  [answered(1, misconception="shrinking from-back-shrinking one-exchange")],
                  lambda s: [answer_fields(s, 1, misconception="shrinking from-back-shrinking "
                                                               "one-exchange")]))
        for what, events, rows in cases:
            with self.subTest(what):
                student = Student(self.server.port)
                self.assertEqual(self.taken(student, events), rows(student))

    def test_a_run_of_every_sort_the_page_knows_is_taken(self):
        viewer = os.path.join(os.path.dirname(class_support.TOOL), os.pardir, "viewer")
        with open(os.path.join(viewer, "logic", "sorts.js"), encoding="utf-8") as file:
            keys = re.findall(r"^        '?([a-z-]+)'?: \{$", file.read(), re.M)
        self.assertEqual(len(keys), 11)
        for key in keys + ["unknown"]:
            with self.subTest(key):
                student = Student(self.server.port)
                self.assertEqual(self.taken(student, [answered(1, sort=key)]),
                                 [answer_fields(student, 1, sort=key)])

    def test_formula_like_names_stay_text_and_numbers_numbers(self):
        cases = (("=1+1", "'=1+1"), ("+41 79", "'+41 79"), ("-2", "'-2"),
                 ("@SUM(A1)", "'@SUM(A1)"), ("\tTab", "'\tTab"), ("Ada\tL", "Ada\tL"),
                 ("Zoë = 1", "Zoë = 1"), ("", ""))
        for name, kept in cases:
            with self.subTest(name=name):
                student = Student(self.server.port)
                before = read(self.answers)
                self.assertEqual(student.send([answered(1)], name=name), (204, b""))
                line = read(self.answers)[len(before):]
                self.assertEqual(rows_of(HEADER + line), [answer_fields(student, 1, kept)])
                # Every field quoted, the numbers as numbers.
                self.assertIn(f',"{student.class_number}","{student.id}","{kept}","8",', line)

    def test_bad_batches_are_refused_and_nothing_is_written(self):
        student = Student(self.server.port)
        good = student.body([opened(1), answered(2)])
        text = json.dumps(good).encode()
        lone = text.replace(b'"Ada"', b'"Ad\\ud800"')

        def changed(**changes):
            return json.dumps({**good, **changes}).encode()

        def events(*listed):
            return changed(events=list(listed))

        question = series(1)["questions"]
        cases = (
            ("no length", text, {"length": False}, 411),
            ("past 64 KB", b" " * 65536 + text, {}, 413),
            ("length past 64 KB, body short", text, {"length": "65537"}, 413),
            ("a length that is no number", text, {"length": "12a"}, 400),
            ("no type", text, {"content_type": None}, 415),
            ("a form", text, {"content_type": "application/x-www-form-urlencoded"}, 415),
            ("not JSON", b"{events", {}, 400),
            ("not UTF-8", b'{"name": "\xff"}', {}, 400),
            ("a lone surrogate in the name", lone, {}, 400),
            ("NaN", text.replace(b'"n": 8', b'"n": NaN', 1), {}, 400),
            ("a list", b"[1, 2]", {}, 400),
            ("a key missing", json.dumps({k: v for k, v in good.items() if k != "name"})
             .encode(), {}, 400),
            ("a key more", changed(address="10.0.0.5"), {}, 400),
            ("the class as text", changed(**{"class": "1"}), {}, 400),
            ("class 0", changed(**{"class": 0}), {}, 400),
            ("an id that starts a formula", changed(id="-1+1"), {}, 400),
            ("an empty id", changed(id=""), {}, 400),
            ("a token in capitals", changed(token=student.token.upper()), {}, 400),
            ("a token cut short", changed(token=student.token[:63]), {}, 400),
            ("a name past 40", changed(name="a" * 41), {}, 400),
            *((f"a name with {what}", changed(name=f"Ada{character}Lovelace"), {}, 400)
              for what, character in (("a line break", "\n"), ("a carriage return", "\r"),
                                      ("DEL", "\x7f"), ("a C1 control", "\x85"),
                                      ("the last C1 control", "\x9f"),
                                      ("a line separator", "\u2028"),
                                      ("a paragraph separator", "\u2029"),
                                      ("an embedding mark", "\u202a"),
                                      ("a right-to-left override", "\u202e"),
                                      ("an isolate", "\u2066"), ("an isolate's end", "\u2069"))),
            ("no events", events(), {}, 400),
            ("201 events", events(*(heartbeat(seq) for seq in range(1, 202))), {}, 400),
            ("events as an object", changed(events={"seq": 1}), {}, 400),
            ("seq not rising by 1", events(opened(1), answered(3)), {}, 400),
            ("seq falling", events(opened(2), answered(1)), {}, 400),
            ("seq 0", events(heartbeat(0)), {}, 400),
            ("seq past 10^9", events(heartbeat(10 ** 9 + 1)), {}, 400),
            ("seq as a fraction", events(heartbeat(1.5)), {}, 400),
            ("another type", events({"seq": 1, "type": "exam"}), {}, 400),
            ("a heartbeat with more", events({**heartbeat(1), "n": 8}), {}, 400),
            ("an opening with an answer", events({**opened(1), "answer": 4}), {}, 400),
            ("an answer without its time", events({k: v for k, v in answered(1).items()
                                                   if k != "seconds"}), {}, 400),
            ("N as text", events(answered(1, n="8")), {}, 400),
            ("a clock of true", events(answered(1, clock=True)), {}, 400),
            ("N of 1", events(answered(1, n=1)), {}, 400),
            ("N past 3000", events(opened(1, n=3001)), {}, 400),
            ("clock below 0", events(opened(1, clock=-1)), {}, 400),
            ("clock past 32 bits", events(ended(1, clock=4294967296)), {}, 400),
            ("a list in capitals", events(opened(1, list="5E8F0A3B2C1D4E6F")), {}, 400),
            ("a list of 15 digits", events(answered(1, list="5e8f0a3b2c1d4e6")), {}, 400),
            ("an unknown sort", events(answered(1, sort="quick")), {}, 400),
            ("an unknown report", events(ended(1, report="average")), {}, 400),
            ("unknown steps", events(opened(1, steps="jumps")), {}, 400),
            ("an unknown kind", events(opened(1, kind="guess")), {}, 400),
            ("a stage past the run", events(answered(1, stage=65)), {}, 400),
            ("a count below 0", events(answered(1, answer=-4)), {}, 400),
            ("a count past 10^12", events(answered(1, answer=10 ** 12 + 1)), {}, 400),
            ("a count answered yes", events(answered(1, answer="yes")), {}, 400),
            ("a count as text", events(answered(1, answer="4")), {}, 400),
            ("an exchange answered 3", events(answered(1, kind="exchange", answer=3)), {}, 400),
            ("shown, the result wrong", events(answered(1, answer="shown")), {}, 400),
            ("a result shown, the answer not", events(answered(1, result="shown")), {}, 400),
            ("an unknown result", events(answered(1, result="maybe")), {}, 400),
            ("seconds past a day", events(answered(1, seconds=86401)), {}, 400),
            *((f"a pass made by hand answered {answer!r}",
               events(answered(1, kind="pass-list", answer=answer)), {}, 400)
              for answer in (4, "8", "02", "2  3", " 2", "2 ", "2,3", "-1", "yes",
                             " ".join(["1"] * 33))),
            *((f"a pass put in order answered {answer!r}",
               events(answered(1, kind="order-code", answer=answer)), {}, 400)
              for answer in (4, "", "|", "0 1", "0 0 | 1", "0 2 |", "1 2 | 3", "0 |1",
                             "0  | 1", "00 |", " ".join(map(str, range(33))) + " |")),
            ("an answer without its misconception",
             events({k: v for k, v in answered(1).items() if k != "misconception"}), {}, 400),
            *((f"a misconception {what}", events(answered(1, **changes)), {}, 400)
              for what, changes in (
                  ("of no key", {"misconception": "guess"}),
                  ("in another order", {"misconception": "both early-exit"}),
                  ("twice", {"misconception": "both both"}),
                  ("with two spaces", {"misconception": "early-exit  both"}),
                  ("as a list", {"misconception": ["both"]}),
                  ("of a right answer", {"misconception": "both", "result": "right"}),
                  ("of an answer shown", {"misconception": "both", "answer": "shown",
                                          "result": "shown"}))),
            ("an end of no report", events(ended(1, reports=0)), {}, 400),
            ("an end of four reports", events(ended(1, reports=4)), {}, 400),
            ("five questions of a series", events(series(1, questions=question[:5])), {}, 400),
            ("a question twice", events(series(1, questions=question[:5] + question[:1])), {},
             400),
            ("an unknown choice", events(series(1, questions=[{**q, "choice": "N³"}
                                                             for q in question])), {}, 400),
            ("a series past 4096", events(series(1, largest=8192)), {}, 400),
            ("another student's token", changed(id=Student(self.server.port).id), {}, 403),
            ("a token of another class", changed(**{"class": 2}), {}, 403),
            ("the token of another key", changed(token="0" * 64), {}, 403),
        )
        for what, body, options, expected in cases:
            with self.subTest(what):
                before = read(self.answers)
                status, head, answer = post(self.server.port, body, source=source(), **options)
                self.assertEqual(status, expected, answer)
                self.assertEqual(read(self.answers), before)
        # None of them was taken: the student's first batch is still to come.
        self.assertEqual(self.taken(student, good["events"]), [answer_fields(student, 2)])

    def test_the_results_file_is_no_file_of_the_site(self):
        root = scratch()
        try:
            site = make_site(os.path.join(root, "site"))
            server = Server("--bind", "127.0.0.1", "--port", "0", "--site", site,
                            "--results", os.path.join(site, "answers.csv"))
            try:
                self.assertEqual([get(server.port, name)[0] for name in
                                  ("/answers.csv", "/answers.csv.key", "/answers.csv.lock")],
                                 [404, 404, 404])
            finally:
                server.kill()
        finally:
            shutil.rmtree(root)

    def test_thirty_pages_at_once(self):
        # From 30 addresses, all open at once and finished in the reverse order.
        students = [Student(self.server.port) for _ in range(30)]
        pages = []
        try:
            for number, student in enumerate(students):
                body = json.dumps(student.body([answered(1)], name=f"Name {number}")).encode()
                page = connect(self.server.port, source=student.address)
                page.sendall(f"POST /results HTTP/1.0\r\nContent-Type: application/json\r\n"
                             f"Content-Length: {len(body)}\r\n\r\n".encode() + body[:50])
                pages.append((page, body[50:]))
            before = read(self.answers)
            for page, rest in reversed(pages):
                page.sendall(rest)
            statuses = [status_of(read_response(page)[0]) for page, _ in pages]
        finally:
            for page, _ in pages:
                page.close()
        self.assertEqual(statuses, [204] * 30)
        rows = rows_of(HEADER + read(self.answers)[len(before):])
        self.assertEqual(sorted(rows), sorted(answer_fields(student, 1, f"Name {number}")
                                              for number, student in enumerate(students)))


class BodiesNoParserTakes(unittest.TestCase):
    def test_deep_nesting_gets_400_and_the_terminal_nothing(self):
        root = scratch()
        site = make_site(os.path.join(root, "site"))
        answers = os.path.join(root, "answers.csv")
        server = Server("--bind", "127.0.0.1", "--port", "0", "--site", site,
                        "--results", answers)
        student = Student(server.port)
        # Brackets inside a text are no nesting: the name below is taken; a growth series
        # nests as deep as a batch may.
        cases = (("lists 2000 deep", b"[" * 2000 + b"]" * 2000, 400,
                  b"nest past 5 levels"),
                 ("objects 600 deep", b'{"a":' * 600 + b"1" + b"}" * 600, 400,
                  b"nest past 5 levels"),
                 ("six deep", b"[[[[[[1]]]]]]", 400, b"nest past 5 levels"),
                 ("brackets in a name", json.dumps(student.body(
                     [answered(1)], name="[[[[[[{{{{{{")).encode(), 204, b""),
                 ("a growth series", json.dumps(student.body([series(2)])).encode(), 204, b""))
        try:
            for what, body, expected, reason in cases:
                with self.subTest(what):
                    status, _, text = post(server.port, body, source=source())
                    self.assertEqual(status, expected, text)
                    self.assertIn(reason, text)
        finally:
            status, out, err = server.stop()
            shutil.rmtree(root)
        self.assertEqual((status, out, err), (0, "", ""))


class NotGathering(unittest.TestCase):
    def test_nothing_is_asked_or_taken(self):
        root = scratch()
        site = make_site(os.path.join(root, "site"))
        server = Server("--bind", "127.0.0.1", "--port", "0", "--site", site)
        try:
            self.assertEqual(
                [get(server.port, "/class.json")[0], post(server.port, b"{}")[0],
                 get(server.port, "/results", method="PUT")[0],
                 get(server.port, "/teacher")[0], get(server.port, "/teacher/results.json")[0],
                 post(server.port, b"", target="/teacher/new-class")[0],
                 get(server.port, "/teacher.html")[0]],
                [404, 404, 405, 404, 404, 404, 404])
            self.assertNotIn("answers", server.out)
        finally:
            server.kill()
            shutil.rmtree(root)
        status, out, err = run_tool("--new-class", "--site", site)
        self.assertEqual((status, out), (2, ""))
        self.assertIn("--new-class starts a class of --results FILE, which is not given", err)


class InAScratchFolder(unittest.TestCase):
    """A test with a scratch folder of its own: a site in it, and the answers' path."""

    def setUp(self):
        self.root = scratch()
        self.site = make_site(os.path.join(self.root, "site"))
        self.answers = os.path.join(self.root, "answers.csv")

    def tearDown(self):
        shutil.rmtree(self.root)


class InThisProcess(InAScratchFolder):
    """The server run in this process: a peer's address given to the handler, the disk's
    sync watched, the clock of the limits stopped, a server started again on the file."""

    def setUp(self):
        super().setUp()
        self.tool = load_tool()
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.close()
        super().tearDown()

    def serve(self, new_class=False, **options):
        server = InProcess(self.tool, self.site,
                           open_lesson(self.tool, self.answers, new_class), **options)
        self.servers.append(server)
        return server

    def again(self, server, **options):
        """The server stopped, and another started on the same file."""
        server.close()
        self.servers.remove(server)
        return self.serve(**options)

    def from_peer(self, server, request, peer):
        """The answer to `request` given to the handler as if it came from `peer`."""
        ours, theirs = socket.socketpair()

        async def handled():
            reader, writer = await asyncio.open_connection(sock=ours)
            await server.server.connected(reader, writer, False, peer=(peer, 40000))

        with theirs:
            theirs.sendall(request)
            theirs.shutdown(socket.SHUT_WR)
            server.run(handled())
            head, body = read_response(theirs)
        return status_of(head), body

    def test_the_teachers_view_under_every_name_only_to_this_machine(self):
        server = self.serve()
        self.assertEqual(Student(server.port).send([answered(1)])[0], 204)
        names = ("/teacher", "/teacher/", "/teacher.html", "/teacher.html?view=1",
                 "/%74eacher", "/%74eacher.html", "//teacher", "/lesson/../teacher.html",
                 "/lesson/%2e%2e/teacher.html", "/view.html", "/teacher/results.json",
                 "/teacher%2Fresults.json", "/teacher/x/../results.json", "/teacher/other",
                 "/teacher/new-class")
        page = SITE_FILES["teacher.html"]
        shown = {"/teacher/results.json": None, "/teacher%2Fresults.json": None,
                 "/teacher/x/../results.json": None, "/teacher/other": 404, "/view.html": 404,
                 "/teacher/new-class": 405}
        for name in names:
            request = f"GET {name} HTTP/1.0\r\n\r\n".encode()
            for peer in ("192.168.1.7", "10.0.0.2", "172.17.0.1"):
                with self.subTest(name=name, peer=peer):
                    status, body = self.from_peer(server, request, peer)
                    self.assertEqual(status, 403)
                    self.assertNotIn(b"Ada", body)
            for peer in ("127.0.0.1", "127.9.9.9"):
                with self.subTest(name=name, peer=peer):
                    status, body = self.from_peer(server, request, peer)
                    expected = shown.get(name, page)
                    if expected is None:
                        self.assertEqual(status, 200)
                        self.assertEqual(json.loads(body)["items"][0]["name"], "Ada")
                    elif isinstance(expected, int):
                        self.assertEqual(status, expected)
                    else:
                        self.assertEqual((status, body), (200, page))
        # The rest of the site is the room's.
        self.assertEqual(self.from_peer(server, b"GET /style.css HTTP/1.0\r\n\r\n",
                                        "192.168.1.7"), (200, SITE_FILES["style.css"]))

    def test_the_teachers_view_only_by_this_machines_name(self):
        # A page elsewhere, its name made to lead to 127.0.0.1, asks from the teacher's
        # own browser: its Host header gives it away.
        server = self.serve()
        cases = (("127.0.0.1:8000", 200), ("localhost:8000", 200), ("LOCALHOST", 200),
                 ("127.0.0.1", 200), ("[::1]:8000", 200), (None, 200),
                 ("evil.example:8000", 403), ("192.168.1.20:8000", 403),
                 ("127.0.0.1.evil.example", 403), ("localhost.evil.example:8000", 403))
        for host, expected in cases:
            for target in ("/teacher", "/teacher/results.json"):
                with self.subTest(host=host, target=target):
                    line = f"Host: {host}\r\n" if host is not None else ""
                    request = f"GET {target} HTTP/1.0\r\n{line}\r\n".encode()
                    self.assertEqual(self.from_peer(server, request, "127.0.0.1")[0], expected)

    def test_a_new_class_only_from_the_teachers_view(self):
        server = self.serve(clock=lambda: 1000.0)
        student = Student(server.port)
        self.assertEqual(student.send([answered(1)])[0], 204)
        port = server.port
        # The peer, the Host and the Origin: another page open in the teacher's browser
        # posts with its own Origin, or none when it hides it.
        cases = (("192.168.1.7", f"192.168.1.20:{port}", f"http://192.168.1.20:{port}", 403),
                 ("127.0.0.1", f"evil.example:{port}", f"http://evil.example:{port}", 403),
                 ("127.0.0.1", f"127.0.0.1:{port}", None, 403),
                 ("127.0.0.1", f"127.0.0.1:{port}", "null", 403),
                 ("127.0.0.1", f"127.0.0.1:{port}", "http://evil.example", 403),
                 ("127.0.0.1", f"127.0.0.1:{port}", f"http://localhost:{port}", 403),
                 ("127.0.0.1", f"127.0.0.1:{port}", f"https://127.0.0.1:{port}", 403),
                 ("127.0.0.1", None, f"http://127.0.0.1:{port}", 403),
                 ("127.0.0.1", f"127.0.0.1:{port}", f"http://127.0.0.1:{port}", 200),
                 ("127.0.0.1", f"localhost:{port}", f"http://localhost:{port}", 200))
        classes = []
        for peer, host, origin, expected in cases:
            with self.subTest(peer=peer, host=host, origin=origin):
                lines = "".join(f"{name}: {value}\r\n" for name, value in
                                (("Host", host), ("Origin", origin)) if value is not None)
                request = (f"POST /teacher/new-class HTTP/1.0\r\n{lines}Content-Length: 0"
                           "\r\n\r\n").encode()
                status, body = self.from_peer(server, request, peer)
                self.assertEqual(status, expected, body)
                if status == 200:
                    classes.append(json.loads(body)["class"])
        self.assertEqual(classes, [2, 3])
        with open(self.answers + ".key", encoding="ascii") as kept:
            self.assertEqual(json.load(kept)["class"], 3)
        self.assertEqual(sorted(os.listdir(self.root)),
                         sorted(["answers.csv", "answers.csv.key", "answers.csv.lock", "site",
                                 "site-old", "secret.txt"]))
        # The old class's student is gone, told so before any bound on its batches; a new
        # one is of class 3, and the view shows it alone, the earlier rows kept in the file.
        for _ in range(6):
            self.assertEqual(student.send([answered(2)]),
                             (410, b"410 Gone: this class has ended: ask /class.json for a "
                                   b"student of the new one\n"))
        newer = Student(server.port)
        self.assertEqual((newer.class_number, newer.send([answered(1)])[0]), (3, 204))
        shown = view(server.port)
        self.assertEqual((shown["class"], [item["id"] for item in shown["items"]]),
                         (3, [newer.id]))
        self.assertEqual([row[:2] for row in rows_of(read(self.answers))],
                         [["1", student.id], ["3", newer.id]])

    def test_the_order_of_a_students_events(self):
        # The server holds the highest seq it took of each student: a batch it holds
        # already is answered 204 and written again never, one past a gap 409.
        now = [1000.0]
        server = self.serve(clock=lambda: now[0])
        student = Student(server.port)
        cases = (("the first", [opened(1), answered(2)], 204, [2]),
                 ("sent again", [opened(1), answered(2)], 204, []),
                 ("its last event alone again", [answered(2)], 204, []),
                 ("one past a gap", [answered(4)], 409, []),
                 ("partly held", [answered(2), opened(3), answered(4), answered(5)], 204,
                  [4, 5]),
                 ("the next", [heartbeat(6), answered(7)], 204, [7]),
                 ("an older batch again", [answered(4), answered(5)], 204, []),
                 ("the next after it", [opened(8)], 204, []),
                 ("a gap after an opening", [answered(10)], 409, []))
        for what, events, status, seqs in cases:
            with self.subTest(what):
                before = read(self.answers)
                self.assertEqual(student.send(events)[0], status)
                self.assertEqual(rows_of(HEADER + read(self.answers)[len(before):]),
                                 [answer_fields(student, seq) for seq in seqs])
                now[0] += 1
        # Another student's seq is its own.
        other = Student(server.port)
        self.assertEqual(other.send([answered(1)])[0], 204)
        self.assertEqual(rows_of(read(self.answers))[-1], answer_fields(other, 1))

    def test_what_the_view_is_given(self):
        server = self.serve()
        student = Student(server.port)
        events = [opened(1), answered(2, misconception="both"), heartbeat(3),
                  answered(4, answer="shown", result="shown"),
                  ended(5), series(6)]
        self.assertEqual(student.send(events, name="=Ada")[0], 204)
        status, head, body = get(server.port, "/teacher/results.json")
        self.assertEqual((status, header(head, "Cache-Control")), (200, "no-store"))
        shown = json.loads(body)
        who = {"id": student.id, "name": "=Ada"}
        answer_keys = {"n": 8, "clock": 1700000000, "list": RUN["list"], "sort": "plain",
                       "report": "worst", "steps": "passes", "stage": 3, "kind": "pass-swaps"}
        growth = [{"type": "answer", **who, "seq": 6, "n": 1024, "clock": 1700000000,
                   "list": None, "sort": None, "report": report, "steps": None, "stage": None,
                   "kind": "growth", "answer": answer, "result": result, "misconception": "",
                   "seconds": None}
                  for report, answer, result in (
                      ("worst", "compares: (N-1)²", "right"), ("worst", "swaps: N(N-1)/2", "right"),
                      ("random", "compares: N²", "right"), ("random", "swaps: NLog(N)", "wrong"),
                      ("best", "compares: (N-1)²", "right"),
                      ("best", "swaps: does not grow", "right"))]
        self.assertEqual(without_times(shown["items"]), [
            {"type": "open", **who, "seq": 1, **answer_keys},
            {"type": "answer", **who, "seq": 2, **answer_keys, "answer": "4", "result": "wrong",
             "misconception": "both", "seconds": 12},
            {"type": "heartbeat", **who, "seq": 3},
            {"type": "answer", **who, "seq": 4, **answer_keys, "answer": "shown",
             "result": "shown", "misconception": "", "seconds": 12},
            {"type": "end", **who, "seq": 5, **{key: answer_keys[key] for key in RUN},
             "reports": 3},
            *growth])
        self.assertEqual({key: shown[key] for key in ("since", "count", "class", "stuck")},
                         {"since": 0, "count": 11, "class": 1, "stuck": 60})
        self.assertRegex(shown["log"], "^[0-9a-f]+$")
        # Every item's time on the server's clock, to the second of the batch; `now` too.
        times = {item["at"] for item in shown["items"]}
        self.assertEqual(len(times), 1)
        self.assertLessEqual(times.pop(), shown["now"])
        self.assertNotIn("notice", shown)
        # A server started again reads the answers back from the file, the same; what was
        # kept in memory alone is gone, and the log is another.
        again = view(self.again(server).port)
        self.assertEqual(again["items"],
                         [item for item in shown["items"] if item["type"] == "answer"])
        self.assertNotEqual(again["log"], shown["log"])

    def test_the_view_is_given_what_is_new(self):
        # Rows of the class in the file, more than a block of the log holds, read back as
        # the server starts.
        student = Student(self.serve().port)
        self.servers.pop().close()
        with open(self.answers, "a", encoding="utf-8", newline="") as file:
            file.writelines(f'"2026-12-21T10:00:00+00:00","1","{student.id}","Ada","8",'
                            f'"1700000000","{RUN["list"]}","plain","worst","passes","3",'
                            f'"pass-swaps","4","wrong","","12","{seq}"\r\n'
                            for seq in range(1, 2501))
        server = self.serve()
        everything = view(server.port)
        self.assertEqual((everything["count"], [item["seq"] for item in everything["items"]]),
                         (2500, list(range(1, 2501))))
        log = everything["log"]
        cases = ((0, 0, 1), (999, 999, 1000), (1000, 1000, 1001), (1500, 1500, 1501),
                 (2499, 2499, 2500), (2500, 2500, None), (2501, 0, 1))
        for since, start, first in cases:
            with self.subTest(since=since):
                shown = view(server.port, since, log)
                self.assertEqual((shown["since"], shown["count"], shown["log"]),
                                 (start, 2500, log))
                self.assertEqual([item["seq"] for item in shown["items"]],
                                 list(range(first, 2501)) if first else [])
        self.assertEqual(view(server.port, 5, "another")["since"], 0)
        # What comes after is given alone, however long the log.
        self.assertEqual(student.send([opened(2501), answered(2502)], port=server.port)[0], 204)
        shown = view(server.port, 2500, log)
        self.assertEqual([(item["type"], item["seq"]) for item in shown["items"]],
                         [("open", 2501), ("answer", 2502)])
        self.assertEqual(view(server.port, shown["count"], log)["items"], [])

    def test_a_log_made_anew_is_named_anew(self):
        server = self.serve()
        student = Student(server.port)
        self.assertEqual(student.send([opened(1), answered(2)])[0], 204)
        first = view(server.port)

        def changed_by_sed():
            subprocess.run(["sed", "-i", "s/Ada/Ana/", self.answers], check=True)

        def a_row_added():
            row = read(self.answers).split("\r\n")[1].replace(student.id, "b" * 32)
            with open(self.answers, "a", encoding="utf-8", newline="") as file:
                file.write(row.replace('"Ana"', '"Bo"') + "\r\n")

        cases = (("unchanged", lambda: None, False),
                 ("saved anew by sed -i", changed_by_sed, True),
                 ("a row added in place", a_row_added, True))
        for what, change, anew in cases:
            with self.subTest(what):
                change()
                shown = view(server.port, first["count"], first["log"])
                self.assertEqual(shown["log"] != first["log"], anew)
                self.assertEqual(shown["since"], 0 if anew else first["count"])
                first = shown
        # Read again from the file, its answers have the name the teacher gave; the opening,
        # kept in memory alone, is still there.
        self.assertEqual([(item["type"], item["name"]) for item in shown["items"]],
                         [("open", "Ada"), ("answer", "Ana"), ("answer", "Bo")])

    def test_stuck_room_and_link(self):
        self.tool.addresses.machine_interfaces = lambda: [("eth0", "192.168.1.20", True)]
        door = self.tool.addresses.entrance("0.0.0.0", 8123, clock=1700000000)
        server = self.serve(stuck=90, door=door)
        shown = view(server.port)
        self.assertEqual((shown["stuck"], shown["room"], shown["link"]),
                         (90, "http://192.168.1.20:8123/",
                          "http://192.168.1.20:8123/?n=8&clock=1700000000&mode=predict"
                          "&steps=passes"))
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            self.tool.addresses.announce(self.site, door)
        self.assertIn(f"  {shown['room']}  (eth0)\n", out.getvalue())
        self.assertIn(f"hand out:\n  {shown['link']}\n", out.getvalue())

    def test_the_row_is_on_the_disk_before_the_answer(self):
        # The disk's sync held back: while it waits, the client has had no answer; once it
        # is done, the row is in the file and the answer is 204.
        server = self.serve()
        student = Student(server.port)
        synced = []
        syncing = threading.Event()
        go_on = threading.Event()
        fsync = os.fsync

        def held(descriptor):
            syncing.set()
            self.assertTrue(go_on.wait(HANG_GUARD), "the test never let the sync go on")
            fsync(descriptor)
            synced.append(read(self.answers))

        before = read(self.answers)
        body = json.dumps(student.body([answered(1)])).encode()
        with mock.patch.object(self.tool.os, "fsync", held), connect(server.port) as client:
            client.sendall(f"POST /results HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: "
                           f"application/json\r\nContent-Length: {len(body)}\r\n\r\n".encode()
                           + body)
            self.assertTrue(syncing.wait(HANG_GUARD), "the row was never synced")
            answered_early = select.select([client], [], [], 0.5)[0]
            go_on.set()
            head, _ = read_response(client)
        self.assertEqual(answered_early, [], "answered before the row was on the disk")
        self.assertEqual(status_of(head), 204)
        self.assertEqual(rows_of(HEADER + synced[0][len(before):]), [answer_fields(student, 1)])

    def test_a_file_saved_anew_is_named_on_the_disk_before_a_row_in_it_is_answered(self):
        # An editor's save renames a new file over the path: the folder, which now names
        # it, is synced before the first row written to it is acknowledged.
        server = self.serve()
        student = Student(server.port)
        self.assertEqual(student.send([answered(1)])[0], 204)
        saved = self.answers + ".saved"
        shutil.copyfile(self.answers, saved)
        os.replace(saved, self.answers)
        kinds = []
        fsync = os.fsync

        def watched(descriptor):
            kinds.append("folder" if stat.S_ISDIR(os.fstat(descriptor).st_mode) else "file")
            fsync(descriptor)

        with mock.patch.object(self.tool.os, "fsync", watched):
            self.assertEqual(student.send([answered(2)])[0], 204)
        self.assertIn("folder", kinds)
        self.assertLess(kinds.index("folder"), len(kinds) - 1, "the folder synced before the row")

    def test_a_failed_write_is_taken_back(self):
        server = self.serve()
        student = Student(server.port)
        before = read(self.answers)

        def failing(descriptor):
            raise OSError(28, "No space left on device")

        with mock.patch.object(self.tool.os, "fsync", failing):
            status = student.send([opened(1), answered(2)])[0]
        self.assertEqual((status, read(self.answers)), (500, before))
        self.assertEqual(view(server.port)["items"], [])
        # Nothing of it was taken: sent again, it is.
        self.assertEqual(student.send([opened(1), answered(2)])[0], 204)
        self.assertEqual(rows_of(read(self.answers)), [answer_fields(student, 2)])

    def test_five_batches_a_second_from_a_student(self):
        now = [1000.0]
        server = self.serve(clock=lambda: now[0])
        student, other = Student(server.port), Student(server.port)
        # Raw clients, each of its own address: the bound is the student's, wherever from.
        statuses = []
        for seq in range(1, 7):
            student.address = f"127.0.0.{seq + 1}"
            statuses.append(student.send([heartbeat(seq)]))
        self.assertEqual([status for status, _ in statuses], [204] * 5 + [429])
        refused = post(server.port, json.dumps(student.body([answered(6)])).encode(),
                       source="127.0.0.9")
        self.assertEqual((refused[0], header(refused[1], "Retry-After")), (429, "1"))
        # Another student is not held back, nor is this one a second later; what was
        # refused was not taken.
        self.assertEqual(other.send([answered(1)])[0], 204)
        now[0] += 0.999
        self.assertEqual(student.send([answered(6)])[0], 429)
        now[0] += 0.001
        self.assertEqual(student.send([answered(6)])[0], 204)
        self.assertEqual(rows_of(read(self.answers)),
                         [answer_fields(other, 1), answer_fields(student, 6)])

    def test_a_room_behind_one_address_all_lands(self):
        # 45 students behind a school's router, one address, each sending a batch a second
        # for three seconds.
        now = [1000.0]
        server = self.serve(clock=lambda: now[0])
        students = [Student(server.port, "127.0.0.2") for _ in range(45)]
        statuses = collections.Counter()
        for second in range(1, 4):
            for student in students:
                statuses[student.send([opened(2 * second - 1), answered(2 * second)])[0]] += 1
            now[0] += 1
        self.assertEqual(statuses, {204: 135})
        self.assertEqual(len(rows_of(read(self.answers))), 135)

    def test_three_hundred_batches_a_second_from_the_room(self):
        now = [1000.0]
        server = self.serve(clock=lambda: now[0])
        students = [Student(server.port) for _ in range(61)]
        statuses = collections.Counter()
        for student in students[:60]:
            for seq in range(1, 6):
                statuses[student.send([heartbeat(seq)])[0]] += 1
        self.assertEqual(statuses, {204: 300})
        self.assertEqual(students[60].send([answered(1)])[0], 429)
        now[0] += 1
        self.assertEqual(students[60].send([answered(1)])[0], 204)

    def test_a_students_log_is_bounded_its_answers_not(self):
        self.tool.log.MOST_LOGGED_A_STUDENT = 4
        server = self.serve()
        student, other = Student(server.port), Student(server.port)
        self.assertEqual(student.send([opened(1), heartbeat(2), heartbeat(3), answered(4),
                                       heartbeat(5), opened(6), answered(7), ended(8)])[0], 204)
        self.assertEqual(other.send([opened(1), answered(2)])[0], 204)
        # Taken all the same: the next batch follows on.
        self.assertEqual(student.send([heartbeat(9), answered(10)])[0], 204)
        self.assertEqual([(item["id"], item["seq"]) for item in view(server.port)["items"]],
                         [(student.id, seq) for seq in (1, 2, 3, 4, 7)]
                         + [(other.id, 1), (other.id, 2), (student.id, 10)])
        self.assertEqual(len(rows_of(read(self.answers))), 4)

    def test_a_students_log_holds_twenty_thousand_events(self):
        # Far past a day's: a heartbeat every 20 seconds through 8 hours is 1,440.
        now = [1000.0]
        server = self.serve(clock=lambda: now[0])
        student = Student(server.port)
        for first in range(1, 20001, 200):
            self.assertEqual(student.send([heartbeat(seq) for seq in range(first, first + 200)])
                             [0], 204)
            now[0] += 0.2
        self.assertEqual(view(server.port)["count"], 20000)

    def test_a_server_started_again(self):
        server = self.serve()
        student, quiet = Student(server.port), Student(server.port)
        self.assertEqual(student.send([opened(1), answered(2), opened(3)])[0], 204)
        # This one opened questions alone, which no file keeps.
        self.assertEqual(quiet.send([opened(1), heartbeat(2)])[0], 204)
        before = view(server.port)
        server = self.again(server)
        self.assertEqual([item["seq"] for item in view(server.port)["items"]], [2])
        self.assertEqual(Student(server.port).class_number, 1)
        cases = ((student, "sent again, its 204 lost", [opened(1), answered(2)], 204, []),
                 # The server knows seq 2 alone: the opening 3 was in its memory.
                 (student, "the first batch after a gap", [heartbeat(4), answered(5)], 204,
                  [answer_fields(student, 5)]),
                 (student, "a second gap", [answered(7)], 409, []),
                 (student, "the next", [answered(6)], 204, [answer_fields(student, 6)]),
                 (quiet, "one of no row, past a gap", [answered(3)], 204,
                  [answer_fields(quiet, 3)]))
        for who, what, events, status, rows in cases:
            with self.subTest(what):
                written = read(self.answers)
                self.assertEqual(who.send(events, port=server.port)[0], status)
                self.assertEqual(rows_of(HEADER + read(self.answers)[len(written):]), rows)
        self.assertNotEqual(view(server.port)["log"], before["log"])
        # The gap a restart makes is one the class it took over may have: a class begun
        # since is whole.
        newer = Student(self.again(server, new_class=True).port)
        self.assertEqual(student.send([answered(8)], port=newer.port)[0], 410)
        self.assertEqual(newer.class_number, 2)
        self.assertEqual(newer.send([answered(1)])[0], 204)
        server = self.again(self.servers[0])
        self.assertEqual(newer.send([answered(3)], port=server.port)[0], 204)
        self.assertEqual(newer.send([answered(5)], port=server.port)[0], 409)

    def test_past_the_files_bound_507_and_the_terminal_told_once(self):
        server = self.serve()
        student = Student(server.port)
        terminal = io.StringIO()
        self.assertEqual(student.send([answered(1)])[0], 204)
        # Room for one more row, and not two.
        self.tool.store.LARGEST_FILE = len(read(self.answers).encode()) * 2 - len(HEADER)
        with contextlib.redirect_stdout(terminal):
            statuses = [student.send([answered(2)]), student.send([answered(3)]),
                        student.send([answered(3)])]
            written = read(self.answers)
            # An event with no row to write is taken still.
            heartbeats = student.send([heartbeat(3)])[0]
        self.assertEqual([status for status, _ in statuses], [204, 507, 507])
        self.assertIn(b"507 Insufficient Storage: the teacher's file is full", statuses[1][1])
        self.assertEqual(len(rows_of(written)), 2)
        self.assertEqual(terminal.getvalue().count("\n"), 1, terminal.getvalue())
        self.assertIn(f"bubblesort-class: {self.answers} is full", terminal.getvalue())
        self.assertEqual(heartbeats, 204)


class TheFile(InAScratchFolder):
    def serve(self, *args):
        return Server("--bind", "127.0.0.1", "--port", "0", "--site", self.site,
                      "--results", self.answers, *args)

    def test_another_file_is_left_alone(self):
        cases = (("a spreadsheet", "Name,Score\r\nAda,3\r\n", "this file is not one of "
                  f"bubblesort-class's answers (its first line is not {','.join(COLUMNS)}); "
                  "name a new file, or one this program wrote"),
                 ("a header of another order", HEADER.replace('"id","name"', '"name","id"'),
                  "this file is not one of bubblesort-class's answers"),
                 ("not text", "\xff\xfe\x00",
                  "this file is not one of bubblesort-class's answers"),
                 ("an earlier bubblesort-class's", EARLIER_HEADER + '"2026-12-21T10:00:00+00:00",'
                  '"b1f0c2d4-0001","Ada","8","1700000000","plain","worst","passes",'
                  '"pass-swaps","5","7","stage 3: 4"\r\n',
                  "this file holds answers in an earlier bubblesort-class's format, which this "
                  "one does not add to; name a new file"))
        for what, text, message in cases:
            with self.subTest(what):
                with open(self.answers, "w", encoding="latin-1", newline="") as file:
                    file.write(text)
                os.chmod(self.answers, 0o644)
                status, out, err = run_tool("--bind", "127.0.0.1", "--port", "0", "--site",
                                            self.site, "--results", self.answers)
                self.assertEqual((status, out), (2, ""))
                said = f"bubblesort-class: --results {self.answers}: {message}"
                if "earlier" in what:
                    self.assertEqual(err, said + "\n")
                else:
                    self.assertTrue(err.startswith(said), err)
                with open(self.answers, encoding="latin-1", newline="") as file:
                    self.assertEqual(file.read(), text)
                self.assertEqual(stat.S_IMODE(os.stat(self.answers).st_mode), 0o644)
                self.assertFalse(os.path.exists(self.answers + ".key"))

    def test_the_key_file_is_the_servers_own(self):
        elsewhere = os.path.join(self.root, "elsewhere")
        with open(elsewhere, "w", encoding="utf-8") as file:
            file.write("a file of the teacher's\n")
        cases = (("a link", lambda: os.symlink(elsewhere, self.answers + ".key"),
                  "is a symbolic link; remove it"),
                 ("a folder", lambda: os.mkdir(self.answers + ".key"), "is not a file"),
                 ("another file", lambda: shutil.copy(elsewhere, self.answers + ".key"),
                  "is not one this program wrote"))
        for what, make, message in cases:
            with self.subTest(what):
                make()
                status, out, err = run_tool("--bind", "127.0.0.1", "--port", "0", "--site",
                                            self.site, "--results", self.answers)
                self.assertEqual((status, out), (2, ""))
                self.assertIn(f"--results {self.answers}: its key, {self.answers}.key, "
                              f"{message}", err)
                with open(elsewhere, encoding="utf-8") as file:
                    self.assertEqual(file.read(), "a file of the teacher's\n")
                subprocess.run(["rm", "-r", self.answers + ".key"], check=True)

    def test_a_class_goes_on_or_begins_as_the_server_starts(self):
        def class_given(*args):
            server = self.serve(*args)
            try:
                student = Student(server.port)
                self.assertEqual(student.send([answered(1)])[0], 204)
            finally:
                self.assertEqual(server.stop()[0], 0)
            with open(self.answers + ".key", encoding="ascii") as kept:
                self.assertEqual(json.load(kept)["class"], student.class_number)
            self.assertEqual(stat.S_IMODE(os.stat(self.answers + ".key").st_mode), 0o600)
            return student.class_number, server.out

        def new_file():
            os.remove(self.answers)

        def key_removed():
            os.remove(self.answers + ".key")

        def key_ahead():
            # A class begun, no answer in it yet: the key's class is past the file's rows.
            with open(self.answers + ".key", "w", encoding="ascii") as kept:
                json.dump({"key": "00" * 32, "class": 6}, kept)

        cases = (("the first", lambda: None, (), 1, "begins"),
                 ("started again", lambda: None, (), 1, "goes on"),
                 ("--new-class", lambda: None, ("--new-class",), 2, "begins"),
                 ("started again after it", lambda: None, (), 2, "goes on"),
                 ("a new file", new_file, (), 3, "begins"),
                 ("its key removed: no token fits", key_removed, (), 4, "begins"),
                 ("a key ahead of the file", key_ahead, (), 6, "goes on"))
        for what, before, args, expected, said in cases:
            with self.subTest(what):
                before()
                number, out = class_given(*args)
                self.assertEqual(number, expected)
                self.assertIn(f"Class {expected} {said}:", out)

    def test_a_token_outlives_a_restart_and_its_class_a_new_one(self):
        server = self.serve()
        student = Student(server.port)
        try:
            self.assertEqual(student.send([answered(1)])[0], 204)
        finally:
            server.kill()
        server = self.serve()
        try:
            self.assertEqual(student.send([answered(2)], port=server.port)[0], 204)
        finally:
            server.kill()
        server = self.serve("--new-class")
        try:
            self.assertEqual(student.send([answered(3)], port=server.port)[0], 410)
            self.assertEqual(Student(server.port).class_number, 2)
        finally:
            server.kill()
        self.assertEqual([row[-1] for row in rows_of(read(self.answers))], ["1", "2"])

    def test_the_view_is_told_what_stuck_is_and_the_rooms_link(self):
        for args, stuck in (((), 60), (("--stuck", "90"), 90), (("--stuck", "86400"), 86400)):
            with self.subTest(args=args):
                server = self.serve(*args)
                try:
                    shown = view(server.port)
                finally:
                    server.kill()
                self.assertEqual((shown["stuck"], shown["room"]),
                                 (stuck, f"http://127.0.0.1:{server.port}/"))
                self.assertIn(f"The page is at:\n  {shown['room']}\n", server.out)
                self.assertIn(f"hand out:\n  {shown['link']}\n", server.out)
        for value in ("0", "86401", "ten", "-5"):
            with self.subTest(stuck=value):
                status, out, err = run_tool("--site", self.site, "--results", self.answers,
                                            "--stuck", value)
                self.assertEqual((status, out), (2, ""))
                self.assertIn(f"--stuck: takes a whole number of seconds from 1 to 86400, not "
                              f"'{value}'", err)

    def test_kill_after_the_answer_loses_no_row(self):
        server = self.serve()
        students = []
        try:
            for _ in range(5):
                students.append(Student(server.port))
                self.assertEqual(students[-1].send([opened(1), answered(2)])[0], 204)
        finally:
            server.process.send_signal(signal.SIGKILL)
            server.process.communicate()
        self.assertEqual(rows_of(read(self.answers)),
                         [answer_fields(student, 2) for student in students])
        # Started again on the same file, it appends, and the view reads it back.
        server = self.serve()
        try:
            self.assertEqual(students[0].send([answered(3)], port=server.port)[0], 204)
            shown = view(server.port)
        finally:
            server.kill()
        self.assertEqual(len(rows_of(read(self.answers))), 6)
        self.assertEqual([(item["id"], item["seq"]) for item in shown["items"]],
                         [(student.id, 2) for student in students] + [(students[0].id, 3)])

    def test_a_last_row_without_its_line_end_is_ended_before_the_next(self):
        time = '"2026-12-21T10:00:00+00:00",'
        row = (f'"1","%s","Ada","8","1700000000","{RUN["list"]}","plain","worst","passes",'
               '"3","pass-swaps","4","wrong","","12","%d"')
        # The machine stopped while a row was written (never acknowledged), or a hand took
        # the last line end away; the seqs the view then has of the rows before.
        cases = (("cut inside a quoted name", time + '"1","someone","Bo', [1]),
                 ("cut after a field", time + '"1","someone","Bo",', [1]),
                 ("a whole row", time + row % ("someone", 2), [1, 2]))
        for what, tail, before in cases:
            with self.subTest(what):
                with open(self.answers, "w", encoding="utf-8", newline="") as file:
                    file.write(HEADER + time + row % ("someone", 1) + "\r\n" + tail)
                with open(self.answers + ".key", "w", encoding="ascii") as kept:
                    json.dump({"key": "00" * 32, "class": 1}, kept)
                server = self.serve()
                try:
                    student = Student(server.port)
                    self.assertEqual(student.send([answered(1)])[0], 204)
                finally:
                    server.kill()
                # Read again by a restart, every row acknowledged after it is there.
                server = self.serve()
                try:
                    shown = view(server.port)
                finally:
                    server.kill()
                self.assertEqual([item["seq"] for item in shown["items"]], before + [1])
                self.assertEqual(shown["items"][-1]["id"], student.id)

    def test_the_teachers_own_address(self):
        # Bound to an address of the room's network, the view is on 127.0.0.1 alone.
        room = sorted(address for address in kernel_local_addresses()
                      if not address.startswith("127."))
        if not room:
            self.skipTest("this machine has no address but loopback")
        server = Server("--bind", room[0], "--port", "0", "--site", self.site,
                        "--results", self.answers)
        try:
            port = server.port
            self.assertIn(f"Your view of the room's answers: http://127.0.0.1:{port}/teacher\n",
                          server.out)
            student = Student(port, room[0], host=room[0])
            body = json.dumps(student.body([answered(1)])).encode()
            found = {
                "room, the page": get(port, "/", host=room[0], source=room[0])[0],
                "room, the view": get(port, "/teacher", host=room[0], source=room[0])[0],
                "room, a batch": post_to(port, room[0], body),
                "teacher, the view": get(port, "/teacher")[0],
                # Every script and style sheet the page loads, whatever its files.
                "teacher, its files": {get(port, name)[0] for name in teacher_page_files(self.site)},
                "teacher, the page": get(port, "/")[0],
                "teacher, a batch": post_to(port, "127.0.0.1", body),
            }
            shown = view(port)
        finally:
            server.kill()
        self.assertEqual(found, {"room, the page": 200, "room, the view": 403,
                                 "room, a batch": 204, "teacher, the view": 200,
                                 "teacher, its files": {200}, "teacher, the page": 404,
                                 "teacher, a batch": 404})
        self.assertEqual(shown["room"], f"http://{room[0]}:{port}/")
        self.assertIn(f"hand out:\n  {shown['link']}\n", server.out)


def teacher_page_files(site):
    with open(os.path.join(site, "teacher.html"), encoding="utf-8") as page:
        return re.findall(r'(?:src|href)="(/[^"]+)"', page.read())


def post_to(port, host, body):
    return exchange(port, f"POST /results HTTP/1.0\r\nContent-Type: application/json\r\n"
                          f"Content-Length: {len(body)}\r\n\r\n".encode() + body,
                    source=host, host=host)[0]


class WhileServing(InAScratchFolder):
    """What the teacher, or another program, does to the file while the room answers."""

    def setUp(self):
        super().setUp()
        self.server = None
        self.student = None

    def tearDown(self):
        if self.server:
            self.server.kill()
        super().tearDown()

    def start(self):
        self.server = Server("--bind", "127.0.0.1", "--port", "0", "--site", self.site,
                             "--results", self.answers)
        self.student = Student(self.server.port)
        self.seq = 0
        return self.server

    def answer(self, student=None):
        """An answer of the student's, its seq the next."""
        self.seq += 1
        self.assertEqual((student or self.student).send([answered(self.seq)]), (204, b""))

    def shown(self):
        return [(item["id"], item["seq"]) for item in view(self.server.port)["items"]]

    def stopped(self):
        status, out, err = self.server.stop()
        self.assertEqual((status, err), (0, ""))
        return out

    def test_an_edit_by_sed_loses_no_answer(self):
        self.start()
        self.answer()
        subprocess.run(["sed", "-i", "s/Ada/Ana/", self.answers], check=True)
        for _ in range(3):
            self.answer()
        self.stopped()
        self.start()
        shown = view(self.server.port)["items"]
        self.assertEqual([item["seq"] for item in shown], [1, 2, 3, 4])
        self.assertEqual([item["name"] for item in shown], ["Ana", "Ada", "Ada", "Ada"])
        self.assertEqual(stat.S_IMODE(os.stat(self.answers).st_mode), 0o600)

    def test_a_save_of_an_older_copy_gets_the_rows_it_lacks(self):
        # An editor opened the file after the first answer and saves it after the third.
        self.start()
        self.answer()
        snapshot = os.path.join(self.root, "editor's copy")
        shutil.copy(self.answers, snapshot)
        self.answer()
        self.answer()
        os.replace(snapshot, self.answers)
        self.answer()
        shown = self.shown()
        out = self.stopped()
        self.assertEqual(shown, [(self.student.id, seq) for seq in (1, 2, 3, 4)])
        self.assertEqual([row[-1] for row in rows_of(read(self.answers))], ["1", "2", "3", "4"])
        self.assertIn(f"{self.answers} was saved anew by another program: the answers go on "
                      "in it; 2 rows it lacked, taken after it was read, are written again.",
                      out)

    def test_a_file_removed_or_emptied_begins_a_new_class(self):
        def emptied():
            with open(self.answers, "w", encoding="utf-8"):
                pass

        def emptied_by_an_editor():
            with open(self.answers + ".new", "w", encoding="utf-8", newline="") as file:
                file.write(HEADER)
            os.replace(self.answers + ".new", self.answers)

        cases = (("removed", lambda: os.remove(self.answers), "was removed while the room "
                  "answered: a new class begins"),
                 ("emptied", emptied, "was emptied while the room answered: a new class "
                  "begins"),
                 ("saved with its header alone", emptied_by_an_editor, "was saved anew by "
                  "another program with its header alone: a new class begins"))
        for what, done, said in cases:
            with self.subTest(what):
                for path in (self.answers, self.answers + ".key"):
                    if os.path.exists(path):
                        os.remove(path)
                self.start()
                self.answer()
                done()
                # The next batch finds the file started anew, and is of the class before.
                self.assertEqual(self.student.send([answered(2)])[0], 410)
                shown = view(self.server.port)
                self.assertEqual((shown["class"], shown["items"]), (2, []))
                # The view finds it too, at once.
                done()
                shown = view(self.server.port)
                self.assertEqual((shown["class"], shown["items"]), (3, []))
                newer = Student(self.server.port)
                self.assertEqual(newer.class_number, 3)
                self.assertEqual(newer.send([answered(1)])[0], 204)
                shown = self.shown()
                out = self.stopped()
                self.assertEqual(shown, [(newer.id, 1)])
                text = read(self.answers)
                self.assertTrue(text.startswith(HEADER), text)
                self.assertEqual([row[:3] for row in rows_of(text)], [["3", newer.id, "Ada"]])
                self.assertIn(f"{self.answers} {said}", out)

    def test_a_path_that_names_something_else_gets_a_file_beside_it(self):
        self.start()
        self.answer()
        os.remove(self.answers)
        os.mkdir(self.answers)
        self.answer()
        shown = view(self.server.port)
        out = self.stopped()
        beside = os.path.join(self.root, "answers-1.csv")
        self.assertEqual([item["seq"] for item in shown["items"]], [1, 2])
        self.assertEqual(len(rows_of(read(beside))), 2)
        self.assertEqual(stat.S_IMODE(os.stat(beside).st_mode), 0o600)
        told = (f"{self.answers} is no longer the answers' file: they go on in {beside}, "
                "with every row before.")
        self.assertEqual(shown["notice"], told)
        self.assertIn(told, out)


class Opening(InAScratchFolder):
    def serve(self, path):
        return run_tool("--bind", "127.0.0.1", "--port", "0", "--site", self.site,
                        "--results", path)

    def test_a_link_as_the_file_is_refused(self):
        elsewhere = os.path.join(self.root, "elsewhere.csv")
        with open(elsewhere, "w", encoding="utf-8"):
            pass
        os.chmod(elsewhere, 0o644)
        os.symlink(elsewhere, self.answers)
        status, out, err = self.serve(self.answers)
        self.assertEqual((status, out), (2, ""), err)
        self.assertIn(f"--results {self.answers}: a symbolic link", err)
        self.assertEqual((read(elsewhere), stat.S_IMODE(os.stat(elsewhere).st_mode)),
                         ("", 0o644))

    def test_a_file_made_before_is_the_teachers_alone_once_served(self):
        linked = os.path.join(self.root, "linked")
        os.symlink(self.root, linked)
        for what, text in (("made by touch", ""), ("this program's", HEADER)):
            with self.subTest(what):
                with open(self.answers, "w", encoding="utf-8", newline="") as file:
                    file.write(text)
                os.chmod(self.answers, 0o644)
                # A folder on the way that is a link is followed.
                server = Server("--bind", "127.0.0.1", "--port", "0", "--site", self.site,
                                "--results", os.path.join(linked, "answers.csv"))
                try:
                    self.assertEqual(stat.S_IMODE(os.stat(self.answers).st_mode), 0o600)
                    self.assertIn(f"kept in {self.answers},", server.out)
                finally:
                    server.kill()
                self.assertTrue(read(self.answers).startswith(HEADER))

    def test_one_server_for_a_file(self):
        first = Server("--bind", "127.0.0.1", "--port", "0", "--site", self.site,
                       "--results", self.answers)
        try:
            status, out, err = self.serve(self.answers)
            self.assertEqual((status, out), (2, ""), err)
            self.assertIn(f"bubblesort-class: --results {self.answers}: another "
                          "bubblesort-class gathers the answers into this file already "
                          f"(process {first.process.pid}, port {first.port})", err)
            # It holds when the file is replaced, and ends with the first server.
            os.replace(self.answers, self.answers + ".old")
            self.assertEqual(self.serve(self.answers)[0], 2)
        finally:
            first.stop()
        self.assertEqual(stat.S_IMODE(os.stat(self.answers + ".lock").st_mode), 0o600)
        second = Server("--bind", "127.0.0.1", "--port", "0", "--site", self.site,
                        "--results", self.answers)
        self.assertEqual(second.stop()[0], 0)


class Bounds(InAScratchFolder):
    def test_memory_does_not_grow_with_the_rows(self):
        # 200,000 rows of a class's answers in the file, read as the server starts; then
        # the teacher's view of them all, sent in pieces.
        with open(self.answers, "w", encoding="utf-8", newline="") as file:
            file.write(HEADER)
            for row in range(200000):
                time = f'"2026-12-21T{row // 3600 % 24:02d}:{row // 60 % 60:02d}:' \
                       f'{row % 60:02d}+01:00",'
                file.write(time + f'"1","student-{row % 45:032d}","Name {row % 45}","8",'
                           f'"{1700000000 + row // 500}","{row:016x}","plain","worst",'
                           f'"passes","{row % 64}","pass-swaps","{row % 50}","wrong","",'
                           f'"{row % 300}","{row // 45 + 1}"\r\n')
        with open(self.answers + ".key", "w", encoding="ascii") as kept:
            json.dump({"key": "00" * 32, "class": 1}, kept)
        server = Server("--bind", "127.0.0.1", "--port", "0", "--site", self.site,
                        "--results", self.answers)
        try:
            student = Student(server.port)
            self.assertEqual(student.class_number, 1)
            self.assertEqual(student.send([answered(1)])[0], 204)
            status, head, body = get(server.port, "/teacher/results.json")
            shown = json.loads(body)
            self.assertEqual((status, shown["count"], len(shown["items"])),
                             (200, 200001, 200001))
            self.assertEqual(header(head, "Content-Length"), str(len(body)))
            with open(f"/proc/{server.process.pid}/status", encoding="ascii") as status_file:
                resident = re.search(r"^VmRSS:\s+([0-9]+) kB", status_file.read(), re.M)
        finally:
            server.kill()
        self.assertLessEqual(int(resident.group(1)), 100 * 1024)


class TheViewsPage(unittest.TestCase):
    def test_the_sites_own_policy(self):
        viewer = os.path.join(os.path.dirname(class_support.TOOL), os.pardir, "viewer")
        policies = []
        for page in ("index.html", "teacher.html"):
            with open(os.path.join(viewer, page), encoding="utf-8") as file:
                policies.append(re.findall(r'http-equiv="Content-Security-Policy" '
                                           r'content="([^"]*)"', file.read()))
        self.assertEqual(policies[0], policies[1])
        self.assertIn("connect-src 'self'", policies[0][0])


if __name__ == "__main__":
    class_support.main(__doc__)
