#!/usr/bin/env python3
"""Tests of the version the scripts and the man pages carry, in the checkout and as installed.

    python3 tests/version_test.py --version 1.0.0 --checkout . --installed BUILD/installed

The checkout's scripts read the version from CMakeLists.txt; the build writes it into the
copies it installs (BUILD/installed), and into the man pages' title lines. Exits non-zero on
a failure.
"""

import argparse
import gzip
import os
import subprocess
import sys
import unittest

VERSION = None
CHECKOUT = None
INSTALLED = None
SCRIPTS = ("bubblesort-growth", "bubblesort-class")
MAN_PAGES = ("bubblesort", "bubblesort-growth", "bubblesort-class")


def differing_lines(source, installed):
    """The (source line, installed line) pairs that differ; the two must have as many."""
    source_lines, installed_lines = source.splitlines(), installed.splitlines()
    if len(source_lines) != len(installed_lines):
        return [(f"{len(source_lines)} lines", f"{len(installed_lines)} lines")]
    return [pair for pair in zip(source_lines, installed_lines) if pair[0] != pair[1]]


class Scripts(unittest.TestCase):
    def test_version_option(self):
        for name in SCRIPTS:
            for script in (os.path.join(CHECKOUT, "tools", name),
                           os.path.join(INSTALLED, name)):
                with self.subTest(script=script):
                    done = subprocess.run([script, "--version"], capture_output=True,
                                          text=True, timeout=60, check=False)
                    self.assertEqual((done.returncode, done.stdout, done.stderr),
                                     (0, f"{name} {VERSION}\n", ""))

    def test_installed_copy_differs_in_the_version_alone(self):
        for name in SCRIPTS:
            with self.subTest(script=name):
                with open(os.path.join(CHECKOUT, "tools", name), encoding="utf-8") as source, \
                        open(os.path.join(INSTALLED, name), encoding="utf-8") as installed:
                    self.assertEqual(differing_lines(source.read(), installed.read()),
                                     [("VERSION = None", f'VERSION = "{VERSION}"')])


class ManPages(unittest.TestCase):
    def test_title_line_has_the_version(self):
        for name in MAN_PAGES:
            with self.subTest(page=name):
                with open(os.path.join(CHECKOUT, "docs", f"{name}.1"), encoding="utf-8") as page:
                    source = page.read()
                with gzip.open(os.path.join(INSTALLED, f"{name}.1.gz"), "rt",
                               encoding="utf-8") as page:
                    installed = page.read()
                [(title, stamped)] = differing_lines(source, installed)
                self.assertEqual(stamped, title.replace(" bubblesort ",
                                                        f' "bubblesort {VERSION}" ', 1))
                self.assertTrue(title.startswith(f".TH {name.upper()} 1 "), title)


def main():
    global VERSION, CHECKOUT, INSTALLED
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--version", required=True, help="the version of project()")
    parser.add_argument("--checkout", required=True, help="the checkout's root")
    parser.add_argument("--installed", required=True, help="the build's installed/ folder")
    options, rest = parser.parse_known_args()
    VERSION = options.version
    CHECKOUT = os.path.abspath(options.checkout)
    INSTALLED = os.path.abspath(options.installed)
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
