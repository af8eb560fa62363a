// Reads a saved bubblesort run: the banner, the reference block and the three
// reports, line by line, checking each line against the program's own wording.
// A classic script (shared.js says why): the page gets the global RunParser,
// node gets module.exports.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const Sorts = globalThis.Sorts || require('./sorts.js');
    const LineReader = globalThis.LineReader || require('./line-reader.js');
    const { plural, REPORTS } = Shared;

    // The largest N this viewer shows: its stages take (N+1)·N values for each
    // report, 36 MB apiece at N = 3000, and the file is already 152 MB.
    const MAX_N = 3000;
    // The largest N the program sorts; above it the run ends after the
    // reference block.
    const PROGRAM_MAX_N = 10000000;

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

    // The first word of each line the program prints; a list begins with a
    // value. A line that begins with none of them is not the program's,
    // however damaged.
    const firstWord = (text) => text.split(' ')[0];
    const FIRST_WORDS = new Set(Object.values(LINES).map((template) => template[0]).filter((part) => typeof part === 'string')
        .concat(REPORTS.map((report) => report.title), [PROMPT, BANNER]).map(firstWord));

    function isProgramLine(text) {
        const c = text.charCodeAt(0);
        return text.length === 0 || c === 45 || isDigit(c) || FIRST_WORDS.has(firstWord(text));
    }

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
    function match(line, template, fields, out, outAt, room, partial, widen) {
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
                    if (out[outAt + count] !== value) {
                        out = widen();
                        out[outAt + count] = value;
                    }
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
                parser.takeIncoming();
            },
        },
        // An empty line here ends the trace (read in step()).
        trace: {
            expect: (parser) => 'the line "End of Pass #' + parser.report.passesDone + ': " with ' + parser.listWords() +
                ', then "compares =" and ", swaps = " with their counts, or an empty line after the last pass, in ' +
                parser.reportName(),
            template: LINES.trace,
            take: (parser, text, fields) => parser.takeTrace(text, fields),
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
            take(parser, text, fields) {
                parser.report.summaryLine = { line: parser.lineNumber, text, compares: safeCount(fields[0]) };
                parser.phase = 'swaps';
            },
        },
        swaps: {
            expect: () => '"Number of swaps = " and the swaps',
            template: LINES.swaps,
            take: (parser, text, fields) => parser.takeSummary(text, safeCount(fields[0])),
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
            this.watch = null; // which sorts the run fits, once N is known
            this.notes = []; // what a run of no sort the page knows is told
            this.wide = false; // the values in Int32Arrays: one of the run does not fit a Uint16Array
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

        // A refusal keeps the run up to the line it refuses, without the
        // stage of that line.
        result() {
            if (this.error) {
                const shown = this.error.refusal && this.reports.length > 0;
                return { ok: false, error: this.error, run: shown ? this.runSoFar(false, null) : null };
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
            return { ok: true, run: this.runSoFar(complete, stop) };
        }

        runSoFar(complete, stop) {
            return {
                n: this.n,
                count: this.count,
                reference: this.reference,
                reports: this.reports,
                sort: this.watch ? this.watch.sort : 'plain',
                departure: this.watch ? this.watch.departure : null,
                notes: this.notes,
                complete,
                stop,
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

        // A line of the right shape whose content is wrong: this line, or the
        // one numbered `line`.
        wrong(text, message, line) {
            const at = line || this.lineNumber;
            this.error = {
                line: at,
                expected: message,
                found: snippet(text),
                message: 'Line ' + at + ': ' + message + ', found ' + snippet(text),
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
                    this.failLine(text);
                }
                return;
            }
            if (phase === 'trace' && text.length === 0) {
                this.endTrace();
                return;
            }
            const entry = PHASES[phase];
            const template = typeof entry.template === 'function' ? entry.template(this) : entry.template;
            const fields = [];
            const report = this.report;
            let out = null;
            let outAt = 0;
            let room = 0;
            if (template === LINES.list || template === LINES.trace) {
                this.makeRoom();
                out = report.values;
                outAt = report.stageCount * this.count;
                room = this.count;
            }
            const fit = match(text, template, fields, out, outAt, room, last, () => this.widen());
            if (fit === 'no') {
                this.failLine(text);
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

        // A line that is not the one due. Once the reports have begun, one
        // that begins as no line of the program does is the learner's own.
        failLine(text) {
            if (this.report === null && this.reports.length === 0) {
                this.fail(this.lineNumber, this.describe(), text);
                return;
            }
            if (isProgramLine(text)) {
                this.fail(this.lineNumber, this.describe(), text);
                return;
            }
            this.error = {
                line: this.lineNumber,
                expected: this.describe(),
                found: snippet(text),
                refusal: 'foreign-line',
                report: (this.report || this.reports[this.reports.length - 1]).key,
                message: 'Line ' + this.lineNumber + ': ' + snippet(text) + ' is not a line the program prints, where ' + this.describe() +
                    ' was due: write debug lines to std::cerr, which stays out of the run',
            };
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
            this.watch = new Sorts.SortWatch(this.count);
            this.phase = 'log';
        }

        startReport() {
            const count = this.count;
            // Room for the incoming list, a list a pass and the sorted list of
            // every sort the page knows, until-quiet's N passes included.
            const stages = count + 2;
            const about = REPORTS[this.reports.length];
            this.report = {
                key: about.key,
                title: about.title,
                n: this.n,
                count,
                passes: Math.max(count - 1, 0), // the plain sort's
                passesDone: 0,
                traceDone: false,
                values: new (this.wide ? Int32Array : Uint16Array)(stages * count),
                compares: new Float64Array(stages),
                swaps: new Float64Array(stages),
                stageCount: 0,
                hasSorted: false,
                summary: null,
                pairsWrong: 0, // the pairs in the wrong order in the incoming list
                pairsLeft: 0, // and in the list of the last stage read
                farExchange: false, // a pass put right more pairs than its swaps
            };
        }

        // Room for one more stage; a sort the page does not know may make
        // more passes than any it knows.
        makeRoom() {
            const report = this.report;
            if (report.compares.length > report.stageCount) {
                return;
            }
            const stages = Math.ceil(report.compares.length * 1.5) + 1;
            const grow = (old, Type, size) => {
                const bigger = new Type(size);
                bigger.set(old);
                return bigger;
            };
            report.values = grow(report.values, report.values.constructor, stages * this.count);
            report.compares = grow(report.compares, Float64Array, stages);
            report.swaps = grow(report.swaps, Float64Array, stages);
        }

        // For the byte reader (line-reader.js): where the values of a list
        // line due now go.
        listTarget() {
            if (this.error || (this.phase !== 'incoming' && this.phase !== 'trace' && this.phase !== 'sorted')) {
                return null;
            }
            this.makeRoom();
            return { trace: this.phase === 'trace', values: this.report.values, at: this.report.stageCount * this.count, room: this.count };
        }

        // Every report's values in Int32Arrays from now on.
        widen() {
            if (!this.wide) {
                this.wide = true;
                const reports = new Set(this.reports).add(this.report);
                for (const report of reports) {
                    report.values = Int32Array.from(report.values);
                }
            }
            return this.report.values;
        }

        // The list line due, as the byte reader read it: taken as step()
        // takes its text.
        listLine(line) {
            this.lineNumber++;
            if (line.length > this.longestLine()) {
                this.fail(this.lineNumber, this.describe(), line.head, this.tooLong());
                return;
            }
            const fields = line.trace ? [line.pass, line.count, line.compares, line.swaps] : [line.count];
            PHASES[this.phase].take(this, line.head, fields);
        }

        text(chunk) {
            this.push(chunk);
        }

        checkListSize(text, size, what) {
            if (size !== this.count) {
                this.wrong(text, 'expected ' + what + ' to have ' + this.listWords() + ', not ' + size);
                return false;
            }
            return true;
        }

        takeIncoming() {
            const report = this.report;
            report.compares[0] = 0;
            report.swaps[0] = 0;
            report.stageCount = 1;
            report.pairsWrong = Sorts.inversions(stageValues(report, 0));
            report.pairsLeft = report.pairsWrong;
            this.reports.push(report);
            this.watch.startReport(report.title);
            this.phase = 'trace';
        }

        // A pass is shown as printed; how it departs from the sorts the page
        // knows is told, never refused. Refused: a pass out of its number,
        // and a list changed in more places than its swaps can change.
        takeTrace(text, fields) {
            const report = this.report;
            const pass = report.passesDone;
            if (!this.checkListSize(text, fields[1], 'the list of pass #' + pass)) {
                return;
            }
            const named = Number(fields[0]);
            if (named !== pass) {
                this.refuse('pass-numbering', text, 'expected "End of Pass #' + pass + '": the trace lines are numbered 0, 1, 2, … ' +
                    'in order, and this one names pass #' + named + ', as a trace line printed twice or a pass skipped does');
                return;
            }
            const compares = safeCount(fields[2]);
            const swaps = safeCount(fields[3]);
            if (compares === null || swaps === null) {
                this.wrong(text, 'expected counts below 2^53');
                return;
            }
            const k = report.stageCount;
            const made = compares - report.compares[k - 1];
            const exchanges = swaps - report.swaps[k - 1];
            const before = stageValues(report, k - 1);
            const list = stageValues(report, k);
            const changed = placesChanged(before, list);
            if (exchanges < Math.ceil(changed / 2)) {
                this.refuse('swaps-uncounted', text, uncounted(Math.ceil(changed / 2), 'pass #' + pass + ' changed its list in ' +
                    plural(changed, 'place'), exchanges));
                return;
            }
            let putRight = this.watch.pass(pass, before, list, made, exchanges, this.lineNumber);
            if (putRight === null) {
                const left = Sorts.inversions(list);
                putRight = report.pairsLeft - left;
                report.pairsLeft = left;
            } else {
                report.pairsLeft -= putRight;
            }
            if (made < exchanges) {
                this.note('pass #' + pass + ' adds ' + plural(made, 'compare') + ' and ' + plural(exchanges, 'swap') +
                    ': fewer compares than swaps, though every exchange follows a compare');
            }
            if (exchanges < putRight) {
                this.note(FAR_EXCHANGE, 'swaps-below-pairs');
                report.farExchange = true;
            }
            report.compares[k] = compares;
            report.swaps[k] = swaps;
            report.stageCount++;
            report.passesDone++;
        }

        endTrace() {
            const report = this.report;
            report.traceDone = true;
            this.watch.endTrace(report.passesDone, this.lineNumber);
            this.phase = 'sortedHead';
        }

        // Refused: a sorted list without the incoming values, or out of
        // order. Told: one that is not the list after the last pass.
        takeSorted(text, fields) {
            const report = this.report;
            if (!this.checkListSize(text, fields[0], 'the sorted list')) {
                return;
            }
            const k = report.stageCount;
            const sorted = stageValues(report, k);
            const lost = valuesLost(stageValues(report, 0), sorted);
            if (lost) {
                this.refuse('values-lost', text, 'expected the sorted list to hold the incoming values: ' + (lost.had === 0
                    ? 'the value ' + lost.value + ' was never in the list'
                    : 'the incoming list has ' + lost.value + ' ' + times(lost.had) + ', the sorted list ' + times(lost.has)));
                return;
            }
            for (let place = 1; place < sorted.length; place++) {
                if (sorted[place - 1] > sorted[place]) {
                    this.refuse('unsorted', text, 'expected the sorted list in order, not ' + sorted[place - 1] + ' before ' +
                        sorted[place] + ' at a[' + (place - 1) + '] and a[' + place + ']');
                    return;
                }
            }
            const last = stageValues(report, k - 1);
            const place = last.findIndex((value, at) => value !== sorted[at]);
            if (place >= 0) {
                const message = 'the sorted list is not the list after the last pass: a[' + place + '] holds ' +
                    sorted[place] + ' where that list has ' + last[place];
                this.note(message);
                this.watch.departs(report.passesDone, this.lineNumber, 'In the ' + report.title + ' report (line ' + this.lineNumber + ') ' + message);
            }
            report.compares[k] = report.compares[k - 1];
            report.swaps[k] = report.swaps[k - 1];
            report.stageCount++;
            report.hasSorted = true;
            this.phase = 'afterSorted';
        }

        // The summary, once both its counts are read: what no sort of its
        // incoming list can print is refused, in the growth lab's order.
        takeSummary(text, swaps) {
            const report = this.report;
            const { line, text: comparesText, compares } = report.summaryLine;
            const refuseCompares = (kind, message) => this.refuse(kind, comparesText, message, line);
            if (swaps === null || compares === null) {
                this.wrong(swaps === null ? text : comparesText, 'expected counts below 2^53', swaps === null ? this.lineNumber : line);
                return;
            }
            const changed = report.hasSorted ? placesChanged(stageValues(report, 0), stageValues(report, report.stageCount - 1)) : 0;
            if (swaps < Math.ceil(changed / 2)) {
                this.refuse('swaps-uncounted', text, uncounted(Math.ceil(changed / 2), 'the sorted list differs from the incoming ' +
                    'list in ' + plural(changed, 'place'), swaps));
                return;
            }
            if (swaps < report.pairsWrong && !report.farExchange) {
                this.note(FAR_EXCHANGE, 'swaps-below-pairs');
            }
            if (compares < swaps) {
                refuseCompares('compares-below-swaps', 'expected at least ' + swaps + ' compares, as many as "Number of swaps = ' +
                    swaps + '": every exchange follows a compare');
                return;
            }
            if (this.n >= 2 && compares < this.n - 1) {
                refuseCompares('compares-below-n-1', 'expected at least N-1 = ' + (this.n - 1) + ' compares: no sort knows that a ' +
                    'list of N values is sorted without comparing each neighbouring pair once');
                return;
            }
            const last = report.hasSorted ? report.stageCount - 2 : report.stageCount - 1;
            if (report.passesDone > 0) {
                const unprinted = (what, count, lineText, lineNumber) => this.refuse('pass-unprinted', lineText, 'expected "Number of ' +
                    what + ' = ' + count + '", the ' + what + ' of the last trace line, "End of Pass #' + (report.passesDone - 1) +
                    '": other counts mean a pass was made but not printed', lineNumber);
                if (compares !== report.compares[last]) {
                    unprinted('compares', report.compares[last], comparesText, line);
                    return;
                }
                if (swaps !== report.swaps[last]) {
                    unprinted('swaps', report.swaps[last], text, this.lineNumber);
                    return;
                }
            } else if (this.n >= 2) {
                this.refuse('pass-unprinted', comparesText, 'expected a trace line before the summary: a sort of N = ' + this.n +
                    ' values makes at least one pass, and the program prints a line at the end of each', line);
                return;
            } else if (compares !== 0 || swaps !== 0) {
                this.watch.departs(0, line, 'The ' + report.title + ' report (line ' + line + ') counts compares and swaps without a pass');
            }
            report.summary = { compares, swaps };
            this.phase = 'comparesQuestion';
        }

        // A line of a run of no sort the page knows, told beside the run.
        // `stage`, the stage of the report the line makes.
        // `kind`, when given, names the note for the tests.
        note(message, kind) {
            const report = this.report;
            this.notes.push({ line: this.lineNumber, report: report.key, stage: report.stageCount, kind: kind || '',
                message: 'Line ' + this.lineNumber + ': ' + message });
        }

        // A refusal of what no sort by exchanges of neighbours prints:
        // `kind` names it for the tests that hold it against the growth lab.
        refuse(kind, text, message, line) {
            this.wrong(text, message, line);
            this.error.refusal = kind;
            this.error.report = this.report.key;
        }
    }

    const FAR_EXCHANGE = 'an exchange here put right more than one pair in the wrong order: this sort exchanges values that are not neighbours';

    // An exchange, of neighbours or not, changes at most two places.
    function uncounted(least, what, swaps) {
        return 'expected at least ' + least + ' swaps, as ' + what + ' and an exchange changes at most two, not ' + swaps +
            ': exchanges were made but not counted';
    }

    function placesChanged(before, after) {
        let changed = 0;
        for (let k = 0; k < before.length; k++) {
            changed += before[k] !== after[k] ? 1 : 0;
        }
        return changed;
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

    // Feeds text, or bytes (Uint8Arrays, read by line-reader.js), in pieces
    // of any size, one or the other; end() gives the outcome.
    function createParser() {
        const parser = new Parser();
        let reader = null;
        let failure = null;
        return {
            push(chunk) {
                if (failure) {
                    return;
                }
                try {
                    if (chunk instanceof Uint8Array) {
                        reader = reader || LineReader.createLineReader(parser);
                        reader.push(chunk);
                    } else {
                        parser.push(String(chunk));
                    }
                } catch (caught) {
                    failure = internalError(parser, caught);
                }
            },
            end() {
                if (failure) {
                    return failure;
                }
                try {
                    if (reader) {
                        reader.end();
                    }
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
            let bytes = 0;
            for (;;) {
                const { value, done } = await reader.read();
                if (done) {
                    break;
                }
                bytes += value.byteLength;
                parser.push(value);
                if (parser.done) {
                    reader.cancel().catch(() => {});
                    break;
                }
                if (between && (await between(bytes)) === false) {
                    reader.cancel().catch(() => {});
                    return null;
                }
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

    // The compares the plain sort and its three optimised forms make on a
    // report's incoming list, and the sort that passes until a pass makes no
    // exchange: all make the same exchanges and the same lists, pass by
    // pass. The early-stopping ones end after the first pass without
    // exchange, or after the last pass (N-2); until-quiet makes that quiet
    // pass, the N-th one if need be. A run whose lists are the plain pass's
    // tells the quiet pass from its trace (null where the run stops before
    // that is known), another is replayed.
    function optimisedCompares(report, sort) {
        const passes = report.passes;
        const quiet = Sorts.about(sort).pass === 'plain' ? quietPassFromTrace(report) : quietPassReplayed(report);
        const lastPass = quiet === null ? null : Math.min(quiet, passes - 1);
        const early = lastPass === null ? null : (lastPass + 1) * passes;
        return {
            plain: passes * passes,
            shrinking: (passes * (passes + 1)) / 2,
            earlyExit: early,
            both: lastPass === null ? null : early - (lastPass * (lastPass + 1)) / 2,
            untilQuiet: quiet === null ? null : (quiet + 1) * passes,
            lastPass,
        };
    }

    // After N-1 passes the list is sorted: the next pass is quiet.
    function quietPassFromTrace(report) {
        const quiet = firstQuietPass(report);
        if (quiet !== null) {
            return quiet;
        }
        return report.traceDone && report.passesDone >= report.passes ? report.passes : null;
    }

    function quietPassReplayed(report) {
        const list = Int32Array.from(stageValues(report, 0));
        let pass = 0;
        while (pass < report.passes && Sorts.replayPass(list, 'plain', report.passes) > 0) {
            pass++;
        }
        return pass;
    }

    function stageValues(report, k) {
        return report.values.subarray(k * report.count, (k + 1) * report.count);
    }

    Shared.publish('RunParser', {
        MAX_N,
        createParser,
        parseRun,
        parseStream,
        stageInfo,
        stageValues,
        firstQuietPass,
        optimisedCompares,
    }, typeof module === 'object' ? module : null);
})();
