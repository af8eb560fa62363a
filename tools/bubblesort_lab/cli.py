"""The lab's command line: which programs to run, the runs at each N, and how it ends."""

import argparse
import csv
import io
import os
import re
import shutil
import signal
import sys
import termios

from . import common
from .common import OutputFailed, UsageError
from .output import CSV_COLUMNS, SECOND_MARK, Table, csv_fields, draw, shown, summary
from .figures import FIT_FROM, run_notes
from .reading import RunFailed
from .running import Program, TimedOut, become_subreaper, held_note, silence_note

PROG = "bubblesort-growth"
DEFAULT_MAX = 2048
DEFAULT_TIMEOUT = "60"
# The first N whose (N-1)^2 is past the 32-bit range: the largest run still shows exact
# counts. A run there prints about 43.6 GB.
LARGEST_MAX = 46342
BUILD_HINT = ("build it from the checkout with "
              "'cmake --preset release && cmake --build --preset release', "
              "or name it with --program PATH")
COMPARE_HINT = "docs/exercises.md shows how to build a changed copy"
GNUPLOT_PACKAGE = "gnuplot-nox"
DESCRIPTION = (
    "Runs bubblesort for N = 1, 2, 4, ... up to --max, feeding N on its standard input, and "
    "prints a row per run as it ends: the compares of the worst, random and best case beside "
    "(N-1)^2, their swaps beside N(N-1)/2, and the program's own seconds, from its start to "
    "its exit. Under the table: the "
    "growth over the last doubling of N and the exponent k of the least-squares fit count = "
    f"c * N^k over the runs with N >= {FIT_FROM}, and notes on what the figures show. A run "
    "fails, named as the viewer names it, whose sorted list does not hold the incoming list's "
    "values (values-lost) or is out of order (unsorted), whose exchanges were not all counted "
    "(swaps-uncounted: a pass or a report whose list changed in d places with fewer than "
    "d/2 swaps, rounded up), whose compares are fewer than its swaps (compares-below-swaps) "
    "or, for N >= 2, than N-1 (compares-below-n-1), whose summary counts are not those of its "
    "last trace line or which has no trace line at N >= 2 (pass-unprinted), whose trace lines "
    "are not numbered 0, 1, 2, ... (pass-numbering), which prints a line the program does not "
    "(foreign-line: write debug lines to std::cerr), or which does not finish within "
    "--timeout. A failed run names where it departs from the known sort it follows longest.")
EPILOG = (
    "The program is --program, else the bubblesort beside this script, else "
    "build/release/bubblesort of the checkout this script is in, else bubblesort on PATH. "
    "Exit status: 0 done, 1 a run failed or did not finish, the plot could not be drawn or "
    "standard output could not be written, 2 wrong use or no program.")


def emit(text):
    """Writes text or bytes to standard output at once; a failed write ends the lab in one line."""
    try:
        if isinstance(text, bytes):
            sys.stdout.flush()
            sys.stdout.buffer.write(text)
        else:
            sys.stdout.write(text)
        sys.stdout.flush()
    except BrokenPipeError:
        raise
    except OSError as error:
        raise OutputFailed(error.strerror) from None


def max_value(text):
    # Digits only: int() would also take " 64", "+64" and "6_4".
    if not re.fullmatch("[0-9]+", text):
        raise argparse.ArgumentTypeError(
            f"takes a whole number from 1 to {LARGEST_MAX}, not '{text}'")
    value = int(text)
    if not 1 <= value <= LARGEST_MAX:
        raise argparse.ArgumentTypeError(
            f"must be from 1 to {LARGEST_MAX}, not {value}")
    return value


def timeout_value(text):
    """Seconds, kept as given for the message that names them."""
    if not re.fullmatch(r"[0-9]{1,9}(\.[0-9]{1,3})?", text) or float(text) <= 0:
        raise argparse.ArgumentTypeError(f"takes a number of seconds above 0, not '{text}'")
    return text


def plot_target(text):
    if text != "-" and os.path.splitext(text)[1].lower() not in (".png", ".svg"):
        raise argparse.ArgumentTypeError(
            f"draws PNG for a .png file, SVG for .svg, or text for -, not '{text}'")
    return text


