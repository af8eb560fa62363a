#!/usr/bin/env python3
"""Tests of tools/bubblesort-growth, streaming and faulty programs: the output read as it comes, and runs that
go wrong.

growth_support.py gives the command line these tests take.
"""

import importlib
import shutil
import signal
import subprocess
import tempfile
import time
import os
import pty
import termios
import sys
import unittest

import growth_support as support
from growth_support import (FAKE, HANG_GUARD, csv_rows, doubling, load_tool_module, run_tool)


def traces(reports):
    """Each report's last trace line: its name and counts."""
    return {key: trace[:3] for key, trace in reports.last_traces.items()}


class ChangedStretch(unittest.TestCase):
    """The stretch of a list's text that changed since the last list, which is all the lab
    reads of a pass above the size it follows passes to: the numbers it lists and the places
    it changed are those of the whole lists."""

    def test_the_stretch_gives_the_whole_lists_size_and_places_changed(self):
        load_tool_module()
        reading = importlib.import_module("bubblesort_lab.reading")
        cases = (("the first place", [3, 1, 2], [1, 3, 2]),
                 ("the last place", [1, 3, 2], [1, 2, 3]),
                 ("in the middle", [5, 7, 6, 8, 9], [5, 6, 7, 8, 9]),
                 ("the same digits", [12, 21, 7], [21, 12, 7]),
                 ("a value's width changes", [10, 9, 100, 5], [9, 10, 5, 100]),
                 ("wider at the end", [100, 2, 3], [2, 3, 100]),
                 ("digits shared across values", [11, 1, 11], [1, 11, 11]),
                 ("every place", [4, 3, 2, 1], [1, 2, 3, 4]),
                 ("a value more", [1, 2], [1, 2, 2]),
                 ("a value less", [1, 2, 2], [1, 2]),
                 ("a value less at the start", [7, 1, 2], [1, 2]),
                 ("one value", [1], [2]))
        text = lambda values: b"".join(b"%d, " % value for value in values)  # noqa: E731
        for what, before, after in cases:
            with self.subTest(what):
                start, before_end, after_end = reading.changed_stretch(text(before),
                                                                       text(after))
                old, new = text(before)[start:before_end], text(after)[start:after_end]
                self.assertEqual(text(before)[:start], text(after)[:start])
                self.assertEqual(text(before)[before_end:], text(after)[after_end:])
                self.assertEqual(len(before) - old.count(b", ") + new.count(b", "), len(after))
                if len(before) == len(after):
                    self.assertEqual(reading.places_changed(old.split(b", "), new.split(b", ")),
                                     reading.places_changed(before, after))


