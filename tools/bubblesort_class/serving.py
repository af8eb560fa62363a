"""Serving the site, and the room's answers, over HTTP/1.0, one request a connection.

All connections are served by one event loop, so that a client that waits, or makes the
server wait, costs a coroutine and not a thread. What touches the answers' file runs on one
thread of its own, in the order the batches came, so that a write to the disk holds up no
other client.
"""

import asyncio
import collections
import concurrent.futures
import datetime
import email.utils
import errno
import functools
import html.parser
import http
import ipaddress
import json
import os
import posixpath
import re
import resource
import signal
import socket
import sys
import threading
import time
import urllib.parse

from . import CannotServe, PROG, addresses, rules, say
from .addresses import LOOPBACK
from .checking import BadResult, checked_batch, parsed_body
from .lesson import ClassEnded, Gap
from .store import FileFull

BUILD_HINT = ("build it from the checkout with "
              "'cmake --preset wasm && cmake --build --preset wasm', or name it with --site DIR")
TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
         ".css": "text/css; charset=utf-8", ".wasm": "application/wasm",
         ".png": "image/png", ".svg": "image/svg+xml", ".txt": "text/plain; charset=utf-8"}
# A room's browsers connect at once, six connections each. With the usual queue of 5
# connections not yet taken, those past it wait for the browser to try again, a second or
# more later.
WAITING_CONNECTIONS = 512
# Deadlines in all, not for each read, so that a byte every few seconds cannot hold on. A
# browser sends its request in one piece: the body's deadline runs from the end of the head.
HEAD_DEADLINE = 10.0
BODY_DEADLINE = 5.0
# From one address, at most this many connections may be open longer than SLOW_AFTER
# seconds with their request not yet whole; the oldest past it are closed. A room behind
# one address is still served: a browser's request comes whole within milliseconds, and
# only a connection a browser opens ahead of its need waits longer.
SLOW_AFTER = 2.0
MOST_SLOW_FROM_ONE_ADDRESS = 32
# How often the slow connections are looked for.
SWEEP_EVERY = 0.25
# A browser that takes none of an answer for this long has gone.
SEND_TIMEOUT = 10.0
# How long an answer that leaves a request unread waits for the client to close, so that
# the client reads the answer rather than a reset.
LINGER = 1.0
# Above what 45 browsers open at once, six each; a connection costs a coroutine and a
# descriptor or two.
MOST_CONNECTIONS = 1024
# What is read of a file, and handed to the connection, at a time.
FILE_CHUNK = 64 * 1024
# Besides two descriptors for each connection (its socket, the file it is sent): the
# listening sockets, the answers' file, standard streams and what Python opens itself.
SPARE_FILES = 64
LONGEST_HEAD = 16 * 1024
LONGEST_RESULT = rules.LARGEST_BODY
# A batch holds up to 200 events, so one who catches up after an outage is held up little.
STUDENT_BATCHES_A_SECOND = 5
ROOM_BATCHES_A_SECOND = 300
ROOM = "room"
# What the teacher's view takes as a student stuck on a question, unless --stuck says.
STUCK_SECONDS = 60

TEACHER_PAGE = "teacher.html"
class PageFiles(html.parser.HTMLParser):
    """The files a page loads by their path from the site's root: its scripts and its style
    sheets."""

    def __init__(self):
        super().__init__()
        self.paths = set()

    def handle_starttag(self, tag, attributes):
        found = dict(attributes)
        wanted = found.get("src") if tag == "script" else found.get("href") if tag == "link" else None
        if wanted and wanted.startswith("/"):
            self.paths.add(wanted)


def teacher_files(site):
    """What the teacher's page loads, served on the teacher's own address as well: read from
    the site's own teacher.html, so that a page that loads a new file needs no list here."""
    reader = PageFiles()
    try:
        with open(os.path.join(site, TEACHER_PAGE), encoding="utf-8") as page:
            reader.feed(page.read())
    except OSError:
        return frozenset()
    return frozenset(reader.paths)


