#!/usr/bin/env python3
"""Tests of tools/bubblesort-class gathering the room's answers (--results) and showing them
to the teacher, on the loopback address only.

    python3 tests/class_results_test.py --tool tools/bubblesort-class

Results come from several loopback addresses (127.0.0.2 and on), as a room's laptops would,
so that the limit of results a second from one address is met only where a test means it.
Exits non-zero on a failure.
"""

import asyncio
import contextlib
import csv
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
from class_support import (HANG_GUARD, SITE_FILES, InProcess, Server, connect, exchange, get, header,
                           kernel_local_addresses, load_tool, make_site, post, read_response,
                           run_tool, scratch, status_of)

HEADER = ('"time","id","name","N","clock","sort","report","steps","kind","right","asked",'
          '"detail"\r\n')
TIME = r'"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}"'
ADDRESSES = (f"127.0.{block}.{host}" for block in itertools.count(1) for host in range(1, 255))


def source():
    """A loopback address no result has come from yet."""
    return next(ADDRESSES)


def report_result(**changes):
    result = {"type": "report", "id": "b1f0c2d4-0001", "name": "Ada", "n": 8,
              "clock": 1700000000, "sort": "plain", "report": "worst", "steps": "passes",
              "scores": {"pass-swaps": {"right": 5, "asked": 7},
                         "report-compares": {"right": 0, "asked": 1}},
              "mistakes": [{"stage": 3, "kind": "pass-swaps", "answer": 4},
                           {"stage": 6, "kind": "pass-swaps", "answer": "shown"},
                           {"stage": 0, "kind": "report-compares", "answer": 30}],
              "moreMistakes": 0}
    result.update(changes)
    return result


REPORT_ROWS = ['"b1f0c2d4-0001","Ada","8","1700000000","plain","worst","passes","pass-swaps",'
               '"5","7","stage 3: 4; stage 6: shown"',
               '"b1f0c2d4-0001","Ada","8","1700000000","plain","worst","passes",'
               '"report-compares","0","1","stage 0: 30"']


def growth_result(**changes):
    choices = {("worst", "compares"): ("minusOneSquared", "right"),
               ("worst", "swaps"): ("half", "right"),
               ("random", "compares"): ("square", "right"),
               ("random", "swaps"): ("nlog", "wrong"),
               ("best", "compares"): ("minusOneSquared", "right"),
               ("best", "swaps"): ("zero", "right")}
    result = {"type": "growth", "id": "b1f0c2d4-0001", "name": "Ada", "largest": 1024,
              "clock": 1700000000,
              "questions": [{"report": report, "count": count, "choice": choice,
                             "verdict": verdict}
                            for (report, count), (choice, verdict) in choices.items()]}
    result.update(changes)
    return result


GROWTH_ROW = ('"b1f0c2d4-0001","Ada","1024","1700000000","","","","growth","5","6",'
              '"worst compares: (N-1)² (right); worst swaps: N(N-1)/2 (right); '
              'random compares: N² (right); random swaps: NLog(N) (wrong); '
              'best compares: (N-1)² (right); best swaps: does not grow (right)"')


def body_of(result):
    return json.dumps(result).encode()


def rows_of(text):
    """The rows of the answers' file after its header, the time taken off each, which is
    checked to be a time with its offset."""
    rows = []
    for line in text.split("\r\n")[1:-1]:
        found = re.fullmatch(TIME + ",(.*)", line, re.DOTALL)
        if not found:
            raise AssertionError(f"a row without its time: {line!r}")
        rows.append(found.group(1))
    return rows


