// Reads a run's bytes line by line for the parser (run-parser.js). A list
// line due, "v, v, …, v, " alone or inside "End of Pass #k: … compares =c,
// swaps = s", is read straight from the bytes by the one reader of every
// line, LineForms.readLine (line-forms.js), its values written where the
// parser wants them: at N = 3000 such lines are 9004 of the run's 9049 lines
// and all of its 152 MB but 1262 bytes, and decoding them to text first took
// most of a run's time in the page. Every other line, and a list line that
// readLine does not take whole, is decoded and handed over as text, which
// the parser reads with the same readLine: its messages are the text's.
//
// The parser, the sink, offers:
//   text(string)       text to read as text: whole lines with their line end,
//                      or the start of a line whose rest follows;
//   listTarget()       null when no list line is due, else { template, values,
//                      at, room, before }: the line's template
//                      (LineForms.LINES.list or .trace), where its values go,
//                      values[at …], at most room of them, and where the
//                      values of the list line handed over last are,
//                      values[before …], or -1 when this line follows no
//                      such line of the same list (the first of a report):
//                      the values this line shares with that one are copied
//                      from there (LineForms.ListBefore);
//   widen()            the values array again as an Int32Array, for a value
//                      that does not fit the one it gave;
//   listLine(line)     the list line due, read, as { fields, length, head,
//                      same }: its fields as readLine gives them, the line's
//                      length, its first 61 characters for a message, and
//                      how many of its last values are those of the list
//                      line before (values[before …]) at the same places,
//                      copied from there (0 when not known);
//   longestLine()      the longest line it takes, in characters;
//   done               true once more bytes cannot change the outcome.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const LineForms = globalThis.LineForms || require('./line-forms.js');
    const { readLine, asciiText } = LineForms;

    const NEWLINE = 10;
    const MINUS = 45;
    const ZERO = 48;
    const NINE = 57;
    const TRACE_START = LineForms.LINES.trace[0].charCodeAt(0);
    // Enough of a line for a message to show it as snippet() does, cut.
    const HEAD_LENGTH = LineForms.SNIPPET_LENGTH + 1;

    // The list line due from `from` on, its line end within `end`: { line,
    // end }, its fields and where its line end is, or null when no list line
    // is due or readLine does not take it whole. (readLine stops at the line
    // end, so it never reaches `end`.)
    function readListLine(bytes, from, end, sink, widen, before) {
        const target = sink.listTarget();
        if (target === null) {
            return null;
        }
        const fields = [];
        const at = readLine(bytes, from, end, target.template, fields, target, widen, false, before);
        if (at < 0) {
            return null;
        }
        before.keep(bytes, target.room);
        const line = { fields, length: at - from, head: asciiText(bytes, from, Math.min(at, from + HEAD_LENGTH)), same: before.same };
        return { line, end: at };
    }

    // A line that may be a list line: it starts with a digit, a minus sign
    // or the trace line's "E".
    function mayBeListLine(c) {
        return (c >= ZERO && c <= NINE) || c === MINUS || c === TRACE_START;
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
        const widen = () => sink.widen();
        // The list line read last, while nothing else has been handed over
        // since: the next one takes the values it shares from there.
        const before = new LineForms.ListBefore();
        // The last line end in the piece under way: a line that begins past
        // it goes on in the next piece.
        let lastNewline = -1;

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
            before.forget();
            if (to > from) {
                sink.text(decoder.decode(bytes.subarray(from, to), { stream: true }));
            }
        }

        // A list line's bytes from earlier pieces, and more: the line may
        // end in this piece. Returns where this piece's part of it ends.
        function holdListLine(bytes, at) {
            const newline = at > lastNewline ? -1 : bytes.indexOf(NEWLINE, at);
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
            const read = readListLine(whole, 0, whole.length, sink, widen, before);
            if (read === null) {
                asText(whole, 0, whole.length);
            } else {
                sink.listLine(read.line);
            }
            lineStart = true;
            return newline + 1;
        }

        // A list line that ends in this piece, read in place: the bytes are
        // scanned once, its line end found by reading it. One that goes on
        // in the next piece is held whole, and read once. Returns where this
        // piece's part of it ends.
        function readInPlace(bytes, at) {
            if (at > lastNewline) {
                return holdListLine(bytes, at);
            }
            const read = readListLine(bytes, at, lastNewline + 1, sink, widen, before);
            if (read !== null) {
                sink.listLine(read.line);
                lineStart = true;
                return read.end + 1;
            }
            const newline = bytes.indexOf(NEWLINE, at);
            asText(bytes, at, newline + 1);
            lineStart = true;
            return newline + 1;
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
            lineStart = next >= 0;
            return to;
        }

        function push(bytes) {
            lastNewline = bytes.lastIndexOf(NEWLINE);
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
