"""Running the program at one N and reading its output as it comes, within a time bound."""

import collections
import fcntl
import math
import os
import select
import signal
import subprocess
import sys
import time

from .figures import Row
from .reading import Reports, RunFailed

CHUNK = 1 << 20
# A bigger pipe lets the program write several trace lines between two of our reads; with
# the usual 64 KiB a run at N = 2048 took twice as long.
PIPE_SIZE = 1 << 20
# After this long without output the lab says that it is still waiting.
SILENCE = 10


class TimedOut(RunFailed):
    def __init__(self, n, timeout):
        super().__init__(n, f"did not finish in {timeout} s")


def silence_note(prog, n):
    sys.stderr.write(f"{prog}: the run at N = {n} has printed nothing for {SILENCE} s; the lab "
                     "waits for it until --timeout, and Ctrl-C stops the run and the lab\n")
    sys.stderr.flush()


def read_output(child, reports, deadline, on_silence):
    out = child.stdout.fileno()
    poller = select.poll()
    poller.register(out, select.POLLIN)
    quiet_since, said = time.monotonic(), False
    while True:
        now = time.monotonic()
        if now >= deadline:
            return False
        wake = deadline if said else min(deadline, quiet_since + SILENCE)
        if not poller.poll(max(math.ceil((wake - now) * 1000), 0)):
            if not said and time.monotonic() >= quiet_since + SILENCE:
                on_silence()
                said = True
            continue
        chunk = os.read(out, CHUNK)
        if not chunk:
            return True
        quiet_since, said = time.monotonic(), False
        reports.feed(chunk)


def run(program, n, timeout, on_silence):
    """One run at N: its Row and its Reports. `timeout` is the time bound in seconds, as
    given; `on_silence` is called once the program has printed nothing for SILENCE s."""
    name = os.path.basename(program)
    start = time.perf_counter()
    deadline = time.monotonic() + float(timeout)
    try:
        child = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 bufsize=0)
    except OSError as error:
        raise RunFailed(n, f"cannot start {program}: {error.strerror}") from None
    try:
        try:
            fcntl.fcntl(child.stdout.fileno(), fcntl.F_SETPIPE_SZ, PIPE_SIZE)
        except (AttributeError, OSError):
            pass  # only slower
        try:
            child.stdin.write(b"%d\n" % n)
        except BrokenPipeError:
            pass  # it ended without reading N; its exit status says why
        child.stdin.close()
        reports = Reports(n)
        if not read_output(child, reports, deadline, on_silence):
            raise TimedOut(n, timeout)
        try:
            status = child.wait(max(deadline - time.monotonic(), 0))
        except subprocess.TimeoutExpired:
            raise TimedOut(n, timeout) from None
        seconds = time.perf_counter() - start
    finally:
        # A run stopped early (a wrong report, an interrupt) must not outlive the tool.
        if child.returncode is None:
            child.kill()
            child.wait()
        child.stdout.close()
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

    def measure(self, n, timeout, on_silence):
        row, reports = run(self.path, n, timeout, on_silence)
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
