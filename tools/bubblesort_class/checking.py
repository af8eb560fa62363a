"""Checks what the page sends, a batch of events as its student answers, and makes the answers'
file's rows of it."""

import json
import re

from bubblesort_lab.sorts import KEYS as SORT_KEYS

# The rules the page's result-rules.js holds too, from one source. A name holds no control
# character but tab, no line or paragraph separator, and none of the marks that turn the
# direction of the text that follows, which would make a name show as another (NAME_CONTROLS).
from .rules import (CHOICES, EVENT_TYPES, ID, LARGEST_ANSWER, LARGEST_CLOCK, LARGEST_COUNT,
                    LARGEST_N, LARGEST_SECONDS, LARGEST_SEQ, LARGEST_SERIES, LIST, LONGEST_NAME,
                    MISCONCEPTIONS, MOST_CODE_LINES, MOST_EVENTS, MOST_PASS_PLACES, NAME_CONTROLS,
                    QUESTION_KINDS, REPORTS, RESULTS, SMALLEST_N, STEPS, TOKEN, VERDICTS)

# The answers' file. Its columns, and what the page sends, are in docs/page.md.
COLUMNS = ("time", "class", "id", "name", "N", "clock", "list", "sort", "report", "steps",
           "stage", "kind", "answer", "result", "misconception", "seconds", "seq")
# The header of the files an earlier bubblesort-class wrote, a row for each report's scores.
EARLIER_COLUMNS = ("time", "id", "name", "N", "clock", "sort", "report", "steps", "kind",
                   "right", "asked", "detail")
# The fields a person may have typed, or that hold text: never run as a formula.
TEXT_COLUMNS = tuple(COLUMNS.index(name) for name in ("name", "answer", "misconception"))
# The page's sort keys (viewer/logic/sorts.js, as the lab knows them too), and "unknown" for a run
# of none of them.
SORTS = (*SORT_KEYS, "unknown")
COUNTS = ("compares", "swaps")
# The growth series' six questions, in the order of their rows.
SERIES_QUESTIONS = tuple((report, count) for report in REPORTS for count in COUNTS)
# A batch nests five deep (the batch, its events, a series, its questions, a question); past
# this a body is refused before the JSON reader, whose recursion a deep enough body would
# exhaust.
MOST_NESTING = 5
# What a spreadsheet takes as the start of a formula.
FORMULA_STARTS = ("=", "+", "-", "@", "\t")
BATCH_KEYS = ("class", "id", "token", "name", "events")
RUN_KEYS = ("n", "clock", "list", "sort", "report", "steps")
EVENT_KEYS = {
    "open": ("seq", "type", *RUN_KEYS, "stage", "kind"),
    "answer": ("seq", "type", *RUN_KEYS, "stage", "kind", "answer", "result", "misconception",
               "seconds"),
    "heartbeat": ("seq", "type"),
    "end": ("seq", "type", *RUN_KEYS, "reports"),
    "growth": ("seq", "type", "largest", "clock", "questions"),
}
assert set(EVENT_KEYS) == set(EVENT_TYPES)
# Events the file keeps; the others live in the teacher's view alone.
WRITTEN = ("answer", "growth")


def as_text(value):
    """A text field as a spreadsheet must show it: never run as a formula."""
    return "'" + value if value.startswith(FORMULA_STARTS) else value


def kept_text(value):
    """A text field as it was sent, the formula guard taken off."""
    return value[1:] if value.startswith("'") and value[1:].startswith(FORMULA_STARTS) else value


class BadResult(Exception):
    pass


def nesting(text):
    """How deep the lists and objects of a JSON text nest, brackets in strings not counted.
    Counted by hand: the JSON reader has no bound of its own but the interpreter's stack."""
    deepest = depth = 0
    for token in re.finditer(r'"(?:[^"\\]|\\.)*"|[\[{]|[\]}]', text):
        bracket = token.group()
        if bracket in "[{":
            depth += 1
            deepest = max(deepest, depth)
        elif bracket in "]}":
            depth -= 1
    return deepest


def not_json(constant):
    raise ValueError(f"{constant} is not a number")


