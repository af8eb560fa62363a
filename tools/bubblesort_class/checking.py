"""Checks what the page sends as a result, and makes the answers' file's rows of it."""

import json
import re

from bubblesort_lab.sorts import KEYS as SORT_KEYS

# The rules the page's result-rules.js holds too, from one source. A name holds no control
# character but tab, no line or paragraph separator, and none of the marks that turn the
# direction of the text that follows, which would make a name show as another (NAME_CONTROLS).
from .rules import (CHOICES, ID, LARGEST_ANSWER, LARGEST_CLOCK, LARGEST_COUNT, LARGEST_N,
                    LARGEST_SERIES, LONGEST_NAME, NAME_CONTROLS, QUESTION_KINDS, REPORTS,
                    SMALLEST_N, STEPS, VERDICTS)

# The answers' file. Its columns, and what the page sends, are in docs/page.md.
COLUMNS = ("time", "id", "name", "N", "clock", "sort", "report", "steps", "kind", "right",
           "asked", "detail")
# The page's sort keys (viewer/logic/sorts.js, as the lab knows them too), and "unknown" for a run
# of none of them.
SORTS = (*SORT_KEYS, "unknown")
COUNTS = ("compares", "swaps")
# A result nests three deep (scores, a kind, its counts); past this a body is refused before
# the JSON reader, whose recursion a deep enough body would exhaust.
MOST_NESTING = 5
# What a spreadsheet takes as the start of a formula.
FORMULA_STARTS = ("=", "+", "-", "@", "\t")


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


def parsed_result(body):
    """What the bytes of a result hold, or BadResult with the reason they are no JSON."""
    try:
        text = body.decode("utf-8")
    except UnicodeDecodeError as error:
        raise BadResult(f"not JSON: {error}") from None
    if nesting(text) > MOST_NESTING:
        raise BadResult(f"not a result: lists and objects nest past {MOST_NESTING} levels")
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


def student(body):
    """The id and the name of a result."""
    identity = body.get("id")
    check(isinstance(identity, str) and ID.fullmatch(identity),
          "id must be 1 to 64 letters, digits, '-' or '_', the first a letter or a digit")
    name = body.get("name")
    check(isinstance(name, str) and len(name) <= LONGEST_NAME,
          f"name must be a text of at most {LONGEST_NAME} characters")
    check(not NAME_CONTROLS.search(name), "name must hold no line break, no control character "
                                          "but tab and no mark that turns the text's direction")
    try:
        name.encode("utf-8")
    except UnicodeEncodeError:
        raise BadResult("name must be a text of whole characters") from None
    return identity, name


def scores_of(body):
    scores = body.get("scores")
    check(isinstance(scores, dict) and scores and set(scores) <= set(QUESTION_KINDS),
          f"scores must be an object of one or more of {', '.join(QUESTION_KINDS)}")
    checked = {}
    for kind in QUESTION_KINDS:
        if kind in scores:
            keys_are(scores[kind], ("right", "asked"), f"scores.{kind}")
            asked = whole(scores[kind], "asked", 1, LARGEST_COUNT)
            checked[kind] = (whole(scores[kind], "right", 0, asked), asked)
    return checked


def answer_of(mistake, kind):
    answer = mistake["answer"]
    if kind == "exchange":
        check(answer in ("yes", "no", "shown"), "an exchange's answer must be yes, no or shown")
        return answer
    if answer == "shown":
        return answer
    check(type(answer) is int and 0 <= answer <= LARGEST_ANSWER,
          f"a {kind} answer must be a whole number from 0 to {LARGEST_ANSWER} or shown")
    return str(answer)


def mistakes_of(body, scores, n):
    # At most 100 are listed, fewer when 100 would not fit in a result: the 4 KB bound them.
    mistakes = body.get("mistakes")
    check(isinstance(mistakes, list), "mistakes must be a list")
    listed = {kind: [] for kind in scores}
    for mistake in mistakes:
        keys_are(mistake, ("stage", "kind", "answer"), "a mistake")
        kind = one_of(mistake, "kind", tuple(scores))
        stage = whole(mistake, "stage", 0, n * n)
        listed[kind].append((stage, answer_of(mistake, kind)))
    more = whole(body, "moreMistakes", 0, LARGEST_COUNT)
    # Every answer not right is a mistake: wrong, or shown.
    for kind, (right, asked) in scores.items():
        check(len(listed[kind]) <= asked - right,
              f"more {kind} mistakes listed than answers not right")
    check(sum(asked - right for right, asked in scores.values()) == len(mistakes) + more,
          "the mistakes, listed and counted, must be the answers not right")
    return listed


def mistakes_text(mistakes, unlisted):
    parts = [f"stage {stage}: {answer}" for stage, answer in mistakes]
    if unlisted:
        parts.append(f"and {unlisted} more")
    return "; ".join(parts)


def report_rows(body, time_text):
    keys_are(body, ("type", "id", "name", "n", "clock", "sort", "report", "steps", "scores",
                    "mistakes", "moreMistakes"), "a report's result")
    identity, name = student(body)
    n = whole(body, "n", SMALLEST_N, LARGEST_N)
    clock = whole(body, "clock", 0, LARGEST_CLOCK)
    run = (one_of(body, "sort", SORTS), one_of(body, "report", REPORTS),
           one_of(body, "steps", STEPS))
    scores = scores_of(body)
    listed = mistakes_of(body, scores, n)
    return [[time_text, identity, name, n, clock, *run, kind, right, asked,
             mistakes_text(listed[kind], asked - right - len(listed[kind]))]
            for kind, (right, asked) in scores.items()]


def growth_rows(body, time_text):
    keys_are(body, ("type", "id", "name", "largest", "clock", "questions"),
             "a growth series' result")
    identity, name = student(body)
    largest = whole(body, "largest", SMALLEST_N, LARGEST_SERIES)
    clock = whole(body, "clock", 0, LARGEST_CLOCK)
    questions = body.get("questions")
    expected = [(report, count) for report in REPORTS for count in COUNTS]
    check(isinstance(questions, list) and len(questions) == len(expected),
          f"questions must be a list of the {len(expected)} questions of a series")
    answers = {}
    for question in questions:
        keys_are(question, ("report", "count", "choice", "verdict"), "a question")
        asked = (one_of(question, "report", REPORTS), one_of(question, "count", COUNTS))
        check(asked not in answers, "questions must ask each report and count once")
        answers[asked] = (one_of(question, "choice", tuple(CHOICES)),
                          one_of(question, "verdict", VERDICTS))
    detail = "; ".join(f"{report} {count}: {CHOICES[answers[report, count][0]]} "
                       f"({answers[report, count][1]})" for report, count in expected)
    right = sum(verdict == "right" for _, verdict in answers.values())
    return [[time_text, identity, name, largest, clock, "", "", "", "growth", right,
             len(expected), detail]]


def result_rows(body, time_text):
    """The file's rows for a result the page sent, or BadResult."""
    check(isinstance(body, dict), "a result must be an object")
    kind = one_of(body, "type", ("report", "growth"))
    return (report_rows if kind == "report" else growth_rows)(body, time_text)