def find_site(named, script):
    """The site's own path, every link in it resolved, so that a site reached through a
    link serves its files; unless `named`, found from where the script is, `script`."""
    if named is not None:
        if not os.path.isdir(named):
            raise CannotServe(f"--site {named}: there is no such folder")
        if not os.path.isfile(os.path.join(named, "index.html")):
            raise CannotServe(f"--site {named}: the folder has no index.html, so it is not "
                              f"the site; {BUILD_HINT}")
        return os.path.realpath(named)
    here = os.path.dirname(os.path.realpath(script))
    installed = os.path.normpath(os.path.join(here, os.pardir, "share", "bubblesort", "site"))
    built = os.path.normpath(os.path.join(here, os.pardir, "build", "wasm", "site"))
    for site in (installed, built):
        if os.path.isfile(os.path.join(site, "index.html")):
            return os.path.realpath(site)
    raise CannotServe(f"no site: none at {installed} or at {built}; {BUILD_HINT}")


def request_path(target):
    """The path a request's target names, decoded and with every "." and ".." taken out,
    or None when it is no path."""
    # Split by hand: urlsplit would take "//teacher" for a host.
    path = urllib.parse.unquote(target.partition("?")[0].partition("#")[0], errors="strict")
    if not path.startswith("/") or "\0" in path:
        return None
    # Two leading slashes would survive normpath.
    return posixpath.normpath("/" + path.lstrip("/"))


def site_file(site, path):
    """The file of the site at `path` (from request_path), or None when there is none.

    The file must lie inside the site once every link is followed; a folder is its
    index.html, never a listing.
    """
    file = os.path.realpath(os.path.join(site, path.lstrip("/")))
    if os.path.isdir(file):
        file = os.path.realpath(os.path.join(file, "index.html"))
    if os.path.commonpath([site, file]) != site or not os.path.isfile(file):
        return None
    return file


def teachers_only(site, path):
    """Whether `path` reaches the teacher's view, under any of its names."""
    if path in ("/teacher", "/teacher.html") or path.startswith("/teacher/"):
        return True
    return site_file(site, path) == os.path.join(site, TEACHER_PAGE)


def is_loopback(address):
    try:
        return ipaddress.ip_address(address).is_loopback
    except ValueError:
        return False


class RateLimit:
    """At most `most` batches a second from each sender."""

    def __init__(self, most, clock=time.monotonic):
        self.most = most
        self.clock = clock
        self.recent = {}

    def full(self, sender):
        recent = self.recent.get(sender)
        now = self.clock()
        while recent and now - recent[0] >= 1:
            recent.popleft()
        return bool(recent) and len(recent) >= self.most

    def count(self, sender):
        self.recent.setdefault(sender, collections.deque()).append(self.clock())

    def forget_quiet(self):
        """Drops the senders that sent nothing in the last second, so that the many a
        room's day brings are not all kept."""
        now = self.clock()
        for sender in [s for s, recent in self.recent.items()
                       if not recent or now - recent[-1] >= 1]:
            del self.recent[sender]


# HTTP/1.0, one request a connection.

class Refused(Exception):
    """A request answered with an error status."""

    def __init__(self, status, message="", headers=()):
        super().__init__(status)
        self.status = status
        self.message = message
        self.headers = list(headers)


class Gone(Exception):
    """The client closed or was closed before its request was whole, or takes no answer."""


Request = collections.namedtuple("Request", "method target headers rest")
REQUEST_LINE = re.compile(rb"([A-Z]+) ([\x21-\x7e]+) HTTP/([0-9])\.([0-9])")
HEADER_NAME = re.compile(rb"[!#$%&'*+.^_`|~0-9A-Za-z-]+")
HEAD_END = re.compile(rb"\r?\n\r?\n")


