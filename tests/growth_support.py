"""What the growth lab's tests share: running tools/bubblesort-growth, reading its table and
CSV, the learner's copies with their clock fixed, and the command line of each test file:

    python3 tests/growth_<group>_test.py --program BUILD/bubblesort \
        --tool tools/bubblesort-growth --copies BUILD/copies --fixed-clock BUILD/libfixed_clock.so

Faulty runs use the stand-in growth_fixtures/fake-bubblesort. Each run of the tool goes through
growth_fixtures/reaper, which takes in what the run leaves behind, so that a test sees its own
run's strays and waits on nothing it did not start.
"""

import argparse
import atexit
import importlib.machinery
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
FAKE = os.path.join(HERE, "growth_fixtures", "fake-bubblesort")
REAPER = os.path.join(HERE, "growth_fixtures", "reaper")
EXERCISES = os.path.join(os.path.dirname(HERE), "docs", "exercises.md")
RECORDED = os.path.join(os.path.dirname(HERE), "viewer", "test", "data")
# Set by main() from the command line.
PROGRAM = None
TOOL = None
COPIES = None
# Where the programs run with a fixed clock are made, and the clock: every run of a program,
# and of every program, then sorts the same random list.
FIXED_DIR = None
FIXED_CLOCK = None  # the library, preloaded, that stops the program's clock
FIXED_TIME = "1767225600"  # 2026-01-01 00:00:00 UTC
# Only a guard against a hung tool; no test asserts on how long anything takes.
HANG_GUARD = 60
CSV_HEADER = ("N,compares,worst_swaps,random_swaps,best_swaps,seconds,random_compares,"
              "best_compares")
USAGE = "usage: bubblesort-growth"


class Result:
    def __init__(self, status, out, err, left):
        self.status, self.out, self.err = status, out, err
        # (pid, name, state) of each process the run left behind
        self.left = left

    def __repr__(self):
        return (f"status {self.status}\n--- stdout\n{self.out[-3000:]}\n--- stderr\n{self.err}"
                f"\n--- left behind\n{self.left}")


def read_left(path):
    with open(path, encoding="utf-8") as listed:
        return [(int(pid), name, state) for pid, name, state in
                (line.rsplit(" ", 2) for line in listed.read().splitlines())]


def reaped(command, left_file, ignore_sigint=False):
    return [REAPER, left_file] + (["--ignore-sigint"] if ignore_sigint else []) + command


def start_tool(args, left_file, env=None, ignore_sigint=False):
    """The tool started under the reaper, for a test that talks to it while it runs."""
    return subprocess.Popen(reaped([sys.executable, TOOL, *args], left_file, ignore_sigint),
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True)


def end_tool(child):
    """Ends whatever is left of a tool's group and reaps the reaper."""
    try:
        os.killpg(child.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    return child.communicate()


def run_tool(*args, program=None, env=None, tool=None, cwd=None):
    """Runs TOOL with this interpreter, or `tool` as an executable of its own."""
    # Through this interpreter, as the python3 on PATH may be a slow wrapper.
    command = [tool] if tool else [sys.executable, TOOL]
    command += args
    if program is not None:
        command += ["--program", program]
    folder = tempfile.mkdtemp(prefix="growth-run-")
    try:
        left_file = os.path.join(folder, "left")
        child = subprocess.Popen(reaped(command, left_file), stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True, env=env, cwd=cwd,
                                 start_new_session=True)
        try:
            out, err = child.communicate(timeout=HANG_GUARD)
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGKILL)
            child.communicate()
            raise AssertionError(f"{command} did not end") from None
        return Result(child.returncode, out, err, read_left(left_file))
    finally:
        shutil.rmtree(folder)


def shown_program(result, cwd=None):
    """The program the table says it ran, as a full path."""
    shown = re.search(r"^Runs of (.*), N = ", result.out, re.MULTILINE)
    assert shown, result
    return os.path.join(cwd or os.getcwd(), shown.group(1))


class CsvRow:
    """A CSV row by column name, the counts as numbers."""

    def __init__(self, names, cells):
        for name, cell in zip(names, cells):
            setattr(self, name, cell if name == "program" else
                    float(cell) if name == "seconds" else int(cell))


