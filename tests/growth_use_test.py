#!/usr/bin/env python3
"""Tests of tools/bubblesort-growth, wrong use, program lookup and plots.

growth_support.py gives the command line these tests take.
"""

import re
import shutil
import subprocess
import tempfile
import os
import sys
import unittest

import growth_support as support
from growth_support import (HERE, HANG_GUARD, USAGE, copy, load_tool_module, run_tool, shown_program)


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
        (["--timeout", "0"], "argument --timeout: takes a number of seconds above 0, not '0'"),
        (["--timeout", "1e3"], "not '1e3'"),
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
                extra += [] if "--program" in args else ["--program", support.PROGRAM]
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


class Output(unittest.TestCase):
    def test_a_standard_output_that_fails_ends_in_one_line(self):
        # --help and --version too: argparse alone would drop their failed write, status 0.
        for mode in ([], ["--csv"], ["--plot", "-"], ["--help"], ["--version"]):
            with self.subTest(mode=mode):
                with open("/dev/full", "w", encoding="utf-8") as full:
                    done = subprocess.run([sys.executable, support.TOOL, "--max", "4", *mode,
                                           "--program", support.PROGRAM], stdout=full,
                                          stderr=subprocess.PIPE, text=True,
                                          timeout=HANG_GUARD, check=False)
                self.assertEqual((done.returncode, done.stderr),
                                 (1, "bubblesort-growth: cannot write to standard output: No "
                                     "space left on device\n"))


class ProgramLookup(unittest.TestCase):
    """The tool copied into a made-up tree, to see which bubblesort it picks."""

    def setUp(self):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="growth-lookup-"))
        self.addCleanup(shutil.rmtree, self.root)
        self.pybin = self.place("pybin/python3", sys.executable)
        self.tool = os.path.join(self.root, "tree/tools/bubblesort-growth")
        os.makedirs(os.path.dirname(self.tool))
        shutil.copy2(support.TOOL, self.tool)
        # The checkout's layout: the lab's package beside its script.
        package = os.path.join(os.path.dirname(support.TOOL), "bubblesort_lab")
        shutil.copytree(package, os.path.join(os.path.dirname(self.tool), "bubblesort_lab"),
                        ignore=shutil.ignore_patterns("__pycache__"))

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
                    self.place(places[place], support.PROGRAM)
                env = dict(os.environ, PATH=os.path.join(self.root, "pathdir") + os.pathsep
                           + os.path.dirname(self.pybin))
                # Run from the tree's root, where the table shows the path from there.
                result = run_tool("--max", "2", env=env, tool=self.tool, cwd=self.root)
                self.assertEqual(result.status, 0, result)
                self.assertIn(f"Runs of {places[expected]},", result.out)

    def test_program_option_comes_first(self):
        self.place("tree/tools/bubblesort", "/nonexistent")
        result = run_tool("--max", "2", program=support.PROGRAM, tool=self.tool)
        self.assertEqual(result.status, 0, result)
        self.assertEqual(shown_program(result), support.PROGRAM)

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
                result = run_tool("--max", "64", "--plot", path, program=support.PROGRAM)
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
        result = run_tool("--max", "64", "--plot", "-", program=support.PROGRAM)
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
                result = run_tool("--max", "64", "--plot", path, program=support.PROGRAM,
                                  env=dict(os.environ, PATH=bin_dir), tool=support.TOOL)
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
                          program=support.PROGRAM, cwd="/")
        self.assertEqual(result.status, 0, result)
        with open(path, encoding="utf-8") as plot:
            svg = plot.read()
        for program in (support.PROGRAM, copy("both")):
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
                                r"(?: linewidth [\d.]+)?(?: (pointtype \d+))?.* title '(.*)'",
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

    def test_quotes_in_program_names_stay_text_in_the_plot(self):
        # The program's name is a series' title: gnuplot must not read any of it as a command.
        for folder in ('x"; system "touch PWNED"; print "', "x'; system 'touch PWNED'; print '"):
            with self.subTest(folder=folder):
                where = os.path.join(self.dir, folder)
                os.makedirs(where)
                program = os.path.join(where, "bubblesort")
                shutil.copy2(support.PROGRAM, program)
                path = os.path.join(self.dir, "growth.svg")
                result = run_tool("--max", "4", "--plot", path, "--compare", program,
                                  program=support.PROGRAM, cwd=self.dir)
                self.assertEqual(result.status, 0, result)
                self.assertEqual(os.listdir(self.dir).count("PWNED"), 0)
                with open(path, encoding="utf-8") as plot:
                    svg = plot.read()
                shown = folder.replace("&", "&amp;").replace('"', "&quot;").replace("'", "&#39;")
                self.assertTrue(f">worst case, {folder}/bubblesort<" in svg
                                or f">worst case, {shown}/bubblesort<" in svg, svg[-3000:])

    def test_gnuplot_strings(self):
        tool = load_tool_module()
        self.assertEqual(tool.gnuplot_text("it's"), "'it''s'")
        self.assertEqual(tool.gnuplot_text('a "b"\nc\td'), "'a \"b\" c d'")

    def test_unwritable_plot_file(self):
        path = os.path.join(self.dir, "missing", "growth.png")
        result = run_tool("--max", "4", "--plot", path, program=support.PROGRAM)
        self.assertEqual(result.status, 1, result)
        self.assertIn(f"cannot write the plot to {path}", result.err)


if __name__ == "__main__":
    support.main()