def parsed_body(body):
    """What the bytes of a body hold, or BadResult with the reason they are no JSON."""
    try:
        text = body.decode("utf-8")
    except UnicodeDecodeError as error:
        raise BadResult(f"not JSON: {error}") from None
    if nesting(text) > MOST_NESTING:
        raise BadResult(f"not a batch: lists and objects nest past {MOST_NESTING} levels")
    try:
        return json.loads(text, parse_constant=not_json)
    except (ValueError, RecursionError) as error:
        raise BadResult(f"not JSON: {error}") from None


def check(condition, message):
    if not condition:
        raise BadResult(message)


def whole(body, key, smallest, largest):
    value = body.get(key)
    check(type(value) is int and smallest <= value <= largest,
          f"{key} must be a whole number from {smallest} to {largest}")
    return value


def one_of(body, key, values):
    value = body.get(key)
    check(value in values, f"{key} must be one of {', '.join(values)}")
    return value


def keys_are(body, keys, what):
    check(isinstance(body, dict) and set(body) == set(keys),
          f"{what} must be an object of exactly {', '.join(keys)}")


def check_student(batch):
    identity = batch.get("id")
    check(isinstance(identity, str) and ID.fullmatch(identity),
          "id must be 1 to 64 letters, digits, '-' or '_', the first a letter or a digit")
    token = batch.get("token")
    check(isinstance(token, str) and TOKEN.fullmatch(token),
          "token must be 64 lowercase hexadecimal digits")
    name = batch.get("name")
    check(isinstance(name, str) and len(name) <= LONGEST_NAME,
          f"name must be a text of at most {LONGEST_NAME} characters")
    check(not NAME_CONTROLS.search(name), "name must hold no line break, no control character "
                                          "but tab and no mark that turns the text's direction")
    try:
        name.encode("utf-8")
    except UnicodeEncodeError:
        raise BadResult("name must be a text of whole characters") from None


def check_run(event):
    """The keys a question, its answer and a report's end share; the run's N."""
    n = whole(event, "n", SMALLEST_N, LARGEST_N)
    whole(event, "clock", 0, LARGEST_CLOCK)
    check(isinstance(event.get("list"), str) and LIST.fullmatch(event["list"]),
          "list must be 16 lowercase hexadecimal digits")
    one_of(event, "sort", SORTS)
    one_of(event, "report", REPORTS)
    one_of(event, "steps", STEPS)
    return n


def check_question(event):
    n = check_run(event)
    whole(event, "stage", 0, n * n)
    one_of(event, "kind", QUESTION_KINDS)


# Numbers in decimal, without leading zeros, apart by single spaces: the places of a pass made
# by hand, the lines of a pass put in order.
NUMBERS = r"(?:0|[1-9][0-9]?)(?: (?:0|[1-9][0-9]?))*"
PLACES = re.compile(f"(?:{NUMBERS})?")
ORDER = re.compile(f"(?:({NUMBERS}) )?\\|(?: ({NUMBERS}))?")


def numbers_of(text):
    return [int(number) for number in text.split(" ")] if text else []


def check_pass_list(answer, n):
    """The places of the buttons a pass made by hand pressed, "2 3 5", each below N."""
    places = numbers_of(answer) if isinstance(answer, str) and PLACES.fullmatch(answer) else None
    check(places is not None and len(places) <= MOST_PASS_PLACES
          and all(place < min(MOST_PASS_PLACES, n) for place in places),
          f"a pass-list answer must be at most {MOST_PASS_PLACES} places, each from 0 to "
          f"{MOST_PASS_PLACES - 1} and below N, apart by single spaces, or shown")


def check_order_code(answer):
    """The lines of a pass put in order, kept then set aside, "3 0 2 1 | 5 4": each line of
    the question once."""
    parts = ORDER.fullmatch(answer) if isinstance(answer, str) else None
    lines = sorted(numbers_of(parts[1]) + numbers_of(parts[2])) if parts else None
    check(lines is not None and 1 <= len(lines) <= MOST_CODE_LINES
          and lines == list(range(len(lines))),
          f"an order-code answer must be the lines 0 to at most {MOST_CODE_LINES - 1}, each once, "
          "those kept, then | and those set aside, apart by single spaces, or shown")


