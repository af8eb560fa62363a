"""The sorts the lab knows, as a learner's changed copy of the program makes them, and where a
report's passes depart from each.

A pass is replayed from the list the run printed before it, so that each pass is judged on its
own: the first pass whose list or counts differ from a sort's is where the run departs from
that sort. A whole pass is worked out with the prefix maxima (or suffix minima) of the list,
in C through itertools, not by stepping through its compares in Python: a run at N = 2048 has
6141 passes of 2047 compares.
"""

import collections
import itertools
import operator

# pass: "plain" (j from 0 on, a[j] > a[j + 1]), "equal" (the same with >=) or "from-back"
# (j from N-1 down, a[j - 1] > a[j]); shrinks: pass i leaves out the i places it settled;
# stops_quiet: the sort ends after a pass without exchange; capped: at most N-1 passes.
Sort = collections.namedtuple("Sort", "key pass_kind shrinks stops_quiet capped")

SORTS = tuple(Sort(*fields) for fields in (
    ("plain", "plain", False, False, True),
    ("shrinking", "plain", True, False, True),
    ("early-exit", "plain", False, True, True),
    ("both", "plain", True, True, True),
    ("equal", "equal", False, False, True),
    ("until-quiet", "plain", False, True, False),
    ("from-back", "from-back", False, False, True),
    ("from-back-shrinking", "from-back", True, False, True),
    ("from-back-early-exit", "from-back", False, True, True),
    ("from-back-both", "from-back", True, True, True),
    ("from-back-until-quiet", "from-back", False, True, False),
))
KEYS = tuple(sort.key for sort in SORTS)


def forward_pass(values, or_equal=False):
    """One pass j = 0, 1, ... over values: the list after it and its exchanges. The value
    carried is the largest so far, so place j ends with the smaller of it and a[j + 1]."""
    if len(values) < 2:
        return list(values), 0
    highest = list(itertools.accumulate(values, max))
    after = list(map(min, highest[:-1], values[1:]))
    after.append(highest[-1])
    exchanged = operator.ge if or_equal else operator.gt
    return after, sum(map(exchanged, highest[:-1], values[1:]))


def backward_pass(values):
    """One pass j = N-1 down to 1: the smallest value so far is carried to the front."""
    if len(values) < 2:
        return list(values), 0
    lowest = list(itertools.accumulate(reversed(values), min))[::-1]
    after = [lowest[0]]
    after += map(max, lowest[1:], values[:-1])
    return after, sum(map(operator.gt, values[:-1], lowest[1:]))


def replay(sort, values, pass_number):
    """The list after pass `pass_number` of `sort` from `values`, its compares and swaps."""
    count = len(values)
    if sort.pass_kind == "from-back":
        start = min(pass_number, count) if sort.shrinks else 0
        part, swaps = backward_pass(values[start:])
        return list(values[:start]) + part, max(len(part) - 1, 0), swaps
    end = max(count - pass_number, 0) if sort.shrinks else count
    part, swaps = forward_pass(values[:end], sort.pass_kind == "equal")
    return part + list(values[end:]), max(len(part) - 1, 0), swaps


def makes_pass(sort, pass_number, count, last_quiet):
    """Whether the sort makes pass `pass_number`, the pass before it quiet or not."""
    if pass_number == 0:
        return count >= 2
    if sort.stops_quiet and last_quiet:
        return False
    return not sort.capped or pass_number < count - 1


Departure = collections.namedtuple("Departure", "pass_number line place detail")


class Follower:
    """Follows one report's passes against every known sort, keeping where each departs."""

    def __init__(self, incoming):
        self.count = len(incoming)
        self.last = list(incoming)
        self.passes = 0
        self.last_quiet = False
        # Sorts still followed, and key -> Departure of the others.
        self.alive = list(SORTS) if self.count >= 2 else []
        self.departures = {}
        # Sorts every pass so far matches in its list and swaps with twice its compares, and
        # the first pass that compares more than the N-1 neighbouring pairs: (pass, line,
        # compares) or None.
        self.doubled = list(self.alive)
        self.over_pairs = None
        self.one_way = True

    def depart(self, sort, line, place, detail):
        self.alive.remove(sort)
        self.departures[sort.key] = Departure(self.passes, line, place, detail)

    def trace(self, values, compares, swaps, line):
        """A pass as printed: its list and the compares and swaps it added."""
        replays = {}

        def replayed(sort):
            # Sorts that share a pass share its replay.
            kind = (sort.pass_kind, sort.shrinks)
            if kind not in replays:
                replays[kind] = replay(sort, self.last, self.passes)
            return replays[kind]

        self._check_doubled(values, compares, swaps, line, replayed)
        for sort in list(self.alive):
            if not makes_pass(sort, self.passes, self.count, self.last_quiet):
                self.depart(sort, line, None, "that sort has stopped by then")
                continue
            expected, made, exchanged = replayed(sort)
            if expected != values:
                place = next(at for at, (want, got) in enumerate(zip(expected, values))
                             if want != got)
                self.depart(sort, line, place,
                            f"a[{place}] holds {values[place]} where that sort's pass gives "
                            f"{expected[place]}")
            elif compares != made:
                self.depart(sort, line, None, f"it adds {compares} compares where that sort's "
                                              f"pass makes {made}")
            elif swaps != exchanged:
                self.depart(sort, line, None, f"it adds {swaps} swaps where that sort's pass "
                                              f"makes {exchanged}")
        self.last = values
        self.passes += 1
        self.last_quiet = swaps == 0

    def _check_doubled(self, values, compares, swaps, line, replayed):
        """Keeps the sorts this pass matches with its compares counted twice, and notes the
        first pass whose list a known pass in one direction makes, with more compares than the
        N-1 neighbouring pairs it could compare."""
        kept = []
        # Twice a pass's compares is even and at most 2(N-1): else no pass is replayed.
        if compares % 2 or compares > 2 * (self.count - 1):
            self.doubled = []
        for sort in self.doubled:
            if not makes_pass(sort, self.passes, self.count, self.last_quiet):
                continue
            expected, made, exchanged = replayed(sort)
            if expected == values and (compares, swaps) == (2 * made, exchanged):
                kept.append(sort)
        self.doubled = kept
        # A pass of two directions, as the cocktail sort's, may compare 2(N-1) pairs: only a
        # run whose every pass makes the list of a pass in one direction is held to N-1.
        if self.one_way and not any(replayed(sort)[0] == values for sort in SORTS):
            self.one_way = False
        if self.over_pairs is None and compares > self.count - 1:
            self.over_pairs = (self.passes, line, compares)

    def end(self, line):
        """The report's trace has ended: a sort that would make another pass departs here."""
        self.doubled = [sort for sort in self.doubled
                        if not makes_pass(sort, self.passes, self.count, self.last_quiet)]
        for sort in list(self.alive):
            if makes_pass(sort, self.passes, self.count, self.last_quiet):
                self.depart(sort, line, None, f"the run makes no pass #{self.passes}, where "
                                              "that sort makes one")


def latest(departures):
    """The key of the known sort departed from last, and where: `departures` maps a key to
    (report index, Departure), or to None for a sort not departed from at all. Later passes,
    then later places, come later; the order of SORTS breaks ties."""
    best = None
    for key in KEYS:
        if key not in departures:
            continue
        found = departures[key]
        if found is None:
            rank = (float("inf"),)
        else:
            report, departure = found
            place = float("inf") if departure.place is None else departure.place
            rank = (report, departure.pass_number, place)
        if best is None or rank > best[0]:
            best = (rank, key, found)
    return (best[1], best[2]) if best else (None, None)