class HalfThePlacesChanged(unittest.TestCase):
    """A pass that changed d places of its list made at least ceil(d/2) exchanges, as an
    exchange changes two: an odd d needs the half rounded up. Both at a size whose passes
    the lab follows and at one whose lists it only tells apart as text."""

    @staticmethod
    def last_best_pass(text, values, swaps):
        """The run with the best report's last pass listing `values` first and counting
        `swaps`, and its summary's swaps those of that pass; and that pass's line number."""
        lines = text.split(b"\n")
        best = lines.index(b"Best Case:")
        last = max(k for k in range(best, len(lines)) if lines[k].startswith(b"End of Pass #"))
        listed = lambda numbers: b"".join(b"%d, " % v for v in numbers)  # noqa: E731
        start = b": " + listed(range(1, len(values) + 1))
        changed = lines[last].replace(start, b": " + listed(values), 1)
        lines[last] = changed[:changed.rindex(b"swaps = ")] + b"swaps = %d" % swaps
        summary = lines.index(b"Number of swaps = 0", last)
        lines[summary] = b"Number of swaps = %d" % swaps
        return b"\n".join(lines), last + 1

    def test_three_places_need_two_exchanges_and_two_places_one(self):
        tool = load_tool_module()
        reading = importlib.import_module("bubblesort_lab.reading")
        for n in (8, reading.FOLLOW_MAX + 2):
            text = subprocess.run([support.PROGRAM], input=b"%d\n" % n, capture_output=True,
                                  check=True).stdout
            for values, swaps, refused in (((2, 3, 1), 1, True), ((2, 3, 1), 2, False),
                                           ((2, 1, 3), 1, False)):
                with self.subTest(n=n, values=values, swaps=swaps):
                    run, line = self.last_best_pass(text, values, swaps)
                    self.assertNotEqual(run, text)
                    reports = tool.Reports(n)
                    if not refused:
                        reports.feed(run)
                        reports.end()
                        self.assertEqual(reports.row()["best_swaps"], swaps)
                        continue
                    with self.assertRaises(tool.RunFailed) as caught:
                        reports.feed(run)
                        reports.end()
                    self.assertEqual(caught.exception.refusal, "swaps-uncounted")
                    self.assertIn(f"the \"Best Case:\" report's pass #{n - 2} (line {line}) "
                                  "changed 3 places of pass #%d's list, but its swaps rose by 1"
                                  % (n - 3), caught.exception.reason)

    def test_a_pass_with_a_value_more_or_less_is_refused_above_the_followed_size(self):
        tool = load_tool_module()
        reading = importlib.import_module("bubblesort_lab.reading")
        n = reading.FOLLOW_MAX + 2
        text = subprocess.run([support.PROGRAM], input=b"%d\n" % n, capture_output=True,
                              check=True).stdout
        lines = text.split(b"\n")
        third = [k for k, line in enumerate(lines) if line.startswith(b"End of Pass #")][2]
        for what, size, changed in (("less", n - 1, lines[third].replace(b": ", b": 1", 1)
                                     .replace(b", ", b"", 1)),
                                    ("more", n + 1, lines[third].replace(b": ", b": 7, ", 1))):
            with self.subTest(what):
                self.assertNotEqual(changed, lines[third])
                run = b"\n".join(lines[:third] + [changed] + lines[third + 1:])
                reports = tool.Reports(n)
                with self.assertRaises(tool.RunFailed) as caught:
                    reports.feed(run)
                    reports.end()
                self.assertIn(f"report's pass #2 lists {size} numbers, not N = {n}",
                              caught.exception.reason)

    def test_a_report_whose_lists_differ_in_an_odd_number_of_places(self):
        # The page's run of N = 16: its random report's sorted list differs from its
        # incoming list in 13 places, and its trace ends at 47 swaps.
        tool = load_tool_module()
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "viewer", "test",
                            "data", "run-16.txt")
        with open(path, "rb") as file:
            text = file.read()
        random = text.index(b"Random Case:")
        swaps = text.index(b"Number of swaps = 47\n", random)
        for said, refusal, reason in (
                (6, "swaps-uncounted", "the \"Random Case:\" report has \"Number of swaps = 6\", "
                 "but its sorted list differs from its incoming list in 13 places"),
                (7, "pass-unprinted", "the \"Random Case:\" report has \"Number of compares = "
                 "225\" and \"Number of swaps = 7\"")):
            with self.subTest(swaps=said):
                run = text[:swaps] + b"Number of swaps = %d\n" % said + text[swaps + 21:]
                reports = tool.Reports(16)
                with self.assertRaises(tool.RunFailed) as caught:
                    reports.feed(run)
                    reports.end()
                self.assertEqual(caught.exception.refusal, refusal, caught.exception.reason)
                self.assertTrue(caught.exception.reason.startswith(reason), caught.exception.reason)


