"""Serving the site, and the room's answers, over HTTP/1.0, one request a connection."""

import collections
import datetime
import email.utils
import errno
import http
import ipaddress
import json
import os
import posixpath
import re
import resource
import selectors
import socket
import threading
import time
import urllib.parse

from . import CannotServe, PROG
from .addresses import LOOPBACK
from .checking import BadResult, result_rows

BUILD_HINT = ("build it from the checkout with "
              "'cmake --preset wasm && cmake --build --preset wasm', or name it with --site DIR")
TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
         ".css": "text/css; charset=utf-8", ".wasm": "application/wasm",
         ".png": "image/png", ".svg": "image/svg+xml", ".txt": "text/plain; charset=utf-8"}
# A room's browsers connect at once, several connections each. With the usual queue of 5
# connections not yet taken, those past it wait for the browser to try again, a second or
# more later.
WAITING_CONNECTIONS = 128
# Deadlines in all, not for each read, so that a byte every few seconds cannot hold on.
HEAD_DEADLINE = 10.0
BODY_DEADLINE = 10.0
# A browser that takes none of an answer for this long has gone.
SEND_TIMEOUT = 10.0
# How long an answer that leaves a request unread waits for the client to close, so that
# the client reads the answer rather than a reset.
LINGER = 1.0
MOST_CONNECTIONS = 256
# Besides two descriptors for each connection (its socket, the file it is sent): the
# listening sockets, the answers' file, standard streams and what Python opens itself.
SPARE_FILES = 64
LONGEST_HEAD = 16 * 1024
LONGEST_RESULT = 4 * 1024
RESULTS_A_SECOND = 10

TEACHER_PAGE = "teacher.html"
# What the teacher's page loads, served on the teacher's own address as well.
TEACHER_FILES = ("/shared.js", "/teacher-figures.js", "/teacher-view.js", "/teacher.css")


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
    """At most `most` requests a second from one address."""

    def __init__(self, most, clock=time.monotonic):
        self.most = most
        self.clock = clock
        self.recent = collections.defaultdict(collections.deque)
        self.lock = threading.Lock()

    def allow(self, address):
        with self.lock:
            now = self.clock()
            recent = self.recent[address]
            while recent and now - recent[0] >= 1:
                recent.popleft()
            if len(recent) >= self.most:
                return False
            recent.append(now)
            return True



class Refused(Exception):
    """A request answered with an error status."""

    def __init__(self, status, message="", headers=()):
        super().__init__(status)
        self.status = status
        self.message = message
        self.headers = list(headers)


class Gone(Exception):
    """The client closed or was closed before its request was whole."""


Request = collections.namedtuple("Request", "method target headers rest")
REQUEST_LINE = re.compile(rb"([A-Z]+) ([\x21-\x7e]+) HTTP/([0-9])\.([0-9])")
HEADER_NAME = re.compile(rb"[!#$%&'*+.^_`|~0-9A-Za-z-]+")
HEAD_END = re.compile(rb"\r?\n\r?\n")


def receive(connection, deadline, timed_out):
    left = deadline - time.monotonic()
    if left <= 0:
        raise Refused(timed_out)
    connection.settimeout(left)
    try:
        return connection.recv(1 << 16)
    except socket.timeout:
        raise Refused(timed_out) from None


def read_head(connection):
    """The request line and headers, and what came after them."""
    deadline = time.monotonic() + HEAD_DEADLINE
    data = b""
    while True:
        end = HEAD_END.search(data)
        if re.search(rb"[^\x20-\x7e\r\n]", data.split(b"\n", 1)[0]):
            raise Refused(http.HTTPStatus.BAD_REQUEST, "not an HTTP request")
        if (end.start() if end else len(data)) > LONGEST_HEAD:
            raise Refused(http.HTTPStatus.REQUEST_HEADER_FIELDS_TOO_LARGE)
        if end:
            return data[:end.start()], data[end.end():]
        chunk = receive(connection, deadline, http.HTTPStatus.REQUEST_TIMEOUT)
        if not chunk:
            if data:
                raise Refused(http.HTTPStatus.BAD_REQUEST, "the request ends before its end")
            raise Gone()
        data += chunk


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


def read_body(connection, request, length):
    deadline = time.monotonic() + BODY_DEADLINE
    body = request.rest
    while len(body) < length:
        chunk = receive(connection, deadline, http.HTTPStatus.REQUEST_TIMEOUT)
        if not chunk:
            raise Gone()
        body += chunk
    return body[:length]


