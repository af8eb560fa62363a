"""The table, the CSV and the plot."""

import math
import os
import shutil
import subprocess

from .figures import FIT_FROM, figure_lines, last_doubling, notes, wrapped

CSV_COLUMNS = ("N", "compares", "worst_swaps", "random_swaps", "best_swaps", "seconds",
               "random_compares", "best_compares")
SECOND_MARK = "*"


def shown(path):
    """The path, short when it is inside the current folder."""
    full, here = os.path.abspath(path), os.getcwd()
    if here != os.sep and full.startswith(here + os.sep):
        return os.path.relpath(full, here)
    return path


class Table:
    # The compares and the swaps each have a column a report, under a line across them that
    # names the group: (name, first column, column after the last).
    HEADS = ("N", "(N-1)^2", "worst", "random", "best", "N(N-1)/2", "worst", "random", "best",
             "seconds")
    GROUPS = (("compares", 2, 5), ("swaps", 6, 9))
    GAP = "  "

    def __init__(self, largest, marked):
        # Rows print as the runs end, so the widths come from the largest N up front.
        widest = len(str(largest ** 2))
        self.widths = [max(len(head), widest) for head in self.HEADS]
        self.widths[0] = max(len("N"), len(str(largest)))
        self.widths[-1] = max(len("seconds"), 9)
        # With two programs the N column has room for the second one's mark after N.
        self.mark_width = len(SECOND_MARK) if marked else 0

    def line(self, cells, mark=""):
        texts = [str(cell).rjust(width) for cell, width in zip(cells, self.widths)]
        texts[0] += mark.ljust(self.mark_width)
        return self.GAP.join(texts).rstrip()

    def header(self):
        starts = [0]
        for index, width in enumerate(self.widths):
            shown_width = width + (self.mark_width if index == 0 else 0)
            starts.append(starts[-1] + shown_width + len(self.GAP))
        groups = ""
        for name, first, after in self.GROUPS:
            span = starts[after] - len(self.GAP) - starts[first]
            groups = groups.ljust(starts[first]) + f" {name} ".center(span, "-")
        return groups + "\n" + self.line(self.HEADS)

    def row(self, row, mark=""):
        n = row.n
        return self.line((n, (n - 1) ** 2, row.worst_compares, row.random_compares,
                          row.best_compares, n * (n - 1) // 2, row.worst_swaps,
                          row.random_swaps, row.best_swaps, f"{row.seconds:.4f}"), mark)


def summary(programs, with_notes):
    last = last_doubling(programs[0].rows)
    doubling = "-" if last is None else f"{last // 2} to {last}"
    lines = [f"factor: growth over the last doubling of N ({doubling})",
             f"k, c: least-squares fit of count = c * N^k over the runs with N >= {FIT_FROM}",
             "N^2 grows by 4 per doubling, with k = 2; N by 2, with k = 1."]
    for program in programs:
        lines.append("")
        if len(programs) > 1:
            marked = f" (rows marked {program.mark})" if program.mark else ""
            lines += [f"{shown(program.path)}{marked}:", ""]
        lines += figure_lines(program.rows)
        if with_notes:
            lines.append("")
            for note in notes(program.rows, program.extra_swaps, program.fewer_swaps,
                              program.unknown, program.count_notes):
                lines += wrapped(note)
    return lines


PLOT_REPORTS = (("worst", "worst case", "dark-red", 7), ("random", "random case", "blue", 5),
                ("best", "best case", "dark-green", 9))

# Guides: dotted and grey, a style no program's series has.

GUIDE_STYLE = 'with lines dashtype 3 linewidth 1.5 linecolor rgb "gray40"'


def gnuplot_text(text):
    """text as a gnuplot string: in single quotes, where nothing but a doubled quote is
    special, with control characters, which would end the command, as spaces."""
    text = "".join(" " if ord(char) < 32 or ord(char) == 127 else char for char in text)
    return "'" + text.replace("'", "''") + "'"


def series(index, program, quantity, named):
    """The plot commands of one program's three reports for compares or swaps."""
    # The first program solid with filled points, the second dashed with open ones (the open
    # point type is one below the filled one).
    dash = 1 if index == 0 else 2
    commands = []
    for key, label, colour, point in PLOT_REPORTS:
        column = 2 + [k for k, *_ in PLOT_REPORTS].index(key)
        column += 3 if quantity == "swaps" else 0
        if quantity == "swaps" and all(row.best_swaps == 0 for row in program.rows) \
                and key == "best":
            continue
        title = f"{label}, {shown(program.path)}" if named else label
        commands.append(f"$runs{index} using 1:(${column} > 0 ? ${column} : NaN) with "
                        f"linespoints dashtype {dash} pointtype {point - index} "
                        f'linecolor rgb "{colour}" title {gnuplot_text(title)}')
    return commands

# Guides: how gnuplot draws each, its value at N, and its name.

COMPARE_GUIDES = (("x**2", lambda n: n * n, "N^2"), ("x**2 / 2", lambda n: n * n / 2, "N^2/2"),
                  ("x", lambda n: n, "N"))

SWAP_GUIDES = (("x**2", lambda n: n * n, "N^2"), ("x**2 / 2", lambda n: n * n / 2, "N^2/2"),
               ("x**2 / 4", lambda n: n * n / 4, "N^2/4"))


