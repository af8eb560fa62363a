#!/usr/bin/env python3
"""Tests of tools/bubblesort-class, reached on the loopback address only.

    python3 tests/class_test.py --tool tools/bubblesort-class

The server serves a small site made for the tests, beside files it must never serve: one
outside the site, one in a sibling folder whose name begins as the site's does. Exits
non-zero on a failure.
"""

import argparse
import http.client
import os
import re
import runpy
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

TOOL = None
# Only a guard against a hung server; no test asserts on how long anything takes.
HANG_GUARD = 30
LAST_LINE = b"Ctrl-C stops the server.\n"
SECRET = b"not for students"
SITE_FILES = {
    "index.html": b"<!DOCTYPE html><title>runs</title><script src=\"program.js\"></script>\n",
    "program.js": b"'use strict';\n// the program\n" + b"/* filler */\n" * 4000,
    "style.css": b"body { margin: 0; }\n",
    "lesson/index.html": b"<!DOCTYPE html><title>lesson</title>\n",
    "notes/first.txt": b"a folder without index.html\n",
}
HTML = "text/html; charset=utf-8"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


def make_site(site):
    """The folder `site` with SITE_FILES and a link out of it; beside it secret.txt, and
    SITE-old/secret.txt, in a folder whose name begins with the site's."""
    for name, data in SITE_FILES.items():
        write(os.path.join(site, name), data)
    write(os.path.join(os.path.dirname(site), "secret.txt"), SECRET)
    write(site + "-old/secret.txt", SECRET)
    os.symlink(os.path.join(os.pardir, "secret.txt"), os.path.join(site, "out.txt"))
    return site


def scratch():
    # The tool prints the site's real path.
    return os.path.realpath(tempfile.mkdtemp(prefix="class-test-"))


def read_until(process, end):
    """The server's standard output up to the line `end`, or all of it if it ends first."""
    data = b""
    fd = process.stdout.fileno()
    while end not in data:
        ready, _, _ = select.select([fd], [], [], HANG_GUARD)
        if not ready:
            raise AssertionError(f"the server printed no {end!r}; so far: {data!r}")
        chunk = os.read(fd, 1 << 16)
        if not chunk:
            break
        data += chunk
    return data.decode()


class Server:
    """The tool started with `args`, its announcement read; stop() sends it Ctrl-C."""

    def __init__(self, *args, tool=None, started=None):
        self.process = subprocess.Popen([tool or TOOL, *args], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        preexec_fn=started)
        self.out = read_until(self.process, LAST_LINE)
        ports = re.findall(r"http://[0-9.]+:([0-9]+)/", self.out)
        self.port = int(ports[0]) if ports else None

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
        out, err = self.process.communicate(timeout=HANG_GUARD)
        return self.process.returncode, out.decode(), err.decode()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()


def connect(port):
    return socket.create_connection(("127.0.0.1", port), timeout=HANG_GUARD)


def read_response(connection):
    """The head and the body of the response, read to the end: the server closes every
    connection after its response."""
    response = b""
    while chunk := connection.recv(1 << 16):
        response += chunk
    head, _, body = response.partition(b"\r\n\r\n")
    return head.decode(), body


def run_tool(*args, tool=None):
    done = subprocess.run([tool or TOOL, *args], stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=HANG_GUARD, check=False)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def tool_function(name):
    """A function of the tool's own, for the tests of what it works out alone."""
    return runpy.run_path(TOOL)[name]


def kernel_local_addresses():
    """The IPv4 addresses the kernel takes as this machine's own, read apart from the tool."""
    with open("/proc/net/fib_trie", encoding="ascii") as trie:
        lines = trie.read().splitlines()
    return {previous.split()[-1] for previous, line in zip(lines, lines[1:])
            if line.split() == ["/32", "host", "LOCAL"]}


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
        self.assertIn(f"\r\nContent-Length: {len(SITE_FILES['program.js'])}\r\n", head)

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
        self.assertEqual(re.findall(r"http://\S+", out), [f"http://127.0.0.1:{port}/"])
        self.assertIn("Only this machine can open it", out)

    def test_every_address_of_the_machine(self):
        # Listens on every address, but is reached on none of them.
        out, port = self.announcement()
        self.assertNotIn("0.0.0.0", out)
        printed = re.findall(r"^  http://([0-9.]+):([0-9]+)/", out, re.MULTILINE)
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
        listed = {address for _, address in tool_function("interface_addresses")()}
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
        room_addresses = tool_function("room_addresses")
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
        tool = os.path.join(self.root, script)
        os.makedirs(os.path.dirname(tool))
        shutil.copy(TOOL, tool)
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


def main():
    global TOOL
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True, help="tools/bubblesort-class")
    options, rest = parser.parse_known_args()
    TOOL = os.path.abspath(options.tool)
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
