"""Running the program at one N and reading its output as it comes, within a time bound.

Each run starts in a process group of its own, and the lab is the subreaper of what its runs
leave, so that every process of a run can be found and ended: at --timeout, at Ctrl-C, and
once the program has exited while something it started still holds its output.
"""

import collections
import ctypes
import fcntl
import os
import signal
import subprocess
import sys
import threading
import time

from .figures import Row
from .reading import Reports, RunFailed

CHUNK = 1 << 20
# A bigger pipe lets the program write several trace lines between two of our reads; with
# the usual 64 KiB a run at N = 2048 took twice as long.
PIPE_SIZE = 1 << 20
# What the reader may hold ahead of the checks: the program only waits on the lab once the
# checks are this far behind.
BUFFER_BYTES = 48 << 20
TAKE_BLOCKS = 4
# While a run goes on, the checks hand the interpreter's lock to the reader this often (the
# default is 5 ms): each wait for it is a wait of the program on a full pipe, and at 5 ms the
# run at N = 2048 took three times as long as into `| cat`.
SWITCH_INTERVAL = 1e-4
# After this long without output the lab says that it is still waiting.
SILENCE = 10
# How long the processes of a run get between TERM and KILL, and how long what holds a run's
# output is read after the program has exited.
GRACE = 1.0
PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    """Makes the lab the parent of whatever its runs leave behind. Without it, a grandchild
    that leaves the run's process group (setsid, a daemonizing helper) is handed to init
    once its parent exits, and nothing could tell it from any other process to end it."""
    if not sys.platform.startswith("linux"):
        return
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass  # the process group alone is still ended


class TimedOut(RunFailed):
    def __init__(self, n, timeout):
        super().__init__(n, f"did not finish in {timeout} s")


def silence_note(prog, n):
    sys.stderr.write(f"{prog}: the run at N = {n} has printed nothing for {SILENCE} s; the lab "
                     "waits for it until --timeout, and Ctrl-C stops the run and the lab\n")
    sys.stderr.flush()


def processes():
    """pid -> (parent pid, state) of every process, from /proc."""
    found = {}
    try:
        entries = os.listdir("/proc")
    except OSError:
        return found
    for entry in entries:
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                text = stat.read()
        except OSError:
            continue
        state, parent = text[text.rindex(b")") + 2:].split()[:2]
        found[int(entry)] = (int(parent), state)
    return found


def below_lab():
    """pid -> state of the processes below the lab: as its runs' subreaper, everything a run
    left."""
    states = {}
    children = collections.defaultdict(list)
    for pid, (parent, state) in processes().items():
        states[pid] = state
        children[parent].append(pid)
    found, todo = {}, list(children[os.getpid()])
    while todo:
        pid = todo.pop()
        found[pid] = states[pid]
        todo += children[pid]
    return found


def descendants(living=False):
    """The processes below the lab, zombies too unless `living`."""
    return [pid for pid, state in below_lab().items() if not (living and state == b"Z")]


def reap_orphans(program_pid):
    """Reaps the run's processes handed to the lab; the program itself is its waiter's."""
    for pid in descendants():
        if pid == program_pid:
            continue
        try:
            os.waitpid(pid, os.WNOHANG)
        except ChildProcessError:
            pass


def signal_run(group, signum, program_pid):
    try:
        os.killpg(group, signum)
    except (ProcessLookupError, PermissionError):
        pass
    for pid in descendants():
        try:
            os.kill(pid, signum)
        except (ProcessLookupError, PermissionError):
            pass
    reap_orphans(program_pid)


def end_run(group, program_pid, exited=False):
    """TERM to every process of the run, then KILL to what is left after GRACE. A run whose
    program has exited and left nothing costs one look at /proc."""
    if exited:
        left = below_lab()
        if all(state == b"Z" for state in left.values()):
            for pid in left:
                try:
                    os.waitpid(pid, os.WNOHANG)
                except ChildProcessError:
                    pass
            return
    signal_run(group, signal.SIGTERM, program_pid)
    until = time.monotonic() + GRACE
    while time.monotonic() < until and descendants(living=True):
        time.sleep(0.01)
        reap_orphans(program_pid)
    signal_run(group, signal.SIGKILL, program_pid)


class Output:
    """The program's output, read in large blocks by a thread of its own into a bounded
    buffer, so that the program writes at its own speed while the checks run behind it."""

    def __init__(self, pipe):
        self.pipe = pipe
        self.chunks = collections.deque()
        self.size = 0
        self.ended = False
        self.stopped = False
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self.pipe, CHUNK)
            except OSError:
                chunk = b""
            with self.changed:
                while self.size >= BUFFER_BYTES and not self.stopped:
                    self.changed.wait()
                if self.stopped:
                    return
                if not chunk:
                    self.ended = True
                else:
                    self.chunks.append(chunk)
                    self.size += len(chunk)
                self.changed.notify_all()
            if not chunk:
                return

    def take(self, until):
        """The output read so far, b"" once it has all been taken, or None if there was
        nothing new by the monotonic time `until` (or at a wake-up call)."""
        with self.changed:
            if not self.chunks and not self.ended:
                self.changed.wait(max(until - time.monotonic(), 0))
            if self.chunks:
                # A few blocks at a time, so that the buffer is not held twice over.
                parts = [self.chunks.popleft() for _ in range(min(TAKE_BLOCKS,
                                                                  len(self.chunks)))]
                self.size -= sum(map(len, parts))
                self.changed.notify_all()
                return b"".join(parts)
            return b"" if self.ended else None

    def wake(self):
        with self.changed:
            self.changed.notify_all()

    def stop(self):
        with self.changed:
            self.stopped = True
            self.changed.notify_all()