def guides(formulas):
    return [f"{formula} {GUIDE_STYLE} title {gnuplot_text(title)}"
            for formula, _, title in formulas]


def guide_labels(formulas, largest):
    """Each guide's name on it, as the dotted lines look alike: from the right end on, each
    a quarter of the way further left, so that the names do not run into each other."""
    labels = []
    for index, (_, value, title) in enumerate(formulas):
        at = max(largest / 4 ** index, 1)
        labels.append(f"set label {index + 2} {gnuplot_text(title)} at {at!r}, "
                      f'{value(at)!r} right offset -1, 0.6 textcolor rgb "gray40"')
    return labels


def time_tics(low, high):
    """1, 2 and 5 times the powers of ten from low to high: a panel of less than a decade
    would otherwise have one labelled tic or none."""
    tics = []
    for power in range(math.floor(math.log10(low)), math.ceil(math.log10(high)) + 1):
        tics += [step * 10.0 ** power for step in (1, 2, 5)
                 if low <= step * 10.0 ** power <= high]
    return "set ytics (" + ", ".join(f"{tic:g}" for tic in tics) + ")"


def plot_command(commands):
    return "plot " + ", \\\n     ".join(commands)


def gnuplot_script(programs, target):
    largest = programs[0].rows[-1].n
    if target == "-":
        columns = shutil.get_terminal_size((100, 24)).columns
        terminal = f"set terminal dumb size {max(columns, 60)},75"
    elif target.lower().endswith(".png"):
        terminal = 'set terminal pngcairo size 900,1300 font "sans,11"'
    else:
        terminal = 'set terminal svg size 900,1300 font "sans,13" background "white"'
    named = len(programs) > 1
    blocks = []
    for index, program in enumerate(programs):
        data = "\n".join(f"{row.n} {row.worst_compares} {row.random_compares} "
                         f"{row.best_compares} {row.worst_swaps} {row.random_swaps} "
                         f"{row.best_swaps} {row.seconds:.6f}" for row in program.rows)
        blocks.append(f"$runs{index} << EOD\n{data}\nEOD")
    compares, swaps, times = [], [], []
    for index, program in enumerate(programs):
        compares += series(index, program, "compares", named)
        swaps += series(index, program, "swaps", named)
        title = f"time, {shown(program.path)}" if named else "time of a run"
        times.append(f"$runs{index} using 1:8 with linespoints dashtype {1 + index} "
                     f'pointtype {7 - index} linecolor rgb "black" title {gnuplot_text(title)}')
    compares += guides(COMPARE_GUIDES)
    swaps += guides(SWAP_GUIDES)
    # The reference line goes through the first program's last run, and the panel spans the
    # measured times only, so that the line does not squeeze them into a corner.
    last = programs[0].rows[-1]
    times += guides(((f"x**2 * {last.seconds!r} / {last.n}.0**2", None,
                      "N^2 through the last run"),))
    all_seconds = [row.seconds for program in programs for row in program.rows]
    low, high = min(all_seconds) / 1.5, max(all_seconds) * 1.5
    zero_note = "N = 1 has counts of 0, which log axes cannot show"
    best_zero = all(row.best_swaps == 0 for program in programs for row in program.rows)
    swaps_note = zero_note + ("; best-case swaps are 0 for every N" if best_zero else "")
    script = [*blocks, terminal, "set termoption noenhanced", "set output",
              'set multiplot layout 3,1 title "bubblesort: counts and time against N, log-log"',
              "set logscale xy", f"set xrange [1:{max(largest, 2)}]", "set grid",
              "set key top left", 'set xlabel "N"', 'set ylabel "compares"',
              f'set label 1 "{zero_note}" at graph 0.98, graph 0.06 right',
              *guide_labels(COMPARE_GUIDES, largest),
              plot_command(compares),
              "unset label", 'set ylabel "swaps"',
              f'set label 1 "{swaps_note}" at graph 0.98, graph 0.06 right',
              *guide_labels(SWAP_GUIDES, largest),
              plot_command(swaps),
              "unset label", 'set ylabel "seconds"', 'set format y "%g"',
              f"set yrange [{low!r}:{high!r}]", time_tics(low, high),
              plot_command(times), "unset multiplot", ""]
    return "\n".join(script)


def draw(gnuplot, programs, target, emit):
    """Draws the plot; returns what went wrong, or None. `emit` writes standard output."""
    drawn = subprocess.run([gnuplot], input=gnuplot_script(programs, target).encode(),
                           capture_output=True, check=False)
    if drawn.returncode != 0:
        detail = drawn.stderr.decode(errors="replace").strip()
        return f"gnuplot failed (status {drawn.returncode}): {detail}"
    if target == "-":
        emit(drawn.stdout)
        return None
    try:
        with open(target, "wb") as plot:
            plot.write(drawn.stdout)
    except OSError as error:
        return f"cannot write the plot to {target}: {error.strerror}"
    return None


def csv_fields(row):
    return [row.n, row.worst_compares, row.worst_swaps, row.random_swaps, row.best_swaps,
            f"{row.seconds:.6f}", row.random_compares, row.best_compares]