def make_parser(version):
    parser = common.Parser(prog=PROG, allow_abbrev=False, description=DESCRIPTION,
                           epilog=EPILOG)
    parser.add_argument("--max", type=max_value, default=DEFAULT_MAX, metavar="N",
                        help=f"the largest N, run last when it is not a power of two "
                             f"(1 to {LARGEST_MAX}, default {DEFAULT_MAX})")
    parser.add_argument("--csv", action="store_true",
                        help="print only CSV: " + ",".join(CSV_COLUMNS) + " (compares "
                             "is the worst case's), with a first column program under "
                             "--compare")
    parser.add_argument("--plot", type=plot_target, metavar="FILE",
                        help="also draw the counts, guides N^2, N^2/2, N^2/4 and N, and the "
                             "time against N on log-log "
                             "axes with gnuplot: PNG for .png, SVG for .svg, text for -")
    parser.add_argument("--no-notes", action="store_true",
                        help="leave out the notes on what the figures show, on standard output "
                             "and standard error, for a class to reason from the table; a "
                             "failed run is still told")
    parser.add_argument("--program", metavar="PATH", help="the bubblesort to run")
    parser.add_argument("--compare", metavar="PROGRAM",
                        help="also run PROGRAM, a changed copy of bubblesort, for every N "
                             "after the first program, and show the two side by side")
    parser.add_argument("--timeout", type=timeout_value, default=DEFAULT_TIMEOUT, metavar="S",
                        help=f"end a run that has not finished after S seconds (default "
                             f"{DEFAULT_TIMEOUT}); after {10} s without output the lab says "
                             "that it is waiting")
    parser.add_argument("--version", action="version", version=f"{PROG} {version}")
    return parser


def executable(path):
    return os.path.isfile(path) and os.access(path, os.X_OK)


def find_program(named, script, option="--program"):
    if named is not None:
        path = named
        if os.sep not in named:
            # A bare name is a file here, else a command on PATH; the child is started by
            # path, as a bare name would be looked up on PATH alone.
            local = os.path.join(os.curdir, named)
            path = local if os.path.exists(named) else shutil.which(named) or named
        if not executable(path):
            problem = "is not an executable file" if os.path.exists(path) else "does not exist"
            hint = BUILD_HINT if option == "--program" else COMPARE_HINT
            raise UsageError(f"{option} {named} {problem}; {hint}")
        return path
    here = os.path.dirname(os.path.realpath(script))
    beside = os.path.join(here, "bubblesort")
    built = os.path.join(os.path.dirname(here), "build", "release", "bubblesort")
    for path in (beside, built):
        if executable(path):
            return path
    on_path = shutil.which("bubblesort")
    if on_path:
        return on_path
    raise UsageError(f"no bubblesort program: none at {beside}, at {built} or on PATH; "
                     f"{BUILD_HINT}")


def sizes(largest):
    ns = []
    n = 1
    while n <= largest:
        ns.append(n)
        n *= 2
    if ns[-1] != largest:
        ns.append(largest)
    return ns


def chosen_programs(options, script):
    first = find_program(options.program, script)
    programs = [Program(first, options.program or shown(first))]
    if options.compare is not None:
        second = find_program(options.compare, script, "--compare")
        programs.append(Program(second, options.compare, SECOND_MARK))
    return programs


def heading(programs, largest):
    if len(programs) == 1:
        return f"Runs of {shown(programs[0].path)}, N = 1 to {largest}, doubling:"
    first, second = programs
    return (f"Runs of {shown(first.path)} and, in the rows marked {second.mark}, of "
            f"{shown(second.path)}, N = 1 to {largest}, doubling:")


def csv_line(cells):
    text = io.StringIO()
    csv.writer(text, lineterminator="\n").writerow(cells)
    return text.getvalue()


def failure_text(error, of):
    if isinstance(error, TimedOut):
        return f"run{of} at N = {error.n} {error.reason}"
    named = f" (refusal: {error.refusal})" if error.refusal else ""
    return f"run{of} at N = {error.n} failed: {error.reason}{named}"