def head_bytes(status, headers):
    status = http.HTTPStatus(status)
    lines = [f"HTTP/1.0 {status.value} {status.phrase}", f"Server: {PROG}",
             f"Date: {email.utils.formatdate(usegmt=True)}", "Connection: close",
             "X-Content-Type-Options: nosniff", "Referrer-Policy: no-referrer", *headers]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")


def send(connection, status, headers=(), body=b"", with_body=True):
    headers = [*headers, f"Content-Length: {len(body)}"]
    if body and not any(header.startswith("Content-Type:") for header in headers):
        headers.append("Content-Type: text/plain; charset=utf-8")
    connection.settimeout(SEND_TIMEOUT)
    connection.sendall(head_bytes(status, headers) + (body if with_body else b""))


def send_refusal(connection, refused):
    """The answer to a request refused, and a short wait for the client to close, so that
    the request's unread rest does not reset the connection before the answer is read."""
    status = http.HTTPStatus(refused.status)
    text = f"{status.value} {status.phrase}" + (f": {refused.message}" if refused.message
                                                  else "")
    send(connection, status, refused.headers, (text + "\n").encode("utf-8"))
    connection.shutdown(socket.SHUT_WR)
    deadline = time.monotonic() + LINGER
    try:
        while receive(connection, deadline, http.HTTPStatus.REQUEST_TIMEOUT):
            pass
    except Refused:
        pass


