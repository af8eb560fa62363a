"""Reading and checking a run of the program, as its output streams past.

Each line is looked at once and only what the checks need is kept: the three reports' counts
and lists, and the list before each pass. A run at N = 4096 prints about 289 MB.
A run is refused only when what it prints is not a sort of its input or breaks the printing
rules; each refusal has the name the page gives it (its #message data-refusal).
"""

import collections
import operator
import re

from . import sorts

# The three reports, in the order the program prints them.
REPORTS = (("worst", "worst Case:"), ("random", "Random Case:"), ("best", "Best Case:"))
FIELDS = ("elements", "compares", "swaps")
LISTS = ("incoming", "sorted")
ITEMS = FIELDS + LISTS
ITEM_NAMES = {"elements": "Number of elements (N)", "compares": "Number of compares",
              "swaps": "Number of swaps", "incoming": "Our original list",
              "sorted": "Our Bubblesort"}
REPORT_OF = {title.encode(): key for key, title in REPORTS}
TITLE_OF = dict(REPORTS)
FIELD_OF = {b"elements (N)": "elements", b"compares": "compares", b"swaps": "swaps"}

# The lines that open a report, hold one of its counts or head one of its lists.
SUMMARY_LINE = re.compile(
    rb"(worst Case:|Random Case:|Best Case:)"
    rb"|Number of (elements \(N\)|compares|swaps) = (-?\d+)"
    rb"|Our original list of (-?\d+) numbers \(unsorted\):"
    rb"|Our Bubblesort of (-?\d+) numbers:")
# The program's other lines: its banner, the reference block, the rules and the questions.
OTHER_LINE = re.compile(
    rb"(?:N\? )?Bubble Sort Optimizations|-{40}|\*{34}|"
    rb"Reference Values for N = -?\d+|Log\(N\) = logarithmic =\S+|"
    rb"NLog\(N\) = linearithmic = \S+|"
    rb"\(1\+2\+\.\.\.\+N\) = N\(N-1\)/2 = N-squared = quadratic = -?\d+|"
    rb"N\^2 = N-squared = quadratic = -?\d+|"
    rb"\(N-1\)\^2 = \(N-1\) squared = quadratic =  -?\d+|"
    rb"What behavior in terms of N does your # of (?:compares|swaps) imply\?\?\?\?|")
LIST_LINE = re.compile(rb"(?:-?\d+, )*")
TRACE_START = b"End of Pass #"
TRACE_LINE = re.compile(rb"End of Pass #(-?\d+): ")
TRACE_COUNTS = re.compile(rb"compares =(-?\d+), swaps = (-?\d+)\Z")
# The program's counts are 64-bit: a number longer than this is none of its own.
LONGEST_NUMBER = 20
# A list's value and its ", ", and the rest of the longest line that is not a list.
LONGEST_VALUE = LONGEST_NUMBER + 2
LONGEST_TEXT = 128
# The largest N whose passes are followed against the sorts the lab knows: a learner's change
# shows at the smallest N, and following a pass costs about 0.3 us a value, 5 s at N = 2048.
FOLLOW_MAX = 128
# docs/exercises.md's hint for an early exit that stops too soon.
EARLY_EXIT_HINT = ("often an early exit that looks at the pass's last compare only, instead of "
                   "at all of them (its flag reset inside the inner loop)")
DEBUG_ADVICE = "write debug lines to std::cerr, which the lab does not read"


class RunFailed(Exception):
    """A run that stops the lab: why, and the page's name for it when it is a refusal."""

    def __init__(self, n, reason, refusal=None):
        super().__init__(reason)
        self.n = n
        self.reason = reason
        self.refusal = refusal


def times(count):
    return {0: "not at all", 1: "once", 2: "twice"}.get(count, f"{count} times")


