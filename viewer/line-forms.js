// The lines a bubblesort run is made of, as the program words them, and how
// a line of text is matched against one: run-states.js names the line each
// state wants, line-reader.js reads the list lines among them from the
// bytes.
// A classic script (shared.js says why): the page gets the global LineForms,
// node gets module.exports.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const { REPORTS } = Shared;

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

    // Whether `template` ends in fixed text. A last line without a line end
    // that matches one that does not may still be cut short: its last
    // number may have lost digits.
    function endsInText(template) {
        return template.length > 0 && typeof template[template.length - 1] === 'string';
    }

    // What a message shows of a line: at most SNIPPET_LENGTH characters.
    const SNIPPET_LENGTH = 60;

    function snippet(line) {
        if (line.length === 0) {
            return 'an empty line';
        }
        const shown = line.length > SNIPPET_LENGTH ? line.slice(0, SNIPPET_LENGTH) + '…' : line;
        // Control characters would be invisible in a message.
        return '"' + shown.replace(/[\u0000-\u001f\u007f]/g, (c) => '\\x' + c.charCodeAt(0).toString(16).padStart(2, '0')) + '"';
    }

    Shared.publish('LineForms', {
        BANNER,
        PROMPT,
        COMPARES_QUESTION,
        SWAPS_QUESTION,
        INT32_MIN,
        INT32_MAX,
        LINES,
        SNIPPET_LENGTH,
        isProgramLine,
        match,
        endsInText,
        snippet,
    }, typeof module === 'object' ? module : null);
})();
