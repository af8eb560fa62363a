"""What the tests of tools/bubblesort-class share: a small site, the tool started as a
process or loaded in this one, and raw HTTP on the loopback address."""

import argparse
import asyncio
import importlib.machinery
import importlib.util
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import sys
import threading
import unittest

# Set by each test file's main from --tool.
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
    "lesson/two words é.txt": b"a file whose name is sent encoded\n",
    "notes/first.txt": b"a folder without index.html\n",
    "teacher.html": b"<!DOCTYPE html><title>the room's answers</title>\n"
                    b"<link rel=\"stylesheet\" href=\"/lesson/teacher.css\">\n"
                    b"<script src=\"/teacher-view.js\"></script>\n",
    "lesson/teacher.css": b"body { font-size: 24px; }\n",
    "teacher-view.js": b"'use strict';\n",
}
HTML = "text/html; charset=utf-8"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


def make_site(site):
    """The folder `site` with SITE_FILES, a link out of it and a link to the teacher's page;
    beside it secret.txt, and SITE-old/secret.txt, in a folder whose name begins with the
    site's."""
    for name, data in SITE_FILES.items():
        write(os.path.join(site, name), data)
    write(os.path.join(os.path.dirname(site), "secret.txt"), SECRET)
    write(site + "-old/secret.txt", SECRET)
    os.symlink(os.path.join(os.pardir, "secret.txt"), os.path.join(site, "out.txt"))
    os.symlink("teacher.html", os.path.join(site, "view.html"))
    return site


def copy_tool(tool):
    """A copy of the tool at `tool`, with the package it shares with the lab where an install
    (bin/) or a checkout (tools/) has it."""
    os.makedirs(os.path.dirname(tool), exist_ok=True)
    shutil.copy(TOOL, tool)
    here = os.path.dirname(tool)
    beside = here if os.path.basename(here) == "tools" else os.path.join(
        here, os.pardir, "share", "bubblesort")
    for package in ("bubblesort_class", "bubblesort_lab"):
        shutil.copytree(os.path.join(os.path.dirname(TOOL), package),
                        os.path.join(beside, package),
                        ignore=shutil.ignore_patterns("__pycache__"))
    return tool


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


def run_tool(*args, tool=None, **options):
    done = subprocess.run([tool or TOOL, *args], stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=HANG_GUARD, check=False, **options)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def load_tool():
    """The tool as a module of this process, a fresh one each time, its package's modules
    too, so that a test may change what they hold."""
    for name in [name for name in sys.modules if name.split(".")[0] == "bubblesort_class"]:
        del sys.modules[name]
    loader = importlib.machinery.SourceFileLoader("bubblesort_class", TOOL)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


class InProcess:
    """The tool's server run in a thread of this process, on the loopback address."""

    def __init__(self, tool, site, lesson=None, server_class=None, **options):
        self.listener = tool.serving.listening_socket("127.0.0.1", 0)
        self.port = self.listener.getsockname()[1]
        self.server = (server_class or tool.serving.ClassServer)([(self.listener, False)], site,
                                                                 lesson, **options)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.thread.join(HANG_GUARD)
        if self.thread.is_alive():
            raise AssertionError(f"the server did not stop within {HANG_GUARD} s")
        self.listener.close()
        if self.server.lesson:
            self.server.lesson.results.close()

    def run(self, coroutine):
        """What `coroutine` returns, run on the server's own loop."""
        loop = self.server.started.result(HANG_GUARD)
        return asyncio.run_coroutine_threadsafe(coroutine, loop).result(HANG_GUARD)


def open_lesson(tool, path, new_class=False):
    """The class gathered into the answers' file at `path`, as the tool opens it."""
    return tool.lesson.Lesson.open(tool.store.Results.open(path), new_class)


def connect(port, source="127.0.0.1", host="127.0.0.1"):
    return socket.create_connection((host, port), timeout=HANG_GUARD,
                                    source_address=(source, 0))


def read_response(connection):
    """The head and the body of the response, read to the end: the server closes every
    connection after its response."""
    response = bytearray()
    while chunk := connection.recv(1 << 16):
        response += chunk
    head, _, body = bytes(response).partition(b"\r\n\r\n")
    return head.decode("latin-1"), body


def status_of(head):
    found = re.match(r"HTTP/1\.0 ([0-9]{3}) ", head)
    return int(found.group(1)) if found else None


def exchange(port, request, source="127.0.0.1", host="127.0.0.1"):
    """(status, head, body) of the answer to the raw bytes `request`."""
    with connect(port, source, host) as connection:
        connection.sendall(request)
        head, body = read_response(connection)
    return status_of(head), head, body


def get(port, target, headers="", source="127.0.0.1", host="127.0.0.1", method="GET"):
    return exchange(port, f"{method} {target} HTTP/1.0\r\n{headers}\r\n".encode(), source, host)


def header(head, name):
    found = re.search(rf"^{name}: (.*?)\r?$", head, re.MULTILINE | re.IGNORECASE)
    return found.group(1) if found else None


def post(port, body, content_type="application/json", length=True, source="127.0.0.1",
         target="/results"):
    """(status, head, body) of a POST of `body` (bytes); `length` True for the body's own
    Content-Length, False for none, or the text to send."""
    lines = [f"POST {target} HTTP/1.0", "Host: 127.0.0.1"]
    if content_type is not None:
        lines.append(f"Content-Type: {content_type}")
    if length is True:
        lines.append(f"Content-Length: {len(body)}")
    elif length is not False:
        lines.append(f"Content-Length: {length}")
    return exchange(port, ("\r\n".join(lines) + "\r\n\r\n").encode() + body, source)


def kernel_local_addresses():
    """The IPv4 addresses the kernel takes as this machine's own, read apart from the tool."""
    with open("/proc/net/fib_trie", encoding="ascii") as trie:
        lines = trie.read().splitlines()
    return {previous.split()[-1] for previous, line in zip(lines, lines[1:])
            if line.split() == ["/32", "host", "LOCAL"]}


def main(doc):
    """Runs a test file's cases on the tool its --tool names."""
    global TOOL
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--tool", required=True, help="tools/bubblesort-class")
    options, rest = parser.parse_known_args()
    TOOL = os.path.abspath(options.tool)
    unittest.main(argv=[sys.argv[0], *rest])
