// Reads a saved bubblesort run: the banner, the reference block and the three
// reports, line by line, checking each line against the program's own wording.
// A classic script (shared.js says why): the page gets the global RunParser,
// node gets module.exports.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const { plural } = Shared;

    // The largest N this viewer shows: its stages take (N+1)·N values for each
    // report, 36 MB apiece at N = 3000, and the file is already 152 MB.
    const MAX_N = 3000;
    // The largest N the program sorts; above it the run ends after the
    // reference block.
    const PROGRAM_MAX_N = 10000000;

    const REPORTS = [
        { key: 'worst', title: 'worst Case:' },
        { key: 'random', title: 'Random Case:' },
        { key: 'best', title: 'Best Case:' },
    ];

    const BANNER = 'Bubble Sort Optimizations';
    const PROMPT = 'N? ';
    const DASHES = '-'.repeat(40);
    const STARS = '*'.repeat(34);
    const COMPARES_QUESTION = 'What behavior in terms of N does your # of compares imply????';
    const SWAPS_QUESTION = 'What behavior in terms of N does your # of swaps imply????';

    // Line templates: fixed text and fields. The same template checks a whole
    // line and tells whether a line cut short could still have become one.
    const INT = { kind: 'int' };
    const REAL = { kind: 'real' };
    const LIST = { kind: 'list' };
    const LINES = {
        rule: [DASHES],
        referenceN: ['Reference Values for N = ', INT],
        log: ['Log(N) = logarithmic =', REAL],
        nlog: ['NLog(N) = linearithmic = ', REAL],
        half: ['(1+2+...+N) = N(N-1)/2 = N-squared = quadratic = ', INT],
        square: ['N^2 = N-squared = quadratic = ', INT],
        minusOneSquared: ['(N-1)^2 = (N-1) squared = quadratic =  ', INT],
        blank: [],
        stars: [STARS],
        incomingHead: ['Our original list of ', INT, ' numbers (unsorted):'],
        list: [LIST],
        trace: ['End of Pass #', INT, ': ', LIST, 'compares =', INT, ', swaps = ', INT],
        sortedHead: ['Our Bubblesort of ', INT, ' numbers:'],
        elements: ['Number of elements (N) = ', INT],
        compares: ['Number of compares = ', INT],
        swaps: ['Number of swaps = ', INT],
        comparesQuestion: [COMPARES_QUESTION],
        swapsQuestion: [SWAPS_QUESTION],
    };

    const INT32_MIN = -2147483648;
    const INT32_MAX = 2147483647;

    function isDigit(c) {
        return c >= 48 && c <= 57;
    }

    // Reads an integer as the program writes it: an optional minus sign, then
    // digits without leading zeros. Returns the end position, or -1.
    function scanInt(text, pos) {
        let i = pos;
        if (text.charCodeAt(i) === 45) {
            i++;
        }
        const first = i;
        while (i < text.length && isDigit(text.charCodeAt(i))) {
            i++;
        }
        if (i === first || (text.charCodeAt(first) === 48 && i - first > 1)) {
            return -1;
        }
        return i;
    }

    const REAL_PATTERN = /^-?(?:inf|nan|\d+(?:\.\d+)?(?:e[+-]\d+)?)$/;
    const REAL_PREFIX = /^-?(?:i(?:n(?:f)?)?|n(?:a(?:n)?)?|\d+(?:\.\d*)?(?:e[+-]?\d*)?)?$/;

    // Matches `line` against a template. Fields go into `fields` (strings for
    // numbers; a list gives its value count and writes the values into
    // `out` from `outAt` on, at most `room` of them).
    // Returns 'full', 'prefix' (the line ends early but fits so far, which only
    // `partial` allows) or 'no'.
    function match(line, template, fields, out, outAt, room, partial) {
        let pos = 0;
        const end = line.length;
        for (let t = 0; t < template.length; t++) {
            const part = template[t];
            if (typeof part === 'string') {
                if (line.startsWith(part, pos)) {
                    pos += part.length;
                    continue;
                }
                if (partial && end - pos < part.length && part.startsWith(line.slice(pos))) {
                    return 'prefix';
                }
                return 'no';
            }
            if (part.kind === 'int') {
                const stop = scanInt(line, pos);
                if (stop < 0) {
                    return partial && (pos === end || line.slice(pos) === '-') ? 'prefix' : 'no';
                }
                fields.push(line.slice(pos, stop));
                pos = stop;
                if (pos === end && t < template.length - 1) {
                    return partial ? 'prefix' : 'no';
                }
                continue;
            }
            if (part.kind === 'real') {
                const rest = line.slice(pos);
                if (REAL_PATTERN.test(rest)) {
                    fields.push(rest);
                    pos = end;
                    continue;
                }
                return partial && REAL_PREFIX.test(rest) ? 'prefix' : 'no';
            }
            // A list: every value followed by ", ", the last one included
            // (or by "," at the end of the line).
            // Digits are read by hand: a run of N = 3000 has 27 million values.
            let count = 0;
            while (pos < end) {
                let c = line.charCodeAt(pos);
                const negative = c === 45;
                let i = negative ? pos + 1 : pos;
                const first = i;
                let value = 0;
                while (i < end && (c = line.charCodeAt(i)) >= 48 && c <= 57) {
                    value = value * 10 + (c - 48);
                    i++;
                }
                if (i === first) {
                    if (negative && i === end && partial) {
                        return 'prefix';
                    }
                    if (negative) {
                        return 'no';
                    }
                    break; // not a value: the list is over
                }
                if ((line.charCodeAt(first) === 48 && i - first > 1) || i - first > 10) {
                    return 'no';
                }
                if (negative) {
                    value = -value;
                }
                if (value < INT32_MIN || value > INT32_MAX) {
                    return 'no';
                }
                if (count < room) {
                    out[outAt + count] = value;
                }
                count++;
                pos = i;
                if (line.charCodeAt(pos) === 44 && line.charCodeAt(pos + 1) === 32) {
                    pos += 2;
                } else if (partial && (pos === end || (pos === end - 1 && line.charCodeAt(pos) === 44))) {
                    return 'prefix';
                } else if (pos === end - 1 && line.charCodeAt(pos) === 44) {
                    pos = end; // a list line whose trailing blank was lost, as copying from a terminal does
                } else {
                    return 'no';
                }
            }
            fields.push(count);
        }
        return pos === end ? 'full' : 'no';
    }

    function snippet(line) {
        if (line.length === 0) {
            return 'an empty line';
        }
        const shown = line.length > 60 ? line.slice(0, 60) + '…' : line;
        // Control characters would be invisible in a message.
        return '"' + shown.replace(/[\u0000-\u001f\u007f]/g, (c) => '\\x' + c.charCodeAt(0).toString(16).padStart(2, '0')) + '"';
    }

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
    // 'banner' and 'end' are read by hand in step().
    const PHASES = {
        banner: { expect: () => 'the banner "N? Bubble Sort Optimizations"' },
        bannerAfterInput: { expect: () => 'the banner "' + BANNER + '"', template: [BANNER], next: 'rule' },
        rule: { expect: () => 'a rule of 40 "-"', template: LINES.rule, next: 'referenceN' },
        referenceN: {
            expect: () => '"Reference Values for N = " and N',
            template: LINES.referenceN,
            take: (parser, text, fields) => parser.takeN(text, fields[0]),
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
            parser.startReport();
            parser.phase = 'incoming';
        }),
        incoming: {
            expect: (parser) => 'the incoming list of ' + parser.listWords(),
            template: LINES.list,
            take(parser, text, fields) {
                if (!parser.checkListSize(text, fields[0], 'the incoming list')) {
                    return;
                }
                const report = parser.report;
                report.compares[0] = 0;
                report.swaps[0] = 0;
                report.stageCount = 1;
                parser.reports.push(report);
                parser.phase = report.passes > 0 ? 'trace' : 'afterPasses';
            },
        },
        trace: {
            expect: (parser) => 'the line "End of Pass #' + parser.report.passesDone + ': " with ' + parser.listWords() +
                ', then "compares =" and ", swaps = " with their counts, in ' + parser.reportName(),
            template: LINES.trace,
            take: (parser, text, fields) => parser.takeTrace(text, fields),
        },
        afterPasses: {
            expect: (parser) => 'an empty line after the last pass of ' + parser.reportName(),
            template: LINES.blank,
            next: 'sortedHead',
        },
        sortedHead: repeatsN(LINES.sortedHead, (n) => 'Our Bubblesort of ' + n + ' numbers:', (parser) => {
            parser.phase = 'sorted';
        }),
        sorted: {
            expect: (parser) => 'the sorted list of ' + parser.listWords(),
            template: LINES.list,
            take: (parser, text, fields) => parser.takeSorted(text, fields),
        },
        afterSorted: {
            expect: (parser) => 'an empty line after the sorted list of ' + parser.reportName(),
            template: LINES.blank,
            next: 'elements',
        },
        elements: repeatsN(LINES.elements, (n) => 'Number of elements (N) = ' + n, (parser) => {
            parser.phase = 'compares';
        }),
        compares: {
            expect: () => '"Number of compares = " and the compares',
            template: LINES.compares,
            take: (parser, text, fields) => parser.takeTotal(text, fields[0], 'compares', 'swaps'),
        },
        swaps: {
            expect: () => '"Number of swaps = " and the swaps',
            template: LINES.swaps,
            take: (parser, text, fields) => parser.takeTotal(text, fields[0], 'swaps', 'comparesQuestion'),
        },
        comparesQuestion: { expect: () => '"' + COMPARES_QUESTION + '"', template: LINES.comparesQuestion, next: 'swapsQuestion' },
        swapsQuestion: {
            expect: () => '"' + SWAPS_QUESTION + '"',
            template: LINES.swapsQuestion,
            take(parser) {
                const report = parser.report;
                report.summary = { compares: report.compares[report.stageCount - 1], swaps: report.swaps[report.stageCount - 1] };
                parser.report = null;
                parser.phase = parser.reports.length === REPORTS.length ? 'end' : 'reportGap';
            },
        },
        end: { expect: () => 'the end of the run after the Best Case: report' },
    };

    // Replays the plain pass on `list` in place, over its pairs from `from`
    // (0 if not given) to `end` - 1. Returns the exchanges.
    function replayPass(list, end, from) {
        let exchanges = 0;
        for (let j = from || 0; j < end; j++) {
            const left = list[j];
            const right = list[j + 1];
            if (left > right) {
                list[j] = right;
                list[j + 1] = left;
                exchanges++;
            }
        }
        return exchanges;
    }

    class Parser {
        constructor() {
            this.lineNumber = 0; // of the last line read
            this.pending = '';
            this.phase = 'banner';
            this.error = null;
            this.n = null;
            this.count = 0;
            this.reference = null;
            this.reports = [];
            this.report = null;
            this.finished = false;
            this.cutLine = undefined; // a last line the run stops inside
            // Which sort made the run, as far as its lines tell so far: null
            // until a line tells the sorts apart.
            this.shrinking = null; // passes stop before the settled tail
            this.earlyExit = null; // the trace ends after a pass without exchange
            this.scratch = null;
        }

        // True once more text cannot change the outcome: a line did not fit.
        get done() {
            return this.error !== null;
        }

        tooLong() {
            return 'a line longer than any line of a run' + (this.n === null ? '' : ' of N = ' + this.n);
        }

        longestLine() {
            // A list value takes at most 13 characters: "-2147483648, ".
            return this.n === null ? 200 : 200 + 13 * this.count;
        }

        push(chunk) {
            if (this.error || typeof chunk !== 'string' || chunk.length === 0) {
                return;
            }
            let start = 0;
            let newline = chunk.indexOf('\n');
            if (newline >= 0 && this.pending.length > 0) {
                const line = this.pending + chunk.slice(0, newline);
                this.pending = '';
                this.line(line);
                start = newline + 1;
                newline = chunk.indexOf('\n', start);
            }
            while (newline >= 0 && !this.error) {
                this.line(chunk.slice(start, newline));
                start = newline + 1;
                newline = chunk.indexOf('\n', start);
            }
            if (this.error) {
                return;
            }
            if (start < chunk.length) {
                this.pending += chunk.slice(start);
                if (this.pending.length > this.longestLine()) {
                    this.fail(this.lineNumber + 1, this.describe(), this.pending.slice(0, 60), this.tooLong());
                }
            }
        }

        // One complete line, its line end removed.
        line(text) {
            this.lineNumber++;
            if (text.length > 0 && text.charCodeAt(text.length - 1) === 13) {
                text = text.slice(0, -1);
            }
            if (text.length > this.longestLine()) {
                this.fail(this.lineNumber, this.describe(), text, this.tooLong());
                return;
            }
            this.step(text, false);
        }

        // The end of the text. Returns the outcome.
        end() {
            if (this.finished) {
                return this.result();
            }
            this.finished = true;
            if (!this.error && this.pending.length > 0) {
                // The last line has no line end: either the end of a complete
                // line of fixed text, or a line the run stops inside.
                let text = this.pending;
                this.pending = '';
                if (text.charCodeAt(text.length - 1) === 13) {
                    text = text.slice(0, -1);
                }
                this.lineNumber++;
                this.step(text, true);
            }
            return this.result();
        }

        result() {
            if (this.error) {
                return { ok: false, error: this.error };
            }
            if (this.phase === 'banner' && this.cutLine === undefined) {
                return {
                    ok: false,
                    error: {
                        line: 1,
                        expected: 'the banner "N? Bubble Sort Optimizations"',
                        found: 'no text',
                        message: 'Line 1: expected the banner "N? Bubble Sort Optimizations", found no text',
                    },
                };
            }
            const complete = this.phase === 'end';
            let stop = null;
            if (!complete) {
                const line = this.cutLine !== undefined ? this.cutLine : this.lineNumber + 1;
                const expected = this.phase === 'trace'
                    ? 'the line of pass #' + this.report.passesDone + ' of ' + this.reportName()
                    : this.describe();
                stop = {
                    line,
                    expected,
                    message:
                        'The run stops at line ' + line +
                        (this.cutLine !== undefined ? ', which is cut short' : '') +
                        ', where ' + expected + ' was due',
                };
            }
            return {
                ok: true,
                run: {
                    n: this.n,
                    count: this.count,
                    reference: this.reference,
                    reports: this.reports,
                    sort: sortKey(this.shrinking === true, this.earlyExit === true),
                    complete,
                    stop,
                },
            };
        }

        fail(line, expected, found, foundText) {
            const shown = foundText || snippet(found);
            this.error = {
                line,
                expected,
                found: shown,
                message: 'Line ' + line + ': expected ' + expected + ', found ' + shown,
            };
        }

        // A line of the right shape whose content is wrong.
        wrong(text, message) {
            this.error = {
                line: this.lineNumber,
                expected: message,
                found: snippet(text),
                message: 'Line ' + this.lineNumber + ': ' + message + ', found ' + snippet(text),
            };
        }

        reportName() {
            return this.report ? 'the ' + this.report.title + ' report' : 'the run';
        }

        // What the next line should be, in words.
        describe() {
            const phase = PHASES[this.phase];
            return phase ? phase.expect(this) : 'nothing';
        }

        listWords() {
            return this.count === 0 ? 'no values (an empty line)' : plural(this.count, 'value') + ', each followed by ", "';
        }

        // Checks a line against what the run needs next and takes it in.
        // `last` marks a final line without a line end.
        step(text, last) {
            const phase = this.phase;
            if (phase === 'banner') {
                // Piped input puts the banner straight after the prompt "N? ";
                // a terminal session has the typed N and its line end between.
                if (text === PROMPT + BANNER || text === BANNER) {
                    this.phase = 'rule';
                } else if (last && (text.startsWith(PROMPT) || PROMPT.startsWith(text) || BANNER.startsWith(text))) {
                    this.cutLine = this.lineNumber;
                } else if (text.startsWith(PROMPT)) {
                    this.phase = 'bannerAfterInput';
                } else {
                    this.fail(this.lineNumber, this.describe(), text);
                }
                return;
            }
            if (phase === 'end') {
                // Trailing empty lines, as a paste may add, change nothing.
                if (text.length > 0) {
                    this.fail(this.lineNumber, this.describe(), text);
                }
                return;
            }
            if (phase === 'trace' && text.length === 0 && this.mayEndEarly()) {
                // A sort that stops after a pass without exchange.
                this.earlyExit = true;
                this.report.traceDone = true;
                this.phase = 'sortedHead';
                return;
            }
            const entry = PHASES[phase];
            const template = typeof entry.template === 'function' ? entry.template(this) : entry.template;
            const fields = [];
            const r = this.report;
            let out = null;
            let outAt = 0;
            let room = 0;
            if (template === LINES.list || template === LINES.trace) {
                out = r.values;
                outAt = r.stageCount * this.count;
                room = this.count;
            }
            const fit = match(text, template, fields, out, outAt, room, last);
            if (fit === 'no') {
                this.fail(this.lineNumber, this.describe(), text);
                return;
            }
            const endsInText = template.length > 0 && typeof template[template.length - 1] === 'string';
            if (fit === 'prefix' || (last && !endsInText && template.length > 0)) {
                // The run stops inside this line: a number may be cut short.
                this.cutLine = this.lineNumber;
                return;
            }
            if (entry.take) {
                entry.take(this, text, fields);
            } else {
                this.phase = entry.next;
            }
        }

        // An empty line in place of the next pass: only after a pass without
        // exchange, and only if no report went on after one.
        mayEndEarly() {
            const r = this.report;
            const k = r.stageCount - 1;
            return k > 0 && r.swaps[k] === r.swaps[k - 1] && this.earlyExit !== false;
        }

        takeN(text, field) {
            const n = Number(field);
            if (!Number.isSafeInteger(n) || n < INT32_MIN || n > INT32_MAX) {
                this.wrong(text, 'expected N to be a 32-bit integer');
                return;
            }
            if (n > MAX_N) {
                this.error = {
                    line: this.lineNumber,
                    expected: 'N of at most ' + MAX_N,
                    found: 'N = ' + n,
                    tooLarge: true,
                    message:
                        'Line ' + this.lineNumber + ': this run has N = ' + n +
                        '; the viewer shows runs up to N = ' + MAX_N +
                        (n > PROGRAM_MAX_N
                            ? ' (and the program sorts no N above ' + PROGRAM_MAX_N + ', so the run has only the reference block)'
                            : ''),
                };
                return;
            }
            this.n = n;
            this.count = n > 0 ? n : 0;
            this.reference = { n, log: '', nlog: '', half: '', square: '', minusOneSquared: '' };
            this.scratch = new Int32Array(this.count);
            this.phase = 'log';
        }

        startReport() {
            const count = this.count;
            const passes = count > 0 ? count - 1 : 0;
            // The incoming list, one list a pass, the sorted list.
            const stages = passes + 2;
            const about = REPORTS[this.reports.length];
            this.report = {
                key: about.key,
                title: about.title,
                n: this.n,
                count,
                passes, // the most passes a report has
                passesDone: 0,
                traceDone: passes === 0,
                values: new Int32Array(stages * count),
                compares: new Float64Array(stages),
                swaps: new Float64Array(stages),
                stageCount: 0,
                hasSorted: false,
                summary: null,
            };
        }

        checkListSize(text, size, what) {
            if (size !== this.count) {
                this.wrong(text, 'expected ' + what + ' to have ' + this.listWords() + ', not ' + size);
                return false;
            }
            return true;
        }

        takeTrace(text, fields) {
            const r = this.report;
            const pass = fields[0];
            if (pass !== String(r.passesDone)) {
                this.wrong(text, 'expected "End of Pass #' + r.passesDone + ': ", the passes in order');
                return;
            }
            if (!this.checkListSize(text, fields[1], 'the list of pass #' + pass)) {
                return;
            }
            if (r.passesDone > 0 && r.swaps[r.stageCount - 1] === r.swaps[r.stageCount - 2]) {
                if (this.earlyExit === true) {
                    this.wrong(text, 'expected an empty line after pass #' + (r.passesDone - 1) +
                        ': the sort of this run stops after a pass without exchange');
                    return;
                }
                this.earlyExit = false;
            }
            const compares = safeCount(fields[2]);
            const swaps = safeCount(fields[3]);
            if (!this.checkCounts(text, compares, swaps)) {
                return;
            }
            if (!this.checkPass(text, swaps)) {
                return;
            }
            r.compares[r.stageCount] = compares;
            r.swaps[r.stageCount] = swaps;
            r.stageCount++;
            r.passesDone++;
            if (r.passesDone === r.passes) {
                r.traceDone = true;
                this.phase = 'afterPasses';
            }
        }

        // The compares a pass makes: N-1, or N-1-i where passes stop before
        // the settled tail. Pass 0 cannot tell the two apart.
        checkCounts(text, compares, swaps) {
            const r = this.report;
            const i = r.passesDone;
            const previousCompares = r.compares[r.stageCount - 1];
            const previousSwaps = r.swaps[r.stageCount - 1];
            const perPass = this.count - 1;
            const shrunk = perPass - i;
            if (compares === null || compares < previousCompares) {
                this.wrong(text, 'expected compares of at least ' + previousCompares + ': the counts never decrease');
                return false;
            }
            const made = compares - previousCompares;
            if (i > 0 && this.shrinking === null && (made === perPass || made === shrunk)) {
                this.shrinking = made === shrunk;
            }
            if (this.shrinking === true && made !== shrunk) {
                this.wrong(text, 'expected compares =' + (previousCompares + shrunk) + ': in this run pass #' + i +
                    ' stops before the settled tail and makes N-1-' + i + ' = ' + shrunk + ' compares');
                return false;
            }
            if (this.shrinking !== true && made !== perPass) {
                this.wrong(text, 'expected compares =' + (previousCompares + perPass) + ': every pass makes N-1 = ' + perPass + ' compares');
                return false;
            }
            if (swaps === null || swaps < previousSwaps) {
                this.wrong(text, 'expected swaps of at least ' + previousSwaps + ': the counts never decrease');
                return false;
            }
            if (swaps > previousSwaps + made) {
                this.wrong(text, 'expected swaps of at most ' + (previousSwaps + made) + ': a pass makes at most ' +
                    (made === perPass ? 'N-1' : 'N-1-' + i) + ' = ' + made + ' exchanges');
                return false;
            }
            return true;
        }

        // The list and the exchanges must be what one pass makes of the list
        // before it. The pairs past N-1-i never exchange in a run that got
        // this far, so one replay serves every sort.
        checkPass(text, swaps) {
            const r = this.report;
            const count = this.count;
            const i = r.passesDone;
            const at = r.stageCount * count;
            const list = this.scratch;
            list.set(r.values.subarray(at - count, at));
            const exchanges = replayPass(list, count - 1 - i);
            const values = r.values;
            for (let k = 0; k < count; k++) {
                if (values[at + k] !== list[k]) {
                    this.wrong(text, 'expected the list of pass #' + i + ' to be what one pass makes of the list before it, which has ' +
                        list[k] + ' at place ' + (k + 1));
                    return false;
                }
            }
            const wanted = r.swaps[r.stageCount - 1] + exchanges;
            if (swaps !== wanted) {
                this.wrong(text, 'expected swaps = ' + wanted + ': pass #' + i + ' makes ' + plural(exchanges, 'exchange') +
                    ' on the list before it');
                return false;
            }
            return true;
        }

        takeSorted(text, fields) {
            const r = this.report;
            if (!this.checkListSize(text, fields[0], 'the sorted list')) {
                return;
            }
            const count = this.count;
            const at = r.stageCount * count;
            const before = at - count;
            for (let k = 0; k < count; k++) {
                if (r.values[at + k] !== r.values[before + k]) {
                    this.wrong(text, 'expected the sorted list to be the list after the last pass, which has ' +
                        r.values[before + k] + ' at place ' + (k + 1));
                    return;
                }
            }
            r.compares[r.stageCount] = r.compares[r.stageCount - 1];
            r.swaps[r.stageCount] = r.swaps[r.stageCount - 1];
            r.stageCount++;
            r.hasSorted = true;
            this.phase = 'afterSorted';
        }

        takeTotal(text, field, what, next) {
            const r = this.report;
            const counts = what === 'compares' ? r.compares : r.swaps;
            const total = counts[r.stageCount - 1];
            if (safeCount(field) !== total) {
                this.wrong(text, 'expected "Number of ' + what + ' = ' + total + '", the ' + what + ' after the last pass');
                return;
            }
            this.phase = next;
        }
    }

    // Anything that escapes the checks above is a fault of this code; the
    // caller still gets an outcome, never an exception.
    function internalError(parser, caught) {
        const line = parser ? parser.lineNumber : 0;
        return {
            ok: false,
            error: {
                line,
                expected: '',
                found: '',
                internal: true,
                message: 'Line ' + line + ': the run could not be read (' + (caught && caught.message ? caught.message : String(caught)) + ')',
            },
        };
    }

    // Feeds text in pieces of any size; end() gives the outcome.
    function createParser() {
        const parser = new Parser();
        let failure = null;
        return {
            push(chunk) {
                if (failure) {
                    return;
                }
                try {
                    parser.push(String(chunk));
                } catch (caught) {
                    failure = internalError(parser, caught);
                }
            },
            end() {
                if (failure) {
                    return failure;
                }
                try {
                    return parser.end();
                } catch (caught) {
                    failure = internalError(parser, caught);
                    return failure;
                }
            },
            get done() {
                return failure !== null || parser.done;
            },
            get lineNumber() {
                return parser.lineNumber;
            },
        };
    }

    function parseRun(text) {
        const parser = createParser();
        parser.push(text == null ? '' : text);
        return parser.end();
    }

    // Reads a stream of bytes (File.stream(), a fetch body) as UTF-8, line by
    // line across chunk boundaries, and gives the outcome. Stops reading as
    // soon as a line does not fit. `between(bytesRead)`, if given, runs after
    // every chunk: a promise it returns is awaited, which lets a page yield,
    // and a false from it (or from the promise) stops the read, which then
    // gives null.
    async function parseStream(stream, between) {
        const parser = createParser();
        let reader = null;
        try {
            reader = stream.getReader();
            const decoder = new TextDecoder('utf-8');
            let bytes = 0;
            for (;;) {
                const { value, done } = await reader.read();
                if (done) {
                    break;
                }
                bytes += value.byteLength;
                parser.push(decoder.decode(value, { stream: true }));
                if (parser.done) {
                    reader.cancel().catch(() => {});
                    break;
                }
                if (between && (await between(bytes)) === false) {
                    reader.cancel().catch(() => {});
                    return null;
                }
            }
            if (!parser.done) {
                parser.push(decoder.decode());
            }
        } catch (caught) {
            if (reader) {
                reader.cancel().catch(() => {});
            }
            return {
                ok: false,
                error: {
                    line: parser.lineNumber + 1,
                    expected: '',
                    found: '',
                    readFailed: true,
                    message: 'The file could not be read after line ' + parser.lineNumber + ' (' + (caught && caught.message ? caught.message : String(caught)) + ')',
                },
            };
        }
        return parser.end();
    }

    // The sorts a run can come from, by what its lines show.
    const SORTS = {
        plain: 'the plain sort: every pass compares all N-1 pairs',
        shrinking: 'the sort that stops each pass before the settled tail',
        'early-exit': 'the sort that stops after a pass without exchange',
        both: 'the sort that stops each pass before the settled tail and stops after a pass without exchange',
    };

    function sortKey(shrinking, earlyExit) {
        if (shrinking && earlyExit) {
            return 'both';
        }
        return shrinking ? 'shrinking' : earlyExit ? 'early-exit' : 'plain';
    }

    // Stage k of a report as data: its kind and, for a pass, its number.
    function stageInfo(report, k) {
        if (k === 0) {
            return { kind: 'incoming', pass: null };
        }
        if (report.hasSorted && k === report.stageCount - 1) {
            return { kind: 'sorted', pass: null };
        }
        return { kind: 'pass', pass: k - 1 };
    }

    // The first pass of a report without exchange, or null if none was read.
    function firstQuietPass(report) {
        const last = report.hasSorted ? report.stageCount - 2 : report.stageCount - 1;
        for (let k = 1; k <= last; k++) {
            if (report.swaps[k] === report.swaps[k - 1]) {
                return k - 1;
            }
        }
        return null;
    }

    // The compares each sort makes on a report's list, from its trace: all
    // make the same exchanges, pass by pass. The early-stopping sorts end
    // after the first pass without exchange, or after the last pass (N-2);
    // null where the run stops before that is known.
    function optimisedCompares(report) {
        const passes = report.passes;
        const quiet = firstQuietPass(report);
        const lastPass = quiet !== null ? quiet : report.traceDone ? passes - 1 : null;
        const early = lastPass === null ? null : (lastPass + 1) * passes;
        return {
            plain: passes * passes,
            shrinking: (passes * (passes + 1)) / 2,
            earlyExit: early,
            both: lastPass === null ? null : early - (lastPass * (lastPass + 1)) / 2,
            lastPass,
        };
    }

    function stageValues(report, k) {
        return report.values.subarray(k * report.count, (k + 1) * report.count);
    }

    Shared.publish('RunParser', {
        MAX_N,
        SORTS,
        createParser,
        parseRun,
        parseStream,
        replayPass,
        stageInfo,
        stageValues,
        firstQuietPass,
        optimisedCompares,
    }, typeof module === 'object' ? module : null);
})();