def read(path):
    with open(path, encoding="utf-8", newline="") as file:
        return file.read()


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

    def test_the_file_is_made_for_the_teacher_alone(self):
        self.assertTrue(read(self.answers).startswith(HEADER))
        self.assertEqual(stat.S_IMODE(os.stat(self.answers).st_mode), 0o600)
        self.assertIn(f"The room's answers are kept in {self.answers}, on this machine alone.\n"
                      f"Your view of the room's answers: http://127.0.0.1:{self.server.port}"
                      "/teacher\n", self.server.out)

    def test_the_page_asks_first(self):
        status, head, body = get(self.server.port, "/class.json")
        self.assertEqual((status, header(head, "Content-Type"), json.loads(body)),
                         (200, "application/json", {"results": True}))
        for method, allowed in (("POST", "GET, HEAD"),):
            self.assertEqual(header(get(self.server.port, "/class.json", method=method)[1],
                                    "Allow"), allowed)
        for method in ("GET", "PUT"):
            status, head, _ = get(self.server.port, "/results", method=method)
            self.assertEqual((status, header(head, "Allow")), (405, "POST"))

    def test_a_report_gives_a_row_for_each_kind_asked(self):
        rows = self.new_rows(lambda: self.assertEqual(
            post(self.server.port, body_of(report_result()), source=source())[0], 204))
        self.assertEqual(rows, REPORT_ROWS)

    def test_a_run_of_every_sort_the_page_knows_is_taken(self):
        viewer = os.path.join(os.path.dirname(class_support.TOOL), os.pardir, "viewer")
        with open(os.path.join(viewer, "logic", "sorts.js"), encoding="utf-8") as file:
            keys = re.findall(r"^        '?([a-z-]+)'?: \{$", file.read(), re.M)
        self.assertEqual(len(keys), 11)
        for key in keys + ["unknown"]:
            with self.subTest(key):
                rows = self.new_rows(lambda: self.assertEqual(
                    post(self.server.port, body_of(report_result(sort=key)), source=source())[0],
                    204))
                self.assertEqual(rows, [row.replace('"plain"', f'"{key}"') for row in REPORT_ROWS])

    def test_a_growth_series_gives_one_row(self):
        shuffled = growth_result()
        shuffled["questions"].reverse()
        rows = self.new_rows(lambda: self.assertEqual(
            post(self.server.port, body_of(shuffled), source=source())[0], 204))
        self.assertEqual(rows, [GROWTH_ROW])

    def test_mistakes_not_listed_are_counted(self):
        # As many as fit in 4 KB are listed.
        mistakes = [{"stage": stage, "kind": "exchange", "answer": "yes"}
                    for stage in range(1, 61)]
        result = report_result(steps="compares", scores={"exchange": {"right": 20,
                                                                      "asked": 110}},
                               mistakes=mistakes, moreMistakes=30)
        rows = self.new_rows(lambda: self.assertEqual(
            post(self.server.port, body_of(result), source=source())[0], 204))
        detail = next(csv.reader([rows[0]]))[-1]
        self.assertTrue(detail.startswith("stage 1: yes; stage 2: yes; "), detail)
        self.assertTrue(detail.endswith("; stage 60: yes; and 30 more"), detail)

    def test_formula_like_names_stay_text_and_numbers_numbers(self):
        cases = (("=1+1", "'=1+1"), ("+41 79", "'+41 79"), ("-2", "'-2"),
                 ("@SUM(A1)", "'@SUM(A1)"), ("\tTab", "'\tTab"), ("Ada\tL", "Ada\tL"),
                 ("Zoë = 1", "Zoë = 1"), ("", ""))
        for name, kept in cases:
            with self.subTest(name=name):
                rows = self.new_rows(lambda: self.assertEqual(
                    post(self.server.port, body_of(report_result(name=name)),
                         source=source())[0], 204))
                fields = next(csv.reader(io.StringIO(rows[0], newline="")))
                self.assertEqual(fields[1], kept)
                # Every field quoted, the numbers as numbers.
                self.assertTrue(rows[0].startswith(f'"b1f0c2d4-0001","{kept}","8","1700000000",'),
                                rows[0])

    def test_bad_results_are_refused_and_nothing_is_written(self):
        good = report_result()
        lone = body_of(good).replace(b'"Ada"', b'"Ad\\ud800"')
        cases = (
            ("no length", body_of(good), {"length": False}, 411),
            ("past 4 KB", b" " * 4000 + body_of(good), {}, 413),
            ("length past 4 KB, body short", body_of(good), {"length": "4097"}, 413),
            ("a length that is no number", body_of(good), {"length": "12a"}, 400),
            ("no type", body_of(good), {"content_type": None}, 415),
            ("a form", body_of(good), {"content_type": "application/x-www-form-urlencoded"},
             415),
            ("not JSON", b"{report", {}, 400),
            ("not UTF-8", b'{"name": "\xff"}', {}, 400),
            ("a lone surrogate in the name", lone, {}, 400),
            ("NaN", body_of(good).replace(b'"n": 8', b'"n": NaN'), {}, 400),
            ("a list", b"[1, 2]", {}, 400),
            ("another type", body_of(report_result(type="exam")), {}, 400),
            ("a key missing", body_of({k: v for k, v in good.items() if k != "clock"}), {}, 400),
            ("a key more", body_of(report_result(address="10.0.0.5")), {}, 400),
            ("N as text", body_of(report_result(n="8")), {}, 400),
            ("a clock of true", body_of(report_result(clock=True)), {}, 400),
            ("N of 1", body_of(report_result(n=1)), {}, 400),
            ("N past 3000", body_of(report_result(n=3001)), {}, 400),
            ("clock below 0", body_of(report_result(clock=-1)), {}, 400),
            ("clock past 32 bits", body_of(report_result(clock=4294967296)), {}, 400),
            ("clock as a fraction", body_of(report_result(clock=1.5)), {}, 400),
            ("an unknown sort", body_of(report_result(sort="quick")), {}, 400),
            ("an unknown report", body_of(report_result(report="average")), {}, 400),
            ("unknown steps", body_of(report_result(steps="jumps")), {}, 400),
            ("an id that starts a formula", body_of(report_result(id="-1+1")), {}, 400),
            ("an empty id", body_of(report_result(id="")), {}, 400),
            ("a name past 40", body_of(report_result(name="a" * 41)), {}, 400),
            *((f"a name with {what}", body_of(report_result(name=f"Ada{character}Lovelace")), {},
               400)
              for what, character in (("a line break", "\n"), ("a carriage return", "\r"),
                                      ("DEL", "\x7f"), ("a C1 control", "\x85"),
                                      ("the last C1 control", "\x9f"),
                                      ("a line separator", "\u2028"),
                                      ("a paragraph separator", "\u2029"),
                                      ("an embedding mark", "\u202a"),
                                      ("a right-to-left override", "\u202e"),
                                      ("an isolate", "\u2066"), ("an isolate's end", "\u2069"))),
            ("a carriage return to start a name", body_of(report_result(name="\rReturn")), {},
             400),
            ("no score", body_of(report_result(scores={}, mistakes=[])), {}, 400),
            ("an unknown kind", body_of(report_result(
                scores={"guess": {"right": 0, "asked": 1}},
                mistakes=[{"stage": 0, "kind": "guess", "answer": 1}])), {}, 400),
            ("more right than asked", body_of(report_result(
                scores={"pass-swaps": {"right": 8, "asked": 7}}, mistakes=[])), {}, 400),
            ("nothing asked", body_of(report_result(
                scores={"pass-swaps": {"right": 0, "asked": 0}}, mistakes=[])), {}, 400),
            ("a mistake missing", body_of(report_result(mistakes=good["mistakes"][:2])), {},
             400),
            ("a mistake of a kind not asked", body_of(report_result(
                mistakes=[*good["mistakes"][:2], {"stage": 0, "kind": "report-swaps",
                                                  "answer": 3}])), {}, 400),
            ("a count below 0, sent by hand", body_of(report_result(
                mistakes=[{"stage": 3, "kind": "pass-swaps", "answer": -4},
                          *good["mistakes"][1:]])), {}, 400),
            ("a count answered yes", body_of(report_result(
                mistakes=[{"stage": 3, "kind": "pass-swaps", "answer": "yes"},
                          *good["mistakes"][1:]])), {}, 400),
            ("an exchange answered 3", body_of(report_result(
                steps="compares", scores={"exchange": {"right": 0, "asked": 1}},
                mistakes=[{"stage": 1, "kind": "exchange", "answer": 3}])), {}, 400),
            ("a stage past the run", body_of(report_result(
                mistakes=[{"stage": 65, "kind": "pass-swaps", "answer": 4},
                          *good["mistakes"][1:]])), {}, 400),
            ("more counted than not right", body_of(report_result(moreMistakes=2)), {}, 400),
            ("five questions of a series", body_of(growth_result(
                questions=growth_result()["questions"][:5])), {}, 400),
            ("a question twice", body_of(growth_result(
                questions=growth_result()["questions"][:5] + growth_result()["questions"][:1])),
             {}, 400),
            ("an unknown choice", body_of(growth_result(
                questions=[{**question, "choice": "N³"}
                           for question in growth_result()["questions"]])), {}, 400),
            ("a series past 4096", body_of(growth_result(largest=8192)), {}, 400),
        )
        for what, body, options, expected in cases:
            with self.subTest(what):
                before = read(self.answers)
                status, head, text = post(self.server.port, body, source=source(), **options)
                self.assertEqual(status, expected, text)
                self.assertEqual(read(self.answers), before)

    def test_the_results_file_is_no_file_of_the_site(self):
        root = scratch()
        try:
            site = make_site(os.path.join(root, "site"))
            server = Server("--bind", "127.0.0.1", "--port", "0", "--site", site,
                            "--results", os.path.join(site, "answers.csv"))
            try:
                self.assertEqual(get(server.port, "/answers.csv")[0], 404)
            finally:
                server.kill()
        finally:
            shutil.rmtree(root)

    def test_thirty_pages_at_once(self):
        # From 127.0.0.2 to 127.0.0.31, all open at once and finished in the reverse order.
        pages = []
        try:
            for student in range(30):
                body = body_of(report_result(id=f"student-{student}", name=f"Name {student}"))
                page = connect(self.server.port, source=f"127.0.0.{student + 2}")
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
        self.assertEqual(len(rows), 60)
        found = sorted(next(csv.reader([row])) for row in rows)
        expected = sorted(next(csv.reader([row.replace("b1f0c2d4-0001", f"student-{student}")
                                           .replace('"Ada"', f'"Name {student}"')]))
                          for student in range(30) for row in REPORT_ROWS)
        self.assertEqual(found, expected)


