// The page's worker: runs of the program, one after another, each one's
// output posted to the page as it is written. It is started from a Blob URL,
// with the build's glue and run-core.js before this text, as Chromium starts
// no worker from a script file for a page opened from file://. A growth
// series keeps one worker for all its runs: starting one costs more than a
// small run.
//
// Message in, one a run: { wasm: WebAssembly.Module, input: Uint8Array, clock: number }.
// Messages out for each run: { type: 'stdout' | 'stderr', bytes }, then
// { type: 'exit', status } or { type: 'failed', message }.
/* global createBubblesort, BubblesortRun */
'use strict';

// Output is posted in pieces of at most this many bytes, and at least every
// few milliseconds of the run: few enough messages for the page to keep up
// with at N = 3000, soon enough to stream a slow run.
const PIECE_BYTES = 1 << 18;
const PIECE_MS = 20;

// The writes gather in one buffer, kept for every piece: a fresh buffer for
// each piece cost far more than the copies into it. A piece goes out as a
// copy of the part written.
const piece = new Uint8Array(PIECE_BYTES);
let pieceSize = 0;
let lastPost = 0;

function postStdout() {
    if (pieceSize > 0) {
        const bytes = piece.slice(0, pieceSize);
        self.postMessage({ type: 'stdout', bytes }, [bytes.buffer]);
        pieceSize = 0;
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
        const count = Math.min(bytes.length - at, PIECE_BYTES - pieceSize);
        piece.set(bytes.subarray(at, at + count), pieceSize);
        pieceSize += count;
        at += count;
        if (pieceSize === PIECE_BYTES) {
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
