#!/usr/bin/env python3
"""The README's two commands, as a newcomer on Debian 12 types them.

    tests/readme_test.py [CHECKOUT]

The commands are the first two indented blocks after "On Debian 12". The first must build and
start the program in a scratch copy of the checkout (CHECKOUT, by default the one this file is
in), which then reads 3 and prints its three reports; the second must be tests/run, the test
command, which .ci/run runs. Exits non-zero on a failure.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECKOUT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACKAGES = "`apt-get install g++ cmake ninja-build`"
# What a copy leaves out: builds, installed npm packages, the history.
LEFT_OUT = ("build", "node_modules", ".git")


class ReadmeError(Exception):
    pass


def commands(readme):
    """The README's first two commands, each the lines of its indented block, and the text
    before the first, where what it needs is said."""
    at = readme.find("On Debian 12")
    if at < 0:
        raise ReadmeError('the README has no "On Debian 12"')
    blocks, block, before = [], [], ""
    for line in readme[at:].splitlines():
        if line.startswith("    ") and line.strip():
            block.append(line[4:])
        elif block and not line.strip():
            continue  # a blank line inside or after a block
        else:
            if block:
                blocks.append(block)
                block = []
                if len(blocks) == 2:
                    break
            if not blocks:
                before += line + "\n"
    if block and len(blocks) < 2:
        blocks.append(block)
    if len(blocks) < 2:
        raise ReadmeError(f'the README has {len(blocks)} indented blocks after "On Debian 12", '
                          "expected two: the command that builds and starts the program, and "
                          "the test command")
    return blocks[0], blocks[1], before


def readme_text():
    with open(os.path.join(CHECKOUT, "README.md"), encoding="utf-8") as file:
        return file.read()


def scratch_copy(into):
    shutil.copytree(CHECKOUT, into, symlinks=True, ignore=shutil.ignore_patterns(*LEFT_OUT))


class Commands(unittest.TestCase):
    """How the commands are read, on READMEs that hold them and ones that do not."""

    GOOD = ("# bubblesort\n\nOn Debian 12, this builds it (it needs\n" + PACKAGES + "):\n\n"
            "    cmake --preset release && build/release/bubblesort\n\n"
            "and this tests it:\n\n    tests/run\n\nThe rest.\n\n    other\n")

    def test_the_first_two_blocks_after_the_heading(self):
        first, second, before = commands("    before\n\n" + self.GOOD)
        self.assertEqual(first, ["cmake --preset release && build/release/bubblesort"])
        self.assertEqual(second, ["tests/run"])
        self.assertIn(PACKAGES, " ".join(before.split()))

    def test_readmes_that_do_not_hold_them(self):
        for name, readme, expected in (
            ("no heading", self.GOOD.replace("On Debian 12", "On Debian"), "no \"On Debian 12\""),
            ("one block", self.GOOD.split("and this")[0], "1 indented blocks"),
            ("none", "On Debian 12, nothing.\n", "0 indented blocks"),
        ):
            with self.subTest(name), self.assertRaises(ReadmeError) as raised:
                commands(readme)
            self.assertIn(expected, str(raised.exception))


class Readme(unittest.TestCase):
    """The README in the checkout."""

    def setUp(self):
        self.first, self.second, self.before = commands(readme_text())

    def test_the_first_command_says_what_it_needs(self):
        self.assertEqual(len(self.first), 1, f"expected the first command on one line: {self.first}")
        self.assertIn(PACKAGES, " ".join(self.before.split()),
                      "the line before the first command no longer says what it needs")

    def test_the_second_command_is_the_test_command(self):
        self.assertEqual(self.second, ["tests/run"], "the README's test command is not tests/run, "
                         "which .ci/run runs")

    def test_the_first_command_builds_and_starts_the_program(self):
        with tempfile.TemporaryDirectory(prefix="bubblesort-readme-") as scratch:
            copy = os.path.join(scratch, "checkout")
            scratch_copy(copy)
            done = subprocess.run(["bash", "-ec", self.first[0]], cwd=copy, input="3\n",
                                  capture_output=True, text=True, timeout=900, check=False)
        self.assertEqual(done.returncode, 0, f"{self.first[0]!r} failed:\n{done.stderr[-3000:]}")
        for line in ("worst Case:", "Random Case:", "Best Case:", "Number of swaps = 3"):
            self.assertIn(f"\n{line}\n", done.stdout,
                          f"{self.first[0]!r} with 3 as input printed no line {line!r}")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        CHECKOUT = os.path.abspath(sys.argv.pop(1))
    unittest.main()