def inversions(values):
    """The pairs in the wrong order, i < j with values[i] > values[j], by a merge sort."""
    items = list(values)
    # The best and worst cases at the speed of sorted(): the merge sort in Python is the
    # slowest part of reading a long run.
    in_order = sorted(items)
    if items == in_order:
        return 0
    if items == in_order[::-1] and len(set(items)) == len(items):
        return len(items) * (len(items) - 1) // 2
    count = 0
    width = 1
    while width < len(items):
        merged = []
        for low in range(0, len(items), 2 * width):
            left, right = items[low:low + width], items[low + width:low + 2 * width]
            i = j = 0
            while i < len(left) and j < len(right):
                if right[j] < left[i]:
                    # right[j] comes before every value still left of it.
                    count += len(left) - i
                    merged.append(right[j])
                    j += 1
                else:
                    merged.append(left[i])
                    i += 1
            merged += left[i:]
            merged += right[j:]
        items = merged
        width *= 2
    return count


def places_changed(before, after):
    return sum(map(operator.ne, before, after))


def changed_stretch(before, after):
    """Where two lists' texts "v, v, ..., v, " differ: (start, before's end, after's end) of
    the stretch outside their common start and common end, cut between whole values, so that
    the values and the ", " outside it are the same in both. Where the common parts end comes
    from the texts' XOR as whole numbers, at C speed."""
    width = max(len(before), len(after))
    start = int.from_bytes(before.ljust(width, b"\0"), "big") ^ \
        int.from_bytes(after.ljust(width, b"\0"), "big")
    # A pass only moves values, so the two texts are mostly of one length, aligned both ways.
    end = start if len(before) == len(after) else \
        int.from_bytes(before.rjust(width, b"\0"), "big") ^ \
        int.from_bytes(after.rjust(width, b"\0"), "big")
    same_start = width - (start.bit_length() + 7) // 8
    same_end = ((end & -end).bit_length() - 1) // 8 if end else width
    same_end = min(same_end, min(len(before), len(after)) - same_start)
    cut = after.rfind(b", ", 0, same_start)
    cut = cut + 2 if cut >= 0 else 0
    tail = before.find(b", ", len(before) - same_end)
    before_end = tail + 2 if tail >= 0 else len(before)
    return cut, before_end, before_end + len(after) - len(before)