def measure_all(programs, options):
    """Runs every program at every N, printing each row as its run ends."""
    table = Table(options.max, len(programs) > 1)
    if options.csv:
        emit(csv_line((["program"] if len(programs) > 1 else []) + list(CSV_COLUMNS)))
    else:
        emit(heading(programs, options.max) + "\n\n" + table.header() + "\n")
    for n in sizes(options.max):
        for program in programs:
            try:
                row = program.measure(n, options.timeout, lambda n=n: silence_note(PROG, n),
                                      lambda n=n: held_note(PROG, n))
            except RunFailed as error:
                of = f" of {shown(program.path)}" if len(programs) > 1 else ""
                raise RunFailed(n, failure_text(error, of)) from None
            if options.csv:
                emit(csv_line(([program.given] if len(programs) > 1 else [])
                              + csv_fields(row)))
            else:
                emit(table.row(row, program.mark) + "\n")


def main(argv, script, stamped_version):
    parser = make_parser(common.version(stamped_version, script))
    try:
        options = parser.parse_args(argv)
        if options.csv and options.plot == "-":
            raise UsageError("--plot - draws on standard output, which --csv keeps for the "
                             "CSV; give --plot a .png or .svg file")
        programs = chosen_programs(options, script)
    except UsageError as error:
        sys.stderr.write(f"{PROG}: {error}\n{parser.format_usage()}")
        return 2

    try:
        measure_all(programs, options)
    except RunFailed as error:
        sys.stderr.write(f"{PROG}: {error.reason}\n")
        return 1
    if options.csv and not options.no_notes:
        # Standard output holds the CSV alone.
        for program in programs:
            of = f"{shown(program.path)}: " if len(programs) > 1 else ""
            for note in run_notes(program.extra_swaps, program.fewer_swaps, program.unknown,
                                  program.count_notes):
                sys.stderr.write(f"{PROG}: note: {of}{note}\n")
    elif not options.csv:
        emit("\n" + "\n".join(summary(programs, not options.no_notes)) + "\n")

    if options.plot is not None:
        gnuplot = shutil.which("gnuplot")
        if gnuplot is None:
            sys.stderr.write(f"{PROG}: --plot needs gnuplot, which is not installed; install "
                             f"the package {GNUPLOT_PACKAGE} (apt-get install "
                             f"{GNUPLOT_PACKAGE})\n")
            return 1
        problem = draw(gnuplot, programs, options.plot, emit)
        if problem is not None:
            sys.stderr.write(f"{PROG}: {problem}\n")
            return 1
    return 0


def stop(signum, _frame):
    # Unwinds through run()'s cleanup, so the program running at the time goes too.
    raise SystemExit(128 + signum)


def quiet_stdout():
    """Whatever is still buffered for standard output goes nowhere, not into a traceback."""
    os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())


def saved_terminal():
    """The terminal's modes, when standard input is one, else None."""
    try:
        return termios.tcgetattr(sys.stdin.fileno()) if sys.stdin.isatty() else None
    except (termios.error, ValueError, OSError):
        return None


def restore_terminal(modes):
    # A learner's program that turned echo off, or was stopped in raw mode, would leave the
    # shell so.
    if modes is None:
        return
    try:
        termios.tcsetattr(sys.stdin.fileno(), termios.TCSADRAIN, modes)
    except (termios.error, ValueError, OSError):
        pass


def entry(script, stamped_version):
    terminal = saved_terminal()
    try:
        run_lab(script, stamped_version)
    finally:
        restore_terminal(terminal)


def run_lab(script, stamped_version):
    become_subreaper()
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGHUP, stop)
    # Started with SIGINT ignored (in the background of a shell without job control), the lab
    # still ends on it, and stops its run.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        status = main(sys.argv[1:], script, stamped_version)
    except KeyboardInterrupt:
        status = 128 + signal.SIGINT
    except OutputFailed as error:
        quiet_stdout()
        sys.stderr.write(f"{PROG}: cannot write to standard output: {error}\n")
        status = 1
    except BrokenPipeError:
        # The reader went away (| head): end as any Unix tool does.
        quiet_stdout()
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
        os.kill(os.getpid(), signal.SIGPIPE)
        status = 128 + signal.SIGPIPE
    sys.exit(status)
