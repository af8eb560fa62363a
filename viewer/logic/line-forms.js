// The lines a bubblesort run is made of, as the program words them, and the
// one reader of a line against one, for text and bytes alike (readLine):
// run-states.js names the line each state wants, run-parser.js reads lines
// of text with match(), line-reader.js the list lines among them straight
// from the bytes with readLine.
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

    const NEWLINE = 10;
    const SPACE = 32;
    const COMMA = 44;
    const MINUS = 45;
    const ZERO = 48;
    const NINE = 57;
    const COMMA_SPACE = COMMA | (SPACE << 8); // the two bytes as a little-endian word
    const FAR = 0x3fffffff; // past the end of any bytes

    function isDigit(c) {
        return c >= ZERO && c <= NINE;
    }

    // What readLine() returns for a line that is not of the template's form,
    // and for one that ends early but fits so far (only when `partial`).
    const NO = -1;
    const PREFIX = -2;

    // Every line, as text or as bytes, is read here, from its bytes: the
    // text's are its UTF-8 encoding (match() below), the bytes' those of the
    // run (line-reader.js). So a run read either way is judged alike, down to
    // every value and message.
    //
    // A line is bytes[from …] up to `end` or to a line end (byte 10) before
    // it; text has none, and line-reader.js finds the line end there.

    // Whether the line ends at `at`.
    function atEnd(bytes, at, end) {
        return at >= end || bytes[at] === NEWLINE;
    }

    function asciiText(bytes, from, to) {
        let text = '';
        for (let k = from; k < to; k++) {
            text += String.fromCharCode(bytes[k]);
        }
        return text;
    }

    // Reads an integer as the program writes it: an optional minus sign,
    // then digits without leading zeros. Returns the end position, or -1.
    function scanInt(bytes, at, end) {
        let i = at < end && bytes[at] === MINUS ? at + 1 : at;
        const first = i;
        while (i < end && isDigit(bytes[i])) {
            i++;
        }
        if (i === first || (bytes[first] === ZERO && i - first > 1)) {
            return -1;
        }
        return i;
    }

    const REAL_PATTERN = /^-?(?:inf|nan|\d+(?:\.\d+)?(?:e[+-]\d+)?)$/;
    const REAL_PREFIX = /^-?(?:i(?:n(?:f)?)?|n(?:a(?:n)?)?|\d+(?:\.\d*)?(?:e[+-]?\d*)?)?$/;

    // Reads the line at bytes[from …] against `template`. Fields go into
    // `fields` (strings for numbers; a list gives its value count and writes
    // its values into target.values from target.at on, at most target.room
    // of them, `widen()` giving the values again as an Int32Array for a value
    // that does not fit the array).
    // Returns where the line ends (`end`, or its line end), NO, or PREFIX
    // (the line ends early but fits so far, which only `partial` allows).
    // `before`, when given (the byte reader's ListBefore), holds the list
    // line read before this one, whose values are at target.values[
    // target.before …] when target.before ≥ 0: the values this line shares
    // with it are copied from there, not read again, and it learns this
    // line's list.
    function readLine(bytes, from, end, template, fields, target, widen, partial, before) {
        let pos = from;
        for (let t = 0; t < template.length; t++) {
            const part = template[t];
            if (typeof part === 'string') {
                let k = 0;
                while (k < part.length && pos + k < end && bytes[pos + k] === part.charCodeAt(k)) {
                    k++;
                }
                if (k === part.length) {
                    pos += k;
                    continue;
                }
                return partial && atEnd(bytes, pos + k, end) ? PREFIX : NO;
            }
            if (part.kind === 'int') {
                const stop = scanInt(bytes, pos, end);
                if (stop < 0) {
                    return partial && (atEnd(bytes, pos, end) || (bytes[pos] === MINUS && atEnd(bytes, pos + 1, end))) ? PREFIX : NO;
                }
                fields.push(asciiText(bytes, pos, stop));
                pos = stop;
                if (atEnd(bytes, pos, end) && t < template.length - 1) {
                    return partial ? PREFIX : NO;
                }
                continue;
            }
            if (part.kind === 'real') {
                let stop = pos;
                while (!atEnd(bytes, stop, end)) {
                    stop++;
                }
                // Any byte past ASCII fails both patterns, as its character would.
                const rest = asciiText(bytes, pos, stop);
                if (REAL_PATTERN.test(rest)) {
                    fields.push(rest);
                    pos = stop;
                    continue;
                }
                return partial && REAL_PREFIX.test(rest) ? PREFIX : NO;
            }
            pos = readList(bytes, pos, end, fields, target, widen, partial, before, template, t);
            if (pos < 0) {
                return pos;
            }
        }
        return atEnd(bytes, pos, end) ? pos : NO;
    }

    // The list line read before the one being read, kept by the byte reader
    // (line-reader.js): a list line is mostly the bytes of the one before
    // it. A pass leaves the places past its last exchange alone, so
    // consecutive trace lines end in the same values, and the best case's
    // are the same list whole: at N = 3000 two thirds of a run's list bytes
    // are the end of the line before again. Bytes the same as the line
    // before's at the same place from the list's end, from a value's start
    // in both, are the same values, read once already: they are compared
    // eight bytes at a time and their values copied.
    //
    // Its list, every value followed by ", ", is bytes[end - length …end];
    // `count` values, the k-th starting at starts[k] (from the list's
    // start); `kept`, false when there is no such line (a first line, or one
    // after text).
    class ListBefore {
        constructor() {
            this.kept = false;
            this.bytes = new Uint8Array(1 << 16);
            this.words = new Float64Array(this.bytes.buffer);
            this.end = 0;
            this.length = 0;
            this.count = 0;
            this.starts = new Int32Array(0);
            // The line being read: its bytes to compare, where its values
            // start, and its list in the bytes, as readList leaves them.
            this.spare = new Uint8Array(1 << 16);
            this.spareWords = new Float64Array(this.spare.buffer);
            this.next = new Int32Array(0);
            this.from = 0;
            this.to = 0;
            this.read = 0;
            this.same = 0; // its last values copied to the places they had
        }

        // Where the starts of the line being read go: room for `room`.
        startsFor(room) {
            if (this.next.length < room) {
                this.next = new Int32Array(room);
            }
            return this.next;
        }

        // Copies source[from …to] into the spare bytes, ending at a
        // multiple of 8, as the line before's end: the two are compared a
        // Float64Array's word at a time, which takes whole words at the
        // same place from the end. (Compared in place, four unaligned bytes
        // at a time through a DataView, a run of N = 3000 took the page a
        // sixth longer.) Returns where they end.
        toSpare(source, from, to) {
            const length = to - from;
            const end = (length + 7) & ~7;
            if (this.spare.length < end) {
                this.spare = new Uint8Array(Math.max(end, this.spare.length * 2));
                this.spareWords = new Float64Array(this.spare.buffer);
            }
            this.spare.set(source.subarray(from, to), end - length);
            return end;
        }

        // The line just read, its list bytes[from …to] of `read` values, is
        // the line before the next one; `room` of its values were written.
        keep(bytes, room) {
            const length = this.to - this.from;
            const count = this.read;
            // Every value written, and the last followed by ", ": a list whose
            // last blank is lost, or with values past the room, is not kept.
            this.kept = count <= room && (length === 0 || bytes[this.to - 1] === SPACE);
            if (!this.kept) {
                return;
            }
            const end = this.toSpare(bytes, this.from, this.to);
            const spare = this.spare;
            const spareWords = this.spareWords;
            this.spare = this.bytes;
            this.spareWords = this.words;
            this.bytes = spare;
            this.words = spareWords;
            this.end = end;
            this.length = length;
            this.count = count;
            const starts = this.starts;
            this.starts = this.next;
            this.next = starts;
        }

        forget() {
            this.kept = false;
        }
    }

    // Where the list of a line at bytes[at …] ends if the line is as the
    // line before, its list `length` bytes long: before the part of the
    // template after it (template[t + 1 …]), else at the line end. Found from
    // the line end, backward, when the list is of another length; -1 when
    // the line is not of that form. (A wrong guess costs no more than the
    // shortcut: whatever follows is read as without it.)
    function listEnd(bytes, at, end, template, t, length) {
        const guess = at + length;
        const after = template[t + 1];
        if (after === undefined ? guess < end && bytes[guess] === NEWLINE : textAt(bytes, guess, end, after)) {
            return guess;
        }
        let k = bytes.indexOf(NEWLINE, at);
        if (k < 0 || k >= end) {
            return -1;
        }
        for (let p = template.length - 1; p > t && k >= at; p--) {
            const part = template[p];
            if (typeof part === 'string') {
                k -= part.length;
                if (k < at || !textAt(bytes, k, end, part)) {
                    return -1;
                }
            } else {
                while (k > at && isDigit(bytes[k - 1])) {
                    k--;
                }
            }
        }
        return k;
    }

    function textAt(bytes, at, end, text) {
        if (at + text.length > end) {
            return false;
        }
        for (let k = 0; k < text.length; k++) {
            if (bytes[at + k] !== text.charCodeAt(k)) {
                return false;
            }
        }
        return true;
    }

    // How many of the last bytes of bytes[from …to] are the same as the
    // line before's, at the same place from the end; at most to - from,
    // which is at most its length.
    function sharedTail(bytes, from, to, before) {
        const most = to - from;
        const end = before.toSpare(bytes, from, to);
        const mine = before.spareWords;
        const theirs = before.words;
        const last = (end >> 3) - 1;
        const otherLast = (before.end >> 3) - 1;
        const words = most >> 3;
        let k = 0;
        // Two words are equal when their bytes are, but for NaN, equal to
        // nothing, and 0 and -0, equal to each other: at a word of NaN or
        // of 0 the words stop, and the bytes from there on are compared one
        // at a time, which finds the same shared part.
        while (k < words) {
            const word = mine[last - k];
            if (word !== theirs[otherLast - k] || word === 0) {
                break;
            }
            k++;
        }
        let same = k * 8;
        const spare = before.spare;
        const other = before.bytes;
        while (same < most && spare[end - same - 1] === other[before.end - same - 1]) {
            same++;
        }
        return same;
    }

    // The value of the line before that starts at `offset` in its list, or
    // -1 if none does.
    function valueAt(before, offset) {
        const starts = before.starts;
        let low = 0;
        let high = before.count - 1;
        while (low <= high) {
            const middle = (low + high) >> 1;
            const start = starts[middle];
            if (start === offset) {
                return middle;
            }
            if (start < offset) {
                low = middle + 1;
            } else {
                high = middle - 1;
            }
        }
        return -1;
    }

    // A list: every value followed by ", ", the last one included (or by ","
    // at the end of the line, its blank lost as copying from a terminal
    // does), up to the first byte that begins no value. Pushes the value
    // count to `fields` and returns where the list ends, NO or PREFIX.
    //
    // A run of N = 3000 has 27 million values, all of one to four digits: such
    // a value and the ", " after it are read from a word of four bytes and
    // the two bytes after it; any other form, and the end of the list, a byte
    // at a time, by scanInt as every other number. With `before`, the values
    // at its end that this list shares are copied (ListBefore says when).
    function readList(bytes, at, end, fields, target, widen, partial, before, template, t) {
        let values = target.values;
        const out = target.at;
        const room = target.room;
        let wide = values instanceof Int32Array;
        const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
        // The last place a word and the two bytes after it fit.
        const lastWord = end - 6;
        let count = 0;
        let pos = at;
        // The part shared with the line before: from `shared` (a value's
        // start at or after it) to `sharedEnd`.
        let starts = null;
        let same = 0;
        // (FAR, not Infinity: a small integer as the places are, which
        // Infinity made the compiler give up on once.)
        let shared = FAR;
        let sharedEnd = -1;
        if (before) {
            starts = before.startsFor(room);
            if (before.kept && target.before >= 0 && before.length > 0) {
                sharedEnd = listEnd(bytes, at, end, template, t, before.length);
                if (sharedEnd > at) {
                    const same = sharedTail(bytes, sharedEnd - Math.min(sharedEnd - at, before.length), sharedEnd, before);
                    if (same > 0) {
                        shared = sharedEnd - same;
                    }
                }
            }
        }
        let wordsTo = Math.min(lastWord, shared - 1);
        for (;;) {
            while (pos <= wordsTo) {
                const start = pos;
                const word = view.getUint32(pos, true);
                const digits = word ^ 0x30303030; // each digit byte now its value
                // The high bit of each byte that is no digit; ASCII bytes
                // carry nothing across, and any other byte ends the digits
                // there.
                const others = ((digits + 0x76767676) | digits) & 0x80808080;
                // Each length of value its own way, with its own shifts: read
                // with one, by the length, it took a third longer. A value
                // with a leading zero, and one not followed by ", ", leaves
                // for the byte at a time.
                let value;
                if (others === 0) {
                    // Four digits, their ", " in the next two bytes.
                    if ((digits & 0xff) === 0 || view.getUint16(pos + 4, true) !== COMMA_SPACE) {
                        break;
                    }
                    // Bytes 0 and 2 the values of the first two digits and
                    // of the last two.
                    const pairs = Math.imul(digits, 10) + (digits >>> 8);
                    value = (pairs & 0xff) * 100 + ((pairs >>> 16) & 0xff);
                    pos += 6;
                } else {
                    // The first byte k that is no digit, as 1 << (8k + 7).
                    const first = others & -others;
                    if (first === -0x80000000) {
                        if ((digits & 0xff) === 0 || word >>> 24 !== COMMA || bytes[pos + 4] !== SPACE) {
                            break;
                        }
                        value = (digits & 0xff) * 100 + ((digits >>> 8) & 0xff) * 10 + ((digits >>> 16) & 0xff);
                        pos += 5;
                    } else if (first === 0x800000) {
                        if ((digits & 0xff) === 0 || word >>> 16 !== COMMA_SPACE) {
                            break;
                        }
                        value = (digits & 0xff) * 10 + ((digits >>> 8) & 0xff);
                        pos += 4;
                    } else if (first === 0x8000 && ((word >>> 8) & 0xffff) === COMMA_SPACE) {
                        value = digits & 0xff;
                        pos += 3;
                    } else {
                        break;
                    }
                }
                if (count < room) {
                    values[out + count] = value;
                    if (starts !== null) {
                        starts[count] = start - at;
                    }
                }
                count++;
            }
            if (pos >= shared) {
                // A value's start in the shared part: if it is one in the
                // line before too, the rest of the list is its values.
                const offset = before.length - (sharedEnd - pos);
                const k = pos < sharedEnd ? valueAt(before, offset) : -1;
                if (k >= 0) {
                    const taken = before.count - k;
                    const written = Math.min(taken, room - count);
                    if (written > 0) {
                        const from = target.before + k;
                        values.copyWithin(out + count, from, from + written);
                        const shift = pos - at - offset;
                        if (shift === 0) {
                            starts.set(before.starts.subarray(k, k + written), count);
                        } else {
                            for (let j = 0; j < written; j++) {
                                starts[count + j] = before.starts[k + j] + shift;
                            }
                        }
                    }
                    // At the places they had, with as many values before
                    // them: the list ends here, as the line before does.
                    if (count === k) {
                        same = taken;
                    }
                    count += taken;
                    pos = sharedEnd;
                    shared = FAR;
                } else {
                    // Not a value's start there: the next one is, after a
                    // ", " of the shared part.
                    shared = pos < sharedEnd ? pos + 1 : FAR;
                }
                wordsTo = Math.min(lastWord, shared - 1);
                continue;
            }
            if (atEnd(bytes, pos, end)) {
                break;
            }
            // One value of any other form, or a byte that begins none.
            const negative = bytes[pos] === MINUS;
            const first = negative ? pos + 1 : pos;
            const stop = scanInt(bytes, pos, end);
            if (stop < 0) {
                if (!negative) {
                    // Not a value: the list is over. (After a leading zero
                    // the line does not end, nor go on as a trace line.)
                    break;
                }
                return partial && atEnd(bytes, first, end) ? PREFIX : NO;
            }
            let value = 0;
            for (let i = first; i < stop; i++) {
                value = value * 10 + (bytes[i] - ZERO);
            }
            if (negative) {
                value = -value;
            }
            if (value < INT32_MIN || value > INT32_MAX) {
                return NO;
            }
            if (count < room) {
                if (!wide && (value < 0 || value > 0xffff)) {
                    values = widen();
                    wide = true;
                }
                values[out + count] = value;
                if (starts !== null) {
                    starts[count] = pos - at;
                }
            }
            count++;
            pos = stop;
            const comma = pos < end && bytes[pos] === COMMA;
            if (comma && pos + 1 < end && bytes[pos + 1] === SPACE) {
                pos += 2;
            } else if (partial && (atEnd(bytes, pos, end) || (comma && atEnd(bytes, pos + 1, end)))) {
                return PREFIX;
            } else if (comma && atEnd(bytes, pos + 1, end)) {
                pos++; // the blank lost
                break;
            } else {
                return NO;
            }
        }
        if (before) {
            before.from = at;
            before.to = pos;
            before.read = count;
            before.same = same;
        }
        fields.push(count);
        return pos;
    }

    // Text to read is encoded into this, grown as needed.
    const encoder = new TextEncoder();
    let scratch = new Uint8Array(1 << 16);

    // Matches the text `line`, without its line end, against a template, as
    // readLine() does (`target` as there, null where the template has no
    // list). Returns 'full', 'prefix' or 'no'.
    function match(line, template, fields, target, widen, partial) {
        // Three bytes at most for each UTF-16 unit.
        if (scratch.length < line.length * 3) {
            scratch = new Uint8Array(Math.max(line.length * 3, scratch.length * 2));
        }
        const end = encoder.encodeInto(line, scratch).written;
        const stop = readLine(scratch, 0, end, template, fields, target, widen, partial);
        return stop === end ? 'full' : stop === PREFIX ? 'prefix' : 'no';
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
        NO,
        PREFIX,
        ListBefore,
        asciiText,
        isProgramLine,
        readLine,
        match,
        endsInText,
        snippet,
    }, typeof module === 'object' ? module : null);
})();