class Streaming(unittest.TestCase):
    def test_lists_summary_lines_and_trace_counts_are_found_wherever_the_chunks_end(self):
        tool = load_tool_module()
        # At N = 12 a trace line is longer than a summary line, so a cut in it leaves more
        # than a line's start to carry over.
        text = subprocess.run([support.PROGRAM], input=b"12\n", capture_output=True,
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
        self.assertEqual(traces(whole), {
            "worst": ("End of Pass #10", 121, 66),
            "random": ("End of Pass #10", 121, counts["random_swaps"]),
            "best": ("End of Pass #10", 121, 0)})
        found = (counts, whole.counts, traces(whole))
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
                self.assertEqual((parts.row(), parts.counts, traces(parts)), found, cut)
        bytewise = tool.Reports(12)
        for index in range(len(text)):
            bytewise.feed(text[index:index + 1])
        bytewise.end()
        self.assertEqual((bytewise.row(), bytewise.counts, traces(bytewise)), found)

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
        done = subprocess.run([sys.executable, "-c", measure, support.TOOL, "--csv", "--max", "4096",
                               "--program", support.PROGRAM], capture_output=True, text=True,
                              check=True, timeout=HANG_GUARD)
        status, peak_kib = map(int, done.stdout.split())
        self.assertEqual(status, 0, "expected the lab to measure every N up to 4096, but it "
                         f"ended with status {status}:\n{done.stderr[-3000:]}")
        self.assertLess(peak_kib, 100 * 1024)


class FaultyProgram(unittest.TestCase):
    CASES = (  # fault, N it happens at, why the run failed, the refusal's name or None
        ("exit", 8, "fake-bubblesort exited with status 3", None),
        ("killed", 4, "fake-bubblesort was killed by SIGKILL", None),
        ("first-pair", 8, "the \"worst Case:\" report's sorted list is out of order at a[0] "
                          "and a[1]: 2 before 1", "unsorted"),
        ("values", 4, "the \"Random Case:\" report's sorted list does not hold the incoming "
                      "values: the incoming list has 2 twice, the sorted list once",
         "values-lost"),
        ("fewer-compares", 8, "the \"worst Case:\" report has \"Number of compares = 27\", "
                              "fewer than its \"Number of swaps = 28\": every exchange follows "
                              "a compare", "compares-below-swaps"),
        ("below-n-1", 8, "the \"Best Case:\" report has \"Number of compares = 6\", fewer than "
                         "N-1 = 7: no sort knows a list of N values is sorted without comparing "
                         "each neighbouring pair once", "compares-below-n-1"),
        ("unprinted", 16, "the \"Random Case:\" report has \"Number of compares = 225\" and "
                          "\"Number of swaps = 64\", but its last trace line, \"End of Pass "
                          "#0\", ends \"compares =210, swaps = 64\": a pass was made but not "
                          "printed", "pass-unprinted"),
        ("unprinted-swaps", 16, "the \"Random Case:\" report has \"Number of compares = 225\" "
                                "and \"Number of swaps = 64\", but its last trace line, \"End "
                                "of Pass #0\", ends \"compares =225, swaps = 63\": a pass was "
                                "made but not printed", "pass-unprinted"),
        ("no-trace", 16, "the \"Best Case:\" report has no trace line: a sort of N = 16 values "
                         "makes at least one pass, and the program prints a line at the end of "
                         "each", "pass-unprinted"),
        # No pass to judge: the report as a whole, whose lists differ in all 8 places.
        ("uncounted", 8, "the \"Random Case:\" report has \"Number of swaps = 0\", but its "
                         "sorted list differs from its incoming list in 8 places: an exchange "
                         "changes at most two places, so exchanges were made but not counted",
         "swaps-uncounted"),
        ("long-number", 4, "line 37 holds a number of 5000 digits, longer than any the program "
                           "prints", None),
        ("elements", 8, "the \"worst Case:\" report says N = 9", None),
        ("heading", 8, "the \"worst Case:\" report says N = 9 above its incoming list", None),
        ("repeat", 4, "the output has two \"worst Case:\" reports", None),
        ("no-report", 4, "the output has no \"Best Case:\" report", None),
        ("no-line", 16, "the \"Random Case:\" report has no \"Number of swaps\" line", None),
        ("no-list", 16, "the \"Best Case:\" report has no sorted list", None),
        ("short-list", 8, "the \"Best Case:\" report's pass #0 lists 7 numbers, not N = 8", None),
        # A wrong count while the program still runs: the tool has to stop it.
        ("hang", 16, "the \"worst Case:\" report has \"Number of compares = 119\", fewer than "
                     "its \"Number of swaps = 120\": every exchange follows a compare",
         "compares-below-swaps"),
    )

    def test_a_failed_run_stops_the_tool_naming_n_and_the_reason(self):
        for fault, n, reason, refusal in self.CASES:
            with self.subTest(fault=fault):
                env = dict(os.environ, GROWTH_FAULT=f"{fault}@{n}")
                result = run_tool("--csv", "--max", "64", program=FAKE, env=env)
                self.assertEqual(result.status, 1, result)
                said = f"bubblesort-growth: run at N = {n} failed: {reason}"
                if refusal is None:
                    self.assertEqual(result.err, said + "\n")
                else:
                    # A refusal ends with where the run departs from a known sort, and its name.
                    self.assertTrue(result.err.startswith(said + "; the run departs from the "),
                                    result.err)
                    self.assertTrue(result.err.endswith(f" (refusal: {refusal})\n"), result.err)
                    self.assertEqual(result.err.count("\n"), 1, result.err)
                # The runs before it are printed, as they ended.
                self.assertEqual([row.N for row in csv_rows(result.out)],
                                 [size for size in doubling(64) if size < n])
                self.assertEqual(result.left, [], "processes left behind")

    def test_the_last_trace_line_is_read_whole_at_the_largest_n(self):
        # A trace line of 46342 values, over 300 KB, runs over the lab's reads.
        env = dict(os.environ, GROWTH_FAULT="unprinted@46342")
        result = run_tool("--csv", "--max", "46342", program=FAKE, env=env)
        self.assertEqual(result.status, 1, result)
        self.assertTrue(result.err.startswith(
            "bubblesort-growth: run at N = 46342 failed: the \"Random Case:\" report has "
            "\"Number of compares = 2147488281\" and \"Number of swaps = 536895241\", but its "
            "last trace line, \"End of Pass #0\", ends \"compares =2147441940, "), result.err)

    def test_fewer_swaps_than_pairs_in_the_wrong_order_is_measured_with_a_note(self):
        env = dict(os.environ, GROWTH_FAULT="fewer-swaps@32")
        result = run_tool("--csv", "--max", "32", program=FAKE, env=env)
        self.assertEqual(result.status, 0, result)
        self.assertEqual(csv_rows(result.out)[-1].random_swaps, 255)
        self.assertIn("bubblesort-growth: note: The \"Random Case:\" report has fewer swaps than "
                      "its incoming list has pairs in the wrong order, at N = 32 (at N = 32: 255 "
                      "swaps, 256 pairs): an exchange here put right more than one pair in the "
                      "wrong order: this sort exchanges values that are not neighbours.\n",
                      result.err)

    def stalled_tool(self, *args, ignore_sigint=False):
        """The tool in the middle of the stand-in's run at N = 16, which never ends."""
        folder = tempfile.mkdtemp(prefix="growth-stop-")
        self.addCleanup(shutil.rmtree, folder)
        stalled, left = os.path.join(folder, "stalled"), os.path.join(folder, "left")
        env = dict(os.environ, GROWTH_FAULT="stall@16", GROWTH_STALLED=stalled)
        tool = support.start_tool(["--csv", "--program", FAKE, *args], left, env,
                                  ignore_sigint)
        self.addCleanup(support.end_tool, tool)
        for _ in range(HANG_GUARD * 100):
            if os.path.exists(stalled) or tool.poll() is not None:
                break
            time.sleep(0.01)
        self.assertTrue(os.path.exists(stalled), "the run at N = 16 never started")
        return tool, left

    def ended(self, tool, left):
        try:
            out, err = tool.communicate(timeout=HANG_GUARD)
        except subprocess.TimeoutExpired:
            support.end_tool(tool)
            raise AssertionError("the tool did not end") from None
        return tool.returncode, out.decode(), err.decode(), support.read_left(left)

    def test_a_stopped_tool_stops_the_run_in_progress(self):
        # SIGTERM, and SIGINT also when the tool was started with it ignored, as in the
        # background of a shell without job control.
        for signum, ignored in ((signal.SIGTERM, False), (signal.SIGINT, True)):
            with self.subTest(signal=signum.name, ignored=ignored):
                tool, left = self.stalled_tool(ignore_sigint=ignored)
                tool.send_signal(signum)
                status, _, err, strays = self.ended(tool, left)
                self.assertEqual((status, err), (128 + signum, ""))
                self.assertEqual(strays, [], "processes left behind")

    def test_a_run_that_does_not_finish_is_ended_at_the_timeout(self):
        tool, left = self.stalled_tool("--timeout", "1.5")
        status, out, err, strays = self.ended(tool, left)
        self.assertEqual(status, 1)
        self.assertEqual(err, "bubblesort-growth: run at N = 16 did not finish in 1.5 s\n")
        self.assertEqual([row.N for row in csv_rows(out)], [1, 2, 4, 8])
        self.assertEqual(strays, [], "processes left behind")

    def test_a_silent_run_is_told_on_standard_error(self):
        # The note comes after 10 s without output; the timeout then ends the run.
        tool, left = self.stalled_tool("--timeout", "11")
        status, _, err, _ = self.ended(tool, left)
        self.assertEqual(status, 1)
        self.assertEqual(err.splitlines(), [
            "bubblesort-growth: the run at N = 16 has printed nothing for 10 s; the lab waits "
            "for it until --timeout, and Ctrl-C stops the run and the lab",
            "bubblesort-growth: run at N = 16 did not finish in 11 s"])

    def test_a_recorded_run_that_reads_past_the_list_names_the_value_it_read(self):
        # The copy that reads a[count] is undefined behaviour; its run is kept as recorded.
        recorded = os.path.join(support.RECORDED, "reads-past-end.txt")
        result = run_tool("--csv", "--max", "8", program=support.replaying(recorded, 8))
        self.assertEqual(result.status, 1, result)
        self.assertTrue(result.err.startswith(
            "bubblesort-growth: run at N = 8 failed: the \"worst Case:\" report's sorted list "
            "holds 0 at a[1]: the value 0 was never in the list; "), result.err)
        self.assertTrue(result.err.endswith(" (refusal: values-lost)\n"), result.err)
        self.assertEqual([row.N for row in csv_rows(result.out)], [1, 2, 4])

    def test_a_reader_that_goes_away_ends_the_tool_quietly(self):
        # As `bubblesort-growth | head -1`: the tool's next line finds no reader. The stand-in
        # holds the run at N = 2 until the reader is gone, so that a line is still to come.
        gate = os.path.join(tempfile.mkdtemp(prefix="growth-gate-"), "gate")
        self.addCleanup(shutil.rmtree, os.path.dirname(gate))
        os.mkfifo(gate)
        for mode in ([], ["--csv"]):
            with self.subTest(mode=mode):
                env = dict(os.environ, GROWTH_FAULT="gate@2", GROWTH_GATE=gate)
                tool = subprocess.Popen([sys.executable, support.TOOL, *mode, "--max", "4",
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


LEAVES_CHILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "growth_fixtures",
                            "leaves-child")


def marked(marker):
    """The pids of the living processes whose command line holds `marker`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                if marker.encode() in cmdline.read():
                    found.append(int(entry))
        except OSError:
            continue
    return found


class ProcessesOfARun(unittest.TestCase):
    """Every process a run starts ends with the run. The tool is run here without the tests'
    reaper, so that what it leaves goes on running where a test can see it."""

    def run_leaving(self, leave, *args, **more_env):
        marker = f"growth-mark-{os.getpid()}-{leave}"
        self.addCleanup(lambda: [os.kill(pid, signal.SIGKILL) for pid in marked(marker)])
        env = dict(os.environ, GROWTH_LEAVE=leave, GROWTH_MARKER=marker,
                   GROWTH_PROGRAM=support.PROGRAM, **more_env)
        # Into files, as what is left would hold pipes open.
        with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
            done = subprocess.run([sys.executable, support.TOOL, "--csv", "--program",
                                   LEAVES_CHILD, *args], env=env, stdout=out, stderr=err,
                                  timeout=HANG_GUARD, start_new_session=True)
            out.seek(0)
            err.seek(0)
            done.stdout, done.stderr = out.read(), err.read()
        # What the tool ended may take a moment to go; what it left never goes.
        for _ in range(500):
            if not marked(marker):
                break
            time.sleep(0.01)
        return done, marked(marker)

    def test_a_run_that_never_ends_leaves_no_process_at_the_timeout(self):
        done, left = self.run_leaving("hang", "--max", "1", "--timeout", "2")
        self.assertEqual((done.returncode, done.stderr),
                         (1, "bubblesort-growth: run at N = 1 did not finish in 2 s\n"))
        self.assertEqual(left, [], "processes left behind")

    def test_a_helper_holding_the_output_after_the_program_exits_is_ended_and_the_run_taken(self):
        done, left = self.run_leaving("hold", "--max", "4", "--timeout", "30")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual([row.N for row in csv_rows(done.stdout)], [1, 2, 4])
        self.assertEqual(done.stderr.splitlines()[:3], [
            f"bubblesort-growth: note: at N = {n} the program had exited, but a process it "
            "started still held its output 1 s later; the lab ended it and took the run"
            for n in (1, 2, 4)])
        self.assertEqual(left, [], "processes left behind")

    def test_the_seconds_are_the_programs_own_from_its_start_to_its_exit(self):
        # The program records when it started and when it exits; its helper then holds the
        # output for the lab's grace of a second, which any time taken to the output's end
        # would hold.
        times = os.path.join(tempfile.mkdtemp(prefix="growth-times-"), "times")
        self.addCleanup(shutil.rmtree, os.path.dirname(times))
        done, left = self.run_leaving("timed", "--max", "64", "--timeout", "30",
                                      GROWTH_TIMES=times)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(times, encoding="utf-8") as recorded:
            stamps = {(int(n), what): float(at) for n, what, at in
                      (line.split() for line in recorded)}
        rows = csv_rows(done.stdout)
        self.assertEqual([row.N for row in rows], doubling(64))
        for row in rows:
            with self.subTest(n=row.N):
                own = stamps[row.N, "exit"] - stamps[row.N, "start"]
                # Within its start and exit as the lab sees them; half the grace is far more
                # than starting and reaping a process take.
                self.assertGreaterEqual(row.seconds, own - 0.001)
                self.assertLess(row.seconds, own + 0.5)
        self.assertEqual(left, [], "processes left behind")


class TheTerminal(unittest.TestCase):
    def test_a_program_that_turns_echo_off_leaves_the_terminal_as_it_was(self):
        # For each way the lab ends: done, and stopped by SIGINT as Ctrl-C stops it.
        for how in ("done", "interrupted"):
            with self.subTest(how):
                main, terminal = pty.openpty()
                self.addCleanup(os.close, main)
                self.addCleanup(os.close, terminal)
                self.assertTrue(termios.tcgetattr(terminal)[3] & termios.ECHO)
                ready = os.path.join(tempfile.mkdtemp(prefix="growth-tty-"), "stalled")
                self.addCleanup(shutil.rmtree, os.path.dirname(ready))
                env = dict(os.environ, GROWTH_LEAVE="echo-off", GROWTH_MARKER="growth-tty",
                           GROWTH_PROGRAM=FAKE, GROWTH_STALLED=ready,
                           GROWTH_FAULT="stall@4" if how == "interrupted" else "")
                with tempfile.TemporaryFile() as out:
                    tool = subprocess.Popen([sys.executable, support.TOOL, "--csv", "--max", "4",
                                             "--program", LEAVES_CHILD], env=env,
                                            stdin=terminal, stdout=out, stderr=terminal,
                                            start_new_session=True)
                    if how == "interrupted":
                        for _ in range(HANG_GUARD * 100):
                            if os.path.exists(ready) or tool.poll() is not None:
                                break
                            time.sleep(0.01)
                        self.assertFalse(termios.tcgetattr(terminal)[3] & termios.ECHO,
                                         "the program did not turn echo off")
                        tool.send_signal(signal.SIGINT)
                    try:
                        status = tool.wait(timeout=HANG_GUARD)
                    except subprocess.TimeoutExpired:
                        os.killpg(tool.pid, signal.SIGKILL)
                        raise
                self.assertEqual(status, 0 if how == "done" else 128 + signal.SIGINT)
                self.assertTrue(termios.tcgetattr(terminal)[3] & termios.ECHO,
                                "echo left off")


if __name__ == "__main__":
    support.main()
