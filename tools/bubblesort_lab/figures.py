"""The figures under the table and the notes on what they show."""

import collections
import math
import textwrap

from .reading import REPORTS, departs_text

FIT_FROM = 16

# The counts of a run, as the summary and the plot name them.
COUNTS = (("worst compares", "worst_compares"), ("random compares", "random_compares"),
          ("best compares", "best_compares"), ("worst swaps", "worst_swaps"),
          ("random swaps", "random_swaps"), ("best swaps", "best_swaps"))
# Formulas a learner's sort may give, with the power of N each tends to.
FORMULAS = (("(N-1)^2", lambda n: (n - 1) ** 2, 2), ("N(N-1)/2", lambda n: n * (n - 1) // 2, 2),
            ("N-1", lambda n: n - 1, 1))

Row = collections.namedtuple(
    "Row", "n worst_compares random_compares best_compares worst_swaps random_swaps best_swaps "
           "seconds")



def fit(points):
    """k and c of the least-squares line log y = log c + k log N, or None."""
    points = [(math.log(n), math.log(y)) for n, y in points if n >= FIT_FROM and y > 0]
    if len(points) < 2:
        return None
    mean_x = sum(x for x, _ in points) / len(points)
    mean_y = sum(y for _, y in points) / len(points)
    k = (sum((x - mean_x) * (y - mean_y) for x, y in points)
         / sum((x - mean_x) ** 2 for x, _ in points))
    return k, math.exp(mean_y - k * mean_x)


def last_doubling(rows):
    """The largest N whose half was run too, or None."""
    ns = {row.n for row in rows}
    return max((n for n in ns if n % 2 == 0 and n // 2 in ns), default=None)


def figures(rows):
    """For each count and the seconds: (factor over the last doubling, (k, c) or None)."""
    by_n = {row.n: row for row in rows}
    last = last_doubling(rows)
    result = {}
    for name, column in COUNTS + (("seconds", "seconds"),):
        factor = None
        if last is not None and getattr(by_n[last // 2], column) > 0:
            factor = getattr(by_n[last], column) / getattr(by_n[last // 2], column)
        result[name] = (factor, fit((row.n, getattr(row, column)) for row in rows))
    return result


def figure_lines(rows):
    lines = [f"{'':16}{'factor':>8}{'k':>8}{'c':>11}"]
    for name, (factor, fitted) in figures(rows).items():
        factor_text = "-" if factor is None else f"{factor:.2f}"
        k, c = ("-", "-") if fitted is None else (f"{fitted[0]:.2f}", f"{fitted[1]:.3g}")
        lines.append(f"{name:16}{factor_text:>8}{k:>8}{c:>11}")
    return lines


def formula_of(rows, column):
    """The name and power of the formula the column follows at every N, or None."""
    # Up to N = 2 the formulas agree.
    if max(row.n for row in rows) < 4:
        return None
    for name, formula, power in FORMULAS:
        if all(getattr(row, column) == formula(row.n) for row in rows):
            return name, power
    return None


def compare_notes(rows, fitted):
    same = all(row.worst_compares == row.random_compares == row.best_compares for row in rows)
    notes = []
    if same and len(rows) > 1:
        notes.append("The compares are the same in all three reports: they depend on N "
                     "alone, not on the input.")
    elif not same:
        notes.append("The compares differ between the reports: this sort does less work on "
                     "some inputs, so each report has a growth of its own.")
    for name, column in COUNTS[:3]:
        found = formula_of(rows, column)
        if found is None:
            continue
        formula, power = found
        label = "compares" if same else name
        k = fitted[name][1][0] if fitted[name][1] else None
        text = f"{label} = {formula} for every N"
        if k is not None and power < k < power + 0.1:
            text += (f"; {formula} is not exactly a power of N, so its k comes out a few "
                     f"hundredths above {power} at these N and tends to {power} as N grows")
        notes.append(text + ".")
        if same:
            break
    return notes


def swap_notes(rows):
    notes = []
    if len(rows) > 1 and all(row.worst_swaps == row.n * (row.n - 1) // 2 for row in rows):
        notes.append("worst swaps = N(N-1)/2 for every N: every pair of the descending list is "
                     "in the wrong order, and each exchange of neighbours puts one pair right.")
    last = rows[-1]
    quarter = last.random_swaps / (last.n * last.n / 4) if last.n >= 64 else None
    if quarter is not None and 0.9 <= quarter <= 1.1:
        notes.append(f"random swaps at N = {last.n} are {quarter:.2f} times N^2/4: on average "
                     "half of a random list's N(N-1)/2 pairs are in the wrong order.")
    if all(row.best_swaps == 0 for row in rows):
        notes.append("best swaps: 0 for every N, as sorted input needs no exchange; "
                     "not fitted.")
    return notes


def time_notes(rows, fitted):
    factor, seconds_fit = fitted["seconds"]
    if factor is None:
        return []
    first = rows[0]
    start_up = f"{1000 * first.seconds:.1f} ms at N = {first.n}"
    if factor < 3.5:
        return [f"The time grew by only {factor:.2f} over the last doubling, short of the 4 of "
                f"N^2: runs this short are mostly starting the program ({start_up}); a "
                "larger --max gives runs long enough to show how the sorting grows."]
    notes = [f"The time grew by {factor:.2f} over the last doubling, near the 4 of N^2: these "
             "runs are long enough for the sorting and its output, both growing as N^2, to "
             f"outweigh starting the program ({start_up})."]
    if factor > 4.2:
        notes.append("It is above 4 because the numbers printed get longer as N grows.")
    if seconds_fit is not None and seconds_fit[0] < 1.8:
        notes.append(f"The time's k, {seconds_fit[0]:.2f}, is lower: the fit takes in the "
                     "short runs too, which are mostly starting the program, so the factor "
                     "is the figure to read.")
    return notes


def pairs_notes(found_by_report, than, why):
    """A note for each report whose swaps differ from its incoming list's pairs in the wrong
    order: `than` says which way, `why` what the sort does for it."""
    notes = []
    for key, title in REPORTS:
        found = found_by_report.get(key)
        if not found:
            continue
        n, swaps, needed = found[0]
        at = ", ".join(str(n) for n, _, _ in found)
        notes.append(f"The \"{title}\" report has {than} swaps than its incoming list has pairs "
                     f"in the wrong order, at N = {at} (at N = {n}: {swaps} swaps, {needed} "
                     f"pairs): {why}")
    return notes


EXTRA_SWAPS = "the sort exchanges equal neighbours, which changes nothing in the list."
FEWER_SWAPS = ("an exchange here put right more than one pair in the wrong order: this sort "
               "exchanges values that are not neighbours.")


def unknown_sort_note(unknown):
    """For a run of no sort the lab knows: (N, (key, where)) of the first such run."""
    if unknown is None:
        return []
    n, (key, where) = unknown
    return [f"This sort is none of those the lab knows: at N = {n}, {departs_text(key, where)}"
            f", the latest it departs from a known sort."]


def notes(rows, extra_swaps, fewer_swaps=None, unknown=None, count_notes=()):
    """What the figures show, each note only when the figures bear it out."""
    fitted = figures(rows)
    found = []
    if fitted["worst compares"][1] is None:
        found.append(f"The fit needs runs at two N of {FIT_FROM} or more: --max "
                     f"{2 * FIT_FROM} or more.")
    found += compare_notes(rows, fitted)
    found += swap_notes(rows)
    found += time_notes(rows, fitted)
    found += run_notes(extra_swaps, fewer_swaps, unknown, count_notes)
    return found


def run_notes(extra_swaps, fewer_swaps=None, unknown=None, count_notes=()):
    """The notes on how the runs sort, which --csv gives on standard error."""
    return (pairs_notes(extra_swaps, "more", EXTRA_SWAPS)
            + pairs_notes(fewer_swaps or {}, "fewer", FEWER_SWAPS)
            + unknown_sort_note(unknown) + list(count_notes))


def wrapped(text):
    return textwrap.wrap(text, width=88, break_on_hyphens=False)
