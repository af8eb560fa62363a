#!/usr/bin/env python3
"""Tests of tools/bubblesort-growth, notes: what the figures show, and --no-notes.

growth_support.py gives the command line these tests take.
"""

import os
import unittest

import growth_support as support
from growth_support import (FAKE, copy, doubling, figure_blocks, fixed, load_tool_module, run_tool)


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


class CountNotes(unittest.TestCase):
    """Compares no pass could count are noted, and the run still measured."""

    TWICE = "every pass adds exactly twice the compares of the plain sort's pass"
    OVER = "neighbouring pairs a pass in one direction can compare"
    CASES = (  # copy, whether the twice note shows
        ("compare-twice", True),
        ("plain", False),
        ("cocktail", False),
        ("comb", False),
    )

    def test_the_note_shows_only_for_a_copy_that_counts_twice(self):
        for name, twice in self.CASES:
            with self.subTest(copy=name):
                result = run_tool("--max", "16", program=fixed(copy(name)))
                self.assertEqual(result.status, 0, result)
                said = " ".join(result.out.split())
                self.assertEqual(self.TWICE in said, twice, said)
                self.assertNotIn(self.OVER, said)
                if twice:
                    self.assertIn("At N = 16, every pass adds exactly twice the compares", said)
                    self.assertIn("a compare may be counted twice.", said)


def script(name, text):
    """A program for the lab: a shell script made of `text`, its N on standard input."""
    path = os.path.join(support.FIXED_DIR, name)
    with open(path, "w", encoding="utf-8") as file:
        file.write("#!/bin/sh\nread n\n" + text)
    os.chmod(path, 0o755)
    return path


class MadeUpRuns(unittest.TestCase):
    """Runs spliced or changed from the copies', for what no copy prints alone."""

    def test_every_compare_counted_three_times_is_more_than_the_pairs(self):
        # The plain sort's run, every compare count made three times as large.
        thrice = script("thrice", f"echo \"$n\" | {fixed(copy('plain'))} | awk '"
                        "/compares =[0-9]+,/ { split($0, p, \"compares =\"); split(p[2], c, \",\"); "
                        "$0 = p[1] \"compares =\" 3 * c[1] \",\" substr(p[2], length(c[1]) + 2) } "
                        "/^Number of compares = / { $0 = \"Number of compares = \" 3 * $5 } { print }'\n")
        result = run_tool("--max", "16", program=thrice)
        self.assertEqual(result.status, 0, result)
        said = " ".join(result.out.split())
        self.assertIn("At N = 16, pass #0 of the \"worst Case:\" report (line 15) adds 45 compares, "
                      "more than the N-1 = 15 neighbouring pairs a pass in one direction can "
                      "compare: a compare may be counted more than once.", said)
        self.assertNotIn("counted twice", said)

    def test_a_report_sorted_into_descending_order_is_named(self):
        # The plain sort's worst report, then the descending copy's others.
        spliced = script("spliced", f"echo \"$n\" | {fixed(copy('plain'))} | sed '/^Random Case:/,$d'\n"
                         f"echo \"$n\" | {fixed(copy('descending'))} | sed -n '/^Random Case:/,$p'\n")
        result = run_tool("--max", "8", program=spliced)
        self.assertEqual(result.status, 1, result)
        # Its random list at N = 2 happens to be in order already, so the best report shows it.
        self.assertIn("run at N = 2 failed: the \"Best Case:\" report's sorted list is out of "
                      "order at a[0] and a[1]: 2 before 1", result.err)
        self.assertRegex(result.err, r"; this run sorts into descending order; the run departs ")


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
                    result = run_tool(*args, program=support.PROGRAM)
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
                                              "\"worst Case:\" report's sorted list is out of "
                                              "order"), result.err)


if __name__ == "__main__":
    support.main()