class Reports:
    """The three reports' counts and lists, taken from the output as it streams past."""

    def __init__(self, n):
        self.n = n
        self.counts = {}
        self.current = None
        self.line_number = 0
        # The unfinished last line's parts, and their length.
        self.held = []
        self.held_size = 0
        # The list a heading announced for the next line.
        self.list_kind = None
        # report -> (name, compares, swaps, line) of its last trace line.
        self.last_traces = {}
        # (report, swaps, inversions) of each report with more, or fewer, swaps than
        # inversions.
        self.extra_swaps = []
        self.fewer_swaps = []
        # The current report's passes so far, against the sorts the lab knows; and, for the
        # run, key -> (report index, Departure) of the first departure from each.
        self.follower = None
        self.departures = {}
        # The keys of the sorts every pass so far matches with its compares counted twice
        # (None before the first report); the first pass to compare more than N-1 pairs:
        # (report index, pass, line, compares); and whether every pass so far made the list
        # of a pass in one direction.
        self.doubled = None
        self.over_pairs = None
        self.one_way = True
        self.trace_open = False
        # The current report's passes so far, their counts, and the last list's text.
        self.passes = 0
        self.traced = (0, 0)
        # The swaps the current report's last pass added.
        self.last_pass_swaps = 0
        self.last_text = b""
        self.last_size = 0

    # Reading lines.

    def feed(self, chunk):
        lines = chunk.split(b"\n")
        if len(lines) > 1:
            self.held.append(lines[0])
            first, self.held, self.held_size = b"".join(self.held), [], 0
            self._read(first)
            for line in lines[1:-1]:
                self._read(line)
        self._hold(lines[-1])

    def end(self):
        """A last line without its line end is a line too."""
        if self.held:
            last, self.held, self.held_size = b"".join(self.held), [], 0
            self._read(last)

    def _hold(self, part):
        if not part:
            return
        self.held.append(part)
        self.held_size += len(part)
        if self.held_size > self.n * LONGEST_VALUE + LONGEST_TEXT:
            if self.list_kind is not None:
                self._fail(f"the \"{TITLE_OF[self.current]}\" report's {self.list_kind} list "
                           f"is longer than N = {self.n} numbers can be")
            self._fail(f"line {self.line_number + 1} is longer than any line the program "
                       f"prints at N = {self.n}")

    def _read(self, line):
        self.line_number += 1
        if self.list_kind is not None:
            self._list_line(line)
        elif line.startswith(TRACE_START):
            self._trace_line(line)
        elif (match := SUMMARY_LINE.fullmatch(line)) is not None:
            self._summary_line(*match.groups())
        elif OTHER_LINE.fullmatch(line) is None:
            self._foreign(line)

    def _fail(self, reason, refusal=None):
        if refusal is not None:
            reason += self._departure()
        raise RunFailed(self.n, reason, refusal)

    def _foreign(self, line, why="is not a line the program prints"):
        # What a terminal would act on is shown as "?".
        shown = "".join(char if char.isprintable() else "?"
                        for char in line[:60].decode(errors="replace"))
        shown += "..." if len(line) > 60 else ""
        self._fail(f"line {self.line_number}, \"{shown}\", {why}: {DEBUG_ADVICE}",
                   "foreign-line")

    def _number(self, text):
        digits = len(text.lstrip(b"-"))
        if digits > LONGEST_NUMBER:
            self._fail(f"line {self.line_number} holds a number of {digits} digits, longer "
                       "than any the program prints")
        return int(text)

    def _list(self, text):
        """The values of a list's text "v, v, ..., v, ", or None for any other text."""
        if not LIST_LINE.fullmatch(text):
            return None
        if not text:
            return []
        parts = text[:-2].split(b", ")
        longest = max(map(len, parts))
        if longest > LONGEST_NUMBER:
            self._fail(f"line {self.line_number} holds a number of {longest} digits, longer "
                       "than any the program prints")
        return list(map(int, parts))

    def _title(self):
        return TITLE_OF[self.current]

    # Lists and summary lines.

    def _list_line(self, line):
        kind, self.list_kind = self.list_kind, None
        values = self._list(line)
        if values is None:
            self._fail(f"the \"{self._title()}\" report's {kind} list is not a list of numbers "
                       f"\"v, v, ..., v, \"")
        self._store(kind, values)
        if kind == "incoming":
            self.follower = None
            if self.n <= FOLLOW_MAX:
                self.follower = sorts.Follower(values)
                self.follower.alive = [sort for sort in self.follower.alive
                                       if sort.key not in self.departures]
                if self.doubled is not None:
                    self.follower.doubled = [sort for sort in self.follower.doubled
                                             if sort.key in self.doubled]
            self.trace_open = True
            self.traced = (0, 0)
            self.passes = 0
            self.last_pass_swaps = 0
            self.last_text, self.last_size = line, len(values)

    def _summary_line(self, title, field, value, incoming_n, sorted_n):
        if title is not None:
            key = REPORT_OF[title]
            if key in self.counts:
                self._fail(f"the output has two \"{TITLE_OF[key]}\" reports")
            self.counts[key] = {}
            self.current = key
            self.trace_open = False
            return
        if field is not None:
            self._store(FIELD_OF[field], self._number(value))
            return
        kind = "incoming" if incoming_n is not None else "sorted"
        said = self._number(incoming_n if incoming_n is not None else sorted_n)
        if self.current is None:
            self._fail(f"the {kind} list comes before any report")
        if said != self.n:
            self._fail(f"the \"{self._title()}\" report says N = {said} above its {kind} list")
        if kind in self.counts[self.current]:
            self._fail(f"the \"{self._title()}\" report has two {kind} lists")
        if kind == "sorted" and self.trace_open:
            self._end_trace()
        self.list_kind = kind

    def _store(self, item, value):
        if self.current is None:
            self._fail(f"\"{ITEM_NAMES[item]}\" comes before any report")
        report = self.counts[self.current]
        if item in report:
            self._fail(f"the \"{self._title()}\" report has two \"{ITEM_NAMES[item]}\" lines")
        report[item] = value
        if len(report) == len(ITEMS):
            self._check(self.current)

    # Trace lines.

    def _trace_line(self, line):
        if not self.trace_open:
            self._foreign(line, "is a trace line outside the passes of a report")
        name = TRACE_LINE.match(line)
        counts_at = line.rfind(b"compares =")
        counts = TRACE_COUNTS.match(line, counts_at) if counts_at >= 0 else None
        if not name or not counts:
            self._foreign(line)
        title, passes = self._title(), self.passes
        number = self._number(name[1])
        if number != passes:
            self._fail(f"the \"{title}\" report's line {self.line_number}, \"End of Pass "
                       f"#{number}\", is its pass #{passes}: trace lines are numbered 0, 1, "
                       "2, ... in order, one line a pass", "pass-numbering")
        text = line[name.end():counts_at]
        if self.follower is not None:
            values = self._list(text)
            if values is None:
                self._foreign(line)
            size = len(values)
        else:
            # Above FOLLOW_MAX the values are only told apart as text, which is as exact for
            # the program's own numbers and spares converting 12 million of them at N = 2048;
            # and only the stretch that changed since the last list is read.
            if text and not text.endswith(b", "):
                self._foreign(line)
            if text == self.last_text:
                stretch = None
                size = self.last_size
            else:
                start, before_end, after_end = changed_stretch(self.last_text, text)
                stretch = (self.last_text[start:before_end], text[start:after_end])
                stretch_size = stretch[1].count(b", ")
                size = self.last_size - stretch[0].count(b", ") + stretch_size
        if size != self.n:
            self._fail(f"the \"{title}\" report's pass #{passes} lists {size} numbers, "
                       f"not N = {self.n}")
        compares, swaps = self._number(counts[1]), self._number(counts[2])
        added = swaps - self.traced[1]
        # d places changed need ceil(d/2) exchanges; d is at most N, so it is counted only when
        # the swaps could be too few.
        if 2 * added < self.n:
            if self.follower is not None:
                changed = places_changed(self.follower.last, values)
            elif stretch is not None and 2 * added < stretch_size:
                # The values outside the stretch are the same, in the same places; those in
                # it are counted only when they could be too many for the swaps.
                changed = places_changed(stretch[0].split(b", "), stretch[1].split(b", "))
            else:
                changed = 0
            if added < (changed + 1) // 2:
                before = "the incoming list" if passes == 0 else f"pass #{passes - 1}'s list"
                self._fail(f"the \"{title}\" report's pass #{passes} (line {self.line_number}) "
                           f"changed {changed} places of {before}, but its swaps rose by "
                           f"{added}: an exchange changes at most two places, so exchanges "
                           "were made but not counted", "swaps-uncounted")
        if self.follower is not None:
            self.follower.trace(values, compares - self.traced[0], added, self.line_number)
        self.last_text, self.last_size = text, size
        self.passes += 1
        self.last_pass_swaps = added
        self.traced = (compares, swaps)
        self.last_traces[self.current] = (f"End of Pass #{number}", compares, swaps,
                                          self.line_number)

    def _end_trace(self):
        self.trace_open = False
        if self.follower is None:
            return
        self.follower.end(self.line_number)
        index = [key for key, _ in REPORTS].index(self.current)
        for key, departure in self.follower.departures.items():
            self.departures.setdefault(key, (index, departure))
        self.doubled = [sort.key for sort in self.follower.doubled]
        self.one_way = self.one_way and self.follower.one_way
        if self.over_pairs is None and self.follower.over_pairs is not None:
            self.over_pairs = (index, *self.follower.over_pairs)

    def _departure(self):
        """Where the run departs from the known sort it follows longest, as the end of a
        refusal's message; empty when it departs from none so far."""
        found = dict(self.departures)
        index = len(self.counts) - 1
        if self.follower is not None and self.trace_open:
            for key, departure in self.follower.departures.items():
                found.setdefault(key, (index, departure))
        for key in sorts.KEYS:
            found.setdefault(key, None)
        key, where = sorts.latest(found)
        if where is None:
            return ""
        return "; " + departs_text(key, where)

    # A whole report.

    def _check(self, key):
        # Checked as soon as a report is complete, so a wrong run is stopped early. Only what
        # no sort can print is refused: anything else is measured.
        report, title = self.counts[key], TITLE_OF[key]
        if report["elements"] != self.n:
            self._fail(f"the \"{title}\" report says N = {report['elements']}")
        for kind in LISTS:
            if len(report[kind]) != self.n:
                self._fail(f"the \"{title}\" report's {kind} list holds "
                           f"{len(report[kind])} numbers, not N = {self.n}")
        incoming, result = report["incoming"], report["sorted"]
        # Values first: a value read from outside the list then shows as that, not as the
        # disorder it makes.
        self._check_values(title, incoming, result)
        self._check_order(title, incoming, result)
        swaps, compares = report["swaps"], report["compares"]
        changed = places_changed(incoming, result)
        if swaps < (changed + 1) // 2:
            self._fail(f"the \"{title}\" report has \"Number of swaps = {swaps}\", but its "
                       f"sorted list differs from its incoming list in {changed} places: an "
                       "exchange changes at most two places, so exchanges were made but not "
                       "counted", "swaps-uncounted")
        if compares < swaps:
            self._fail(f"the \"{title}\" report has \"Number of compares = {compares}\", "
                       f"fewer than its \"Number of swaps = {swaps}\": every exchange "
                       "follows a compare", "compares-below-swaps")
        if self.n >= 2 and compares < self.n - 1:
            self._fail(f"the \"{title}\" report has \"Number of compares = {compares}\", "
                       f"fewer than N-1 = {self.n - 1}: no sort knows a list of N values is "
                       "sorted without comparing each neighbouring pair once",
                       "compares-below-n-1")
        self._check_printed(key, compares, swaps)
        needed = inversions(incoming)
        if swaps > needed:
            self.extra_swaps.append((key, swaps, needed))
        elif swaps < needed:
            self.fewer_swaps.append((key, swaps, needed))

    def _check_printed(self, key, compares, swaps):
        """The summary's counts are the last trace line's: otherwise a pass went unprinted."""
        title, trace = TITLE_OF[key], self.last_traces.get(key)
        if trace is None:
            if self.n >= 2:
                self._fail(f"the \"{title}\" report has no trace line: a sort of N = "
                           f"{self.n} values makes at least one pass, and the program prints "
                           "a line at the end of each", "pass-unprinted")
            return
        name, traced_compares, traced_swaps, _ = trace
        if (traced_compares, traced_swaps) == (compares, swaps):
            return
        self._fail(f"the \"{title}\" report has \"Number of compares = {compares}\" and "
                   f"\"Number of swaps = {swaps}\", but its last trace line, \"{name}\", ends "
                   f"\"compares ={traced_compares}, swaps = {traced_swaps}\": a pass was made "
                   "but not printed", "pass-unprinted")

    def _check_values(self, title, incoming, result):
        had, has = collections.Counter(incoming), collections.Counter(result)
        if had == has:
            return
        strangers = [value for value in has if value not in had]
        if strangers:
            value = min(strangers)
            self._fail(f"the \"{title}\" report's sorted list holds {value} at "
                       f"a[{result.index(value)}]: the value {value} was never in the list",
                       "values-lost")
        # A lost value names the fault better than the copy that took its place.
        lost = [value for value in had if has[value] < had[value]]
        value = min(lost or [value for value in has if has[value] > had[value]])
        self._fail(f"the \"{title}\" report's sorted list does not hold the incoming "
                   f"values: the incoming list has {value} {times(had[value])}, the "
                   f"sorted list {times(has[value])}", "values-lost")

    def _check_order(self, title, incoming, result):
        for place in range(1, len(result)):
            if result[place - 1] > result[place]:
                self._fail(f"the \"{title}\" report's sorted list is out of order at "
                           f"a[{place - 1}] and a[{place}]: {result[place - 1]} before "
                           f"{result[place]}{self._unsorted_hint(incoming, result)}",
                           "unsorted")

    def _unsorted_hint(self, incoming, result):
        """What an unsorted list tells of the copy: a sort the other way round, or an early
        exit that stopped after a pass that still exchanged, its passes before it those of the
        sort; else nothing."""
        if all(map(operator.ge, result, result[1:])):
            if result == incoming and self.traced[1] == 0:
                # A copy that exchanges nothing leaves the descending list so too.
                return "; this run sorts into descending order, or makes no exchange"
            return "; this run sorts into descending order"
        if self.last_pass_swaps > 0 and self._stopped_early_exit():
            return (f"; the run stops after pass #{self.passes - 1}, which still made "
                    f"exchanges: {EARLY_EXIT_HINT}")
        return ""

    def _stopped_early_exit(self):
        """Whether the report's every pass was a pass of a sort that stops after a quiet pass,
        and only its next pass is missing."""
        if self.follower is None:
            return False
        for sort in sorts.SORTS:
            departure = self.follower.departures.get(sort.key)
            if sort.stops_quiet and departure is not None and departure.place is None and \
                    departure.pass_number == self.passes and \
                    departure.detail.startswith("the run makes no pass"):
                return True
        return False

    def row(self):
        for key, title in REPORTS:
            if key not in self.counts:
                self._fail(f"the output has no \"{title}\" report")
            for item in ITEMS:
                if item not in self.counts[key]:
                    what = (f"{item} list" if item in LISTS
                            else f"\"{ITEM_NAMES[item]}\" line")
                    self._fail(f"the \"{title}\" report has no {what}")
        counts = self.counts
        return {f"{key}_{field}": counts[key][field]
                for key, _ in REPORTS for field in ("compares", "swaps")}

    def count_notes(self):
        """Notes on compares no pass of a sort could count, for a run whose passes were
        followed: still measured, as the counts may be meant."""
        if not 2 <= self.n <= FOLLOW_MAX:
            return None
        if self.doubled:
            return [f"At N = {self.n}, every pass adds exactly twice the compares of the "
                    f"{self.doubled[0]} sort's pass, whose lists and swaps it makes: a compare "
                    "may be counted twice."]
        if self.over_pairs is None or not self.one_way:
            return []
        index, number, line, compares = self.over_pairs
        return [f"At N = {self.n}, pass #{number} of the \"{REPORTS[index][1]}\" report (line "
                f"{line}) adds {compares} compares, more than the N-1 = {self.n - 1} "
                "neighbouring pairs a pass in one direction can compare: a compare may be "
                "counted more than once."]

    def unknown_sort(self):
        """For a run that fits no known sort: the key of the one it follows longest and where
        it departs from it; else None."""
        if not 2 <= self.n <= FOLLOW_MAX or len(self.departures) < len(sorts.KEYS):
            return None
        return sorts.latest(self.departures)


def departs_text(key, where):
    index, departure = where
    title = REPORTS[index][1]
    text = (f"the run departs from the {key} sort at pass #{departure.pass_number} of the "
            f"\"{title}\" report (line {departure.line})")
    return text + f": {departure.detail}"
