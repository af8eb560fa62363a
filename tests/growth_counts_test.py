#!/usr/bin/env python3
"""Tests of tools/bubblesort-growth, counts, copies and exercises: the lab's figures on the real program, the
learner's copies and docs/exercises.md.

growth_support.py gives the command line these tests take.
"""

import fractions
import math
import os
import unittest

import growth_support as support
from growth_support import (CSV_HEADER, EXERCISES, FAKE, copy, csv_rows, doubling, figure_blocks,
                            fixed, pairs, run_tool, shown_program, table_rows)


class Counts(unittest.TestCase):
    def test_csv_rows_hold_the_exact_counts_for_each_n(self):
        for largest in (None, 1, 48, 64):
            with self.subTest(max=largest):
                args = ["--csv"] + ([] if largest is None else ["--max", str(largest)])
                result = run_tool(*args, program=support.PROGRAM)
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
        result = run_tool("--max", "256", program=support.PROGRAM)
        self.assertEqual(result.status, 0, result)
        self.assertEqual(shown_program(result), support.PROGRAM)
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
        result = run_tool("--max", "1", program=support.PROGRAM)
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
        result = run_tool("--csv", "--no-notes", "--max", "8", program=FAKE, env=env)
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
        plain = run_tool("--csv", "--max", "64", program=fixed(support.PROGRAM))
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
    # The copies of a sort the lab does not know: measured, with a note on where they depart
    # from the known sort they follow longest.
    UNKNOWN = "unknown"
    # copy: the verdict at --max 8: measured, or the N, the start of the reason and the name
    # of the refusal. With the clock fixed, the random lists that show a fault are known.
    VERDICTS = {
        "plain": MEASURE, "tail": MEASURE, "early": MEASURE, "both": MEASURE,
        "from-back": MEASURE, "until-quiet": MEASURE, "equal": MEASURE,
        "from-back-shrinking": MEASURE, "from-back-early-exit": MEASURE,
        "from-back-both": MEASURE, "from-back-until-quiet": MEASURE,
        "even-odd": UNKNOWN, "cocktail": UNKNOWN, "comb": UNKNOWN, "compare-twice": UNKNOWN,
        "descending": (2, "the \"worst Case:\" report's sorted list is out of order at a[0] "
                          "and a[1]: 2 before 1; this run sorts into descending order, or makes "
                          "no exchange; the run departs", "unsorted"),
        "no-swap-count": (2, "the \"worst Case:\" report's pass #0 (line 15) changed 2 places "
                             "of the incoming list, but its swaps rose by 0: an exchange changes "
                             "at most two places, so exchanges were made but not counted",
                          "swaps-uncounted"),
        "loses": (2, "the \"worst Case:\" report's sorted list does not hold the incoming "
                     "values: the incoming list has 2 once, the sorted list not at all; the run "
                     "departs from the plain sort at pass #0 of the \"worst Case:\" report (line "
                     "15): a[1] holds 1 where that sort's pass gives 2", "values-lost"),
        "loses-smaller": (2, "the \"worst Case:\" report's sorted list does not hold the "
                             "incoming values: the incoming list has 1 once, the sorted list not "
                             "at all", "values-lost"),
        "unsorted": (4, "the \"worst Case:\" report's sorted list is out of order at a[0] and "
                        "a[1]: 2 before 1; the run stops after pass #1, which still made "
                        "exchanges: often an early exit that looks at the pass's last compare "
                        "only, instead of at all of them (its flag reset inside the inner loop); "
                        "the run departs from the plain sort at pass #2 of the "
                        "\"worst Case:\" report (line 18): the run makes no pass #2, where that "
                        "sort makes one", "unsorted"),
        "late-start": (2, "the \"worst Case:\" report's sorted list is out of order at a[0] "
                          "and a[1]: 2 before 1; this run sorts into descending order, or makes "
                          "no exchange; the run departs from the plain sort at pass #0 "
                          "of the \"worst Case:\" report (line 15): a[0] holds 2 where that "
                          "sort's pass gives 1", "unsorted"),
        "quiet-unprinted": (2, "the \"Random Case:\" report has no trace line: a sort of N = 2 "
                               "values makes at least one pass", "pass-unprinted"),
        "compare-on-exchange": (2, "the \"Random Case:\" report has \"Number of compares = "
                                   "0\", fewer than N-1 = 1: no sort knows a list of N values "
                                   "is sorted without comparing each neighbouring pair once",
                                "compares-below-n-1"),
        "trace-twice": (2, "the \"worst Case:\" report's line 16, \"End of Pass #0\", is its "
                           "pass #1: trace lines are numbered 0, 1, 2, ... in order, one line a "
                           "pass", "pass-numbering"),
        "debug-cout": (2, "line 55, \"pass 0 done, swaps so far 1\", is not a line the program "
                          "prints: write debug lines to std::cerr", "foreign-line"),
    }

    def test_every_copy_is_measured_or_refused_naming_n_and_what_was_expected(self):
        built = sorted(name for name in os.listdir(support.COPIES) if not name.endswith(".cpp"))
        self.assertEqual(sorted(self.VERDICTS), built)
        for name, verdict in self.VERDICTS.items():
            with self.subTest(copy=name):
                result = run_tool("--csv", "--max", "8", program=fixed(copy(name)))
                ns = [row.N for row in csv_rows(result.out)]
                if verdict in (self.MEASURE, self.UNKNOWN):
                    self.assertEqual(result.status, 0, result)
                    self.assertEqual(ns, doubling(8))
                    self.assertEqual("This sort is none of those the lab knows" in result.err,
                                     verdict == self.UNKNOWN, result.err)
                    continue
                n, reason, refusal = verdict
                self.assertEqual(result.status, 1, result)
                self.assertTrue(result.err.startswith(
                    f"bubblesort-growth: run at N = {n} failed: {reason}"), result.err)
                self.assertTrue(result.err.endswith(f" (refusal: {refusal})\n"), result.err)
                # The runs before it are printed, as they ended.
                self.assertEqual(ns, [size for size in doubling(8) if size < n])

    def test_exchanging_equal_neighbours_is_measured_with_a_note(self):
        # Beside the plain program, whose swaps are the random lists' pairs in the wrong order.
        result = run_tool("--csv", "--max", "16", "--compare", fixed(copy("equal")),
                          program=fixed(support.PROGRAM))
        self.assertEqual(result.status, 0, result)
        rows = csv_rows(result.out, "program," + CSV_HEADER)
        plain = {row.N: row for row in rows if row.program == fixed(support.PROGRAM)}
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
        cls.notes = {}

    def promised(self, text):
        self.assertIn(text, self.page)

    def beside_the_plain_program(self, name, same_swaps=True):
        """The plain program's and the copy's rows by N, and the figures of each."""
        if name not in self.runs:
            self.runs[name] = self.run_beside(name, same_swaps)
        return self.runs[name]

    def run_beside(self, name, same_swaps):
        result = run_tool("--max", str(self.N), "--compare", fixed(copy(name)),
                          program=fixed(support.PROGRAM))
        self.assertEqual((result.status, result.err), (0, ""), result)
        self.notes[name] = " ".join(result.out.split())
        plain, changed = {}, {}
        for n, marked, cells in table_rows(result.out):
            (changed if marked else plain)[n] = cells
        self.assertEqual(sorted(plain), doubling(self.N))
        self.assertEqual(sorted(changed), doubling(self.N))
        plain_figures, figures = figure_blocks(result.out)
        if same_swaps:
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

    def test_5_a_comb_sort(self):
        plain, changed, _, figures = self.beside_the_plain_program("comb", same_swaps=False)
        worst, _, best = changed[self.N][1:4]
        factor, k, _ = figures["worst compares"]
        self.promised(f"far fewer compares: {worst} in the worst case at N = {self.N}, against "
                      f"the plain program's {plain[self.N][1]}, and {best} in the best case; "
                      f"factor {factor} per doubling, k {k} in the worst case")
        self.promised(f"far fewer swaps: {changed[self.N][5]} in the worst case at N = "
                      f"{self.N}, against the {pairs(self.N)} pairs in the wrong order, with "
                      "the note \"an exchange here put right more than one pair in the wrong "
                      "order: this sort exchanges values that are not neighbours\"")
        self.assertIn("an exchange here put right more than one pair in the wrong order: this "
                      "sort exchanges values that are not neighbours.", self.notes["comb"])
        self.assertIn("This sort is none of those the lab knows", self.notes["comb"])
        # The exercise's code is the copy's pass.
        with open(os.path.join(support.HERE, "copies", "comb.cpp"), encoding="utf-8") as code:
            self.promised(" ".join(code.read().split()))

    def test_the_copies_are_built_and_told_as_the_lab_tells_them(self):
        self.promised("g++ -std=c++20 -O2 -Wall -Wextra -g -fsanitize=address,undefined -o "
                      "~/sort-lab/tail ~/sort-lab/tail.cpp")
        self.promised("A debug line of your own goes to `std::cerr`")
        for name in ("early", "both", "from-back", "comb"):
            self.promised(f"`cp main.cpp ~/sort-lab/{name}.cpp`")
        # The line where the pass starts, as main.cpp now has it.
        with open(os.path.join(support.HERE, "copies", "plain.cpp"), encoding="utf-8") as code:
            first = code.readline().strip()
        with open(os.path.join(os.path.dirname(support.HERE), "main.cpp"),
                  encoding="utf-8") as program:
            lines = [line.strip() for line in program]
        self.assertEqual(lines.count(first), 1, first)
        self.promised(f"its pass starts at line {lines.index(first) + 1}, `{first}`")

    def test_the_swaps_and_the_refusals(self):
        _, changed, _, _ = self.beside_the_plain_program("tail")
        self.assertEqual((changed[self.N][5], changed[self.N][7]), (pairs(self.N), 0))
        self.promised(f"N(N-1)/2 for the descending list ({changed[self.N][5]} at N = "
                      f"{self.N}), 0 for the ascending one")
        # The page's example of a refusal is the copy with that mistake's.
        reason = Copies.VERDICTS["unsorted"][1]
        self.promised(reason[reason.index("out of order at"):reason.index(";")])


