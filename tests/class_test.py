#!/usr/bin/env python3
"""Tests of tools/bubblesort-class serving the site, reached on the loopback address only.

    python3 tests/class_test.py --tool tools/bubblesort-class

The server serves a small site made for the tests, beside files it must never serve: one
outside the site, one in a sibling folder whose name begins as the site's does. Bad clients
(slow, half-sent, malformed) are tried on it too. The room's answers are tested in
class_results_test.py. Exits non-zero on a failure.
"""

import asyncio
import collections
import contextlib
import email.utils
import http.client
import io
import os
import re
import resource
import select
import shutil
import signal
import socket
import subprocess
import time
import unittest
import urllib.parse

import class_support
from class_support import (HANG_GUARD, HTML, SECRET, SITE_FILES, InProcess, Server, connect,
                           exchange, get, header, kernel_local_addresses, load_tool,
                           make_site, read_response, run_tool, scratch, status_of)


class Serving(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = scratch()
        cls.site = make_site(os.path.join(cls.root, "site"))
        cls.server = Server("--bind", "127.0.0.1", "--port", "0", "--site", cls.site)

    @classmethod
    def tearDownClass(cls):
        cls.server.kill()
        shutil.rmtree(cls.root)

    def request(self, method, target, body=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port,
                                                timeout=HANG_GUARD)
        try:
            # The target goes out as written: http.client neither encodes nor resolves it.
            connection.request(method, target, body=body)
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def test_files_with_their_types(self):
        cases = (("/", "index.html", HTML),
                 ("/index.html?n=40&clock=1700000000", "index.html", HTML),
                 ("/program.js", "program.js", "text/javascript; charset=utf-8"),
                 ("/style.css", "style.css", "text/css; charset=utf-8"),
                 ("/lesson/", "lesson/index.html", HTML))
        for target, name, kind in cases:
            with self.subTest(target=target):
                status, headers, body = self.request("GET", target)
                self.assertEqual((status, headers["Content-Type"], body),
                                 (200, kind, SITE_FILES[name]))

    def test_head_has_the_headers_alone(self):
        # Read as bytes: http.client would read no body after a HEAD, whatever came.
        with connect(self.server.port) as connection:
            connection.sendall(b"HEAD /program.js HTTP/1.0\r\n\r\n")
            head, body = read_response(connection)
        self.assertEqual((head.splitlines()[0], body), ("HTTP/1.0 200 OK", b""))
        self.assertEqual(header(head, "Content-Length"), str(len(SITE_FILES["program.js"])))

    def test_missing_files_and_folders_without_a_page(self):
        for target in ("/missing.js", "/notes/", "/notes", "/lesson/missing.html"):
            with self.subTest(target=target):
                status, _, body = self.request("GET", target)
                self.assertEqual(status, 404)
                self.assertNotIn(b"first.txt", body)

    def test_nothing_outside_the_site(self):
        secret = os.path.join(self.root, "secret.txt")
        cases = ("/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt",
                 "/lesson/../../secret.txt", "/lesson/%2e%2e/%2e%2e/secret.txt",
                 "/..%2f..%2f..%2f..%2f..%2f..%2f..%2f..%2f" + secret.lstrip("/"),
                 "/%2F" + urllib.parse.quote(secret.lstrip("/"), safe=""),
                 "/../site-old/secret.txt", "/%2e%2e%2fsite-old%2fsecret.txt", "/out.txt")
        for target in cases:
            with self.subTest(target=target):
                status, _, body = self.request("GET", target)
                self.assertEqual(status, 404)
                self.assertNotIn(SECRET, body)

    def test_other_methods_get_405(self):
        for method in ("POST", "PUT", "DELETE", "OPTIONS", "PATCH"):
            with self.subTest(method=method):
                status, headers, _ = self.request(method, "/index.html", body=b"n=40")
                self.assertEqual((status, headers.get("Allow")), (405, "GET, HEAD"))
        self.assertEqual(self.request("GET", "/")[0], 200)

    def test_encoded_names_are_decoded(self):
        for target in ("/lesson/two%20words%20%C3%A9.txt", "/lesson/two%20words%20%c3%a9.txt",
                       "/%6cesson/two%20words%20%C3%A9.txt"):
            with self.subTest(target=target):
                status, _, body = self.request("GET", target)
                self.assertEqual((status, body), (200, SITE_FILES["lesson/two words é.txt"]))

    def test_every_answer_has_its_headers(self):
        for request in (b"GET / HTTP/1.0\r\n\r\n", b"GET /missing.js HTTP/1.0\r\n\r\n",
                        b"PUT / HTTP/1.0\r\nContent-Length: 0\r\n\r\n",
                        b"GET / HTTP/9.9\r\n\r\n"):
            with self.subTest(request=request):
                _, head, body = exchange(self.server.port, request)
                self.assertEqual((header(head, "X-Content-Type-Options"),
                                  header(head, "Referrer-Policy"),
                                  header(head, "Content-Length"), header(head, "Connection")),
                                 ("nosniff", "no-referrer", str(len(body)), "close"))

    def test_a_reload_gets_304(self):
        status, head, _ = get(self.server.port, "/style.css")
        modified = header(head, "Last-Modified")
        mtime = os.stat(os.path.join(self.site, "style.css")).st_mtime
        self.assertEqual((status, modified), (200, email.utils.formatdate(mtime, usegmt=True)))
        earlier = email.utils.formatdate(mtime - 86400, usegmt=True)
        cases = ((modified, 304, b""), (email.utils.formatdate(mtime + 60, usegmt=True), 304, b""),
                 (earlier, 200, SITE_FILES["style.css"]),
                 ("not a date", 200, SITE_FILES["style.css"]))
        for since, expected, content in cases:
            with self.subTest(since=since):
                status, head, body = get(self.server.port, "/style.css",
                                         f"If-Modified-Since: {since}\r\n")
                self.assertEqual((status, body, header(head, "Last-Modified")),
                                 (expected, content, modified))

    def test_malformed_requests_get_a_status_line(self):
        cases = ((b"GET / HTTP/9.9\r\n\r\n", 505),
                 (b"GET / HTTP/2.0\r\n\r\n", 505),
                 # The start of a TLS handshake, sent to the plain port.
                 (b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 400),
                 (b"\x00\xff\xfe binary\r\n\r\n", 400),
                 (b"GET /\r\n\r\n", 400),
                 (b"get / HTTP/1.0\r\n\r\n", 400),
                 (b"GET / HTTP/1.0\r\nno colon here\r\n\r\n", 400),
                 (b"GET / HTTP/1.0\r\nX-Long: " + b"a" * 20000 + b"\r\n\r\n", 431))
        for request, expected in cases:
            with self.subTest(request=request[:40]):
                status, head, body = exchange(self.server.port, request)
                self.assertEqual(status, expected, head)
                self.assertEqual(header(head, "Content-Type"), "text/plain; charset=utf-8")
                self.assertTrue(body.startswith(str(expected).encode()), body)

    def test_a_request_cut_short_gets_400(self):
        with connect(self.server.port) as connection:
            connection.sendall(b"GET /style.css HTTP/1.0\r\nHost: 127.0.0.1\r\n")
            connection.shutdown(socket.SHUT_WR)
            head, _ = read_response(connection)
        self.assertEqual(status_of(head), 400)

    def test_thirty_students_at_once(self):
        # Thirty connections all open at once, each request finished in the reverse order of
        # its opening: each one is answered only if none has to wait for those before it.
        students = []
        try:
            for _ in range(30):
                student = connect(self.server.port)
                students.append(student)
                student.sendall(b"GET /program.js HTTP/1.0\r\n")
            for student in reversed(students):
                student.sendall(b"Host: 127.0.0.1\r\n\r\n")
                head, body = read_response(student)
                self.assertEqual((head.splitlines()[0], body),
                                 ("HTTP/1.0 200 OK", SITE_FILES["program.js"]))
        finally:
            for student in students:
                student.close()


    def test_a_room_behind_one_address(self):
        # Forty-five browsers behind one address (a school's router), each loading 35 files
        # six at a time, as a browser does over HTTP/1.0: none is turned away.
        files = [name for name in SITE_FILES if " " not in name and name != "teacher.html"]
        statuses = collections.Counter()

        async def fetch(target):
            reader, writer = await asyncio.open_connection(
                "127.0.0.1", self.server.port, local_addr=("127.0.0.9", 0))
            writer.write(f"GET /{target} HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n".encode())
            head, _, body = (await reader.read()).partition(b"\r\n\r\n")
            writer.close()
            statuses[status_of(head.decode("latin-1")), body == SITE_FILES[target]] += 1

        async def browser():
            targets = [files[k % len(files)] for k in range(35)]

            async def six_at_a_time(lane):
                for target in targets[lane::6]:
                    await fetch(target)

            await asyncio.gather(*map(six_at_a_time, range(6)))

        async def room():
            try:
                await asyncio.wait_for(asyncio.gather(*(browser() for _ in range(45))),
                                       HANG_GUARD)
            except TimeoutError:
                self.fail(f"the room's pages were not loaded within {HANG_GUARD} s: {statuses}")

        asyncio.run(room())
        self.assertEqual(statuses, {(200, True): 45 * 35})


class Addresses(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = scratch()
        cls.site = make_site(os.path.join(cls.root, "site"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def announcement(self, *args):
        server = Server("--port", "0", "--site", self.site, *args)
        status, rest, err = server.stop()
        self.assertEqual((status, rest, err), (0, "", ""), server.out)
        return server.out, server.port

    def test_loopback_alone(self):
        out, port = self.announcement("--bind", "127.0.0.1")
        links = re.findall(r"http://\S+", out)
        self.assertEqual(links[0], f"http://127.0.0.1:{port}/")
        self.assertRegex(links[1], rf"^http://127\.0\.0\.1:{port}/\?n=8&clock=\d+&mode=predict&steps=passes$")
        self.assertEqual(len(links), 2)
        self.assertIn("Only this machine can open it", out)

    def test_a_prediction_link_for_the_room(self):
        # The page's own link to a run, in predict mode: one clock value, so one list, for all.
        tool = load_tool()
        tool.addresses.machine_interfaces = lambda: [("eth0", "192.168.1.20", True),
                                                     ("wlan0", "10.0.0.7", True)]
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            tool.addresses.announce(self.site, tool.addresses.entrance("0.0.0.0", 8123,
                                                                       clock=1700000000))
        self.assertIn("For a lesson in predict mode, one list for the whole room, hand out:\n"
                      "  http://192.168.1.20:8123/?n=8&clock=1700000000&mode=predict&steps=passes\n"
                      "Ctrl-C stops the server.\n", out.getvalue())

    def test_every_address_of_the_machine(self):
        # Listens on every address, but is reached on none of them.
        out, port = self.announcement()
        self.assertNotIn("0.0.0.0", out)
        printed = re.findall(r"^  http://([0-9.]+):([0-9]+)/(?:  \(\S+\))?$", out, re.MULTILINE)
        self.assertTrue(printed, out)
        self.assertEqual({int(p) for _, p in printed}, {port})
        addresses = [address for address, _ in printed]
        if addresses == ["127.0.0.1"]:
            self.assertIn("Only this machine can open it", out)
        else:
            self.assertLessEqual(set(addresses), kernel_local_addresses() - {"127.0.0.1"})
            self.assertIn("works for students only when\nthe page was opened at one of these "
                          "addresses", out)

    def test_the_machine_addresses_are_the_kernels(self):
        listed = {address for _, address in load_tool().addresses.interface_addresses()}
        self.assertLessEqual(kernel_local_addresses(), listed)

    def test_addresses_printed_for_each_binding(self):
        interfaces = [("lo", "127.0.0.1", True), ("eth0", "192.168.1.20", True),
                      ("wlan0", "10.0.0.7", True), ("docker0", "172.17.0.1", False)]
        cases = (("0.0.0.0", interfaces, [("192.168.1.20", "eth0"), ("10.0.0.7", "wlan0")]),
                 ("127.0.0.1", interfaces, []),
                 ("127.0.0.2", interfaces, []),
                 ("10.0.0.7", interfaces, [("10.0.0.7", "wlan0")]),
                 ("172.17.0.1", interfaces, [("172.17.0.1", "docker0")]),
                 ("0.0.0.0", interfaces[:1], []),
                 ("0.0.0.0", [interfaces[0], interfaces[3]], []),
                 ("192.168.1.20", [], [("192.168.1.20", None)]))
        room_addresses = load_tool().addresses.room_addresses
        for bound, listed, expected in cases:
            with self.subTest(bound=bound, listed=listed):
                self.assertEqual(room_addresses(bound, listed), expected)


class Stopping(unittest.TestCase):
    def setUp(self):
        self.root = scratch()
        self.site = make_site(os.path.join(self.root, "site"))

    def tearDown(self):
        shutil.rmtree(self.root)

    def test_ctrl_c_with_a_student_still_connected(self):
        # A shell without job control starts a background command with Ctrl-C ignored.
        for started in (None, lambda: signal.signal(signal.SIGINT, signal.SIG_IGN)):
            with self.subTest(ignored=started is not None):
                server = Server("--bind", "127.0.0.1", "--port", "0", "--site", self.site,
                                started=started)
                try:
                    self.stop_while_connected(server)
                finally:
                    server.kill()

    def stop_while_connected(self, server):
        with connect(server.port) as student, connect(server.port) as other:
            student.sendall(b"GET /program.js HTTP/1.0\r\n")
            # Connections are taken in turn: once the later one is answered, the first one's
            # request is being read, and waits for its end.
            other.sendall(b"GET /style.css HTTP/1.0\r\n\r\n")
            self.assertEqual(read_response(other)[1], SITE_FILES["style.css"])
            self.assertEqual(server.stop(), (0, "", ""))

    def test_port_in_use(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            status, out, err = run_tool("--bind", "127.0.0.1", "--port", str(port),
                                        "--site", self.site)
        self.assertEqual((status, out), (2, ""), err)
        self.assertIn(f"bubblesort-class: port {port} is in use already", err)

    def test_wrong_use_and_unusable_addresses(self):
        cases = ((["--port", "http"], "--port: takes a port from 0 to 65535"),
                 (["--port", "65536"], "--port: takes a port from 0 to 65535"),
                 (["--bind", "203.0.113.9"], "--bind 203.0.113.9: not an IPv4 address of"),
                 (["--bind", "::1"], "--bind ::1: not an IPv4 address of this machine"))
        for args, message in cases:
            with self.subTest(args=args):
                status, out, err = run_tool(*args, "--site", self.site)
                self.assertEqual((status, out), (2, ""), err)
                self.assertIn(message, err)

    def test_missing_site(self):
        empty = os.path.join(self.root, "site-old")
        cases = ((("--site", os.path.join(self.root, "none")), "there is no such folder"),
                 (("--site", empty), "the folder has no index.html"))
        for args, message in cases:
            with self.subTest(args=args):
                status, out, err = run_tool(*args)
                self.assertEqual((status, out), (2, ""), err)
                self.assertIn(message, err)


class DefaultSite(unittest.TestCase):
    """The site found from where the script is: installed under a prefix, or in a checkout."""

    def setUp(self):
        self.root = scratch()

    def tearDown(self):
        shutil.rmtree(self.root)

    def place(self, script, site=None):
        """A copy of the tool at root/script, and the test site at root/site if given."""
        tool = class_support.copy_tool(os.path.join(self.root, script))
        if site is not None:
            make_site(os.path.join(self.root, site))
        return tool

    def test_installed_and_checkout_layouts(self):
        for script, site in (("prefix/bin/bubblesort-class", "prefix/share/bubblesort/site"),
                             ("checkout/tools/bubblesort-class", "checkout/build/wasm/site")):
            with self.subTest(script=script):
                server = Server("--bind", "127.0.0.1", "--port", "0",
                                tool=self.place(script, site))
                try:
                    self.assertIn(f"Serving the site in {os.path.join(self.root, site)}.",
                                  server.out)
                    connection = http.client.HTTPConnection("127.0.0.1", server.port,
                                                            timeout=HANG_GUARD)
                    connection.request("GET", "/style.css")
                    self.assertEqual(connection.getresponse().read(), SITE_FILES["style.css"])
                    connection.close()
                finally:
                    server.kill()

    def test_no_site_found(self):
        tool = self.place("prefix/bin/bubblesort-class")
        status, out, err = run_tool("--bind", "127.0.0.1", "--port", "0", tool=tool)
        self.assertEqual((status, out), (2, ""), err)
        prefix = os.path.join(self.root, "prefix")
        self.assertIn(f"no site: none at {prefix}/share/bubblesort/site or at "
                      f"{prefix}/build/wasm/site; build it", err)


class Links(unittest.TestCase):
    """A site reached through a link is served; a link inside it that points out is not."""

    def setUp(self):
        self.root = scratch()
        make_site(os.path.join(self.root, "real", "site"))

    def tearDown(self):
        shutil.rmtree(self.root)

    def served(self, server):
        try:
            return [get(server.port, target)[0] for target in ("/style.css", "/out.txt")]
        finally:
            server.kill()

    def test_a_linked_site(self):
        os.symlink(os.path.join(self.root, "real"), os.path.join(self.root, "build"))
        server = Server("--bind", "127.0.0.1", "--port", "0", "--site",
                        os.path.join(self.root, "build", "site"))
        self.assertEqual(self.served(server), [200, 404])

    def test_an_installed_site_that_is_a_link(self):
        tool = class_support.copy_tool(os.path.join(self.root, "prefix", "bin",
                                                    "bubblesort-class"))
        os.symlink(os.path.join(self.root, "real", "site"),
                   os.path.join(self.root, "prefix", "share", "bubblesort", "site"))
        server = Server("--bind", "127.0.0.1", "--port", "0", tool=tool)
        self.assertEqual(self.served(server), [200, 404])


class BadClients(unittest.TestCase):
    """The server run in this process, so that a test may shorten its deadlines or see the
    order in which it does things."""

    def setUp(self):
        self.root = scratch()
        self.site = make_site(os.path.join(self.root, "site"))
        self.tool = load_tool()
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.close()
        shutil.rmtree(self.root)

    def serve(self, results=False, **options):
        gathered = (class_support.open_lesson(self.tool, os.path.join(self.root, "answers.csv"))
                    if results else None)
        server = InProcess(self.tool, self.site, gathered, **options)
        self.servers.append(server)
        return server

    def trickle(self, port, start):
        """Sends `start`, then a byte at a time until the server answers; the status and
        the bytes sent after `start`."""
        with connect(port) as connection:
            connection.sendall(start)
            sent = 0
            # Far more bytes than the deadline lets through at this pace.
            while sent < 400:
                if select.select([connection], [], [], 0.05)[0]:
                    return status_of(read_response(connection)[0]), sent
                connection.sendall(b"a")
                sent += 1
        return None, sent

    def test_a_deadline_for_the_headers_in_all(self):
        # Each byte comes well within the deadline: only a deadline for all of them ends it.
        self.tool.serving.HEAD_DEADLINE = 0.5
        server = self.serve()
        status, sent = self.trickle(server.port, b"GET / HTTP/1.0\r\nX-Slow: ")
        self.assertEqual(status, 408, f"no answer after {sent} bytes")

    def test_a_deadline_for_the_body_in_all(self):
        self.tool.serving.BODY_DEADLINE = 0.5
        server = self.serve(results=True)
        status, sent = self.trickle(server.port, b"POST /results HTTP/1.0\r\n"
                                    b"Content-Type: application/json\r\n"
                                    b"Content-Length: 4000\r\n\r\n")
        self.assertEqual(status, 408, f"no answer after {sent} bytes")
        with open(os.path.join(self.root, "answers.csv"), encoding="utf-8") as answers:
            self.assertEqual(len(answers.read().splitlines()), 1)

    def test_half_sent_requests_make_room_for_an_ordinary_one(self):
        # No deadline ends a slow one here, nor the bound of each address: only the bound of
        # all connections does.
        self.tool.serving.HEAD_DEADLINE = 10 ** 6
        self.tool.serving.SLOW_AFTER = 10 ** 6
        events = []
        evict = self.tool.serving.Connection.evict

        def logged_evict(connection):
            events.append(("evicted", connection.peer[1]))
            evict(connection)

        class Logged(self.tool.serving.ClassServer):
            async def send_file(self, writer, *args):
                events.append(("answered", writer.get_extra_info("peername")[1]))
                await super().send_file(writer, *args)

        self.tool.serving.Connection.evict = logged_evict
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4096)), hard))
        most = 256
        server = self.serve(server_class=Logged, most=most)
        slow = []
        try:
            for _ in range(1100):
                connection = connect(server.port)
                connection.sendall(b"GET /style.css HTTP/1.0\r\nHost: 127.0.0.1\r\n")
                slow.append(connection)
            # The server holds the newest `most`; the next to go makes room for the next one.
            next_out = slow[len(slow) - most]
            self.assertEqual(readable([next_out], 0), [])
            ordinary = connect(server.port)
            ordinary.sendall(b"GET /style.css HTTP/1.0\r\n\r\n")
            head, body = read_response(ordinary)
            self.assertEqual((status_of(head), body), (200, SITE_FILES["style.css"]))
            ports = [connection.getsockname()[1] for connection in slow]
            self.assertEqual(events[-2:], [("evicted", next_out.getsockname()[1]),
                                           ("answered", ordinary.getsockname()[1])])
            self.assertEqual([port for kind, port in events if kind == "evicted"],
                             ports[:len(slow) - most + 1])
            for connection in slow[:len(slow) - most + 1]:
                self.assertTrue(closed(connection))
            self.assertEqual(readable(slow[len(slow) - most + 1:], 0), [])
            ordinary.close()
        finally:
            for connection in slow:
                connection.close()


class SlowBodies(unittest.TestCase):
    """Results whose bodies come a byte at a time, each well within its deadline: only the
    bounds on connections end them."""

    def setUp(self):
        self.root = scratch()
        self.site = make_site(os.path.join(self.root, "site"))
        self.tool = load_tool()
        self.tool.serving.BODY_DEADLINE = 10 ** 6
        self.server = None
        self.slow = []

    def tearDown(self):
        for connection in self.slow:
            connection.close()
        if self.server:
            self.server.close()
        shutil.rmtree(self.root)

    def start_slow(self, source):
        connection = connect(self.server.port, source=source)
        connection.sendall(b"POST /results HTTP/1.0\r\nContent-Type: application/json\r\n"
                           b"Content-Length: 400\r\n\r\n{")
        self.slow.append(connection)
        return connection

    def serve(self, **options):
        lesson = class_support.open_lesson(self.tool, os.path.join(self.root, "answers.csv"))
        self.server = InProcess(self.tool, self.site, lesson, **options)

    def test_past_the_bound_of_one_address_the_oldest_goes(self):
        self.tool.serving.SLOW_AFTER = 0.2
        self.tool.serving.MOST_SLOW_FROM_ONE_ADDRESS = 2
        self.serve()
        first, second, third = (self.start_slow("127.0.1.2") for _ in range(3))
        elsewhere = self.start_slow("127.0.1.3")
        self.assertTrue(closed(first), "the oldest slow body of the address was kept")
        # Swept more than once by now; the others stay, within the bound.
        time.sleep(4 * self.tool.serving.SWEEP_EVERY)
        self.assertEqual(readable([second, third, elsewhere], 0), [])

    def test_at_the_bound_of_all_a_slow_body_makes_room(self):
        self.tool.serving.SLOW_AFTER = 10 ** 6
        self.serve(most=3)
        slow = [self.start_slow(f"127.0.1.{host}") for host in (4, 5, 6)]
        # Connections are taken in the order they came: the three are in before this one.
        status, _, body = get(self.server.port, "/style.css", source="127.0.1.7")
        self.assertEqual((status, body), (200, SITE_FILES["style.css"]))
        self.assertTrue(closed(slow[0]), "the oldest slow body was kept at the bound")
        self.assertEqual(readable(slow[1:], 0), [])


def readable(connections, timeout):
    """Those of `connections` with something to read or closed; poll, as select takes no
    descriptor past 1,023."""
    poll = select.poll()
    by_descriptor = {connection.fileno(): connection for connection in connections}
    for descriptor in by_descriptor:
        poll.register(descriptor, select.POLLIN)
    return [by_descriptor[descriptor] for descriptor, _ in poll.poll(timeout * 1000)]


def closed(connection):
    """Whether the server closed the connection, waiting for it; what it sent first is
    ignored."""
    if not readable([connection], HANG_GUARD):
        return False
    try:
        while connection.recv(1 << 16):
            pass
    except ConnectionResetError:
        pass
    return True


class Limits(unittest.TestCase):
    def setUp(self):
        self.root = scratch()
        self.site = make_site(os.path.join(self.root, "site"))

    def tearDown(self):
        shutil.rmtree(self.root)

    def test_the_open_file_limit_is_raised(self):
        # Started with the usual soft limit of 1,024: 1,024 connections need more.
        hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
        if hard != resource.RLIM_INFINITY and hard < 1024 + 1:
            self.skipTest(f"the hard open-file limit is {hard}")
        server = Server("--bind", "127.0.0.1", "--port", "0", "--site", self.site,
                        started=lambda: resource.setrlimit(resource.RLIMIT_NOFILE,
                                                           (1024, hard)))
        try:
            with open(f"/proc/{server.process.pid}/limits", encoding="ascii") as limits:
                soft = re.search(r"^Max open files +([0-9]+)", limits.read(), re.MULTILINE)
        finally:
            server.kill()
        tool = load_tool()
        needed = 2 * tool.serving.MOST_CONNECTIONS + tool.serving.SPARE_FILES
        self.assertGreaterEqual(int(soft.group(1)),
                                needed if hard == resource.RLIM_INFINITY else min(needed, hard))

    def test_the_listen_queue_holds_a_room(self):
        # Forty-five students, six connections each, arriving at once.
        room = 45 * 6
        server = Server("--bind", "127.0.0.1", "--port", "0", "--site", self.site)
        try:
            listing = subprocess.run(["ss", "-Hltn", f"sport = :{server.port}"],
                                     capture_output=True, text=True, check=True).stdout
        except FileNotFoundError:
            self.fail("ss, which reads the queue's size, is missing: apt-get install iproute2")
        finally:
            server.kill()
        # For a listening socket, ss gives the queue's size as its Send-Q.
        queue = int(listing.split()[2])
        self.assertGreaterEqual(queue, room, listing)

    def test_the_highest_port(self):
        status, out, err = run_tool("--bind", "127.0.0.1", "--port", "65535", "--site",
                                    self.site, "--version")
        self.assertEqual(status, 0, err)
        try:
            server = Server("--bind", "127.0.0.1", "--port", "65535", "--site", self.site)
        except AssertionError:
            server = None
        if server is None or server.port is None:
            # Taken by another program: then it says so, and not that the port is wrong.
            status, out, err = run_tool("--bind", "127.0.0.1", "--port", "65535", "--site",
                                        self.site)
            self.assertIn("port 65535 is in use already", err)
        else:
            server.kill()
            self.assertIn("http://127.0.0.1:65535/", server.out)

    def test_no_network_announces_the_loopback_address(self):
        tool = load_tool()
        for interfaces in ([], [("lo", "127.0.0.1", True)],
                           [("lo", "127.0.0.1", True), ("eth0", "192.168.1.20", False)]):
            with self.subTest(interfaces=interfaces):
                tool.addresses.machine_interfaces = lambda listed=interfaces: listed
                out = io.StringIO()
                with contextlib.redirect_stdout(out):
                    tool.addresses.announce(self.site, tool.addresses.entrance("0.0.0.0", 8123))
                self.assertNotIn("0.0.0.0", out.getvalue())
                self.assertIn("The page is at:\n  http://127.0.0.1:8123/\n", out.getvalue())
                self.assertIn("this machine is connected to no network", out.getvalue())

    def test_a_standard_output_that_fails(self):
        for args in (("--bind", "127.0.0.1", "--port", "0", "--site", self.site),
                     ("--port", "0", "--site", self.site), ("--help",), ("--version",)):
            with self.subTest(args=args):
                with open("/dev/full", "w", encoding="utf-8") as full:
                    done = subprocess.run([class_support.TOOL, *args], stdout=full,
                                          stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                          timeout=HANG_GUARD, check=False)
                self.assertEqual((done.returncode, done.stderr.decode()),
                                 (1, "bubblesort-class: cannot write to the standard output: "
                                     "No space left on device\n"))


if __name__ == "__main__":
    class_support.main(__doc__)