# Read by hand: http.server's parser reads a blocking file, so a slow client holds a thread.
async def read_head(reader):
    """The request line and headers, and what came after them."""
    data = b""
    try:
        async with asyncio.timeout(HEAD_DEADLINE):
            while True:
                end = HEAD_END.search(data)
                if re.search(rb"[^\x20-\x7e\r\n]", data.split(b"\n", 1)[0]):
                    raise Refused(http.HTTPStatus.BAD_REQUEST, "not an HTTP request")
                if (end.start() if end else len(data)) > LONGEST_HEAD:
                    raise Refused(http.HTTPStatus.REQUEST_HEADER_FIELDS_TOO_LARGE)
                if end:
                    return data[:end.start()], data[end.end():]
                chunk = await reader.read(1 << 16)
                if not chunk:
                    if data:
                        raise Refused(http.HTTPStatus.BAD_REQUEST,
                                      "the request ends before its end")
                    raise Gone()
                data += chunk
    except TimeoutError:
        raise Refused(http.HTTPStatus.REQUEST_TIMEOUT) from None


def parse_head(head, rest):
    line, *fields = head.replace(b"\r\n", b"\n").split(b"\n")
    found = REQUEST_LINE.fullmatch(line)
    if not found:
        raise Refused(http.HTTPStatus.BAD_REQUEST, "not an HTTP request line")
    if found.group(3, 4) not in ((b"1", b"0"), (b"1", b"1")):
        raise Refused(http.HTTPStatus.HTTP_VERSION_NOT_SUPPORTED, "HTTP/1.0 is spoken here")
    headers = {}
    for field in fields:
        name, colon, value = field.partition(b":")
        if not colon or not HEADER_NAME.fullmatch(name):
            raise Refused(http.HTTPStatus.BAD_REQUEST, "a header line without a name")
        headers[name.decode("ascii").lower()] = value.strip().decode("latin-1")
    return Request(found.group(1).decode(), found.group(2).decode(), headers, rest)


async def read_body(reader, request, length):
    body = request.rest
    try:
        async with asyncio.timeout(BODY_DEADLINE):
            while len(body) < length:
                chunk = await reader.read(1 << 16)
                if not chunk:
                    raise Gone()
                body += chunk
    except TimeoutError:
        raise Refused(http.HTTPStatus.REQUEST_TIMEOUT) from None
    return body[:length]


def head_bytes(status, headers):
    status = http.HTTPStatus(status)
    lines = [f"HTTP/1.0 {status.value} {status.phrase}", f"Server: {PROG}",
             f"Date: {email.utils.formatdate(usegmt=True)}", "Connection: close",
             "X-Content-Type-Options: nosniff", "Referrer-Policy: no-referrer", *headers]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")


async def drained(writer):
    """Waits until the connection has taken what was written, or Gone."""
    try:
        async with asyncio.timeout(SEND_TIMEOUT):
            await writer.drain()
    except TimeoutError:
        raise Gone() from None


async def send(writer, status, headers=(), body=b"", with_body=True):
    headers = [*headers, f"Content-Length: {len(body)}"]
    if body and not any(header.startswith("Content-Type:") for header in headers):
        headers.append("Content-Type: text/plain; charset=utf-8")
    writer.write(head_bytes(status, headers) + (body if with_body else b""))
    await drained(writer)


async def send_refusal(reader, writer, refused):
    """The answer to a request refused, and a short wait for the client to close, so that
    the request's unread rest does not reset the connection before the answer is read."""
    status = http.HTTPStatus(refused.status)
    text = f"{status.value} {status.phrase}" + (f": {refused.message}" if refused.message
                                                  else "")
    await send(writer, status, refused.headers, (text + "\n").encode("utf-8"))
    writer.write_eof()
    try:
        async with asyncio.timeout(LINGER):
            while await reader.read(1 << 16):
                pass
    except TimeoutError:
        pass


