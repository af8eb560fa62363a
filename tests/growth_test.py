#!/usr/bin/env python3
"""Tests of tools/bubblesort-growth, run through the tool itself and the real program.

    python3 tests/growth_test.py --program BUILD/bubblesort --tool tools/bubblesort-growth \
        --copies BUILD/copies

Faulty runs use the stand-in growth_fixtures/fake-bubblesort; a learner's changed copies of
the program, right and wrong, are the copies the build makes from tests/copies. Exits non-zero
on a failure.
"""

import argparse
import atexit
import ctypes
import importlib.machinery
import fractions
import math
import os
import re
import shlex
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
EXERCISES = os.path.join(os.path.dirname(HERE), "docs", "exercises.md")
PROGRAM = None
TOOL = None
COPIES = None
# Where the programs run with a fixed clock are made, and the clock: every run of a program,
# and of every program, then sorts the same random list.
FIXED_DIR = None
FIXED_CLOCK = None  # the library, preloaded, that stops the program's clock
FIXED_TIME = "1767225600"  # 2026-01-01 00:00:00 UTC
# Only a guard against a hung tool; no test asserts on how long anything takes.
HANG_GUARD = 30
CSV_HEADER = ("N,compares,worst_swaps,random_swaps,best_swaps,seconds,random_compares,"
              "best_compares")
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
                self.assertEqual([row.N for row in rows], doubling(largest or 2048))
                for row in rows:
                    n = row.N
                    self.assertEqual((row.compares, row.random_compares, row.best_compares),
                                     ((n - 1) ** 2,) * 3, n)
                    self.assertEqual(row.worst_swaps, n * (n - 1) // 2, n)
                    self.assertEqual(row.best_swaps, 0, n)
                    self.assertTrue(0 <= row.random_swaps <= n * (n - 1) // 2, n)
                    if n >= 64:
                        # Random input: about N^2/4, many deviations from either end.
                        self.assertTrue(n * n / 8 < row.random_swaps < 3 * n * n / 8, n)
                    self.assertGreater(row.seconds, 0)

    def test_table_and_fit_at_256(self):
        result = run_tool("--max", "256", program=PROGRAM)
        self.assertEqual(result.status, 0, result)
        self.assertEqual(shown_program(result), PROGRAM)
        self.assertIn(", N = 1 to 256, doubling:", result.out)
        rows = table_rows(result.out)
        self.assertEqual([n for n, _, _ in rows], doubling(256), result)
        for n, marked, cells in rows:
            square, worst_c, random_c, best_c, pairs, worst, random, best = cells
            self.assertFalse(marked)
            self.assertEqual([square, worst_c, random_c, best_c], [(n - 1) ** 2] * 4, n)
            self.assertEqual((worst, pairs), (n * (n - 1) // 2, n * (n - 1) // 2), n)
            self.assertEqual(best, 0, n)
            self.assertTrue(0 <= random <= pairs, n)
        self.assertIn("(128 to 256)", result.out)
        [figures] = figure_blocks(result.out)
        for report in ("worst", "random", "best"):
            factor, k, _ = figures[f"{report} compares"]
            self.assertEqual(factor, f"{(255 / 127) ** 2:.2f}", report)
            self.assertTrue(2 < float(k) < 2.05, k)
        factor, k, c = figures["worst swaps"]
        self.assertEqual(factor, f"{(256 * 255) / (128 * 127):.2f}")
        self.assertLess(abs(float(k) - 2), 0.05)
        self.assertLess(abs(float(c) - 0.5), 0.1)
        self.assertEqual(figures["best swaps"], ["-", "-", "-"])
        self.assertIn("seconds", figures)
        notes = " ".join(result.out.split())
        self.assertIn("The compares are the same in all three reports", notes)
        self.assertIn("compares = (N-1)^2 for every N; (N-1)^2 is not exactly a power of N",
                      notes)
        self.assertRegex(notes, r"best swaps: 0 for every N.*not fitted")

    def test_too_few_runs_for_a_fit_or_a_doubling(self):
        result = run_tool("--max", "1", program=PROGRAM)
        self.assertEqual(result.status, 0, result)
        [figures] = figure_blocks(result.out)
        self.assertEqual(len(figures), 7, result)
        self.assertEqual(set(map(tuple, figures.values())), {("-", "-", "-")}, result)
        self.assertIn("The fit needs runs at two N of 16 or more", result.out)
        # One N shows nothing about how the compares depend on the input.
        self.assertNotIn("The compares are the same", result.out)

    def test_the_fit_takes_n_16_and_up(self):
        # At --max 32 only N = 16 and 32 are fitted: the line through them.
        result = run_tool("--max", "32", program=FAKE)
        self.assertEqual(result.status, 0, result)
        [figures] = figure_blocks(result.out)
        k = math.log2(496 / 120)
        self.assertEqual(figures["worst swaps"], ["4.13", f"{k:.2f}", f"{120 / 16 ** k:.3g}"])
        self.assertNotIn("The fit needs", result.out)

    def test_a_descending_list_with_repeats_has_its_equal_pairs_in_order(self):
        # 4, 4, 3, 3, 2, 2, 1, 1: every pair but the four of equal values is in the wrong order.
        env = dict(os.environ, GROWTH_FAULT="repeats@8")
        result = run_tool("--csv", "--max", "8", program=FAKE, env=env)
        self.assertEqual((result.status, result.err), (0, ""), result)
        self.assertEqual(csv_rows(result.out)[-1].random_swaps, pairs(8) - 4)

    def test_largest_max_is_run_last(self):
        result = run_tool("--csv", "--max", "46342", program=FAKE)
        self.assertEqual(result.status, 0, result)
        row = csv_rows(result.out)[-1]
        self.assertEqual((row.N, row.compares, row.worst_swaps),
                         (46342, 46341 ** 2, 46342 * 46341 // 2))


class Copies(unittest.TestCase):
    """A learner's copies of the program: measured when they sort, refused when not."""

    # copy: the compares of the worst, random and best report at N, where a formula holds.
    MEASURED = {
        "tail": (pairs, pairs, pairs),
        "early": (lambda n: (n - 1) ** 2, None, lambda n: max(n - 1, 0)),
        "both": (pairs, None, lambda n: max(n - 1, 0)),
        "from-back": ((lambda n: (n - 1) ** 2,) * 3),
        "until-quiet": (lambda n: n * (n - 1), None, lambda n: max(n - 1, 0)),
    }

    def test_each_change_is_measured_with_the_counts_it_gives(self):
        plain = run_tool("--csv", "--max", "64", program=fixed(PROGRAM))
        self.assertEqual((plain.status, plain.err), (0, ""), plain)
        plain_swaps = [(row.worst_swaps, row.random_swaps, row.best_swaps)
                       for row in csv_rows(plain.out)]
        for name, formulas in self.MEASURED.items():
            with self.subTest(copy=name):
                result = run_tool("--csv", "--max", "64", program=fixed(copy(name)))
                self.assertEqual((result.status, result.err), (0, ""), result)
                rows = csv_rows(result.out)
                self.assertEqual([row.N for row in rows], doubling(64))
                for row in rows:
                    counts = (row.compares, row.random_compares, row.best_compares)
                    for formula, count in zip(formulas, counts):
                        if formula is not None:
                            self.assertEqual(count, formula(row.N), (row.N, counts))
                    self.assertTrue(row.best_compares <= row.random_compares
                                    <= row.compares, (row.N, counts))
                # The same lists take the same exchanges, however the passes are cut short.
                self.assertEqual([(row.worst_swaps, row.random_swaps, row.best_swaps)
                                  for row in rows], plain_swaps)

    MEASURE = "measured"
    # copy: the verdict at --max 8, "measured" or the N and the reason of the refusal. With
    # the clock fixed, the random lists that show a fault are known.
    VERDICTS = {
        "plain": MEASURE, "tail": MEASURE, "early": MEASURE, "both": MEASURE,
        "from-back": MEASURE, "until-quiet": MEASURE, "even-odd": MEASURE,
        "cocktail": MEASURE, "equal": MEASURE,
        "no-swap-count": (2, "the \"worst Case:\" report has \"Number of swaps = 0\", fewer "
                             "than the 1 pairs in the wrong order in its incoming list"),
        "loses": (2, "the \"worst Case:\" report's sorted list does not hold the incoming "
                     "values: the incoming list has 2 once, the sorted list not at all"),
        "loses-smaller": (2, "the \"worst Case:\" report's sorted list does not hold the "
                             "incoming values: the incoming list has 1 once, the sorted list not "
                             "at all"),
        "unsorted": (4, "the \"worst Case:\" report's sorted list is out of order at places 1 "
                        "and 2 of 4 (counting from 1): 2 before 1"),
        "quiet-unprinted": (4, "the \"Random Case:\" report has \"Number of compares = 6\" "
                               "and \"Number of swaps = 3\", but its last trace line, \"End "
                               "of Pass #0\", ends \"compares =3, swaps = 3\": a pass was made "
                               "but not printed"),
        "compare-on-exchange": (2, "the \"Random Case:\" report has \"Number of compares = "
                                   "0\", fewer than N-1 = 1: no sort knows a list of N values "
                                   "is sorted without comparing each neighbouring pair once"),
    }

    def test_every_copy_is_measured_or_refused_naming_n_and_what_was_expected(self):
        built = sorted(name for name in os.listdir(COPIES) if not name.endswith(".cpp"))
        self.assertEqual(sorted(self.VERDICTS), built)
        for name, verdict in self.VERDICTS.items():
            with self.subTest(copy=name):
                result = run_tool("--csv", "--max", "8", program=fixed(copy(name)))
                ns = [row.N for row in csv_rows(result.out)]
                if verdict == self.MEASURE:
                    self.assertEqual(result.status, 0, result)
                    self.assertEqual(ns, doubling(8))
                    continue
                n, reason = verdict
                self.assertEqual(result.status, 1, result)
                self.assertEqual(result.err,
                                 f"bubblesort-growth: run at N = {n} failed: {reason}\n")
                # The runs before it are printed, as they ended.
                self.assertEqual(ns, [size for size in doubling(8) if size < n])

    def test_exchanging_equal_neighbours_is_measured_with_a_note(self):
        # Beside the plain program, whose swaps are the random lists' pairs in the wrong order.
        result = run_tool("--csv", "--max", "16", "--compare", fixed(copy("equal")),
                          program=fixed(PROGRAM))
        self.assertEqual(result.status, 0, result)
        rows = csv_rows(result.out, "program," + CSV_HEADER)
        plain = {row.N: row for row in rows if row.program == fixed(PROGRAM)}
        equal = [row for row in rows if row.program == fixed(copy("equal"))]
        self.assertEqual([(row.worst_swaps, row.best_swaps) for row in equal],
                         [(pairs(row.N), 0) for row in equal])
        extra = [row for row in equal if row.random_swaps > plain[row.N].random_swaps]
        self.assertTrue(extra, "no random list with equal values")
        first = extra[0]
        note = (f"The \"Random Case:\" report has more swaps than its incoming list has pairs "
                f"in the wrong order, at N = {', '.join(str(row.N) for row in extra)} (at "
                f"N = {first.N}: {first.random_swaps} swaps, {plain[first.N].random_swaps} "
                "pairs): the sort exchanges equal neighbours, which changes nothing in the "
                "list.")
        self.assertEqual(result.err,
                         f"bubblesort-growth: note: {fixed(copy('equal'))}: {note}\n")
        table = run_tool("--max", "16", program=fixed(copy("equal")))
        self.assertEqual((table.status, table.err), (0, ""), table)
        self.assertIn(note, " ".join(table.out.split()))


class Exercises(unittest.TestCase):
    """docs/exercises.md, end to end: each exercise's copy beside the plain program at the
    exercise's N, with every figure the page promises as the lab prints it."""

    N = 1024

    @classmethod
    def setUpClass(cls):
        with open(EXERCISES, encoding="utf-8") as page:
            cls.page = " ".join(page.read().split())
        cls.runs = {}

    def promised(self, text):
        self.assertIn(text, self.page)

    def beside_the_plain_program(self, name):
        """The plain program's and the copy's rows by N, and the figures of each."""
        if name not in self.runs:
            self.runs[name] = self.run_beside(name)
        return self.runs[name]

    def run_beside(self, name):
        result = run_tool("--max", str(self.N), "--compare", fixed(copy(name)),
                          program=fixed(PROGRAM))
        self.assertEqual((result.status, result.err), (0, ""), result)
        plain, changed = {}, {}
        for n, marked, cells in table_rows(result.out):
            (changed if marked else plain)[n] = cells
        self.assertEqual(sorted(plain), doubling(self.N))
        self.assertEqual(sorted(changed), doubling(self.N))
        plain_figures, figures = figure_blocks(result.out)
        # The swaps are the plain program's: the same lists, the same exchanges.
        for n in doubling(self.N):
            self.assertEqual(changed[n][4:], plain[n][4:], n)
        self.promised("the swaps unchanged")
        return plain, changed, plain_figures, figures

    def fit_text(self, figures, count):
        factor, k, c = figures[count]
        return f"factor {factor}, k {k} and c {c}"

    def test_1_the_settled_tail(self):
        plain, changed, plain_figures, figures = self.beside_the_plain_program("tail")
        self.promised("compares = N(N-1)/2 in every report")
        for n in doubling(self.N):
            self.assertEqual(changed[n][1:4], [pairs(n)] * 3, n)
        compares, plain_compares = changed[self.N][1], plain[self.N][1]
        self.promised(f"{compares} at N = {self.N}, which is N/(2(N-1)) = 512/1023 of the plain "
                      f"(N-1)² = {plain_compares}, a little more than half")
        self.assertEqual(fractions.Fraction(compares, plain_compares),
                         fractions.Fraction(self.N, 2 * (self.N - 1)))
        self.assertEqual(fractions.Fraction(self.N, 2 * (self.N - 1)),
                         fractions.Fraction(512, 1023))
        for report in ("random", "best"):
            self.assertEqual(figures[f"{report} compares"], figures["worst compares"])
        self.promised(f"the three reports still agree, with "
                      f"{self.fit_text(figures, 'worst compares')} (the plain program's are "
                      f"{self.fit_text(plain_figures, 'worst compares')})")

    def test_2_stop_after_a_pass_without_exchange(self):
        plain, changed, _, figures = self.beside_the_plain_program("early")
        worst, random, best = changed[self.N][1:4]
        self.assertEqual(best, self.N - 1)
        factor, k, _ = figures["best compares"]
        self.promised(f"compares = N-1, one pass that finds it sorted: {best} at N = {self.N}; "
                      f"factor {factor} per doubling, k {k}")
        self.assertEqual(worst, plain[self.N][1])
        self.promised(f"compares = (N-1)², unchanged, as every one of its N-1 passes exchanges: "
                      f"{worst} at N = {self.N}")
        self.assertTrue(best < random < worst and random > 0.9 * worst, (best, random, worst))
        self.promised(f"close to the worst case, over nine tenths of its compares at N = "
                      f"{self.N}")

    def test_3_both(self):
        _, changed, _, figures = self.beside_the_plain_program("both")
        worst, random, best = changed[self.N][1:4]
        self.promised(f"compares = N-1 ({best} at N = {self.N}), k {figures['best compares'][1]}")
        self.assertEqual(best, self.N - 1)
        self.promised(f"compares = N(N-1)/2 ({worst} at N = {self.N})")
        self.assertEqual(worst, pairs(self.N))
        self.promised(f"a little below N(N-1)/2, within a hundredth of it at N = {self.N}")
        self.assertTrue(0.99 * worst <= random < worst, (random, worst))

    def test_4_from_the_back(self):
        plain, changed, plain_figures, figures = self.beside_the_plain_program("from-back")
        self.promised("the same compares and swaps as the plain program in every row")
        for n in doubling(self.N):
            self.assertEqual(changed[n], plain[n], n)
        self.assertEqual(changed[self.N][1:4], [(self.N - 1) ** 2] * 3)
        self.assertEqual(figures, plain_figures | {"seconds": figures["seconds"]})
        self.promised(f"compares = (N-1)² in every report ({changed[self.N][1]} at N = "
                      f"{self.N}), with the plain program's "
                      f"{self.fit_text(figures, 'worst compares')}")

    def test_the_swaps_and_the_refusals(self):
        _, changed, _, _ = self.beside_the_plain_program("tail")
        self.assertEqual((changed[self.N][5], changed[self.N][7]), (pairs(self.N), 0))
        self.promised(f"N(N-1)/2 for the descending list ({changed[self.N][5]} at N = "
                      f"{self.N}), 0 for the ascending one")
        # The page's example of a refusal is the copy with that mistake's.
        reason = Copies.VERDICTS["unsorted"][1]
        self.promised(reason[reason.index("out of order at places"):])

class Compare(unittest.TestCase):
    def test_two_programs_side_by_side(self):
        # From /, where the tool shows the paths as given.
        result = run_tool("--max", "256", "--compare", copy("both"), program=PROGRAM,
                          cwd="/")
        self.assertEqual(result.status, 0, result)
        self.assertIn(f"Runs of {PROGRAM} and, in the rows marked *, of {copy('both')}, "
                      "N = 1 to 256, doubling:", result.out)
        rows = table_rows(result.out)
        self.assertEqual([(n, marked) for n, marked, _ in rows],
                         [(n, marked) for n in doubling(256) for marked in (False, True)])
        for n, marked, cells in rows:
            worst_c, _, best_c = cells[1:4]
            if marked:
                self.assertEqual((worst_c, best_c), (n * (n - 1) // 2, n - 1), n)
            else:
                self.assertEqual((worst_c, best_c), ((n - 1) ** 2, (n - 1) ** 2), n)
        plain, changed = figure_blocks(result.out)
        self.assertTrue(2 < float(plain["best compares"][1]) < 2.05, plain)
        self.assertTrue(1 < float(changed["best compares"][1]) < 1.05, changed)
        self.assertEqual(changed["best compares"][0], f"{255 / 127:.2f}")
        self.assertIn(f"\n{copy('both')} (rows marked *):\n", result.out)
        notes = " ".join(result.out.split())
        self.assertIn("The compares differ between the reports", notes)
        self.assertIn("best compares = N-1 for every N", notes)
        self.assertIn("worst compares = N(N-1)/2 for every N", notes)

    def test_csv_with_and_without_compare(self):
        result = run_tool("--csv", "--max", "8", program=PROGRAM)
        self.assertEqual((result.status, result.err), (0, ""), result)
        self.assertEqual([row.N for row in csv_rows(result.out)], doubling(8))

    def test_csv_program_column_holds_each_program_as_given(self):
        # The table shows a path inside the current folder shortened; the CSV keeps what the
        # command line said, for both programs.
        tail = copy("tail")
        folder, name = os.path.split(tail)
        build = os.path.dirname(PROGRAM)
        for cwd, given in ((folder, name), (build, "./" + os.path.relpath(tail, build)),
                           (build, tail)):
            with self.subTest(given=given):
                result = run_tool("--csv", "--max", "8", "--compare", given, program=PROGRAM,
                                  cwd=cwd)
                self.assertEqual((result.status, result.err), (0, ""), result)
                rows = csv_rows(result.out, "program," + CSV_HEADER)
                self.assertEqual([(row.program, row.N) for row in rows],
                                 [(program, n) for n in doubling(8)
                                  for program in (PROGRAM, given)])
                self.assertEqual([row.compares for row in rows if row.program == given],
                                 [pairs(n) for n in doubling(8)])

    def test_a_failed_run_of_the_second_program_names_it(self):
        result = run_tool("--csv", "--max", "4", "--compare", copy("loses"),
                          program=PROGRAM, cwd="/")
        self.assertEqual(result.status, 1, result)
        self.assertTrue(result.err.startswith(
            f"bubblesort-growth: run of {copy('loses')} at N = 2 failed: the \"worst "
            "Case:\" report's sorted list does not hold"), result.err)
        programs = [row.program for row in csv_rows(result.out, "program," + CSV_HEADER)]
        self.assertEqual(programs, [PROGRAM, copy("loses"), PROGRAM])


class Notes(unittest.TestCase):
    """The notes under the table, on figures made up for each case."""

    @classmethod
    def setUpClass(cls):
        cls.tool = load_tool_module()

    def rows(self, seconds, compares=None, worst_swaps=None, random_swaps=None, best_swaps=0):
        """Rows for N = 1 to 2048 with the plain sort's counts unless given."""
        rows = []
        for n, time_taken in zip(doubling(2048), seconds):
            counts = compares(n) if compares else ((n - 1) ** 2,) * 3
            rows.append(self.tool.Row(
                n, *counts, worst_swaps(n) if worst_swaps else n * (n - 1) // 2,
                random_swaps(n) if random_swaps else n * (n - 1) // 4, best_swaps, time_taken))
        return rows

    # seconds: mostly start-up until the last runs, whose factor is the given one.
    @staticmethod
    def seconds(last_factor, grows=True):
        early = [0.003] * 10
        return early + [0.03, 0.03 * last_factor] if grows else [0.003] * 12

    CASES = (  # name, rows' arguments, notes that must show, notes that must not
        ("short runs", {"seconds": (0.99,)},
         ["The time grew by only 0.99 over the last doubling, short of the 4 of N^2",
          "(3.0 ms at N = 1)"],
         ["near the 4", "above 4", "The time's k"]),
        ("long runs", {"seconds": (3.9,)},
         ["The time grew by 3.90 over the last doubling, near the 4 of N^2",
          "The time's k, 0.64, is lower"],
         ["short of the 4", "above 4 because"]),
        ("longer numbers", {"seconds": (4.5,)},
         ["near the 4", "It is above 4 because the numbers printed get longer"],
         ["short of the 4"]),
        ("plain sort", {"seconds": (3.9,)},
         ["The compares are the same in all three reports",
          "compares = (N-1)^2 for every N; (N-1)^2 is not exactly a power of N, so its k "
          "comes out a few hundredths above 2",
          "worst swaps = N(N-1)/2 for every N",
          "random swaps at N = 2048 are 1.00 times N^2/4",
          "best swaps: 0 for every N"],
         ["differ", "The fit needs"]),
        ("both changes", {"seconds": (3.9,),
                          "compares": lambda n: (n * (n - 1) // 2, n * (n - 1) // 3,
                                                 n - 1)},
         ["The compares differ between the reports",
          "worst compares = N(N-1)/2 for every N; N(N-1)/2 is not exactly",
          "best compares = N-1 for every N; N-1 is not exactly a power of N, so its k "
          "comes out a few hundredths above 1"],
         ["same in all three", "random compares ="]),
        ("swaps off their formulas", {"seconds": (3.9,), "worst_swaps": lambda n: n * n,
                                      "random_swaps": lambda n: n * n // 3, "best_swaps": 1},
         [],
         ["worst swaps =", "random swaps at", "best swaps: 0"]),
    )

    def test_each_note_prints_only_when_the_figures_bear_it_out(self):
        for name, arguments, shown, hidden in self.CASES:
            with self.subTest(case=name):
                arguments = dict(arguments)
                arguments["seconds"] = self.seconds(*arguments["seconds"])
                notes = " ".join(self.tool.notes(self.rows(**arguments), {}))
                for text in shown:
                    self.assertIn(text, notes)
                for text in hidden:
                    self.assertNotIn(text, notes)

    def test_too_few_runs(self):
        rows = self.rows([0.003])
        notes = " ".join(self.tool.notes(rows, {}))
        self.assertIn("The fit needs runs at two N of 16 or more: --max 32 or more.", notes)
        self.assertNotIn("The time", notes)


class NoNotes(unittest.TestCase):
    """--no-notes: the table and the figures alone, for a class to reason from them."""

    # Each kind of note: on the compares, the swaps, the time, and equal neighbours exchanged.
    NOTES = ("The compares are the same", "compares = (N-1)^2", "worst swaps =",
             "best swaps: 0", "The time grew", "more swaps than")

    def test_every_note_is_left_out_on_both_outputs(self):
        for mode in ("table", "--csv"):
            for no_notes in (False, True):
                with self.subTest(mode=mode, no_notes=no_notes):
                    args = ["--max", "16", "--compare", fixed(copy("equal"))]
                    args += (["--csv"] if mode == "--csv" else [])
                    args += (["--no-notes"] if no_notes else [])
                    result = run_tool(*args, program=PROGRAM)
                    self.assertEqual(result.status, 0, result)
                    said = " ".join((result.out + result.err).split())
                    if not no_notes:
                        # Without the option these runs have notes of every kind.
                        expected = self.NOTES if mode == "table" else self.NOTES[-1:]
                        for note in expected:
                            self.assertIn(note, said)
                        continue
                    for note in self.NOTES:
                        self.assertNotIn(note, said)
                    self.assertEqual(result.err, "")
                    if mode == "table":
                        blocks = figure_blocks(result.out)
                        self.assertEqual([len(block) for block in blocks], [7, 7], result)
                        self.assertTrue(result.out.splitlines()[-1].startswith("seconds"))

    def test_a_refusal_still_prints(self):
        env = dict(os.environ, GROWTH_FAULT="first-pair@4")
        result = run_tool("--no-notes", "--max", "8", program=FAKE, env=env)
        self.assertEqual(result.status, 1, result)
        self.assertTrue(result.err.startswith("bubblesort-growth: run at N = 4 failed: the "
                                              "\"Best Case:\" report's sorted list is out of "
                                              "order"), result.err)


class Streaming(unittest.TestCase):
    def test_lists_summary_lines_and_trace_counts_are_found_wherever_the_chunks_end(self):
        tool = load_tool_module()
        # At N = 12 a trace line is longer than a summary line, so a cut in it leaves more
        # than a line's start to carry over.
        text = subprocess.run([PROGRAM], input=b"12\n", capture_output=True,
                              check=True).stdout
        whole = tool.Reports(12)
        whole.feed(text)
        whole.end()
        counts = whole.row()
        self.assertEqual((counts["worst_compares"], counts["worst_swaps"],
                          counts["best_swaps"]), (121, 66, 0))
        for report in whole.counts.values():
            self.assertEqual(report["sorted"], sorted(report["incoming"]))
        self.assertEqual(whole.counts["worst"]["incoming"], list(range(12, 0, -1)))
        self.assertEqual(whole.last_traces, {
            "worst": ("End of Pass #10", 121, 66),
            "random": ("End of Pass #10", 121, counts["random_swaps"]),
            "best": ("End of Pass #10", 121, 0)})
        found = (counts, whole.counts, whole.last_traces)
        # Also with each summary right under its sorted list, where a list's line end is
        # the end of the line before a summary line.
        compact = text.replace(b", \n\nNumber of elements", b", \nNumber of elements")
        self.assertNotEqual(compact, text)
        for output in (text, compact):
            for cut in range(len(output) + 1):
                parts = tool.Reports(12)
                parts.feed(output[:cut])
                parts.feed(output[cut:])
                parts.end()
                self.assertEqual((parts.row(), parts.counts, parts.last_traces), found, cut)
        bytewise = tool.Reports(12)
        for index in range(len(text)):
            bytewise.feed(text[index:index + 1])
        bytewise.end()
        self.assertEqual((bytewise.row(), bytewise.counts, bytewise.last_traces), found)

    def test_a_list_longer_than_n_numbers_can_be_is_not_held(self):
        tool = load_tool_module()
        reports = tool.Reports(4)
        reports.feed(b"worst Case:\nOur original list of 4 numbers (unsorted):\n")
        with self.assertRaisesRegex(tool.RunFailed, "incoming list is longer than N = 4"):
            for _ in range(100):
                reports.feed(b"1, " * 1000)

    def test_the_289_mb_of_a_run_at_4096_are_not_held(self):
        # The run at N = 4096 prints about 289 MB; the tool's peak memory must stay far below.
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
        ("fewer-swaps", 32, "the \"Random Case:\" report has \"Number of swaps = 255\", "
                            "fewer than the 256 pairs in the wrong order in its incoming list"),
        ("first-pair", 8, "the \"Best Case:\" report's sorted list is out of order at places 1 "
                          "and 2 of 8 (counting from 1): 2 before 1"),
        ("values", 4, "the \"Random Case:\" report's sorted list does not hold the incoming "
                      "values: the incoming list has 2 twice, the sorted list once"),
        ("fewer-compares", 8, "the \"worst Case:\" report has \"Number of compares = 27\", "
                              "fewer than its \"Number of swaps = 28\": every exchange follows "
                              "a compare"),
        ("below-n-1", 8, "the \"Best Case:\" report has \"Number of compares = 6\", fewer than "
                         "N-1 = 7: no sort knows a list of N values is sorted without comparing "
                         "each neighbouring pair once"),
        ("unprinted", 16, "the \"Random Case:\" report has \"Number of compares = 225\" and "
                          "\"Number of swaps = 64\", but its last trace line, \"End of Pass "
                          "#14\", ends \"compares =210, swaps = 64\": a pass was made but not "
                          "printed"),
        ("elements", 8, "the \"worst Case:\" report says N = 9"),
        ("heading", 8, "the \"worst Case:\" report says N = 9 above its incoming list"),
        ("repeat", 4, "the output has two \"worst Case:\" reports"),
        ("no-report", 4, "the output has no \"Best Case:\" report"),
        ("no-line", 16, "the \"Random Case:\" report has no \"Number of swaps\" line"),
        ("no-list", 16, "the \"Best Case:\" report has no sorted list"),
        ("short-list", 8, "the \"Best Case:\" report's sorted list holds 7 numbers, not N = 8"),
        # A wrong count while the program still runs: the tool has to stop it.
        ("hang", 16, "the \"worst Case:\" report has \"Number of swaps = 119\", fewer than "
                     "the 120 pairs in the wrong order in its incoming list"),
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
                self.assertEqual([row.N for row in csv_rows(result.out)],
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

    def test_a_reader_that_goes_away_ends_the_tool_quietly(self):
        # As `bubblesort-growth | head -1`: the tool's next line finds no reader. The stand-in
        # holds the run at N = 2 until the reader is gone, so that a line is still to come.
        gate = os.path.join(tempfile.mkdtemp(prefix="growth-gate-"), "gate")
        self.addCleanup(shutil.rmtree, os.path.dirname(gate))
        os.mkfifo(gate)
        for mode in ([], ["--csv"]):
            with self.subTest(mode=mode):
                env = dict(os.environ, GROWTH_FAULT="gate@2", GROWTH_GATE=gate)
                tool = subprocess.Popen([sys.executable, TOOL, *mode, "--max", "4",
                                         "--program", FAKE], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, start_new_session=True)
                # Read and write ends at once: opening it does not wait for the stand-in.
                opener = os.open(gate, os.O_RDWR)
                try:
                    first = tool.stdout.readline()
                    tool.stdout.close()
                    os.write(opener, b"go\n")
                    try:
                        err = tool.communicate(timeout=HANG_GUARD)[1]
                    except subprocess.TimeoutExpired:
                        os.killpg(tool.pid, signal.SIGKILL)
                        raise
                finally:
                    os.close(opener)
                self.assertTrue(first.startswith(b"Runs of" if not mode else b"N,"), first)
                self.assertEqual(tool.returncode, -signal.SIGPIPE)
                self.assertEqual(err, b"")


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
        (["--compare", "/nonexistent/copy"],
         "--compare /nonexistent/copy does not exist; docs/exercises.md shows how"),
        (["--compare"], "argument --compare: expected one argument"),
    )

    def test_wrong_use_exits_2_naming_the_problem_and_showing_the_usage(self):
        for args, problem in self.CASES:
            with self.subTest(args=args):
                # A small --max, so that use taken for right ends quickly, and a program
                # wherever the tool is.
                extra = [] if "--max" in args else ["--max", "4"]
                extra += [] if "--program" in args else ["--program", PROGRAM]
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
        for option in ("--max N", "--csv", "--no-notes", "--plot FILE", "--program PATH",
                       "--compare PROGRAM"):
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
    SERIES = ("worst case", "random case", "best case", "N^2", "N^2/2", "N^2/4", "N",
              "time of a run", "N^2 through the last run")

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
        table_end = result.out.index("The time grew")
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
                self.assertRegex(result.out, r"(?m)^ *64 +3969 +3969 +3969 +3969 +2016 +2016 ")
                self.assertIn("not exactly a power of N", result.out)
                self.assertEqual(len(result.err.splitlines()), 1, result)
                self.assertTrue(result.err.startswith("bubblesort-growth: "), result)
                self.assertIn(problem, result.err)
                self.assertFalse(os.path.exists(path))

    def test_both_programs_in_one_plot(self):
        path = os.path.join(self.dir, "growth.svg")
        result = run_tool("--max", "64", "--plot", path, "--compare", copy("both"),
                          program=PROGRAM, cwd="/")
        self.assertEqual(result.status, 0, result)
        with open(path, encoding="utf-8") as plot:
            svg = plot.read()
        for program in (PROGRAM, copy("both")):
            for series in ("worst case", "random case", "best case", "time"):
                self.assertIn(f">{series}, {program}<", svg)
        for guide in ("N^2", "N^2/2", "N^2/4", "N", "N^2 through the last run"):
            self.assertIn(f">{guide}<", svg)

    def test_series_are_told_apart_without_colour(self):
        tool = load_tool_module()
        programs = []
        for index, path in enumerate(("first", "second")):
            program = tool.Program(path, path, "*" if index else "")
            program.rows = [tool.Row(n, n * n, n * n, n, n * n, n * n // 2, 0, 0.001 * n * n)
                            for n in (1, 2, 4, 8)]
            programs.append(program)
        script = tool.gnuplot_script(programs, "growth.svg")
        styles = {}
        for line in script.splitlines():
            plotted = re.search(r"with (?:lines|linespoints) (dashtype \d+)"
                                r"(?: linewidth [\d.]+)?(?: (pointtype \d+))?.* title \"(.*)\"",
                                line)
            if plotted:
                dash, point, title = plotted.groups()
                styles[title] = (dash, point)
        for series in ("worst case", "random case", "best case", "time"):
            first, second = styles[f"{series}, first"], styles[f"{series}, second"]
            self.assertNotEqual(first[0], second[0], series)
            self.assertNotEqual(first[1], second[1], series)
        guide_dashes = {styles[guide][0] for guide in ("N^2", "N^2/2", "N^2/4", "N")}
        series_dashes = {dash for title, (dash, point) in styles.items() if point}
        self.assertEqual(len(guide_dashes), 1)
        self.assertFalse(guide_dashes & series_dashes, styles)
        # The time panel spans the measured times, not the reference line's.
        low, high = map(float, re.search(r"set yrange \[(.*):(.*)\]", script).groups())
        self.assertTrue(low < 0.001 and 0.064 < high < 0.2, (low, high))
        self.assertIn("N = 1 has counts of 0, which log axes cannot show", script)

    def test_unwritable_plot_file(self):
        path = os.path.join(self.dir, "missing", "growth.png")
        result = run_tool("--max", "4", "--plot", path, program=PROGRAM)
        self.assertEqual(result.status, 1, result)
        self.assertIn(f"cannot write the plot to {path}", result.err)


def main():
    global PROGRAM, TOOL, COPIES, FIXED_DIR, FIXED_CLOCK
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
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
    become_subreaper()
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