def check_answer(event):
    check_question(event)
    answer = event.get("answer")
    if event["kind"] == "exchange":
        check(answer in ("yes", "no", "shown"), "an exchange's answer must be yes, no or shown")
    elif event["kind"] == "pass-list" and answer != "shown":
        check_pass_list(answer, event["n"])
    elif event["kind"] == "order-code" and answer != "shown":
        check_order_code(answer)
    elif answer != "shown":
        check(type(answer) is int and 0 <= answer <= LARGEST_ANSWER,
              f"a {event['kind']} answer must be a whole number from 0 to {LARGEST_ANSWER} "
              "or shown")
    result = one_of(event, "result", RESULTS)
    check((result == "shown") == (answer == "shown"),
          "result must be shown exactly when the answer is shown")
    whole(event, "seconds", 0, LARGEST_SECONDS)
    check_misconception(event)


def check_misconception(event):
    """What a wrong answer fits: the keys of MISCONCEPTIONS joined by spaces, each once and in
    that order; "" for none, and for an answer right or shown."""
    named = event.get("misconception")
    check(isinstance(named, str), "misconception must be a text")
    if named == "":
        return
    check(event["result"] == "wrong", "misconception must be empty for an answer not wrong")
    places = [MISCONCEPTIONS.index(key) if key in MISCONCEPTIONS else -1
              for key in named.split(" ")]
    check(-1 not in places and places == sorted(set(places)),
          f"misconception must be keys of {', '.join(MISCONCEPTIONS)}, each once, in that "
          "order, joined by spaces")


def check_end(event):
    check_run(event)
    whole(event, "reports", 1, len(REPORTS))


def check_growth(event):
    whole(event, "largest", SMALLEST_N, LARGEST_SERIES)
    whole(event, "clock", 0, LARGEST_CLOCK)
    questions = event.get("questions")
    check(isinstance(questions, list) and len(questions) == len(SERIES_QUESTIONS),
          f"questions must be a list of the {len(SERIES_QUESTIONS)} questions of a series")
    asked = set()
    for question in questions:
        keys_are(question, ("report", "count", "choice", "verdict"), "a question")
        which = (one_of(question, "report", REPORTS), one_of(question, "count", COUNTS))
        check(which not in asked, "questions must ask each report and count once")
        asked.add(which)
        one_of(question, "choice", tuple(CHOICES))
        one_of(question, "verdict", VERDICTS)


CHECKS = {"open": check_question, "answer": check_answer, "heartbeat": lambda event: None,
          "end": check_end, "growth": check_growth}


def checked_batch(batch):
    """The batch the page sent, once it is found to keep every rule (the parsed JSON itself,
    which this leaves as it was); BadResult with the rule it breaks otherwise."""
    keys_are(batch, BATCH_KEYS, "a batch")
    whole(batch, "class", 1, LARGEST_COUNT)
    check_student(batch)
    events = batch["events"]
    check(isinstance(events, list) and 1 <= len(events) <= MOST_EVENTS,
          f"events must be a list of 1 to {MOST_EVENTS} events")
    for number, event in enumerate(events):
        check(isinstance(event, dict), "an event must be an object")
        kind = one_of(event, "type", EVENT_TYPES)
        keys_are(event, EVENT_KEYS[kind], f"a{'n' if kind[0] in 'aeo' else ''} {kind} event")
        whole(event, "seq", 1, LARGEST_SEQ)
        check(number == 0 or event["seq"] == events[number - 1]["seq"] + 1,
              "the events' seq must rise by 1 from one to the next")
        CHECKS[kind](event)
    return batch


def answer_row(batch, event, time_text):
    answer = event["answer"]
    return [time_text, batch["class"], batch["id"], batch["name"], event["n"], event["clock"],
            event["list"], event["sort"], event["report"], event["steps"], event["stage"],
            event["kind"], answer if isinstance(answer, str) else str(answer), event["result"],
            event["misconception"], event["seconds"], event["seq"]]


def growth_rows(batch, event, time_text):
    answers = {(question["report"], question["count"]): question
               for question in event["questions"]}
    return [[time_text, batch["class"], batch["id"], batch["name"], event["largest"],
             event["clock"], "", "", report, "", "", "growth",
             f"{count}: {CHOICES[answers[report, count]['choice']]}",
             answers[report, count]["verdict"], "", "", event["seq"]]
            for report, count in SERIES_QUESTIONS]


def rows_of_event(batch, event, time_text):
    """The file's rows for an event of a checked batch: none for those it does not keep."""
    if event["type"] == "answer":
        return [answer_row(batch, event, time_text)]
    if event["type"] == "growth":
        return growth_rows(batch, event, time_text)
    return []
