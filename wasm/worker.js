// The page's worker: one run of the program, its output posted to the page as
// it is written. It is started from a Blob URL, with the build's glue and
// run-core.js before this text, as Chromium starts no worker from a script
// file for a page opened from file://.
//
// Message in: { wasm: WebAssembly.Module, input: Uint8Array, clock: number }.
// Messages out: { type: 'stdout' | 'stderr', bytes }, then
// { type: 'exit', status } or { type: 'failed', message }.
/* global createBubblesort, BubblesortRun */
'use strict';

// Output is posted in pieces of at most this many bytes, and at least every
// few milliseconds of the run: few enough messages for the page to keep up
// with at N = 3000, soon enough to stream a slow run.
const PIECE_BYTES = 1 << 18;
const PIECE_MS = 20;

let piece = new Uint8Array(PIECE_BYTES);
let pieceSize = 0;
let lastPost = 0;

function postStdout() {
    if (pieceSize > 0) {
        const bytes = piece.subarray(0, pieceSize);
        self.postMessage({ type: 'stdout', bytes }, [bytes.buffer]);
        piece = new Uint8Array(PIECE_BYTES);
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

self.onmessage = (event) => {
    const { wasm, input, clock } = event.data;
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