class BodiesNoParserTakes(unittest.TestCase):
    def test_deep_nesting_gets_400_and_the_terminal_nothing(self):
        root = scratch()
        site = make_site(os.path.join(root, "site"))
        answers = os.path.join(root, "answers.csv")
        server = Server("--bind", "127.0.0.1", "--port", "0", "--site", site,
                        "--results", answers)
        # Brackets inside a text are no nesting: the name below is taken.
        cases = (("lists 2000 deep", b"[" * 2000 + b"]" * 2000, 400,
                  b"nest past 5 levels"),
                 ("objects 600 deep", b'{"a":' * 600 + b"1" + b"}" * 600, 400,
                  b"nest past 5 levels"),
                 ("six deep", b"[[[[[[1]]]]]]", 400, b"nest past 5 levels"),
                 ("brackets in a name", body_of(report_result(name="[[[[[[{{{{{{")), 204, b""))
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
                [get(server.port, "/class.json")[0],
                 post(server.port, body_of(report_result()))[0],
                 get(server.port, "/results", method="PUT")[0],
                 get(server.port, "/teacher")[0], get(server.port, "/teacher/results.json")[0],
                 get(server.port, "/teacher.html")[0]],
                [404, 404, 405, 404, 404, 404])
            self.assertNotIn("answers", server.out)
        finally:
            server.kill()
            shutil.rmtree(root)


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
    sync watched, the clock of the limit stopped."""

    def setUp(self):
        super().setUp()
        self.tool = load_tool()
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.close()
        super().tearDown()

    def serve(self, **options):
        server = InProcess(self.tool, self.site, self.tool.store.Results.open(self.answers),
                           **options)
        self.servers.append(server)
        return server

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
        post(server.port, body_of(report_result()))
        names = ("/teacher", "/teacher/", "/teacher.html", "/teacher.html?view=1",
                 "/%74eacher", "/%74eacher.html", "//teacher", "/lesson/../teacher.html",
                 "/lesson/%2e%2e/teacher.html", "/view.html", "/teacher/results.json",
                 "/teacher%2Fresults.json", "/teacher/x/../results.json", "/teacher/other")
        page = SITE_FILES["teacher.html"]
        shown = {"/teacher/results.json": None, "/teacher%2Fresults.json": None,
                 "/teacher/x/../results.json": None, "/teacher/other": 404, "/view.html": 404}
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
                        self.assertEqual(json.loads(body)["results"][0]["name"], "Ada")
                    elif expected == 404:
                        self.assertEqual(status, 404)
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

    def test_what_the_view_is_given(self):
        server = self.serve()
        for result in (report_result(), growth_result(name="=Ada")):
            self.assertEqual(post(server.port, body_of(result), source=source())[0], 204)
        status, head, body = get(server.port, "/teacher/results.json")
        run = {"id": "b1f0c2d4-0001", "name": "Ada", "n": 8, "clock": 1700000000,
               "sort": "plain", "report": "worst", "steps": "passes"}
        self.assertEqual((status, header(head, "Cache-Control")), (200, "no-store"))
        self.assertEqual(json.loads(body), {
            "results": [
                {**run, "kind": "pass-swaps", "right": 5, "asked": 7,
                 "mistakes": [{"stage": 3, "answer": "4"}, {"stage": 6, "answer": "shown"}],
                 "unlisted": 0},
                {**run, "kind": "report-compares", "right": 0, "asked": 1,
                 "mistakes": [{"stage": 0, "answer": "30"}], "unlisted": 0},
                {"id": "b1f0c2d4-0001", "name": "=Ada", "n": 1024, "clock": 1700000000,
                 "sort": "", "report": "", "steps": "", "kind": "growth", "right": 5,
                 "asked": 6, "questions": [
                     {"report": q["report"], "count": q["count"], "choice": q["choice"],
                      "verdict": q["verdict"]} for q in growth_result()["questions"]]}]})
        # A restart reads the file again: the view is the same.
        server.close()
        self.servers.remove(server)
        again = self.serve()
        self.assertEqual(get(again.port, "/teacher/results.json")[2], body)

    def test_the_row_is_on_the_disk_before_the_answer(self):
        # The disk's sync held back: while it waits, the client has had no answer; once it
        # is done, the row is in the file and the answer is 204.
        server = self.serve()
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
        body = body_of(report_result())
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
        self.assertEqual(rows_of(HEADER + synced[0][len(before):]), REPORT_ROWS)

    def test_a_file_saved_anew_is_named_on_the_disk_before_a_row_in_it_is_answered(self):
        # An editor's save renames a new file over the path: the folder, which now names
        # it, is synced before the first row written to it is acknowledged.
        server = self.serve()
        self.assertEqual(post(server.port, body_of(report_result()))[0], 204)
        saved = self.answers + ".saved"
        shutil.copyfile(self.answers, saved)
        os.replace(saved, self.answers)
        kinds = []
        fsync = os.fsync

        def watched(descriptor):
            kinds.append("folder" if stat.S_ISDIR(os.fstat(descriptor).st_mode) else "file")
            fsync(descriptor)

        with mock.patch.object(self.tool.os, "fsync", watched):
            self.assertEqual(post(server.port, body_of(report_result(id="b2")))[0], 204)
        self.assertIn("folder", kinds)
        self.assertLess(kinds.index("folder"), len(kinds) - 1, "the folder synced before the row")

    def test_a_failed_write_is_taken_back(self):
        server = self.serve()
        before = read(self.answers)

        def failing(descriptor):
            raise OSError(28, "No space left on device")

        with mock.patch.object(self.tool.os, "fsync", failing):
            status = post(server.port, body_of(report_result()))[0]
        self.assertEqual((status, read(self.answers)), (500, before))
        self.assertEqual(json.loads(get(server.port, "/teacher/results.json")[2]),
                         {"results": []})

    def test_ten_results_a_second_from_one_address(self):
        now = [1000.0]
        server = self.serve(clock=lambda: now[0])
        body = body_of(report_result())
        statuses = [post(server.port, body, source="127.0.0.2")[0] for _ in range(11)]
        self.assertEqual(statuses, [204] * 10 + [429])
        # Another address is not held back, nor is this one a second later.
        self.assertEqual(post(server.port, body, source="127.0.0.3")[0], 204)
        now[0] += 0.999
        self.assertEqual(post(server.port, body, source="127.0.0.2")[0], 429)
        now[0] += 0.001
        self.assertEqual(post(server.port, body, source="127.0.0.2")[0], 204)
        self.assertEqual(len(rows_of(read(self.answers))), 2 * 12)


class TheFile(InAScratchFolder):
    def test_another_file_is_left_alone(self):
        cases = (("a spreadsheet", "Name,Score\r\nAda,3\r\n"),
                 ("a header of another order",
                  HEADER.replace('"id","name"', '"name","id"')),
                 ("not text", "\xff\xfe\x00")) 
        for what, text in cases:
            with self.subTest(what):
                with open(self.answers, "w", encoding="latin-1", newline="") as file:
                    file.write(text)
                os.chmod(self.answers, 0o644)
                status, out, err = run_tool("--bind", "127.0.0.1", "--port", "0", "--site",
                                            self.site, "--results", self.answers)
                self.assertEqual((status, out), (2, ""))
                self.assertIn(f"bubblesort-class: --results {self.answers}: this file is not "
                              "one of bubblesort-class's answers", err)
                with open(self.answers, encoding="latin-1", newline="") as file:
                    self.assertEqual(file.read(), text)
                self.assertEqual(stat.S_IMODE(os.stat(self.answers).st_mode), 0o644)

    def test_kill_after_the_answer_loses_no_row(self):
        server = Server("--bind", "127.0.0.1", "--port", "0", "--site", self.site,
                        "--results", self.answers)
        try:
            for student in range(5):
                status = post(server.port, body_of(report_result(id=f"s{student}")),
                              source=source())[0]
                self.assertEqual(status, 204)
        finally:
            server.process.send_signal(signal.SIGKILL)
            server.process.communicate()
        self.assertEqual(rows_of(read(self.answers)),
                         [row.replace("b1f0c2d4-0001", f"s{student}") for student in range(5)
                          for row in REPORT_ROWS])
        # Started again on the same file, it appends.
        server = Server("--bind", "127.0.0.1", "--port", "0", "--site", self.site,
                        "--results", self.answers)
        try:
            self.assertEqual(post(server.port, body_of(report_result()), source=source())[0],
                             204)
            view = json.loads(get(server.port, "/teacher/results.json")[2])
        finally:
            server.kill()
        self.assertEqual(len(rows_of(read(self.answers))), 12)
        self.assertEqual([result["id"] for result in view["results"]][::2],
                         ["s0", "s1", "s2", "s3", "s4", "b1f0c2d4-0001"])

    def test_a_last_row_without_its_line_end_is_ended_before_the_next(self):
        time = '"2026-12-21T10:00:00+00:00",'
        whole = time + REPORT_ROWS[0] + "\r\n"
        # The machine stopped while a row was written (never acknowledged), or a hand took
        # the last line end away; the ids the view then has of the rows before.
        cases = (("cut inside a quoted name", time + '"b1f0c2d4-0002","Bo', ["b1f0c2d4-0001"]),
                 ("cut after a field", time + '"b1f0c2d4-0002","Bo",', ["b1f0c2d4-0001"]),
                 ("a whole row", time + REPORT_ROWS[1], ["b1f0c2d4-0001"] * 2))
        for what, tail, before in cases:
            with self.subTest(what):
                with open(self.answers, "w", encoding="utf-8", newline="") as file:
                    file.write(HEADER + whole + tail)
                server = Server("--bind", "127.0.0.1", "--port", "0", "--site", self.site,
                                "--results", self.answers)
                try:
                    self.assertEqual(post(server.port, body_of(report_result(id="after")),
                                          source=source())[0], 204)
                finally:
                    server.kill()
                # Read again by a restart, every row acknowledged after it is there.
                server = Server("--bind", "127.0.0.1", "--port", "0", "--site", self.site,
                                "--results", self.answers)
                try:
                    view = json.loads(get(server.port, "/teacher/results.json")[2])
                finally:
                    server.kill()
                self.assertEqual([result["id"] for result in view["results"]],
                                 before + ["after"] * len(REPORT_ROWS))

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
            found = {
                "room, the page": get(port, "/", host=room[0], source=room[0])[0],
                "room, the view": get(port, "/teacher", host=room[0], source=room[0])[0],
                "room, results": post_to(port, room[0]),
                "teacher, the view": get(port, "/teacher")[0],
                "teacher, its script": get(port, "/teacher-view.js")[0],
                "teacher, the page": get(port, "/")[0],
                "teacher, results": post_to(port, "127.0.0.1"),
            }
        finally:
            server.kill()
        self.assertEqual(found, {"room, the page": 200, "room, the view": 403,
                                 "room, results": 204, "teacher, the view": 200,
                                 "teacher, its script": 200, "teacher, the page": 404,
                                 "teacher, results": 404})


class WhileServing(InAScratchFolder):
    """What the teacher, or another program, does to the file while the room answers."""

    def setUp(self):
        super().setUp()
        self.server = None

    def tearDown(self):
        if self.server:
            self.server.kill()
        super().tearDown()

    def start(self, path=None):
        self.server = Server("--bind", "127.0.0.1", "--port", "0", "--site", self.site,
                             "--results", path or self.answers)
        return self.server

    def answer(self, identity):
        self.assertEqual(post(self.server.port, body_of(report_result(id=identity)),
                              source=source())[0], 204)

    def view_ids(self):
        view = json.loads(get(self.server.port, "/teacher/results.json")[2])
        return [result["id"] for result in view["results"]][::2], view

    def stopped(self):
        status, out, err = self.server.stop()
        self.assertEqual((status, err), (0, ""))
        return out

    def test_an_edit_by_sed_loses_no_answer(self):
        self.start()
        self.answer("before")
        subprocess.run(["sed", "-i", "s/Ada/Ana/", self.answers], check=True)
        for identity in ("one", "two", "three"):
            self.answer(identity)
        self.stopped()
        self.start()
        ids, view = self.view_ids()
        self.assertEqual(ids, ["before", "one", "two", "three"])
        self.assertEqual([result["name"] for result in view["results"]][:2], ["Ana", "Ana"])
        self.assertEqual(stat.S_IMODE(os.stat(self.answers).st_mode), 0o600)

    def test_a_save_of_an_older_copy_gets_the_rows_it_lacks(self):
        # An editor opened the file after the first answer and saves it after the second.
        self.start()
        self.answer("first")
        snapshot = os.path.join(self.root, "editor's copy")
        shutil.copy(self.answers, snapshot)
        self.answer("second")
        os.replace(snapshot, self.answers)
        self.answer("third")
        ids, _ = self.view_ids()
        out = self.stopped()
        self.assertEqual(ids, ["first", "second", "third"])
        self.assertEqual([row.split(",")[0] for row in rows_of(read(self.answers))],
                         ['"first"', '"first"', '"second"', '"second"', '"third"', '"third"'])
        self.assertIn(f"{self.answers} was saved anew by another program: the answers go on "
                      "in it; 2 rows it lacked, taken after it was read, are written again.",
                      out)

    def test_a_file_removed_or_emptied_starts_again_without_its_rows(self):
        def emptied():
            with open(self.answers, "w", encoding="utf-8"):
                pass

        def emptied_by_an_editor():
            with open(self.answers + ".new", "w", encoding="utf-8", newline="") as file:
                file.write(HEADER)
            os.replace(self.answers + ".new", self.answers)

        # The view: at once for a file removed or emptied, at the next answer for a new one.
        cases = (("removed", lambda: os.remove(self.answers), "was removed", []),
                 ("emptied", emptied, "was emptied", []),
                 ("saved with its header alone", emptied_by_an_editor, "was saved anew",
                  ["removed-by-the-teacher"]))
        for what, done, said, shown in cases:
            with self.subTest(what):
                if os.path.exists(self.answers):
                    os.remove(self.answers)
                self.start()
                self.answer("removed-by-the-teacher")
                done()
                self.assertEqual(self.view_ids()[0], shown)
                self.answer("after")
                ids, _ = self.view_ids()
                out = self.stopped()
                self.assertEqual(ids, ["after"])
                text = read(self.answers)
                self.assertTrue(text.startswith(HEADER), text)
                self.assertEqual(len(rows_of(text)), 2)
                self.assertNotIn("removed-by-the-teacher", text)
                self.assertIn(f"{self.answers} {said}", out)

    def test_a_path_that_names_something_else_gets_a_file_beside_it(self):
        self.start()
        self.answer("first")
        os.remove(self.answers)
        os.mkdir(self.answers)
        self.answer("second")
        ids, view = self.view_ids()
        out = self.stopped()
        beside = os.path.join(self.root, "answers-1.csv")
        self.assertEqual(ids, ["first", "second"])
        self.assertEqual(len(rows_of(read(beside))), 4)
        self.assertEqual(stat.S_IMODE(os.stat(beside).st_mode), 0o600)
        told = (f"{self.answers} is no longer the answers' file: they go on in {beside}, "
                "with every row before.")
        self.assertEqual(view["notice"], told)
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
        # 200,000 rows of a room's answers in the file, read as the server starts; then the
        # teacher's view of them all, sent in pieces.
        with open(self.answers, "w", encoding="utf-8", newline="") as file:
            file.write(HEADER)
            for result in range(100000):
                time = f'"2026-12-21T{result // 3600 % 24:02d}:{result // 60 % 60:02d}:' \
                       f'{result % 60:02d}+01:00",'
                file.writelines(time + row.replace("b1f0c2d4-0001", f"student-{result}") + "\r\n"
                                for row in REPORT_ROWS)
        server = Server("--bind", "127.0.0.1", "--port", "0", "--site", self.site,
                        "--results", self.answers)
        try:
            self.assertEqual(post(server.port, body_of(report_result()), source=source())[0],
                             204)
            status, head, body = get(server.port, "/teacher/results.json")
            self.assertEqual((status, len(json.loads(body)["results"])), (200, 200002))
            self.assertEqual(header(head, "Content-Length"), str(len(body)))
            with open(f"/proc/{server.process.pid}/status", encoding="ascii") as status_file:
                resident = re.search(r"^VmRSS:\s+([0-9]+) kB", status_file.read(), re.M)
        finally:
            server.kill()
        self.assertLessEqual(int(resident.group(1)), 100 * 1024)

    def test_past_the_files_bound_507_and_the_terminal_told_once(self):
        tool = load_tool()
        server = InProcess(tool, self.site, tool.store.Results.open(self.answers))
        terminal = io.StringIO()
        try:
            self.assertEqual(post(server.port, body_of(report_result()), source=source())[0],
                             204)
            # Room for one more result, and not two.
            tool.store.LARGEST_FILE = len(read(self.answers).encode()) * 2 - len(HEADER)
            with contextlib.redirect_stdout(terminal):
                statuses = [post(server.port, body_of(report_result()), source=source())
                            for _ in range(3)]
        finally:
            server.close()
        self.assertEqual([status for status, _, _ in statuses], [204, 507, 507])
        self.assertIn(b"507 Insufficient Storage: the teacher's file is full", statuses[1][2])
        self.assertEqual(len(rows_of(read(self.answers))), 4)
        self.assertEqual(terminal.getvalue().count("\n"), 1, terminal.getvalue())
        self.assertIn(f"bubblesort-class: {self.answers} is full", terminal.getvalue())


def post_to(port, host):
    body = body_of(report_result())
    return exchange(port, f"POST /results HTTP/1.0\r\nContent-Type: application/json\r\n"
                          f"Content-Length: {len(body)}\r\n\r\n".encode() + body,
                    source=host, host=host)[0]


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