def json_bytes(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


def media_type(value):
    return value.split(";", 1)[0].strip().lower()


class Connection:
    def __init__(self, sock, peer, teacher_only):
        self.sock = sock
        self.peer = peer
        self.teacher_only = teacher_only
        self.waiting = True
        self.evicted = False

    def evict(self):
        self.evicted = True
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class Connections:
    """The connections being served, at most `most` at once. At the bound the oldest one
    still waiting for its headers makes room, so that a slow client never keeps out an
    ordinary one."""

    def __init__(self, most):
        self.most = most
        self.open = []
        self.changed = threading.Condition()

    def admit(self, connection):
        with self.changed:
            while len(self.open) >= self.most:
                slow = next((c for c in self.open if c.waiting), None)
                if slow is None:
                    self.changed.wait()
                    continue
                self.open.remove(slow)
                slow.evict()
            self.open.append(connection)

    def headers_read(self, connection):
        """Whether the connection may go on: it was not evicted while its headers came."""
        with self.changed:
            connection.waiting = False
            return not connection.evicted

    def leave(self, connection):
        with self.changed:
            if connection in self.open:
                self.open.remove(connection)
            self.changed.notify()


class ClassServer:
    """The site, served on `listeners`: (socket, teacher_only) pairs, the teacher's own
    address serving the teacher's view alone."""

    def __init__(self, listeners, site, results=None, most=MOST_CONNECTIONS,
                 clock=time.monotonic):
        self.listeners = listeners
        self.site = site
        self.results = results
        self.connections = Connections(most)
        self.rate = RateLimit(RESULTS_A_SECOND, clock)
        self.wake, self.woken = socket.socketpair()

    def serve_forever(self):
        with selectors.DefaultSelector() as selector:
            for listener, teacher_only in self.listeners:
                selector.register(listener, selectors.EVENT_READ, teacher_only)
            selector.register(self.woken, selectors.EVENT_READ, None)
            while True:
                for key, _ in selector.select():
                    if key.fileobj is self.woken:
                        return
                    self.take(key.fileobj, key.data)

    def shutdown(self):
        self.wake.send(b"\0")

    def take(self, listener, teacher_only):
        try:
            sock, peer = listener.accept()
        except OSError:
            return
        connection = Connection(sock, peer, teacher_only)
        self.connections.admit(connection)
        threading.Thread(target=self.handle, args=(connection,), daemon=True).start()

    def handle(self, connection):
        """Reads one request and answers it; a client that goes away is no fault."""
        sock = connection.sock
        try:
            try:
                request = parse_head(*read_head(sock))
                if self.connections.headers_read(connection):
                    self.answer(connection, request)
            except Refused as refused:
                if not connection.evicted:
                    send_refusal(sock, refused)
        except (Gone, OSError):
            pass
        finally:
            self.connections.leave(connection)
            sock.close()

    def answer(self, connection, request):
        try:
            path = request_path(request.target)
        except UnicodeDecodeError:
            path = None
        with_body = request.method != "HEAD"
        if path is None:
            raise Refused(http.HTTPStatus.NOT_FOUND)
        if teachers_only(self.site, path):
            self.teachers_view(connection, request, path)
        elif connection.teacher_only and path not in TEACHER_FILES:
            raise Refused(http.HTTPStatus.NOT_FOUND, "this address serves the teacher's view "
                                                     "alone")
        elif path == "/class.json" and self.results:
            only(request, "GET", "HEAD")
            send(connection.sock, http.HTTPStatus.OK, JSON_HEADERS,
                 json_bytes({"results": True}), with_body)
        elif path == "/results" and self.results:
            only(request, "POST")
            self.take_result(connection, request)
        elif path == "/results" and request.method == "POST":
            raise Refused(http.HTTPStatus.NOT_FOUND, "no answers are gathered")
        else:
            only(request, "GET", "HEAD")
            self.send_file(connection.sock, request, site_file(self.site, path), with_body)

    def teachers_view(self, connection, request, path):
        if not is_loopback(connection.peer[0]) or not loopback_host(request):
            raise Refused(http.HTTPStatus.FORBIDDEN, "the teacher's view is shown on the "
                                                     "teacher's machine alone, at "
                                                     f"http://{LOOPBACK}:PORT/teacher")
        if not self.results:
            raise Refused(http.HTTPStatus.NOT_FOUND, "no answers are gathered")
        only(request, "GET", "HEAD")
        with_body = request.method != "HEAD"
        if path == "/teacher/results.json":
            send(connection.sock, http.HTTPStatus.OK, JSON_HEADERS,
                 json_bytes(self.results.view()), with_body)
        elif path in ("/teacher", "/teacher.html"):
            self.send_file(connection.sock, request, site_file(self.site, "/" + TEACHER_PAGE),
                           with_body)
        else:
            raise Refused(http.HTTPStatus.NOT_FOUND)

    def take_result(self, connection, request):
        length = request.headers.get("content-length")
        if length is None:
            raise Refused(http.HTTPStatus.LENGTH_REQUIRED)
        if not re.fullmatch("[0-9]{1,20}", length):
            raise Refused(http.HTTPStatus.BAD_REQUEST, "Content-Length must be a number")
        if int(length) > LONGEST_RESULT:
            raise Refused(http.HTTPStatus.REQUEST_ENTITY_TOO_LARGE,
                          f"a result is at most {LONGEST_RESULT} bytes")
        if media_type(request.headers.get("content-type", "")) != "application/json":
            raise Refused(http.HTTPStatus.UNSUPPORTED_MEDIA_TYPE, "a result is JSON")
        if not self.rate.allow(connection.peer[0]):
            raise Refused(http.HTTPStatus.TOO_MANY_REQUESTS,
                          f"at most {RESULTS_A_SECOND} results a second", ["Retry-After: 1"])
        body = read_body(connection.sock, request, int(length))
        try:
            result = json.loads(body.decode("utf-8"), parse_constant=not_json)
            rows = result_rows(result, now_text())
        except (UnicodeDecodeError, ValueError) as error:
            raise Refused(http.HTTPStatus.BAD_REQUEST, f"not JSON: {error}") from None
        except BadResult as error:
            raise Refused(http.HTTPStatus.BAD_REQUEST, str(error)) from None
        try:
            self.results.add(rows)
        except OSError as error:
            raise Refused(http.HTTPStatus.INTERNAL_SERVER_ERROR,
                          f"the answers' file cannot be written: {error.strerror}") from None
        send(connection.sock, http.HTTPStatus.NO_CONTENT)

    def send_file(self, sock, request, path, with_body):
        # The answers' file is never one of the site's, wherever the teacher put it.
        if path is None or self.results and path == self.results.path:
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
                sock.settimeout(SEND_TIMEOUT)
                sock.sendall(head_bytes(http.HTTPStatus.NOT_MODIFIED, headers))
                return
            kind = TYPES.get(os.path.splitext(path)[1], "application/octet-stream")
            headers += [f"Content-Type: {kind}", f"Content-Length: {stat.st_size}"]
            sock.settimeout(SEND_TIMEOUT)
            sock.sendall(head_bytes(http.HTTPStatus.OK, headers))
            if with_body:
                sock.sendfile(file)


JSON_HEADERS = ("Content-Type: application/json", "Cache-Control: no-store")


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


def not_json(constant):
    raise ValueError(f"{constant} is not a number")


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


def now_text():
    return datetime.datetime.now().astimezone().isoformat(timespec="seconds")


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


