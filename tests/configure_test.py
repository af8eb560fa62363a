#!/usr/bin/env python3
"""Tests of configuring a new build folder: a compiler named by name on CMake's command line
configures it, and a folder whose compiler is gone since stops with the reason.

    python3 tests/configure_test.py --checkout . --compiler g++

Exits non-zero on a failure.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECKOUT = None
COMPILER = None


def configure(folder, *options):
    return subprocess.run(["cmake", "-S", CHECKOUT, "-B", folder, "-G", "Ninja", *options],
                          capture_output=True, text=True, check=False)


class Configure(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="configure-test-")

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def test_a_compiler_named_by_name(self):
        folder = os.path.join(self.scratch, "named")
        done = configure(folder, f"-DCMAKE_CXX_COMPILER={COMPILER}")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        # Configured again, the folder keeps the compiler's path.
        done = configure(folder)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_a_compiler_gone_since(self):
        # A compiler of its own, a link to the real one, so that it can be taken away.
        own = os.path.join(self.scratch, "bin", "c++")
        os.makedirs(os.path.dirname(own))
        os.symlink(shutil.which(COMPILER), own)
        folder = os.path.join(self.scratch, "gone")
        done = configure(folder, f"-DCMAKE_CXX_COMPILER={own}")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        os.remove(own)
        done = configure(folder)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn(f"was configured with the compiler {own}, which is no longer there",
                      " ".join((done.stdout + done.stderr).split()))


def main():
    global CHECKOUT, COMPILER
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--checkout", required=True)
    parser.add_argument("--compiler", required=True, help="a compiler's name, found on PATH")
    options, rest = parser.parse_known_args()
    CHECKOUT, COMPILER = os.path.abspath(options.checkout), options.compiler
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
