// The states of the run parser (run-parser.js), one for each line due: what
// each wants in words, the form of its line (line-forms.js), and what taking
// the line does, with the refusals of what no sort of the incoming list
// prints. Each state's take(parser, text, fields) gets the line's text and
// its fields, and moves the parser on or records why it stops: it sets the
// parser's fields (phase, n, count, reference, report, reports, watch,
// notes, error) and calls its wrong() and reportRead().
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const Sorts = globalThis.Sorts || require('./sorts.js');
    const Stages = globalThis.Stages || require('./stages.js');
    const LineForms = globalThis.LineForms || require('./line-forms.js');
    const { plural, REPORTS } = Shared;
    const { LINES, BANNER, COMPARES_QUESTION, SWAPS_QUESTION, INT32_MIN, INT32_MAX } = LineForms;
    const stageValues = Stages.stageValues;

    // The largest N this viewer shows: its stages take room for (N+2)·N values
    // in each report, 16-bit values in a Uint16Array (stages.js), 18 MB apiece
    // at N = 3000 (36 MB once a value of the run needs 32 bits), and the file
    // is already 152 MB.
    const MAX_N = 3000;
    // The largest N the program sorts; above it the run ends after the
    // reference block.
    const PROGRAM_MAX_N = 10000000;

    // A field the program writes as an exact 64-bit integer; the counts of a
    // run this viewer takes stay far below 2^53.
    function safeCount(text) {
        const value = Number(text);
        return Number.isSafeInteger(value) ? value : null;
    }

    // A figure of the reference block, an exact 64-bit integer.
    function referenceFigure(name, expect, formula, next) {
        return {
            expect: () => expect,
            template: LINES[name],
            take(parser, text, fields) {
                const n = BigInt(parser.n);
                const wanted = formula(n);
                if (fields[0] !== String(wanted)) {
                    parser.wrong(text, 'expected ' + REFERENCE_NAMES[name] + ' = ' + wanted + ' for N = ' + parser.n);
                    return;
                }
                parser.reference[name] = fields[0];
                parser.phase = next;
            },
        };
    }

    // A line that repeats N, which must be the reference block's: `words(n)`
    // is the whole line, `then` what taking it does.
    function repeatsN(template, words, then) {
        return {
            expect: (parser) => '"' + words(parser.n) + '"',
            template,
            take(parser, text, fields) {
                if (fields[0] !== String(parser.n)) {
                    parser.wrong(text, 'expected "' + words(parser.n) + '", the N of the reference block');
                    return;
                }
                then(parser);
            },
        };
    }

    const REFERENCE_NAMES = { half: 'N(N-1)/2', square: 'N^2', minusOneSquared: '(N-1)^2' };

    // Every phase of a run: what the next line should be in words, its
    // template, and what taking it does (by default: go on to `next`).
    // 'banner' and 'end' are read by hand in the parser's step()
    // (run-parser.js).
    const PHASES = {
        banner: { expect: () => 'the banner "N? Bubble Sort Optimizations"' },
        bannerAfterInput: { expect: () => 'the banner "' + BANNER + '"', template: [BANNER], next: 'rule' },
        rule: { expect: () => 'a rule of 40 "-"', template: LINES.rule, next: 'referenceN' },
        referenceN: {
            expect: () => '"Reference Values for N = " and N',
            template: LINES.referenceN,
            take: (parser, text, fields) => takeN(parser, text, fields[0]),
        },
        log: {
            expect: () => '"Log(N) = logarithmic =" and a number',
            template: LINES.log,
            take(parser, text, fields) {
                parser.reference.log = fields[0];
                parser.phase = 'nlog';
            },
        },
        nlog: {
            expect: () => '"NLog(N) = linearithmic = " and a number',
            template: LINES.nlog,
            take(parser, text, fields) {
                parser.reference.nlog = fields[0];
                parser.phase = 'half';
            },
        },
        half: referenceFigure('half', '"(1+2+...+N) = N(N-1)/2 = N-squared = quadratic = " and N(N-1)/2',
            (n) => (n * (n - 1n)) / 2n, 'square'),
        square: referenceFigure('square', '"N^2 = N-squared = quadratic = " and N^2', (n) => n * n, 'minusOneSquared'),
        minusOneSquared: referenceFigure('minusOneSquared', '"(N-1)^2 = (N-1) squared = quadratic =  " and (N-1)^2',
            (n) => (n - 1n) * (n - 1n), 'afterReference'),
        afterReference: { expect: () => 'an empty line after the reference block', template: LINES.blank, next: 'reportGap' },
        reportGap: {
            expect: (parser) => 'an empty line before the ' + REPORTS[parser.reports.length].title + ' report',
            template: LINES.blank,
            next: 'title',
        },
        title: {
            expect: (parser) => 'the title "' + REPORTS[parser.reports.length].title + '"',
            template: (parser) => [REPORTS[parser.reports.length].title],
            next: 'stars',
        },
        stars: { expect: () => 'a rule of 34 "*"', template: LINES.stars, next: 'incomingHead' },
        incomingHead: repeatsN(LINES.incomingHead, (n) => 'Our original list of ' + n + ' numbers (unsorted):', (parser) => {
            startReport(parser);
            parser.phase = 'incoming';
        }),
        incoming: {
            expect: (parser) => 'the incoming list of ' + listWords(parser),
            template: LINES.list,
            take(parser, text, fields) {
                if (!checkListSize(parser, text, fields[0], 'the incoming list')) {
                    return;
                }
                takeIncoming(parser);
            },
        },
        // An empty line here ends the trace (read in the parser's step()).
        trace: {
            expect: (parser) => 'the line "End of Pass #' + parser.report.passesDone + ': " with ' + listWords(parser) +
                ', then "compares =" and ", swaps = " with their counts, or an empty line after the last pass, in ' +
                reportName(parser),
            template: LINES.trace,
            take: (parser, text, fields) => takeTrace(parser, text, fields),
        },
        sortedHead: repeatsN(LINES.sortedHead, (n) => 'Our Bubblesort of ' + n + ' numbers:', (parser) => {
            parser.phase = 'sorted';
        }),
        sorted: {
            expect: (parser) => 'the sorted list of ' + listWords(parser),
            template: LINES.list,
            take: (parser, text, fields) => takeSorted(parser, text, fields),
        },
        afterSorted: {
            expect: (parser) => 'an empty line after the sorted list of ' + reportName(parser),
            template: LINES.blank,
            next: 'elements',
        },
        elements: repeatsN(LINES.elements, (n) => 'Number of elements (N) = ' + n, (parser) => {
            parser.phase = 'compares';
        }),
        compares: {
            expect: () => '"Number of compares = " and the compares',
            template: LINES.compares,
            take(parser, text, fields) {
                parser.report.summaryLine = { line: parser.lineNumber, text, compares: safeCount(fields[0]) };
                parser.phase = 'swaps';
            },
        },
        swaps: {
            expect: () => '"Number of swaps = " and the swaps',
            template: LINES.swaps,
            take: (parser, text, fields) => takeSummary(parser, text, safeCount(fields[0])),
        },
        comparesQuestion: { expect: () => '"' + COMPARES_QUESTION + '"', template: LINES.comparesQuestion, next: 'swapsQuestion' },
        swapsQuestion: {
            expect: () => '"' + SWAPS_QUESTION + '"',
            template: LINES.swapsQuestion,
            take(parser) {
                parser.watch.endReport();
                parser.report = null;
                parser.phase = parser.reports.length === REPORTS.length ? 'end' : 'reportGap';
            },
        },
        end: { expect: () => 'the end of the run after the Best Case: report' },
    };

    function reportName(parser) {
        return parser.report ? 'the ' + parser.report.title + ' report' : 'the run';
    }

    // What the next line should be, in words.
    function describe(parser) {
        const phase = PHASES[parser.phase];
        return phase ? phase.expect(parser) : 'nothing';
    }

    function listWords(parser) {
        return parser.count === 0 ? 'no values (an empty line)' : plural(parser.count, 'value') + ', each followed by ", "';
    }

    function takeN(parser, text, field) {
        const n = Number(field);
        if (!Number.isSafeInteger(n) || n < INT32_MIN || n > INT32_MAX) {
            parser.wrong(text, 'expected N to be a 32-bit integer');
            return;
        }
        if (n > MAX_N) {
            parser.error = {
                line: parser.lineNumber,
                expected: 'N of at most ' + MAX_N,
                found: 'N = ' + n,
                tooLarge: true,
                message:
                    'Line ' + parser.lineNumber + ': this run has N = ' + n +
                    '; the viewer shows runs up to N = ' + MAX_N +
                    (n > PROGRAM_MAX_N
                        ? ' (and the program sorts no N above ' + PROGRAM_MAX_N + ', so the run has only the reference block)'
                        : ''),
            };
            return;
        }
        parser.n = n;
        parser.count = n > 0 ? n : 0;
        parser.reference = { n, log: '', nlog: '', half: '', square: '', minusOneSquared: '' };
        parser.watch = new Sorts.SortWatch(parser.count);
        parser.phase = 'log';
    }

    function startReport(parser) {
        parser.report = Stages.newReport(REPORTS[parser.reports.length], parser.n, parser.count, parser.wide);
    }

    function checkListSize(parser, text, size, what) {
        if (size !== parser.count) {
            parser.wrong(text, 'expected ' + what + ' to have ' + listWords(parser) + ', not ' + size);
            return false;
        }
        return true;
    }

    function takeIncoming(parser) {
        const report = parser.report;
        report.compares[0] = 0;
        report.swaps[0] = 0;
        report.stageCount = 1;
        report.pairsWrong = Sorts.inversions(stageValues(report, 0));
        report.pairsLeft = report.pairsWrong;
        Stages.takeFirstStage(report);
        parser.reports.push(report);
        parser.watch.startReport(report.title);
        parser.phase = 'trace';
    }

    // A pass is shown as printed; how it departs from the sorts the page
    // knows is told, never refused. Refused: a pass out of its number,
    // and a list changed in more places than its swaps can change.
    function takeTrace(parser, text, fields) {
        const report = parser.report;
        const pass = report.passesDone;
        if (!checkListSize(parser, text, fields[1], 'the list of pass #' + pass)) {
            return;
        }
        const named = Number(fields[0]);
        if (named !== pass) {
            refuse(parser, 'pass-numbering', text, 'expected "End of Pass #' + pass + '": the trace lines are numbered 0, 1, 2, … ' +
                'in order, and this one names pass #' + named + ', as a trace line printed twice or a pass skipped does');
            return;
        }
        const compares = safeCount(fields[2]);
        const swaps = safeCount(fields[3]);
        if (compares === null || swaps === null) {
            parser.wrong(text, 'expected counts below 2^53');
            return;
        }
        const k = report.stageCount;
        const made = compares - report.compares[k - 1];
        const exchanges = swaps - report.swaps[k - 1];
        const before = stageValues(report, k - 1);
        const list = stageValues(report, k);
        // The last values the byte reader copied from the stage before are
        // that stage's: no change there.
        const same = parser.sameTail;
        const changes = Stages.changes(before, list, same);
        const changed = changes.changed;
        if (exchanges < Math.ceil(changed / 2)) {
            refuse(parser, 'swaps-uncounted', text, uncounted(Math.ceil(changed / 2), 'pass #' + pass + ' changed its list in ' +
                plural(changed, 'place'), exchanges));
            return;
        }
        let putRight = parser.watch.pass(pass, before, list, made, exchanges, parser.lineNumber, same);
        if (putRight === null) {
            const left = Sorts.inversions(list);
            putRight = report.pairsLeft - left;
            report.pairsLeft = left;
        } else {
            report.pairsLeft -= putRight;
        }
        if (made < exchanges) {
            note(parser, 'pass #' + pass + ' adds ' + plural(made, 'compare') + ' and ' + plural(exchanges, 'swap') +
                ': fewer compares than swaps, though every exchange follows a compare');
        }
        if (exchanges < putRight) {
            note(parser, FAR_EXCHANGE, 'swaps-below-pairs');
            report.farExchange = true;
        }
        report.compares[k] = compares;
        report.swaps[k] = swaps;
        Stages.takeChanges(report, changes);
        report.stageCount++;
        report.passesDone++;
    }

    function endTrace(parser) {
        const report = parser.report;
        report.traceDone = true;
        parser.watch.endTrace(report.passesDone, parser.lineNumber);
        // Compares no pass can count are told once every pass is read; the
        // run is still shown, as the counts may be meant.
        const counts = report.key === 'best' ? parser.watch.countsNote() : null;
        if (counts) {
            note(parser, counts.message, counts.kind);
        }
        parser.phase = 'sortedHead';
    }

    // Refused: a sorted list without the incoming values, or out of
    // order. Told: one that is not the list after the last pass.
    function takeSorted(parser, text, fields) {
        const report = parser.report;
        if (!checkListSize(parser, text, fields[0], 'the sorted list')) {
            return;
        }
        const k = report.stageCount;
        const sorted = stageValues(report, k);
        const lost = valuesLost(stageValues(report, 0), sorted);
        if (lost) {
            refuse(parser, 'values-lost', text, 'expected the sorted list to hold the incoming values: ' + (lost.had === 0
                ? 'the value ' + lost.value + ' was never in the list'
                : 'the incoming list has ' + lost.value + ' ' + times(lost.had) + ', the sorted list ' + times(lost.has)));
            return;
        }
        for (let place = 1; place < sorted.length; place++) {
            if (sorted[place - 1] > sorted[place]) {
                const hint = unsortedHint(parser, report, stageValues(report, 0), sorted);
                refuse(parser, 'unsorted', text, 'expected the sorted list in order, not ' + sorted[place - 1] + ' before ' +
                    sorted[place] + ' at a[' + (place - 1) + '] and a[' + place + ']' + (hint ? ': ' + hint : ''));
                parser.error.hint = hint;
                return;
            }
        }
        const last = stageValues(report, k - 1);
        const place = last.findIndex((value, at) => value !== sorted[at]);
        if (place >= 0) {
            const message = 'the sorted list is not the list after the last pass: a[' + place + '] holds ' +
                sorted[place] + ' where that list has ' + last[place];
            note(parser, message);
            parser.watch.departs(report.passesDone, parser.lineNumber, 'In the ' + report.title + ' report (line ' + parser.lineNumber + ') ' + message);
        }
        // It holds the incoming values, which the range holds already.
        report.compares[k] = report.compares[k - 1];
        report.swaps[k] = report.swaps[k - 1];
        report.stageCount++;
        report.hasSorted = true;
        parser.phase = 'afterSorted';
    }

    // The summary, once both its counts are read: what no sort of its
    // incoming list can print is refused, in the growth lab's order.
    function takeSummary(parser, text, swaps) {
        const report = parser.report;
        const { line, text: comparesText, compares } = report.summaryLine;
        const refuseCompares = (kind, message) => refuse(parser, kind, comparesText, message, line);
        if (swaps === null || compares === null) {
            parser.wrong(swaps === null ? text : comparesText, 'expected counts below 2^53', swaps === null ? parser.lineNumber : line);
            return;
        }
        // The summary comes after the sorted list, the last stage.
        const changed = Stages.changes(stageValues(report, 0), stageValues(report, report.stageCount - 1)).changed;
        if (swaps < Math.ceil(changed / 2)) {
            refuse(parser, 'swaps-uncounted', text, uncounted(Math.ceil(changed / 2), 'the sorted list differs from the incoming ' +
                'list in ' + plural(changed, 'place'), swaps));
            return;
        }
        if (swaps < report.pairsWrong && !report.farExchange) {
            note(parser, FAR_EXCHANGE, 'swaps-below-pairs');
        }
        if (compares < swaps) {
            refuseCompares('compares-below-swaps', 'expected at least ' + swaps + ' compares, as many as "Number of swaps = ' +
                swaps + '": every exchange follows a compare');
            return;
        }
        if (parser.n >= 2 && compares < parser.n - 1) {
            refuseCompares('compares-below-n-1', 'expected at least N-1 = ' + (parser.n - 1) + ' compares: no sort knows that a ' +
                'list of N values is sorted without comparing each neighbouring pair once');
            return;
        }
        const last = report.stageCount - 2; // the last pass's stage, before the sorted list
        if (report.passesDone > 0) {
            const unprinted = (what, count, lineText, lineNumber) => refuse(parser, 'pass-unprinted', lineText, 'expected "Number of ' +
                what + ' = ' + count + '", the ' + what + ' of the last trace line, "End of Pass #' + (report.passesDone - 1) +
                '": other counts mean a pass was made but not printed', lineNumber);
            if (compares !== report.compares[last]) {
                unprinted('compares', report.compares[last], comparesText, line);
                return;
            }
            if (swaps !== report.swaps[last]) {
                unprinted('swaps', report.swaps[last], text, parser.lineNumber);
                return;
            }
        } else if (parser.n >= 2) {
            refuse(parser, 'pass-unprinted', comparesText, 'expected a trace line before the summary: a sort of N = ' + parser.n +
                ' values makes at least one pass, and the program prints a line at the end of each', line);
            return;
        } else if (compares !== 0 || swaps !== 0) {
            parser.watch.departs(0, line, 'The ' + report.title + ' report (line ' + line + ') counts compares and swaps without a pass');
        }
        report.summary = { compares, swaps };
        parser.reportRead(report);
        parser.phase = 'comparesQuestion';
    }

    // What an unsorted list tells of the copy, as the growth lab says it: a
    // sort the other way round, or an early exit that stopped after a pass
    // that still exchanged, its passes before it those of the sort; else ''.
    function unsortedHint(parser, report, incoming, sorted) {
        if (sorted.every((value, at) => at === 0 || sorted[at - 1] >= value)) {
            const untouched = sorted.every((value, at) => value === incoming[at]) && report.swaps[report.stageCount - 1] === 0;
            // A copy that exchanges nothing leaves the descending list so too.
            return untouched ? 'this run sorts into descending order, or makes no exchange' : 'this run sorts into descending order';
        }
        const k = report.stageCount - 1;
        const lastPassSwaps = k >= 1 ? report.swaps[k] - report.swaps[k - 1] : 0;
        if (lastPassSwaps > 0 && parser.watch.stoppedEarlyExit(report.passesDone)) {
            return 'the run stops after pass #' + (report.passesDone - 1) + ', which still made exchanges: ' + EARLY_EXIT_HINT;
        }
        return '';
    }

    // docs/exercises.md's hint for an early exit that stops too soon.
    const EARLY_EXIT_HINT = 'often an early exit that looks at the pass\'s last compare only, instead of at all of them (its flag reset inside the inner loop)';

    // A line of a run of no sort the page knows, told beside the run.
    // `stage`, the stage of the report the line makes.
    // `kind`, when given, names the note for the tests.
    function note(parser, message, kind) {
        const report = parser.report;
        parser.notes.push({ line: parser.lineNumber, report: report.key, stage: report.stageCount, kind: kind || '',
            message: 'Line ' + parser.lineNumber + ': ' + message });
    }

    // A refusal of what no sort by exchanges of neighbours prints:
    // `kind` names it for the tests that hold it against the growth lab.
    function refuse(parser, kind, text, message, line) {
        parser.wrong(text, message, line);
        parser.error.refusal = kind;
        parser.error.report = parser.report.key;
    }

    const FAR_EXCHANGE = 'an exchange here put right more than one pair in the wrong order: this sort exchanges values that are not neighbours';

    // An exchange, of neighbours or not, changes at most two places.
    function uncounted(least, what, swaps) {
        return 'expected at least ' + least + ' swaps, as ' + what + ' and an exchange changes at most two, not ' + swaps +
            ': exchanges were made but not counted';
    }

    // A value the incoming list never held (the smallest such), else one the
    // sorted list holds fewer times than the incoming one, else one it holds
    // more often, as { value, had, has };
    // null when both hold the same values.
    function valuesLost(incoming, sorted) {
        const counts = new Map();
        for (const value of incoming) {
            counts.set(value, (counts.get(value) || 0) + 1);
        }
        const had = new Map(counts);
        for (const value of sorted) {
            counts.set(value, (counts.get(value) || 0) - 1);
        }
        let lost = null;
        let extra = null;
        for (const [value, left] of counts) {
            if (left > 0 && (lost === null || value < lost)) {
                lost = value;
            } else if (left < 0 && (extra === null || value < extra)) {
                extra = value;
            }
        }
        let never = null;
        for (const [value, left] of counts) {
            if (!had.has(value) && left < 0 && (never === null || value < never)) {
                never = value;
            }
        }
        const value = never !== null ? never : lost !== null ? lost : extra;
        if (value === null) {
            return null;
        }
        const before = had.get(value) || 0;
        return { value, had: before, has: before - counts.get(value) };
    }

    function times(count) {
        return count === 0 ? 'not at all' : count === 1 ? 'once' : count === 2 ? 'twice' : count + ' times';
    }

    Shared.publish('RunStates', { MAX_N, PHASES, describe, reportName, endTrace },
        typeof module === 'object' ? module : null);
})();
