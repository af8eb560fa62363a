#!/usr/bin/env python3
"""One run of the program at N = 46342, the largest N whose compares of (N-1)^2 pass 2^31: the
counts must be exact, which 32-bit counters are not.

    tests/largest_run.py PROGRAM

The run prints 44 GB, so its output is counted rather than kept: only the summaries and the last
trace line of each report are read.
"""
import os
import subprocess
import sys

N = 46342
COMPARES = (N - 1) ** 2  # 2147488281
WORST_SWAPS = N * (N - 1) // 2  # 1073767311
TITLES = ("worst Case:", "Random Case:", "Best Case:")


class Reader:
    """Splits the output into lines, keeping only the pieces of the lines it needs."""

    def __init__(self):
        self.bytes = 0
        self.pieces = []  # of the line being read, while it may be one that is kept
        self.head = b""  # its first bytes, which tell what it is
        self.last_trace = []  # the pieces of the last trace line so far
        self.lines = []  # every line that is not a trace or list line

    def feed(self, chunk):
        self.bytes += len(chunk)
        view = memoryview(chunk)
        start = 0
        while True:
            end = chunk.find(b"\n", start)
            self.take(view[start : len(chunk) if end < 0 else end])
            if end < 0:
                return
            self.end_line()
            start = end + 1

    def take(self, piece):
        if len(self.head) < 16:
            self.head += bytes(piece[: 16 - len(self.head)])
        self.pieces.append(piece)

    def end_line(self):
        if self.head.startswith(b"End of Pass #"):
            self.last_trace = self.pieces
        elif not self.head[:1].isdigit() and not self.head.startswith(b"-"):  # not a list line
            line = b"".join(self.pieces).decode()
            self.lines.append(line)
            if line.startswith("Our Bubblesort of"):
                self.lines.append(b"".join(self.last_trace).decode())
                self.last_trace = []
        self.pieces = []
        self.head = b""


def check(reader):
    problems = []
    for title in TITLES:
        if title not in reader.lines:
            return ["no report " + title]
    for index, title in enumerate(TITLES):
        at = reader.lines.index(title)
        end = reader.lines.index(TITLES[index + 1]) if index + 1 < len(TITLES) else None
        report = reader.lines[at:end]
        trace = next((line for line in report if line.startswith("End of Pass #")), "")
        summary = {line.split(" = ")[0]: line.split(" = ")[1] for line in report if line.startswith("Number of")}
        expected_swaps = {"worst Case:": WORST_SWAPS, "Best Case:": 0}.get(title)
        if summary.get("Number of elements (N)") != str(N):
            problems.append(f"{title} N is {summary.get('Number of elements (N)')}, expected {N}")
        if summary.get("Number of compares") != str(COMPARES):
            problems.append(f"{title} compares are {summary.get('Number of compares')}, expected {COMPARES}")
        if expected_swaps is not None and summary.get("Number of swaps") != str(expected_swaps):
            problems.append(f"{title} swaps are {summary.get('Number of swaps')}, expected {expected_swaps}")
        counts = f"compares ={summary.get('Number of compares')}, swaps = {summary.get('Number of swaps')}"
        if not trace.startswith(f"End of Pass #{N - 2}: ") or not trace.endswith(counts):
            problems.append(f"{title} last trace line ends {trace[-60:]!r}, expected pass {N - 2} and {counts!r}")
        values = [int(item) for item in trace[trace.find(": ") + 2 : trace.find("compares =")].split(", ")[:-1]]
        if len(values) != N or values != sorted(values):
            problems.append(f"{title} last trace line does not hold {N} values in ascending order")
    return problems


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    program = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    program.stdin.write(f"{N}\n".encode())
    program.stdin.close()
    reader = Reader()
    while chunk := os.read(program.stdout.fileno(), 1 << 20):
        reader.feed(chunk)
    status = program.wait()
    problems = check(reader)
    if status != 0:
        problems.append(f"exit status {status}")
    print(f"N = {N}: {reader.bytes} bytes of output")
    for problem in problems:
        print("FAILED: " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
