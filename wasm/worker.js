// The page's worker: runs of the program, one after another, each one's
// output posted to the page as it is written. It is started from a Blob URL,
// with the build's glue and run-core.js before this text, as Chromium starts
// no worker from a script file for a page opened from file://. A growth
// series keeps one worker for all its runs: starting one costs more than a
// small run.
//
// Message in, one a run: { wasm: WebAssembly.Module, input: Uint8Array, clock: number }.
// Messages out for each run: { type: 'stdout', bytes, passes, reports }, with
// the passes and reports finished in the output so far, and
// { type: 'stderr', bytes }; then { type: 'exit', status } or
// { type: 'failed', message }.
/* global createBubblesort, BubblesortRun */
'use strict';

// Output is posted in pieces of at most a limit of bytes, and at least
// every few milliseconds of the run: few enough messages for the page to
// keep up with at N = 3000, soon enough to stream a slow run. The page reads
// more slowly than the program writes, so it waits only for the first
// piece: the limit starts small and doubles with every piece, up to pieces
// of 1 MB, which cost the page less than pieces of 256 KB, a quarter of the
// messages and of the lines cut between two pieces (wasm/measure-runs.js).
const FIRST_PIECE_BYTES = 1 << 16;
const PIECE_BYTES = 1 << 20;
const PIECE_MS = 20;

// The writes gather in one buffer, kept for every piece: a fresh buffer for
// each piece cost far more than the copies into it. A piece goes out as a
// copy of the part written.
const piece = new Uint8Array(PIECE_BYTES);
let pieceSize = 0;
let pieceLimit = FIRST_PIECE_BYTES;
let lastPost = 0;

// The progress is counted here, where the output is written: the page reads
// it more slowly than the program writes it, and counting took it 100 ms of
// a run of N = 3000.
const PASS_MARK = '\nEnd of Pass #';
const REPORT_END_MARK = '\nNumber of swaps = ';
let progress = null;

// Whether `bytes` hold `mark` from `at` on, to its end.
function markAt(bytes, at, mark) {
    if (at + mark.length > bytes.length) {
        return false;
    }
    for (let k = 0; k < mark.length; k++) {
        if (bytes[at + k] !== mark[k]) {
            return false;
        }
    }
    return true;
}

// Counts marks that each begin with a line end, in bytes that come in
// parts: each mark once, in the part that holds its last byte. The last
// bytes before this part, one fewer than the longest mark, are kept for a
// mark cut between two parts.
function markCounter(texts) {
    const marks = texts.map((text) => new TextEncoder().encode(text));
    const keep = Math.max(...marks.map((mark) => mark.length)) - 1;
    const counts = marks.map(() => 0);
    let tail = new Uint8Array(0);
    // The marks at `at` whose last byte lies past `from`.
    const countAt = (bytes, at, from) => marks.forEach((mark, k) => {
        if (at + mark.length > from && markAt(bytes, at, mark)) {
            counts[k]++;
        }
    });
    return {
        add(bytes) {
            const joined = new Uint8Array(tail.length + Math.min(bytes.length, keep));
            joined.set(tail);
            joined.set(bytes.subarray(0, joined.length - tail.length), tail.length);
            for (let at = joined.indexOf(10); at >= 0 && at < tail.length; at = joined.indexOf(10, at + 1)) {
                countAt(joined, at, tail.length);
            }
            for (let at = bytes.indexOf(10); at >= 0; at = bytes.indexOf(10, at + 1)) {
                countAt(bytes, at, 0);
            }
            const last = new Uint8Array(tail.length + bytes.length > keep ? keep : tail.length + bytes.length);
            const fromBytes = Math.min(bytes.length, last.length);
            last.set(tail.subarray(tail.length - (last.length - fromBytes)));
            last.set(bytes.subarray(bytes.length - fromBytes), last.length - fromBytes);
            tail = last;
        },
        counts,
    };
}

// The passes and the reports finished in the output so far.
function createProgress() {
    const counter = markCounter([PASS_MARK, REPORT_END_MARK]);
    return {
        add: counter.add,
        get passes() {
            return counter.counts[0];
        },
        get reports() {
            return counter.counts[1];
        },
    };
}

function postStdout() {
    if (pieceSize > 0) {
        const bytes = piece.slice(0, pieceSize);
        self.postMessage({ type: 'stdout', bytes, passes: progress.passes, reports: progress.reports }, [bytes.buffer]);
        pieceSize = 0;
        pieceLimit = Math.min(PIECE_BYTES, pieceLimit * 2);
    }
    lastPost = performance.now();
}

function onWrite(fd, bytes) {
    if (fd === 2) {
        // Standard output first, so that the page sees the two in order.
        postStdout();
        self.postMessage({ type: 'stderr', bytes: bytes.slice() });
        return;
    }
    let at = 0;
    while (at < bytes.length) {
        const count = Math.min(bytes.length - at, pieceLimit - pieceSize);
        const part = bytes.subarray(at, at + count);
        piece.set(part, pieceSize);
        progress.add(part);
        pieceSize += count;
        at += count;
        if (pieceSize === pieceLimit) {
            postStdout();
        }
    }
    if (performance.now() - lastPost >= PIECE_MS) {
        postStdout();
    }
}

// One run at a time: the page asks for the next once this one has ended.
self.onmessage = (event) => {
    const { wasm, input, clock } = event.data;
    pieceSize = 0;
    pieceLimit = FIRST_PIECE_BYTES;
    progress = createProgress();
    lastPost = performance.now();
    BubblesortRun.runOnce(createBubblesort, { wasm, input, clock, onWrite }).then(
        (status) => {
            postStdout();
            self.postMessage({ type: 'exit', status });
        },
        (error) => {
            postStdout();
            self.postMessage({ type: 'failed', message: error && error.message ? error.message : String(error) });
        },
    );
};