def json_bytes(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


def media_type(value):
    return value.split(";", 1)[0].strip().lower()


class Connection:
    """A client's connection: who, since when, and whether its request is still coming."""

    def __init__(self, peer, teacher_only, opened):
        self.peer = peer
        self.teacher_only = teacher_only
        self.opened = opened
        self.reading = True
        self.task = None
        self.transport = None

    def evict(self):
        self.transport.abort()
        self.task.cancel()


class Connections:
    """The connections being served, at most `most` at once, none of them held by a client
    that sends slowly.

    At the bound the oldest one whose request is still coming makes room for the new one,
    or when every request is in, the oldest of all. From one address, at most
    MOST_SLOW_FROM_ONE_ADDRESS may have been open SLOW_AFTER seconds with their request not
    whole: a few slow clients do not make room at the bound over and over."""

    def __init__(self, most, clock):
        self.most = most
        self.clock = clock
        # In the order they were opened.
        self.open = {}

    def admit(self, connection):
        while len(self.open) >= self.most:
            oldest = next((c for c in self.open if c.reading), next(iter(self.open)))
            self.leave(oldest)
            oldest.evict()
        self.open[connection] = None

    def leave(self, connection):
        self.open.pop(connection, None)

    def sweep(self):
        """Closes the slow connections past the bound of each address."""
        now = self.clock()
        slow = collections.defaultdict(list)
        for connection in self.open:
            if connection.reading and now - connection.opened > SLOW_AFTER:
                slow[connection.peer[0]].append(connection)
        for connections in slow.values():
            for connection in connections[:-MOST_SLOW_FROM_ONE_ADDRESS]:
                self.leave(connection)
                connection.evict()


class ClassServer:
    """The site, served on `listeners`: (socket, teacher_only) pairs, the teacher's own
    address serving the teacher's view alone; with a `lesson`, the room's answers gathered.
    `door` is what the server printed of its addresses (addresses.entrance), `stuck` what
    the view takes as a student stuck."""

    def __init__(self, listeners, site, lesson=None, most=MOST_CONNECTIONS,
                 clock=time.monotonic, door=None, stuck=STUCK_SECONDS):
        self.listeners = listeners
        self.site = site
        self.teacher_files = teacher_files(site)
        self.lesson = lesson
        self.connections = Connections(most, clock)
        self.student_rate = RateLimit(STUDENT_BATCHES_A_SECOND, clock)
        self.room_rate = RateLimit(ROOM_BATCHES_A_SECOND, clock)
        self.door = door or addresses.entrance(*listeners[0][0].getsockname())
        self.stuck = stuck
        self.clock = clock
        self.loop = None
        self.stopped = None
        self.started = concurrent.futures.Future()
        # The answers' file is read and written on this one thread, in turn.
        self.files = concurrent.futures.ThreadPoolExecutor(1, "answers")

    def serve_forever(self, ready=None):
        """Serves until shutdown(), or Ctrl-C when run on the main thread; `ready` is called
        once the server takes connections, and Ctrl-C stops it quietly."""
        try:
            asyncio.run(self.serve(ready))
        finally:
            self.files.shutdown()

    def shutdown(self):
        """Stops the server from another thread, once it has started."""
        loop = self.started.result()
        loop.call_soon_threadsafe(self.stopped.set)

    async def serve(self, ready):
        self.loop = asyncio.get_running_loop()
        self.loop.set_exception_handler(quiet_exception)
        self.stopped = asyncio.Event()
        servers = [await asyncio.start_server(
            functools.partial(self.connected, teacher_only=teacher_only), sock=listener,
            backlog=WAITING_CONNECTIONS) for listener, teacher_only in self.listeners]
        sweeper = asyncio.create_task(self.sweep_forever())
        if threading.current_thread() is threading.main_thread():
            self.loop.add_signal_handler(signal.SIGINT, self.stopped.set)
        self.started.set_result(self.loop)
        try:
            if ready:
                ready()
            await self.stopped.wait()
        finally:
            sweeper.cancel()
            for server in servers:
                server.close()
            for connection in list(self.connections.open):
                connection.evict()

    async def sweep_forever(self):
        while True:
            await asyncio.sleep(SWEEP_EVERY)
            self.connections.sweep()
            self.student_rate.forget_quiet()
            self.room_rate.forget_quiet()

    async def connected(self, reader, writer, teacher_only, peer=None):
        """Reads one request and answers it; a client that goes away, or is sent away, is
        no fault. `peer` stands in for the connection's own, for the tests."""
        connection = Connection(peer or writer.get_extra_info("peername"), teacher_only,
                                self.clock())
        connection.task = asyncio.current_task()
        connection.transport = writer.transport
        self.connections.admit(connection)
        try:
            try:
                request = parse_head(*await read_head(reader))
                await self.answer(connection, reader, writer, request)
            except Refused as refused:
                connection.reading = False
                await send_refusal(reader, writer, refused)
        except (Gone, OSError, asyncio.CancelledError):
            pass
        except Exception as error:  # noqa: BLE001
            # A fault of this program's: one line for it, and the room goes on.
            say(f"{PROG}: a request failed: {error!r}", sys.stderr)
        finally:
            self.connections.leave(connection)
            writer.close()

    async def answer(self, connection, reader, writer, request):
        try:
            path = request_path(request.target)
        except UnicodeDecodeError:
            path = None
        with_body = request.method != "HEAD"
        if path is None:
            raise Refused(http.HTTPStatus.NOT_FOUND)
        if (path == "/results" and self.lesson and request.method == "POST"
                and not connection.teacher_only):
            await self.take_batch(connection, reader, writer, request)
            return
        if teachers_only(self.site, path):
            await self.teachers_view(connection, reader, writer, request, path)
            return
        connection.reading = False
        if connection.teacher_only and path not in self.teacher_files:
            raise Refused(http.HTTPStatus.NOT_FOUND, "this address serves the teacher's view "
                                                     "alone")
        elif path == "/class.json" and self.lesson:
            only(request, "GET", "HEAD")
            await send(writer, http.HTTPStatus.OK, JSON_HEADERS,
                       json_bytes({"results": True, **self.lesson.student()}), with_body)
        elif path == "/results" and self.lesson:
            only(request, "POST")
        elif path == "/results" and request.method == "POST":
            raise Refused(http.HTTPStatus.NOT_FOUND, "no answers are gathered")
        else:
            only(request, "GET", "HEAD")
            await self.send_file(writer, request, site_file(self.site, path), with_body)

    async def teachers_view(self, connection, reader, writer, request, path):
        if not is_loopback(connection.peer[0]) or not loopback_host(request):
            raise Refused(http.HTTPStatus.FORBIDDEN, "the teacher's view is shown on the "
                                                     "teacher's machine alone, at "
                                                     f"http://{LOOPBACK}:PORT/teacher")
        if not self.lesson:
            raise Refused(http.HTTPStatus.NOT_FOUND, "no answers are gathered")
        if path == "/teacher/new-class":
            await self.new_class(connection, reader, writer, request)
            return
        connection.reading = False
        only(request, "GET", "HEAD")
        with_body = request.method != "HEAD"
        if path == "/teacher/results.json":
            await self.send_log(writer, request, with_body)
        elif path in ("/teacher", "/teacher.html"):
            await self.send_file(writer, request, site_file(self.site, "/" + TEACHER_PAGE),
                                 with_body)
        else:
            raise Refused(http.HTTPStatus.NOT_FOUND)

    async def send_log(self, writer, request, with_body):
        """What is new in the log since the view's last request, sent piece by piece, so
        that no copy of it all is made."""
        asked = urllib.parse.parse_qs(request.target.partition("?")[2])
        since = asked.get("since", ["0"])[0]
        since = int(since) if re.fullmatch("[0-9]{1,15}", since) else 0
        head, length, pieces = await self.loop.run_in_executor(
            self.files, self.lesson.view, since, asked.get("log", [""])[0])
        head.update(now=int(time.time() * 1000), stuck=self.stuck, room=self.door.page,
                    link=self.door.link)
        start = json_bytes(head)[:-1] + b',"items":['
        end = b"]}"
        writer.write(head_bytes(http.HTTPStatus.OK, [
            *JSON_HEADERS, f"Content-Length: {len(start) + length + len(end)}"]))
        if with_body:
            writer.write(start)
            for piece in pieces:
                writer.write(piece)
                await drained(writer)
            writer.write(end)
        await drained(writer)

    async def new_class(self, connection, reader, writer, request):
        """Starts the next class, asked by the teacher's view alone: the Origin header,
        which a browser sets on every POST, is this server's, so that no other page open
        in the teacher's browser can end the class."""
        only(request, "POST")
        host = request.headers.get("host")
        if host is None or request.headers.get("origin", "").lower() != f"http://{host}".lower():
            raise Refused(http.HTTPStatus.FORBIDDEN, "a new class is started from the "
                                                     "teacher's view alone")
        length = request.headers.get("content-length", "0")
        if not re.fullmatch("[0-9]{1,4}", length):
            raise Refused(http.HTTPStatus.REQUEST_ENTITY_TOO_LARGE, "a new class takes no body")
        await read_body(reader, request, int(length))
        connection.reading = False
        try:
            number = await self.loop.run_in_executor(self.files, self.lesson.new_class)
        except OSError as error:
            raise Refused(http.HTTPStatus.INTERNAL_SERVER_ERROR,
                          f"the class key cannot be written: {error.strerror}") from None
        say(f"{PROG}: class {number} begins, started from the teacher's view.")
        await send(writer, http.HTTPStatus.OK, JSON_HEADERS, json_bytes({"class": number}))

    async def take_batch(self, connection, reader, writer, request):
        length = request.headers.get("content-length")
        if length is None:
            raise Refused(http.HTTPStatus.LENGTH_REQUIRED)
        if not re.fullmatch("[0-9]{1,20}", length):
            raise Refused(http.HTTPStatus.BAD_REQUEST, "Content-Length must be a number")
        if int(length) > LONGEST_RESULT:
            raise Refused(http.HTTPStatus.REQUEST_ENTITY_TOO_LARGE,
                          f"a batch is at most {LONGEST_RESULT} bytes")
        if media_type(request.headers.get("content-type", "")) != "application/json":
            raise Refused(http.HTTPStatus.UNSUPPORTED_MEDIA_TYPE, "a batch is JSON")
        body = await read_body(reader, request, int(length))
        # Once the body is in, the connection waits on the server alone.
        connection.reading = False
        try:
            batch = checked_batch(parsed_body(body))
        except BadResult as error:
            raise Refused(http.HTTPStatus.BAD_REQUEST, str(error)) from None
        if not self.lesson.fits(batch):
            raise Refused(http.HTTPStatus.FORBIDDEN, "the token is not this student's: ask "
                                                     "/class.json for a student")
        if batch["class"] != self.lesson.class_number:
            raise Refused(http.HTTPStatus.GONE, CLASS_ENDED)
        if self.student_rate.full(batch["id"]):
            raise Refused(http.HTTPStatus.TOO_MANY_REQUESTS,
                          f"at most {STUDENT_BATCHES_A_SECOND} batches a second from a "
                          "student", ["Retry-After: 1"])
        if self.room_rate.full(ROOM):
            raise Refused(http.HTTPStatus.TOO_MANY_REQUESTS,
                          f"at most {ROOM_BATCHES_A_SECOND} batches a second from the room",
                          ["Retry-After: 1"])
        self.student_rate.count(batch["id"])
        self.room_rate.count(ROOM)
        moment = datetime.datetime.now().astimezone().replace(microsecond=0)
        try:
            await self.loop.run_in_executor(self.files, self.lesson.take, batch,
                                            moment.isoformat(), int(moment.timestamp()) * 1000)
        except ClassEnded:
            raise Refused(http.HTTPStatus.GONE, CLASS_ENDED) from None
        except Gap as gap:
            raise Refused(http.HTTPStatus.CONFLICT, f"the events before this batch have not "
                                                    f"come: the last taken is seq {gap.args[0]}")
        except FileFull as error:
            raise Refused(http.HTTPStatus.INSUFFICIENT_STORAGE, str(error)) from None
        except OSError as error:
            raise Refused(http.HTTPStatus.INTERNAL_SERVER_ERROR,
                          f"the answers' file cannot be written: {error.strerror}") from None
        await send(writer, http.HTTPStatus.NO_CONTENT)

    async def send_file(self, writer, request, path, with_body):
        # The answers' file is never one of the site's, wherever the teacher put it.
        if path is None or self.lesson and self.lesson.results.holds(path):
            raise Refused(http.HTTPStatus.NOT_FOUND)
        try:
            file = open(path, "rb")
        except OSError:
            raise Refused(http.HTTPStatus.NOT_FOUND) from None
        with file:
            stat = os.fstat(file.fileno())
            headers = [f"Last-Modified: {email.utils.formatdate(stat.st_mtime, usegmt=True)}",
                       # A rebuilt site reaches the room at the next reload.
                       "Cache-Control: no-cache"]
            if not_modified(request.headers.get("if-modified-since"), stat.st_mtime):
                writer.write(head_bytes(http.HTTPStatus.NOT_MODIFIED, headers))
                await drained(writer)
                return
            kind = TYPES.get(os.path.splitext(path)[1], "application/octet-stream")
            headers += [f"Content-Type: {kind}", f"Content-Length: {stat.st_size}"]
            writer.write(head_bytes(http.HTTPStatus.OK, headers))
            while with_body and (chunk := file.read(FILE_CHUNK)):
                writer.write(chunk)
                await drained(writer)
            await drained(writer)


JSON_HEADERS = ("Content-Type: application/json", "Cache-Control: no-store")
CLASS_ENDED = "this class has ended: ask /class.json for a student of the new one"


def quiet_exception(loop, context):
    """What the event loop would print as a traceback, as one line."""
    say(f"{PROG}: {context.get('exception') or context['message']}", sys.stderr)


def loopback_host(request):
    """Whether the request names this machine as its host, or no host at all.

    A page elsewhere whose name is made to lead to 127.0.0.1 reaches the server from the
    teacher's own browser; its Host header still carries its own name."""
    host = request.headers.get("host")
    if host is None:
        return True
    name = re.sub(r":[0-9]*$", "", host).strip("[]").lower()
    return name == "localhost" or is_loopback(name)


def only(request, *methods):
    if request.method not in methods:
        raise Refused(http.HTTPStatus.METHOD_NOT_ALLOWED, headers=[f"Allow: {', '.join(methods)}"])


def not_modified(since, mtime):
    if not since:
        return False
    try:
        date = email.utils.parsedate_to_datetime(since)
    except (TypeError, ValueError):
        return False
    if date.tzinfo is None:
        date = date.replace(tzinfo=datetime.timezone.utc)
    return int(mtime) <= date.timestamp()


def raise_file_limit():
    """The connections the open-file limit allows, after raising its soft limit to what
    MOST_CONNECTIONS need where the hard limit lets it."""
    needed = 2 * MOST_CONNECTIONS + SPARE_FILES
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != resource.RLIM_INFINITY and soft < needed:
        soft = needed if hard == resource.RLIM_INFINITY else min(needed, hard)
        resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
    if soft == resource.RLIM_INFINITY:
        return MOST_CONNECTIONS
    return max(1, min(MOST_CONNECTIONS, (soft - SPARE_FILES) // 2))


def listening_socket(address, port):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind((address, port))
        sock.listen(WAITING_CONNECTIONS)
    except BaseException:
        sock.close()
        raise
    return sock


def listen(address, port, teachers_too=False):
    """The sockets to serve: the room's, and when `teachers_too` and the room's address is
    not this machine's loopback, the teacher's on the loopback address at the same port."""
    try:
        room = listening_socket(address, port)
        bound, port = room.getsockname()
    except OSError as error:
        raise CannotServe(listen_problem(error, address, port)) from None
    listeners = [(room, False)]
    host = ipaddress.IPv4Address(bound)
    # The unspecified address takes the loopback's connections too.
    if teachers_too and not host.is_loopback and not host.is_unspecified:
        try:
            listeners.append((listening_socket(LOOPBACK, port), True))
        except OSError as error:
            room.close()
            raise CannotServe(f"the teacher's view on {LOOPBACK}: "
                              f"{listen_problem(error, LOOPBACK, port)}") from None
    return listeners


def listen_problem(error, address, port):
    if error.errno == errno.EADDRINUSE:
        return (f"port {port} is in use already, by another program or another "
                f"{PROG}; stop that one, or choose another port with --port PORT")
    if error.errno == errno.EACCES:
        return (f"port {port} needs the administrator's rights, as every port below "
                "1024 does; choose a port from 1024 up with --port PORT")
    if address and (isinstance(error, socket.gaierror) or error.errno == errno.EADDRNOTAVAIL):
        return f"--bind {address}: not an IPv4 address of this machine"
    return f"cannot listen on port {port}: {error.strerror}"


