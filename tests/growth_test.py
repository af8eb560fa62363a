#!/usr/bin/env python3
"""Tests of tools/bubblesort-growth, run through the tool itself and the real program.

    python3 tests/growth_test.py --program BUILD/bubblesort --tool tools/bubblesort-growth

Faulty runs use the stand-in growth_fixtures/fake-bubblesort. Exits non-zero on a failure.
"""

import argparse
import ctypes
import importlib.machinery
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
FAKE = os.path.join(HERE, "growth_fixtures", "fake-bubblesort")
PROGRAM = None
TOOL = None
# Only a guard against a hung tool; no test asserts on how long anything takes.
HANG_GUARD = 30
CSV_HEADER = "N,compares,worst_swaps,random_swaps,best_swaps,seconds"
USAGE = "usage: bubblesort-growth"


def become_subreaper():
    # The tool's children that outlive it are then handed to this process, where the tests
    # can see them instead of init.
    pr_set_child_subreaper = 36
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(pr_set_child_subreaper, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def leftover_children():
    """Processes whose parent is this one: strays or unreaped zombies the tool left."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == os.getpid():
            found.append((int(entry), fields[0]))
    return found


def reap(children):
    for pid, _ in children:
        try:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass


class Result:
    def __init__(self, status, out, err):
        self.status, self.out, self.err = status, out, err

    def __repr__(self):
        return f"status {self.status}\n--- stdout\n{self.out[-3000:]}\n--- stderr\n{self.err}"


def run_tool(*args, program=None, env=None, tool=None, cwd=None):
    """Runs TOOL with this interpreter, or `tool` as an executable of its own."""
    # Through this interpreter, as the python3 on PATH may be a slow wrapper.
    command = [tool] if tool else [sys.executable, TOOL]
    command += args
    if program is not None:
        command += ["--program", program]
    child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             env=env, cwd=cwd, start_new_session=True)
    try:
        out, err = child.communicate(timeout=HANG_GUARD)
    except subprocess.TimeoutExpired:
        os.killpg(child.pid, signal.SIGKILL)
        child.communicate()
        raise AssertionError(f"{command} did not end")
    return Result(child.returncode, out, err)


def shown_program(result, cwd=None):
    """The program the table says it ran, as a full path."""
    shown = re.search(r"^Runs of (.*), N = ", result.out, re.MULTILINE)
    assert shown, result
    return os.path.join(cwd or os.getcwd(), shown.group(1))


def csv_rows(text):
    lines = text.splitlines()
    assert lines[0] == CSV_HEADER, lines[:1]
    rows = []
    for line in lines[1:]:
        n, compares, worst, random, best, seconds = line.split(",")
        rows.append((int(n), int(compares), int(worst), int(random), int(best), float(seconds)))
    return rows


def doubling(largest):
    sizes = [1 << k for k in range(largest.bit_length()) if 1 << k <= largest]
    return sizes + ([largest] if sizes[-1] != largest else [])


def load_tool_module():
    # The tool has no .py suffix, so it is loaded by hand as a plain module.
    loader = importlib.machinery.SourceFileLoader("bubblesort_growth", TOOL)
    module = types.ModuleType(loader.name)
    module.__file__ = TOOL
    loader.exec_module(module)
    return module


class Counts(unittest.TestCase):
    def test_csv_rows_hold_the_exact_counts_for_each_n(self):
        for largest in (None, 1, 48, 64):
            with self.subTest(max=largest):
                args = ["--csv"] + ([] if largest is None else ["--max", str(largest)])
                result = run_tool(*args, program=PROGRAM)
                self.assertEqual(result.status, 0, result)
                self.assertEqual(result.err, "")
                rows = csv_rows(result.out)
                self.assertEqual([row[0] for row in rows], doubling(largest or 2048))
                for n, compares, worst, random, best, seconds in rows:
                    self.assertEqual(compares, (n - 1) ** 2, n)
                    self.assertEqual(worst, n * (n - 1) // 2, n)
                    self.assertEqual(best, 0, n)
                    self.assertTrue(0 <= random <= n * (n - 1) // 2, (n, random))
                    if n >= 64:
                        # Random input: about N^2/4, many deviations from either end.
                        self.assertTrue(n * n / 8 < random < 3 * n * n / 8, (n, random))
                    self.assertGreater(seconds, 0)

    def test_table_and_fit_at_256(self):
        result = run_tool("--max", "256", program=PROGRAM)
        self.assertEqual(result.status, 0, result)
        self.assertEqual(shown_program(result), PROGRAM)
        self.assertIn(", N = 1 to 256, doubling:", result.out)
        rows = re.findall(r"^ *(\d+) +(\d+) +(\d+) +(\d+) +(\d+) +(\d+) +(\d+) +([\d.]+)$",
                          result.out, re.MULTILINE)
        self.assertEqual([int(row[0]) for row in rows], doubling(256), result)
        for row in rows:
            n, compares, square, worst, pairs, random, best = map(int, row[:7])
            self.assertEqual((compares, square), ((n - 1) ** 2, (n - 1) ** 2), row)
            self.assertEqual((worst, pairs), (n * (n - 1) // 2, n * (n - 1) // 2), row)
            self.assertEqual(best, 0, row)
            self.assertTrue(0 <= random <= pairs, row)
        self.assertIn("(128 to 256)", result.out)
        fits = dict(re.findall(r"^(compares|worst swaps|random swaps|seconds) +(.*)$",
                               result.out, re.MULTILINE))
        self.assertEqual(set(fits), {"compares", "worst swaps", "random swaps", "seconds"},
                         result)
        factor, k, c = fits["compares"].split()
        self.assertEqual(factor, f"{(255 / 127) ** 2:.2f}")
        self.assertLess(abs(float(k) - 2), 0.05)
        self.assertGreater(float(k), 2)
        factor, k, c = fits["worst swaps"].split()
        self.assertEqual(factor, f"{(256 * 255) / (128 * 127):.2f}")
        self.assertLess(abs(float(k) - 2), 0.05)
        self.assertLess(abs(float(c) - 0.5), 0.1)
        self.assertRegex(result.out, r"best swaps: 0 for every N.*not fitted")
        self.assertIn("(N-1)^2 is\nnot exactly a power of N", result.out)

    def test_too_few_runs_for_a_fit_or_a_doubling(self):
        result = run_tool("--max", "1", program=PROGRAM)
        self.assertEqual(result.status, 0, result)
        fits = re.findall(r"^(?:compares|worst swaps|random swaps|seconds) +(.*)$",
                          result.out, re.MULTILINE)
        self.assertEqual([line.split() for line in fits], [["-", "-", "-"]] * 4, result)
        self.assertIn("The fit needs runs at two N of 16 or more", result.out)

    def test_largest_max_is_run_last(self):
        result = run_tool("--csv", "--max", "46342", program=FAKE)
        self.assertEqual(result.status, 0, result)
        n, compares, worst, _, _, _ = csv_rows(result.out)[-1]
        self.assertEqual((n, compares, worst), (46342, 46341 ** 2, 46342 * 46341 // 2))


class Streaming(unittest.TestCase):
    def test_summary_lines_are_found_wherever_the_chunks_end(self):
        tool = load_tool_module()
        text = subprocess.run([PROGRAM], input=b"6\n", capture_output=True, check=True).stdout
        whole = tool.Reports(6)
        whole.feed(text)
        whole.end()
        compares, worst, random, best = whole.row()
        self.assertEqual((compares, worst, best), (25, 15, 0))
        self.assertTrue(0 <= random <= 15, random)
        for cut in range(len(text) + 1):
            parts = tool.Reports(6)
            parts.feed(text[:cut])
            parts.feed(text[cut:])
            parts.end()
            self.assertEqual(parts.row(), whole.row(), cut)
        bytewise = tool.Reports(6)
        for index in range(len(text)):
            bytewise.feed(text[index:index + 1])
        bytewise.end()
        self.assertEqual(bytewise.row(), whole.row())

    def test_a_run_of_300_mb_is_not_held(self):
        # The run at N = 4096 prints about 290 MB; the tool's peak memory must stay far below.
        measure = ("import resource, subprocess, sys\n"
                   "done = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)\n"
                   "print(done.returncode, resource.getrusage(resource.RUSAGE_CHILDREN)"
                   ".ru_maxrss)\n")
        done = subprocess.run([sys.executable, "-c", measure, TOOL, "--csv", "--max", "4096",
                               "--program", PROGRAM], capture_output=True, text=True,
                              check=True, timeout=HANG_GUARD)
        status, peak_kib = map(int, done.stdout.split())
        self.assertEqual(status, 0)
        self.assertLess(peak_kib, 100 * 1024)


class FaultyProgram(unittest.TestCase):
    CASES = (  # fault, N it happens at, why the run failed
        ("exit", 8, "fake-bubblesort exited with status 3"),
        ("killed", 4, "fake-bubblesort was killed by SIGKILL"),
        ("worst-swaps", 16, "the \"worst Case:\" report has \"Number of swaps = 121\"; "
                            "sorting 16 descending numbers takes exactly N(N-1)/2 = 120"),
        ("best-swaps", 2, "the \"Best Case:\" report has \"Number of swaps = 1\"; "
                          "sorted numbers need none"),
        ("random-swaps", 32, "the \"Random Case:\" report has \"Number of swaps = 497\", "
                             "outside 0 to N(N-1)/2 = 496"),
        ("compares", 8, "the compares differ between the reports: \"worst Case:\" 49, "
                        "\"Random Case:\" 50"),
        ("elements", 8, "the \"worst Case:\" report says N = 9"),
        ("no-report", 4, "the output has no \"Best Case:\" report"),
        ("no-line", 16, "the \"Random Case:\" report has no \"Number of swaps\" line"),
        # A wrong count while the program still runs: the tool has to stop it.
        ("hang", 16, "the \"worst Case:\" report has \"Number of swaps = 121\"; "
                     "sorting 16 descending numbers takes exactly N(N-1)/2 = 120"),
    )

    def test_a_failed_run_stops_the_tool_naming_n_and_the_reason(self):
        for fault, n, reason in self.CASES:
            with self.subTest(fault=fault):
                env = dict(os.environ, GROWTH_FAULT=f"{fault}@{n}")
                try:
                    result = run_tool("--csv", "--max", "64", program=FAKE, env=env)
                finally:
                    left = leftover_children()
                    reap(left)
                self.assertEqual(result.status, 1, result)
                self.assertEqual(result.err,
                                 f"bubblesort-growth: run at N = {n} failed: {reason}\n")
                # The runs before it are printed, as they ended.
                self.assertEqual([row[0] for row in csv_rows(result.out)],
                                 [size for size in doubling(64) if size < n])
                self.assertEqual(left, [], "processes left behind")


    def test_a_stopped_tool_stops_the_run_in_progress(self):
        stalled = os.path.join(tempfile.mkdtemp(prefix="growth-stop-"), "stalled")
        self.addCleanup(shutil.rmtree, os.path.dirname(stalled))
        env = dict(os.environ, GROWTH_FAULT="stall@16", GROWTH_STALLED=stalled)
        tool = subprocess.Popen([sys.executable, TOOL, "--csv", "--program", FAKE], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True)
        try:
            # Waits for the stand-in to be in the middle of its run at N = 16.
            for _ in range(HANG_GUARD * 100):
                if os.path.exists(stalled) or tool.poll() is not None:
                    break
                time.sleep(0.01)
            self.assertTrue(os.path.exists(stalled), "the run at N = 16 never started")
            tool.send_signal(signal.SIGTERM)
            try:
                tool.wait(timeout=HANG_GUARD)
            except subprocess.TimeoutExpired:
                pass
        finally:
            status = tool.poll()
            # Whatever is left of the tool's group still holds its pipes open.
            try:
                os.killpg(tool.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            tool.communicate()
            left = leftover_children()
            reap(left)
        self.assertEqual(status, 128 + signal.SIGTERM)
        self.assertEqual(left, [], "processes left behind")


class WrongUse(unittest.TestCase):
    CASES = (  # arguments, the problem named
        (["--frobnicate"], "unrecognized arguments: --frobnicate"),
        (["64"], "unrecognized arguments: 64"),
        (["--max"], "argument --max: expected one argument"),
        (["--max", "0"], "argument --max: must be from 1 to 46342, not 0"),
        (["--max", "46343"], "argument --max: must be from 1 to 46342, not 46343"),
        (["--max", "2k"], "argument --max: takes a whole number from 1 to 46342, not '2k'"),
        (["--max", "6_4"], "not '6_4'"),
        (["--plot", "growth.pdf"],
         "argument --plot: draws PNG for a .png file, SVG for .svg, or text for -, "
         "not 'growth.pdf'"),
        (["--plot", "growth"], "not 'growth'"),
        (["--csv", "--plot", "-"], "--plot - draws on standard output, which --csv keeps"),
        (["--program", "/nonexistent/bubblesort"],
         "--program /nonexistent/bubblesort does not exist; build it from the checkout with "
         "'cmake --preset release && cmake --build --preset release', or name it"),
        (["--program", HERE], f"--program {HERE} is not an executable file"),
    )

    def test_wrong_use_exits_2_naming_the_problem_and_showing_the_usage(self):
        for args, problem in self.CASES:
            with self.subTest(args=args):
                # A small --max, so that use taken for right ends quickly.
                extra = [] if "--max" in args else ["--max", "4"]
                result = run_tool(*args, *extra)
                self.assertEqual(result.status, 2, result)
                self.assertEqual(result.out, "")
                first, *rest = result.err.splitlines()
                self.assertTrue(first.startswith("bubblesort-growth: "), first)
                self.assertIn(problem, first)
                self.assertTrue(rest and rest[0].startswith(USAGE), result.err)

    def test_help(self):
        result = run_tool("--help")
        self.assertEqual(result.status, 0, result)
        self.assertTrue(result.out.startswith(USAGE), result.out)
        for option in ("--max N", "--csv", "--plot FILE", "--program PATH"):
            self.assertIn(option, result.out)


class ProgramLookup(unittest.TestCase):
    """The tool copied into a made-up tree, to see which bubblesort it picks."""

    def setUp(self):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="growth-lookup-"))
        self.addCleanup(shutil.rmtree, self.root)
        self.pybin = self.place("pybin/python3", sys.executable)
        self.tool = os.path.join(self.root, "tree/tools/bubblesort-growth")
        os.makedirs(os.path.dirname(self.tool))
        shutil.copy2(TOOL, self.tool)

    def place(self, relative, target):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.symlink(target, path)
        return path

    def test_program_is_found_in_order(self):
        places = {"beside": "tree/tools/bubblesort", "checkout": "tree/build/release/bubblesort",
                  "path": "pathdir/bubblesort"}
        for present, expected in ((["beside", "checkout", "path"], "beside"),
                                  (["checkout", "path"], "checkout"),
                                  (["path"], "path")):
            with self.subTest(present=present):
                for place in places.values():
                    if os.path.lexists(os.path.join(self.root, place)):
                        os.remove(os.path.join(self.root, place))
                for place in present:
                    self.place(places[place], PROGRAM)
                env = dict(os.environ, PATH=os.path.join(self.root, "pathdir") + os.pathsep
                           + os.path.dirname(self.pybin))
                # Run from the tree's root, where the table shows the path from there.
                result = run_tool("--max", "2", env=env, tool=self.tool, cwd=self.root)
                self.assertEqual(result.status, 0, result)
                self.assertIn(f"Runs of {places[expected]},", result.out)

    def test_program_option_comes_first(self):
        self.place("tree/tools/bubblesort", "/nonexistent")
        result = run_tool("--max", "2", program=PROGRAM, tool=self.tool)
        self.assertEqual(result.status, 0, result)
        self.assertEqual(shown_program(result), PROGRAM)

    def test_no_program_anywhere_exits_2_with_how_to_build_it(self):
        env = dict(os.environ, PATH=os.path.dirname(self.pybin))
        result = run_tool("--max", "2", env=env, tool=self.tool)
        self.assertEqual(result.status, 2, result)
        self.assertEqual(result.out, "")
        self.assertIn("no bubblesort program", result.err)
        self.assertIn("cmake --preset release && cmake --build --preset release", result.err)
        self.assertIn("--program PATH", result.err)


class Plot(unittest.TestCase):
    SERIES = ("compares", "worst-case swaps", "random-case swaps", "N^2", "time of a run")

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="growth-plot-")
        self.addCleanup(shutil.rmtree, self.dir)

    def test_png_and_svg_files(self):
        for name in ("growth.png", "growth.svg"):
            with self.subTest(name=name):
                path = os.path.join(self.dir, name)
                result = run_tool("--max", "64", "--plot", path, program=PROGRAM)
                self.assertEqual(result.status, 0, result)
                self.assertIn("random swaps", result.out)
                with open(path, "rb") as plot:
                    drawn = plot.read()
                if name.endswith(".png"):
                    self.assertTrue(drawn.startswith(b"\x89PNG\r\n\x1a\n"))
                    self.assertGreater(len(drawn), 1000)
                else:
                    svg = drawn.decode()
                    self.assertIn("<svg", svg)
                    for series in self.SERIES:
                        self.assertIn(f">{series}<", svg)

    def test_text_plot_on_standard_output(self):
        result = run_tool("--max", "64", "--plot", "-", program=PROGRAM)
        self.assertEqual(result.status, 0, result)
        table_end = result.out.index("not exactly a power of N")
        for series in self.SERIES:
            self.assertIn(series, result.out[table_end:])

    def test_without_a_working_gnuplot_the_table_still_prints(self):
        for gnuplot, problem in ((None, "install the package gnuplot-nox"),
                                 ("echo 'cannot draw' >&2; exit 3",
                                  "gnuplot failed (status 3): cannot draw")):
            with self.subTest(gnuplot=gnuplot):
                bin_dir = tempfile.mkdtemp(dir=self.dir)
                os.symlink(sys.executable, os.path.join(bin_dir, "python3"))
                if gnuplot is not None:
                    with open(os.path.join(bin_dir, "gnuplot"), "w") as script:
                        script.write(f"#!/bin/sh\n{gnuplot}\n")
                    os.chmod(os.path.join(bin_dir, "gnuplot"), 0o755)
                path = os.path.join(bin_dir, "growth.svg")
                result = run_tool("--max", "64", "--plot", path, program=PROGRAM,
                                  env=dict(os.environ, PATH=bin_dir), tool=TOOL)
                self.assertEqual(result.status, 1, result)
                self.assertRegex(result.out, r"(?m)^ *64 +3969 +3969 +2016 +2016 ")
                self.assertIn("not exactly a power of N", result.out)
                self.assertEqual(len(result.err.splitlines()), 1, result)
                self.assertTrue(result.err.startswith("bubblesort-growth: "), result)
                self.assertIn(problem, result.err)
                self.assertFalse(os.path.exists(path))

    def test_unwritable_plot_file(self):
        path = os.path.join(self.dir, "missing", "growth.png")
        result = run_tool("--max", "4", "--plot", path, program=PROGRAM)
        self.assertEqual(result.status, 1, result)
        self.assertIn(f"cannot write the plot to {path}", result.err)


def main():
    global PROGRAM, TOOL
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the bubblesort to measure")
    parser.add_argument("--tool", required=True, help="tools/bubblesort-growth")
    options, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(options.program)
    TOOL = os.path.abspath(options.tool)
    become_subreaper()
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