class Compare(unittest.TestCase):
    def test_two_programs_side_by_side(self):
        # From /, where the tool shows the paths as given.
        result = run_tool("--max", "256", "--compare", copy("both"), program=support.PROGRAM,
                          cwd="/")
        self.assertEqual(result.status, 0, result)
        self.assertIn(f"Runs of {support.PROGRAM} and, in the rows marked *, of {copy('both')}, "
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
        result = run_tool("--csv", "--max", "8", program=support.PROGRAM)
        self.assertEqual((result.status, result.err), (0, ""), result)
        self.assertEqual([row.N for row in csv_rows(result.out)], doubling(8))

    def test_csv_program_column_holds_each_program_as_given(self):
        # The table shows a path inside the current folder shortened; the CSV keeps what the
        # command line said, for both programs.
        tail = copy("tail")
        folder, name = os.path.split(tail)
        build = os.path.dirname(support.PROGRAM)
        for cwd, given in ((folder, name), (build, "./" + os.path.relpath(tail, build)),
                           (build, tail)):
            with self.subTest(given=given):
                result = run_tool("--csv", "--max", "8", "--compare", given, program=support.PROGRAM,
                                  cwd=cwd)
                self.assertEqual((result.status, result.err), (0, ""), result)
                rows = csv_rows(result.out, "program," + CSV_HEADER)
                self.assertEqual([(row.program, row.N) for row in rows],
                                 [(program, n) for n in doubling(8)
                                  for program in (support.PROGRAM, given)])
                self.assertEqual([row.compares for row in rows if row.program == given],
                                 [pairs(n) for n in doubling(8)])

    def test_a_failed_run_of_the_second_program_names_it(self):
        result = run_tool("--csv", "--max", "4", "--compare", copy("loses"),
                          program=support.PROGRAM, cwd="/")
        self.assertEqual(result.status, 1, result)
        self.assertTrue(result.err.startswith(
            f"bubblesort-growth: run of {copy('loses')} at N = 2 failed: the \"worst "
            "Case:\" report's sorted list does not hold"), result.err)
        programs = [row.program for row in csv_rows(result.out, "program," + CSV_HEADER)]
        self.assertEqual(programs, [support.PROGRAM, copy("loses"), support.PROGRAM])


if __name__ == "__main__":
    support.main()
