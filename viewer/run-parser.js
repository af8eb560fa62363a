// Reads a saved bubblesort run: the banner, the reference block and the three
// reports, line by line, checking each line against the program's own wording.
//
// A classic script rather than an ES module: Chromium runs no module script on
// a page opened from file://. The page gets the global RunParser, node gets
// module.exports.
(function (root, build) {
    'use strict';
    const api = build();
    if (typeof module === 'object' && module && module.exports) {
        module.exports = api;
    } else {
        root.RunParser = api;
    }
})(typeof globalThis !== 'undefined' ? globalThis : this, function () {
    'use strict';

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
    const T = {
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
            // A list: every value followed by ", ", the last one included.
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

    function plural(count, word) {
        return count + ' ' + word + (count === 1 ? '' : 's');
    }

    // A field the program writes as an exact 64-bit integer; the counts of a
    // run this viewer takes stay far below 2^53.
    function safeCount(text) {
        const value = Number(text);
        return Number.isSafeInteger(value) ? value : null;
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
            const r = this.report;
            const n = this.n;
            switch (this.phase) {
                case 'banner':
                    return 'the banner "N? Bubble Sort Optimizations"';
                case 'bannerAfterInput':
                    return 'the banner "' + BANNER + '"';
                case 'rule':
                    return 'a rule of 40 "-"';
                case 'referenceN':
                    return '"Reference Values for N = " and N';
                case 'log':
                    return '"Log(N) = logarithmic =" and a number';
                case 'nlog':
                    return '"NLog(N) = linearithmic = " and a number';
                case 'half':
                    return '"(1+2+...+N) = N(N-1)/2 = N-squared = quadratic = " and N(N-1)/2';
                case 'square':
                    return '"N^2 = N-squared = quadratic = " and N^2';
                case 'minusOneSquared':
                    return '"(N-1)^2 = (N-1) squared = quadratic =  " and (N-1)^2';
                case 'afterReference':
                    return 'an empty line after the reference block';
                case 'reportGap':
                    return 'an empty line before the ' + REPORTS[this.reports.length].title + ' report';
                case 'title':
                    return 'the title "' + REPORTS[this.reports.length].title + '"';
                case 'stars':
                    return 'a rule of 34 "*"';
                case 'incomingHead':
                    return '"Our original list of ' + n + ' numbers (unsorted):"';
                case 'incoming':
                    return 'the incoming list of ' + this.listWords();
                case 'trace':
                    return 'the line "End of Pass #' + r.passesDone + ': " with ' + this.listWords() +
                        ', then "compares =" and ", swaps = " with their counts, in ' + this.reportName();
                case 'afterPasses':
                    return 'an empty line after the last pass of ' + this.reportName();
                case 'sortedHead':
                    return '"Our Bubblesort of ' + n + ' numbers:"';
                case 'sorted':
                    return 'the sorted list of ' + this.listWords();
                case 'afterSorted':
                    return 'an empty line after the sorted list of ' + this.reportName();
                case 'elements':
                    return '"Number of elements (N) = ' + n + '"';
                case 'compares':
                    return '"Number of compares = " and the compares';
                case 'swaps':
                    return '"Number of swaps = " and the swaps';
                case 'comparesQuestion':
                    return '"' + COMPARES_QUESTION + '"';
                case 'swapsQuestion':
                    return '"' + SWAPS_QUESTION + '"';
                case 'end':
                    return 'the end of the run after the Best Case: report';
                default:
                    return 'nothing';
            }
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
            const template = this.template();
            const fields = [];
            const r = this.report;
            let out = null;
            let outAt = 0;
            let room = 0;
            if (template === T.list || template === T.trace) {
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
            this.take(text, fields);
        }

        template() {
            switch (this.phase) {
                case 'bannerAfterInput':
                    return [BANNER];
                case 'afterReference':
                case 'reportGap':
                case 'afterPasses':
                case 'afterSorted':
                    return T.blank;
                case 'title':
                    return [REPORTS[this.reports.length].title];
                case 'incoming':
                case 'sorted':
                    return T.list;
                default:
                    return T[this.phase];
            }
        }

        take(text, fields) {
            const r = this.report;
            switch (this.phase) {
                case 'bannerAfterInput':
                    this.phase = 'rule';
                    return;
                case 'rule':
                    this.phase = 'referenceN';
                    return;
                case 'referenceN': {
                    const n = Number(fields[0]);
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
                    this.phase = 'log';
                    return;
                }
                case 'log':
                    this.reference.log = fields[0];
                    this.phase = 'nlog';
                    return;
                case 'nlog':
                    this.reference.nlog = fields[0];
                    this.phase = 'half';
                    return;
                case 'half':
                case 'square':
                case 'minusOneSquared': {
                    // The program's figures are exact 64-bit integers.
                    const n = BigInt(this.n);
                    const wanted = { half: (n * (n - 1n)) / 2n, square: n * n, minusOneSquared: (n - 1n) * (n - 1n) }[this.phase];
                    if (fields[0] !== String(wanted)) {
                        const name = { half: 'N(N-1)/2', square: 'N^2', minusOneSquared: '(N-1)^2' }[this.phase];
                        this.wrong(text, 'expected ' + name + ' = ' + wanted + ' for N = ' + this.n);
                        return;
                    }
                    this.reference[this.phase] = fields[0];
                    this.phase = { half: 'square', square: 'minusOneSquared', minusOneSquared: 'afterReference' }[this.phase];
                    return;
                }
                case 'afterReference':
                    this.phase = 'reportGap';
                    return;
                case 'reportGap':
                    this.phase = 'title';
                    return;
                case 'title':
                    this.phase = 'stars';
                    return;
                case 'stars':
                    this.phase = 'incomingHead';
                    return;
                case 'incomingHead':
                    if (fields[0] !== String(this.n)) {
                        this.wrong(text, 'expected "Our original list of ' + this.n + ' numbers (unsorted):", the N of the reference block');
                        return;
                    }
                    this.startReport();
                    this.phase = 'incoming';
                    return;
                case 'incoming':
                    if (!this.checkListSize(text, fields[0], 'the incoming list')) {
                        return;
                    }
                    r.compares[0] = 0;
                    r.swaps[0] = 0;
                    r.stageCount = 1;
                    this.reports.push(r);
                    this.phase = r.passes > 0 ? 'trace' : 'afterPasses';
                    return;
                case 'trace':
                    this.takeTrace(text, fields);
                    return;
                case 'afterPasses':
                    this.phase = 'sortedHead';
                    return;
                case 'sortedHead':
                    if (fields[0] !== String(this.n)) {
                        this.wrong(text, 'expected "Our Bubblesort of ' + this.n + ' numbers:", the N of the reference block');
                        return;
                    }
                    this.phase = 'sorted';
                    return;
                case 'sorted': {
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
                    return;
                }
                case 'afterSorted':
                    this.phase = 'elements';
                    return;
                case 'elements':
                    if (fields[0] !== String(this.n)) {
                        this.wrong(text, 'expected "Number of elements (N) = ' + this.n + '"');
                        return;
                    }
                    this.phase = 'compares';
                    return;
                case 'compares':
                case 'swaps': {
                    const counts = this.phase === 'compares' ? r.compares : r.swaps;
                    const total = counts[r.stageCount - 1];
                    if (safeCount(fields[0]) !== total) {
                        this.wrong(text, 'expected "Number of ' + this.phase + ' = ' + total + '", the ' + this.phase + ' after the last pass');
                        return;
                    }
                    this.phase = this.phase === 'compares' ? 'swaps' : 'comparesQuestion';
                    return;
                }
                case 'comparesQuestion':
                    this.phase = 'swapsQuestion';
                    return;
                case 'swapsQuestion':
                    r.summary = { compares: r.compares[r.stageCount - 1], swaps: r.swaps[r.stageCount - 1] };
                    this.report = null;
                    this.phase = this.reports.length === REPORTS.length ? 'end' : 'reportGap';
                    return;
                default:
                    this.fail(this.lineNumber, this.describe(), text);
            }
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
                passes,
                passesDone: 0,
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
            const compares = safeCount(fields[2]);
            const swaps = safeCount(fields[3]);
            const previousCompares = r.compares[r.stageCount - 1];
            const previousSwaps = r.swaps[r.stageCount - 1];
            const perPass = this.count - 1;
            if (compares === null || compares < previousCompares) {
                this.wrong(text, 'expected compares of at least ' + previousCompares + ': the counts never decrease');
                return;
            }
            if (compares !== previousCompares + perPass) {
                this.wrong(text, 'expected compares =' + (previousCompares + perPass) + ': every pass makes N-1 = ' + perPass + ' compares');
                return;
            }
            if (swaps === null || swaps < previousSwaps) {
                this.wrong(text, 'expected swaps of at least ' + previousSwaps + ': the counts never decrease');
                return;
            }
            if (swaps > previousSwaps + perPass) {
                this.wrong(text, 'expected swaps of at most ' + (previousSwaps + perPass) + ': a pass makes at most N-1 = ' + perPass + ' exchanges');
                return;
            }
            r.compares[r.stageCount] = compares;
            r.swaps[r.stageCount] = swaps;
            r.stageCount++;
            r.passesDone++;
            if (r.passesDone === r.passes) {
                this.phase = 'afterPasses';
            }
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
    // line across chunk boundaries. `onProgress(bytesRead)` runs after every
    // chunk; a promise it returns is awaited, which lets a page yield. Stops
    // reading as soon as a line does not fit.
    async function parseStream(stream, onProgress) {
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
                if (onProgress) {
                    const wait = onProgress(bytes);
                    if (wait && typeof wait.then === 'function') {
                        await wait;
                    }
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

    // Stage k of a report: 0 is the incoming list, 1 … passes the lists after
    // pass 0 … passes-1, then the sorted list.
    function stageName(report, k) {
        if (k === 0) {
            return 'incoming';
        }
        if (report.hasSorted && k === report.stageCount - 1) {
            return 'sorted';
        }
        return String(k - 1);
    }

    function stageValues(report, k) {
        return report.values.subarray(k * report.count, (k + 1) * report.count);
    }

    return { MAX_N, PROGRAM_MAX_N, REPORTS, createParser, parseRun, parseStream, stageName, stageValues };
});
