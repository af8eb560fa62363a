// Reads a run's bytes line by line for the parser (run-parser.js). A list
// line of exactly the program's form (line-forms.js), "v, v, …, v, " alone
// or inside "End of Pass #k: … compares =c, swaps = s", is read straight
// from the bytes, its values written where the parser wants them: at
// N = 3000 such lines are 152 MB of the run's 152 MB, and decoding them to
// text and matching the text took most of a run's time in the page. Every other line, and a list line of
// any other form, is decoded and handed over as text, to be read as it always
// was.
//
// The parser, the sink, offers:
//   text(string)       text to read as text: whole lines with their line end,
//                      or the start of a line whose rest follows;
//   listTarget()       null when no list line is due, else { trace, values, at,
//                      room }: whether it is a trace line, and where its values
//                      go, values[at …], at most room of them;
//   widen()            the values array again as an Int32Array, for a value
//                      that does not fit the one it gave;
//   listLine(line)     the list line due, read, as { trace, count, pass,
//                      compares, swaps, length, head }: the counts as their
//                      digits, the line's length and its first 61 characters
//                      for a message;
//   longestLine()      the longest line it takes, in characters;
//   done               true once more bytes cannot change the outcome.
//
// A classic script (shared.js says why): the page gets the global LineReader,
// node gets module.exports.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const LineForms = globalThis.LineForms || require('./line-forms.js');

    const NEWLINE = 10;
    const SPACE = 32;
    const COMMA = 44;
    const MINUS = 45;
    const ZERO = 48;
    const NINE = 57;
    const COMMA_SPACE = COMMA | (SPACE << 8); // the two bytes as a little-endian word
    const { INT32_MIN, INT32_MAX } = LineForms;
    // Enough of a line for a message to show it as snippet() does, cut.
    const HEAD_LENGTH = LineForms.SNIPPET_LENGTH + 1;

    // The fixed words of the trace line, around its pass number, list and
    // counts.
    const ascii = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
    const [TRACE_START, TRACE_LIST, TRACE_COMPARES, TRACE_SWAPS] = LineForms.LINES.trace.filter((part) => typeof part === 'string')
        .map(ascii);

    function isDigit(c) {
        return c >= ZERO && c <= NINE;
    }

    // Whether `bytes` hold `word` at `at`.
    function wordAt(bytes, at, end, word) {
        if (at + word.length > end) {
            return false;
        }
        for (let k = 0; k < word.length; k++) {
            if (bytes[at + k] !== word[k]) {
                return false;
            }
        }
        return true;
    }

    // An integer as the program writes it (an optional minus sign, digits
    // without leading zeros): its end, or -1.
    function intEnd(bytes, at, end) {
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

    function asciiText(bytes, from, to) {
        let text = '';
        for (let k = from; k < to; k++) {
            text += String.fromCharCode(bytes[k]);
        }
        return text;
    }

    // A value of one to four digits and the ", " after it, read from four
    // bytes at once (`word`, little-endian, from `at`; `view` over the same
    // bytes, with two more after the word). Returns the value, or -1 where
    // the bytes are not that: another form, read a byte at a time.
    function shortValue(word, view, at) {
        const digits = word ^ 0x30303030; // each digit byte now its value
        // The high bit of each byte that is no digit; ASCII bytes carry
        // nothing across, and any other byte ends the digits there.
        const others = ((digits + 0x76767676) | digits) & 0x80808080;
        const first = digits & 0xff;
        if (others === 0) {
            if (first === 0 || view.getUint16(at + 4, true) !== COMMA_SPACE) {
                return -1;
            }
            return first * 1000 + ((digits >>> 8) & 0xff) * 100 + ((digits >>> 16) & 0xff) * 10 + (digits >>> 24);
        }
        const length = (31 - Math.clz32(others & -others)) >> 3;
        if (length === 0 || (first === 0 && length > 1)) {
            return -1;
        }
        if (length === 1) {
            return ((word >>> 8) & 0xffff) === COMMA_SPACE ? first : -1;
        }
        if (length === 2) {
            return word >>> 16 === COMMA_SPACE ? first * 10 + ((digits >>> 8) & 0xff) : -1;
        }
        return word >>> 24 === COMMA && view.getUint8(at + 4) === SPACE
            ? first * 100 + ((digits >>> 8) & 0xff) * 10 + ((digits >>> 16) & 0xff) : -1;
    }

    // Reads "v, v, …, v, " from `at` into target, up to the first byte that
    // begins no value. Returns { end, count } or null when a value is not of
    // the program's form or the bytes end first. A value that does not fit
    // the target's array has it widened.
    //
    // A value of up to four digits, as all of N = 3000's are, is read four
    // bytes at once (shortValue): read a byte at a time, the list lines of
    // N = 3000 took a quarter longer in Chromium, the most of the page's
    // time to the run shown (wasm/measure-runs.js).
    function readList(bytes, at, end, target, sink) {
        let values = target.values;
        const out = target.at;
        const room = target.room;
        const wide = values instanceof Int32Array;
        let low = wide ? INT32_MIN : 0;
        let high = wide ? INT32_MAX : 0xffff;
        let count = 0;
        let pos = at;
        const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
        const lastWord = end - 6;
        while (pos < end) {
            if (pos <= lastWord) {
                const value = shortValue(view.getUint32(pos, true), view, pos);
                if (value >= 0) {
                    if (count < room) {
                        values[out + count] = value;
                    }
                    count++;
                    // Without a leading zero, the value tells its digits.
                    pos += value < 10 ? 3 : value < 100 ? 4 : value < 1000 ? 5 : 6;
                    continue;
                }
            }
            let c = bytes[pos];
            const negative = c === MINUS;
            if (negative) {
                pos++;
                c = pos < end ? bytes[pos] : 0;
            }
            if (c < ZERO || c > NINE) {
                if (negative) {
                    return null;
                }
                break; // not a value: the list is over
            }
            // A leading zero is no value of the program's: the ", " due
            // after the zero is missing. Nor are more than 10 digits, which
            // are out of range.
            let value = c - ZERO;
            let i = pos + 1;
            if (value !== 0) {
                while (i < end && (c = bytes[i]) >= ZERO && c <= NINE) {
                    value = value * 10 + (c - ZERO);
                    i++;
                }
            }
            if (negative) {
                value = -value;
            }
            if (value < low || value > high) {
                if (value < INT32_MIN || value > INT32_MAX) {
                    return null;
                }
                if (count < room) {
                    values = sink.widen();
                    low = INT32_MIN;
                    high = INT32_MAX;
                }
            }
            if (count < room) {
                values[out + count] = value;
            }
            count++;
            if (i + 1 < end && bytes[i] === COMMA && bytes[i + 1] === SPACE) {
                pos = i + 2;
            } else {
                return null;
            }
        }
        return { end: pos, count };
    }

    // A list line from `from` on, its line end within `end`: { line, end },
    // its fields and where its line end is, or null when it is not a list
    // line due now, not of the program's form, or the bytes end first.
    function readListLine(bytes, from, end, sink) {
        const target = sink.listTarget();
        if (target === null) {
            return null;
        }
        const trace = bytes[from] === TRACE_START[0];
        if (trace !== target.trace) {
            return null;
        }
        let at = from;
        let pass = null;
        if (trace) {
            if (!wordAt(bytes, at, end, TRACE_START)) {
                return null;
            }
            at += TRACE_START.length;
            const passEnd = intEnd(bytes, at, end);
            if (passEnd < 0 || !wordAt(bytes, passEnd, end, TRACE_LIST)) {
                return null;
            }
            pass = asciiText(bytes, at, passEnd);
            at = passEnd + TRACE_LIST.length;
        }
        const list = readList(bytes, at, end, target, sink);
        if (list === null) {
            return null;
        }
        const line = { trace, count: list.count, pass, compares: null, swaps: null, length: 0, head: '' };
        at = list.end;
        if (trace) {
            if (!wordAt(bytes, at, end, TRACE_COMPARES)) {
                return null;
            }
            at += TRACE_COMPARES.length;
            const comparesEnd = intEnd(bytes, at, end);
            if (comparesEnd < 0 || !wordAt(bytes, comparesEnd, end, TRACE_SWAPS)) {
                return null;
            }
            line.compares = asciiText(bytes, at, comparesEnd);
            at = comparesEnd + TRACE_SWAPS.length;
            const swapsEnd = intEnd(bytes, at, end);
            if (swapsEnd < 0) {
                return null;
            }
            line.swaps = asciiText(bytes, at, swapsEnd);
            at = swapsEnd;
        }
        if (at >= end || bytes[at] !== NEWLINE) {
            return null;
        }
        line.length = at - from;
        line.head = asciiText(bytes, from, Math.min(at, from + HEAD_LENGTH));
        return { line, end: at };
    }

    // A line that may be a list line: it starts with a digit, a minus sign
    // or the trace line's "E".
    function mayBeListLine(c) {
        return isDigit(c) || c === MINUS || c === TRACE_START[0];
    }

    // A byte order mark at the start goes, as decoding a file drops it.
    function createLineReader(sink) {
        const decoder = new TextDecoder('utf-8');
        let lineStart = true; // the next byte begins a line
        let mode = 'text'; // of the line under way: 'text', or 'list' while its bytes gather
        let held = new Uint8Array(1 << 16); // a list line's bytes from earlier pieces
        let heldSize = 0;
        // Past this length a line under way goes on as text, which says why
        // it is too long; the parser's limit in characters is below it.
        const holdLimit = () => sink.longestLine() + 2;

        function hold(bytes, from, to) {
            const size = heldSize + (to - from);
            if (size > held.length) {
                const bigger = new Uint8Array(Math.max(size, held.length * 2));
                bigger.set(held.subarray(0, heldSize));
                held = bigger;
            }
            held.set(bytes.subarray(from, to), heldSize);
            heldSize = size;
        }

        function asText(bytes, from, to) {
            if (to > from) {
                sink.text(decoder.decode(bytes.subarray(from, to), { stream: true }));
            }
        }

        // A list line's bytes from earlier pieces, and more: the line may
        // end in this piece. Returns where this piece's part of it ends.
        function holdListLine(bytes, at) {
            const newline = bytes.indexOf(NEWLINE, at);
            if (newline < 0) {
                hold(bytes, at, bytes.length);
                if (heldSize > holdLimit()) {
                    // Too long for a list line: the rest of it goes as text.
                    mode = 'text';
                    asText(held, 0, heldSize);
                    heldSize = 0;
                }
                return bytes.length;
            }
            hold(bytes, at, newline + 1);
            const whole = held.subarray(0, heldSize);
            heldSize = 0;
            const read = readListLine(whole, 0, whole.length, sink);
            if (read === null) {
                asText(whole, 0, whole.length);
            } else {
                sink.listLine(read.line);
            }
            lineStart = true;
            return newline + 1;
        }

        // A list line in this piece, read in place: the bytes are scanned
        // once, its line end found by reading it. Returns where it ends.
        function readInPlace(bytes, at) {
            const read = readListLine(bytes, at, bytes.length, sink);
            if (read !== null) {
                sink.listLine(read.line);
                lineStart = true;
                return read.end + 1;
            }
            const newline = bytes.indexOf(NEWLINE, at);
            if (newline >= 0) {
                asText(bytes, at, newline + 1);
                lineStart = true;
                return newline + 1;
            }
            return holdListLine(bytes, at); // the line goes on in the next piece
        }

        // Text up to the next line that may be a list line. Returns where it
        // ends.
        function readText(bytes, at) {
            const end = bytes.length;
            const newline = bytes.indexOf(NEWLINE, at);
            let last = newline;
            let next = newline < 0 ? -1 : newline + 1;
            while (next >= 0 && next < end && !mayBeListLine(bytes[next])) {
                last = bytes.indexOf(NEWLINE, next);
                next = last < 0 ? -1 : last + 1;
            }
            const to = next < 0 ? end : next;
            asText(bytes, at, to);
            lineStart = last >= 0 && next >= 0;
            return to;
        }

        function push(bytes) {
            let at = 0;
            while (at < bytes.length && !sink.done) {
                if (lineStart) {
                    lineStart = false;
                    mode = mayBeListLine(bytes[at]) ? 'list' : 'text';
                }
                if (mode === 'text') {
                    at = readText(bytes, at);
                } else if (heldSize > 0) {
                    at = holdListLine(bytes, at);
                } else {
                    at = readInPlace(bytes, at);
                }
            }
        }

        // The end of the bytes: a line left without its line end goes as
        // text, for the parser to judge how it was cut.
        function end() {
            if (!sink.done) {
                if (heldSize > 0) {
                    asText(held, 0, heldSize);
                    heldSize = 0;
                }
                const rest = decoder.decode();
                if (rest.length > 0) {
                    sink.text(rest);
                }
            }
        }

        return { push, end };
    }

    Shared.publish('LineReader', { createLineReader }, typeof module === 'object' ? module : null);
})();
