#!/usr/bin/env python3
"""Tests of tests/largest_run.py, the check of the run at N = 46342, on made-up output: what it
must find wrong in a run's text and in how the run ended. Exits non-zero on a failure.

    python3 tests/largest_run_test.py
"""
import os
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import largest_run  # noqa: E402  (found beside this file)

N = largest_run.N
SWAPS = {"worst Case:": largest_run.WORST_SWAPS, "Random Case:": 536870912, "Best Case:": 0}


def report(title, last_values):
    """One report as the program prints it, but for the lists, which only the last trace line's
    is read of."""
    swaps = SWAPS[title]
    counts = f"compares ={largest_run.COMPARES}, swaps = {swaps}"
    return "\n".join([
        "", title, "*" * 34, f"Our original list of {N} numbers (unsorted):", "3, 2, 1, ",
        "End of Pass #0: 2, 1, 3, compares =2, swaps = 1",
        f"End of Pass #{N - 2}: " + "".join(f"{value}, " for value in last_values) + counts,
        "", f"Our Bubblesort of {N} numbers:", "1, 2, 3, ", "",
        f"Number of elements (N) = {N}", f"Number of compares = {largest_run.COMPARES}",
        f"Number of swaps = {swaps}", "What behavior in terms of N does your # of compares imply????",
    ]) + "\n"


def output(last_values=range(1, N + 1)):
    return "N? " + "".join(report(title, last_values) for title in largest_run.TITLES)


def problems_of(text, chunk=1 << 20):
    reader = largest_run.Reader()
    data = text.encode()
    for start in range(0, len(data), chunk):
        reader.feed(data[start:start + chunk])
    return largest_run.check(reader)


class Check(unittest.TestCase):
    def test_a_right_run_has_no_problems(self):
        self.assertEqual(problems_of(output()), [])
        self.assertEqual(problems_of(output(), chunk=4093), [], "lines cut across chunks")

    def test_a_last_trace_line_out_of_order(self):
        values = list(range(1, N + 1))
        values[100], values[101] = values[101], values[100]
        self.assertIn("worst Case: last trace line does not hold 46342 values in ascending order",
                      problems_of(output(values)))

    def test_a_last_trace_line_one_value_short(self):
        self.assertIn("Best Case: last trace line does not hold 46342 values in ascending order",
                      problems_of(output(range(1, N))))


class ExitStatus(unittest.TestCase):
    """The script on a program that prints a right run and then ends with a given status."""

    def run_on_program(self, status):
        with tempfile.TemporaryDirectory(prefix="largest-run-") as folder:
            text = os.path.join(folder, "output")
            with open(text, "w", encoding="ascii") as file:
                file.write(output())
            program = os.path.join(folder, "program")
            with open(program, "w", encoding="ascii") as file:
                file.write(f"#!/bin/sh\ncat >/dev/null\ncat '{text}'\nexit {status}\n")
            os.chmod(program, stat.S_IRWXU)
            return subprocess.run([sys.executable, largest_run.__file__, program],
                                  capture_output=True, text=True, timeout=120, check=False)

    def test_status_zero_passes(self):
        done = self.run_on_program(0)
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_another_status_fails(self):
        done = self.run_on_program(3)
        self.assertEqual(done.returncode, 1, "expected a run that ended with status 3 to fail")
        self.assertIn("FAILED: exit status 3", done.stderr)


if __name__ == "__main__":
    unittest.main()