class Exit:
    """The program's exit, waited for by a thread of its own: its status and its time."""

    def __init__(self, pid, output):
        self.pid = pid
        self.status = None
        self.at = None
        self.output = output
        self.waiter = threading.Thread(target=self._wait, daemon=True)
        self.waiter.start()

    def _wait(self):
        _, status, _ = os.wait4(self.pid, 0)
        self.at = time.perf_counter()
        self.status = os.waitstatus_to_exitcode(status)
        self.output.wake()

    def done(self):
        return self.at is not None


def read_output(output, program_exit, reports, deadline, on_silence):
    """Feeds the output to the checks until it ends: True, or False at the deadline, or
    "held" when what the program left still held its output GRACE s after it exited."""
    quiet_since, said = time.monotonic(), False
    while True:
        now = time.monotonic()
        if now >= deadline:
            return False
        wake = deadline if said else min(deadline, quiet_since + SILENCE)
        if program_exit.done():
            held_until = program_exit.at - time.perf_counter() + now + GRACE
            if now >= held_until:
                return "held"
            wake = min(wake, held_until)
        chunk = output.take(wake)
        if chunk is None:
            if not said and not program_exit.done() and \
                    time.monotonic() >= quiet_since + SILENCE:
                on_silence()
                said = True
            continue
        if not chunk:
            return True
        quiet_since, said = time.monotonic(), False
        reports.feed(chunk)


def held_note(prog, n):
    sys.stderr.write(f"{prog}: note: at N = {n} the program had exited, but a process it "
                     f"started still held its output {GRACE:g} s later; the lab ended it and "
                     "took the run\n")
    sys.stderr.flush()


def run(program, n, timeout, on_silence, on_held=None):
    """One run at N: its Row and its Reports. `timeout` is the time bound in seconds, as
    given; `on_silence` is called once the program has printed nothing for SILENCE s, and
    `on_held` when what it left held its output after it exited. Its seconds are the
    program's own, from its start to its exit."""
    name = os.path.basename(program)
    deadline = time.monotonic() + float(timeout)
    start = time.perf_counter()
    try:
        child = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 bufsize=0, start_new_session=True)
    except OSError as error:
        raise RunFailed(n, f"cannot start {program}: {error.strerror}") from None
    out = child.stdout.fileno()
    try:
        fcntl.fcntl(out, fcntl.F_SETPIPE_SZ, PIPE_SIZE)
    except (AttributeError, OSError):
        pass  # only slower
    switch_interval = sys.getswitchinterval()
    sys.setswitchinterval(SWITCH_INTERVAL)
    output = Output(out)
    program_exit = Exit(child.pid, output)
    try:
        try:
            child.stdin.write(b"%d\n" % n)
        except BrokenPipeError:
            pass  # it ended without reading N; its exit status says why
        child.stdin.close()
        reports = Reports(n)
        ended = read_output(output, program_exit, reports, deadline, on_silence)
        if ended is False:
            raise TimedOut(n, timeout)
        if ended == "held":
            end_run(child.pid, child.pid)
            (on_held or (lambda: None))()
            while (chunk := output.take(time.monotonic() + GRACE)):
                reports.feed(chunk)
        program_exit.waiter.join(max(deadline - time.monotonic(), 0))
        if not program_exit.done():
            raise TimedOut(n, timeout)
    except KeyboardInterrupt:
        # Ctrl-C reaches the lab alone, the run being in a session of its own: passed on.
        signal_run(child.pid, signal.SIGINT, child.pid)
        raise
    finally:
        # A run stopped early (a wrong report, an interrupt, the timeout) must not outlive
        # the tool, nor anything it started.
        end_run(child.pid, child.pid, program_exit.done())
        sys.setswitchinterval(switch_interval)
        output.stop()
        program_exit.waiter.join(GRACE)
        child.returncode = program_exit.status
        child.stdout.close()
    seconds = program_exit.at - start
    status = program_exit.status
    if status < 0:
        try:
            signame = signal.Signals(-status).name
        except ValueError:
            signame = f"signal {-status}"
        raise RunFailed(n, f"{name} was killed by {signame}")
    if status != 0:
        raise RunFailed(n, f"{name} exited with status {status}")
    reports.end()
    return Row(n=n, seconds=seconds, **reports.row()), reports


class Program:
    """A program the lab runs: its path, its name as given, and its rows and notes so far."""

    def __init__(self, path, given, mark=""):
        self.path = path
        self.given = given
        self.mark = mark
        self.rows = []
        # report -> [(N, swaps, inversions)] of the runs with more, or fewer, swaps than
        # inversions
        self.extra_swaps = collections.defaultdict(list)
        self.fewer_swaps = collections.defaultdict(list)
        # (N, (key, where)) of the first run that fits no sort the lab knows, or None
        self.unknown = None
        # The notes on counts no pass can make, from the largest run whose passes were followed:
        # at N = 2 every sort's pass is one compare
        self.count_notes = []

    def measure(self, n, timeout, on_silence, on_held=None):
        row, reports = run(self.path, n, timeout, on_silence, on_held)
        self.rows.append(row)
        for report, swaps, needed in reports.extra_swaps:
            self.extra_swaps[report].append((n, swaps, needed))
        for report, swaps, needed in reports.fewer_swaps:
            self.fewer_swaps[report].append((n, swaps, needed))
        notes = reports.count_notes()
        if notes is not None:
            self.count_notes = notes
        unknown = reports.unknown_sort()
        if self.unknown is None and unknown is not None:
            self.unknown = (n, unknown)
        return row