def csv_rows(text, header=CSV_HEADER):
    lines = text.splitlines()
    assert lines[0] == header, lines[:1]
    names = header.split(",")
    rows = [CsvRow(names, line.split(",")) for line in lines[1:]]
    assert all(len(line.split(",")) == len(names) for line in lines[1:]), lines
    return rows


# A table row: N (with the second program's mark), (N-1)^2, the three reports' compares,
# N(N-1)/2, their swaps, and the seconds.
TABLE_ROW = re.compile(r"^ *(\d+)(\*?) +(\d+) +(\d+) +(\d+) +(\d+) +(\d+) +(\d+) +(\d+) +(\d+) "
                       r"+([\d.]+)$", re.MULTILINE)


def table_rows(text):
    """(N, marked, [(N-1)^2, compares x3, N(N-1)/2, swaps x3]) of each table row."""
    return [(int(row[0]), row[1] == "*", [int(cell) for cell in row[2:10]])
            for row in TABLE_ROW.findall(text)]


def figure_blocks(text):
    """Each program's figures under the table: {quantity: [factor, k, c]}, in order."""
    blocks = []
    inside = False
    for line in text.splitlines():
        if line.split() == ["factor", "k", "c"]:
            blocks.append({})
            inside = True
        elif not line:
            inside = False
        elif inside:
            name, cells = line[:16].strip(), line[16:].split()
            blocks[-1][name] = cells
    return blocks


def pairs(n):
    return n * (n - 1) // 2


def doubling(largest):
    sizes = [1 << k for k in range(largest.bit_length()) if 1 << k <= largest]
    return sizes + ([largest] if sizes[-1] != largest else [])


def copy(name):
    """The learner's copy of the program with the pass of tests/copies/<name>.cpp."""
    return os.path.join(COPIES, name)


def fixed(program):
    """A program that runs `program` with the clock fixed at FIXED_TIME."""
    path = os.path.join(FIXED_DIR, os.path.basename(program))
    if not os.path.exists(path):
        # A sanitized program would refuse a library loaded ahead of the sanitizer's.
        with open(path, "w", encoding="utf-8") as script:
            script.write("#!/bin/sh\n"
                         f"export LD_PRELOAD={shlex.quote(FIXED_CLOCK)} "
                         f"BUBBLESORT_CLOCK={FIXED_TIME}\n"
                         'export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}'
                         'verify_asan_link_order=0"\n'
                         f'exec {shlex.quote(program)} "$@"\n')
        os.chmod(path, 0o755)
    return path


def replaying(recorded, n):
    """A program that prints the recorded run `recorded` at N = n, and is PROGRAM at any
    other N."""
    path = os.path.join(FIXED_DIR, "replay-" + os.path.basename(recorded))
    with open(path, "w", encoding="utf-8") as script:
        script.write(f"#!/bin/sh\nread -r n\n[ \"$n\" = {n} ] && exec cat {shlex.quote(recorded)}\n"
                     f"echo \"$n\" | exec {shlex.quote(PROGRAM)}\n")
    os.chmod(path, 0o755)
    return path


def load_tool_module():
    # The tool has no .py suffix, so it is loaded by hand as a plain module.
    loader = importlib.machinery.SourceFileLoader("bubblesort_growth", TOOL)
    module = types.ModuleType(loader.name)
    module.__file__ = TOOL
    loader.exec_module(module)
    return module


def main():
    global PROGRAM, TOOL, COPIES, FIXED_DIR, FIXED_CLOCK
    parser = argparse.ArgumentParser(description="Tests of tools/bubblesort-growth")
    parser.add_argument("--program", required=True, help="the bubblesort to measure")
    parser.add_argument("--tool", required=True, help="tools/bubblesort-growth")
    parser.add_argument("--copies", required=True, metavar="DIR",
                        help="the learner's copies of the program the build makes")
    parser.add_argument("--fixed-clock", required=True, metavar="LIBRARY",
                        help="the library that stops the clock of a program it is preloaded in")
    options, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(options.program)
    TOOL = os.path.abspath(options.tool)
    COPIES = os.path.abspath(options.copies)
    FIXED_CLOCK = os.path.abspath(options.fixed_clock)
    FIXED_DIR = tempfile.mkdtemp(prefix="growth-fixed-")
    atexit.register(shutil.rmtree, FIXED_DIR)
    unittest.main(module="__main__", argv=[sys.argv[0], *rest])
