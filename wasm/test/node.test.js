// The WebAssembly build under node against the native build: the lines that
// do not depend on the C library's rand are the same, byte for byte, and the
// random report is what a plain bubble sort prints for its incoming list.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');

const support = require('../../viewer/test/support.js');

const { QUESTIONS, incomingList, runWasm } = support;

// The banner and the reference block: everything before the first report.
function head(text) {
    const end = text.indexOf('\nworst Case:\n');
    return end < 0 ? text : text.slice(0, end);
}

// The C library of the WebAssembly build seeds rand(3) with srand(s) as
// seed = s - 1 in unsigned int arithmetic and steps
// seed = 6364136223846793005 * seed + 1 mod 2^64, returning seed >> 33: the
// program's random case for a clock value.
function randomCase(n, clock) {
    let seed = (BigInt(clock) - 1n) & 0xffffffffn;
    const values = [];
    for (let k = 0; k < n; k++) {
        seed = (6364136223846793005n * seed + 1n) & 0xffffffffffffffffn;
        values.push(Number((seed >> 33n) % BigInt(n)) + 1);
    }
    return values;
}

const clock = 1700000000;

// Input as typed, and the N the program reads from it.
const inputs = [
    { input: '0', n: 0 },
    { input: '1', n: 1 },
    { input: '4', n: 4 },
    { input: '16', n: 16 },
    { input: '-3', n: -3 },
    { input: 'abc', n: 0 },
    { input: '', n: 16 },
    { input: '99999999999', n: 2147483647 },
];

for (const { input, n } of inputs) {
    test('input "' + input + '": the same run as the native program', () => {
        const native = support.runProgram(input);
        const wasm = runWasm(input + '\n', clock);
        assert.equal(wasm.status, native.status);
        assert.equal(wasm.stderr, native.stderr);
        assert.equal(head(wasm.text), head(native.text));
        assert.match(head(wasm.text), new RegExp('^Reference Values for N = ' + n + '$', 'm'));
        if (native.status !== 0) {
            assert.equal(wasm.text, native.text, 'a refused N prints the reference block only');
            return;
        }
        for (const title of ['worst Case:', 'Best Case:']) {
            assert.deepEqual(support.reportLines(wasm.text, title), support.reportLines(native.text, title), title);
        }
        const incoming = incomingList(wasm.text, 'Random Case:');
        assert.equal(incoming.length, Math.max(n, 0));
        assert.deepEqual(support.reportLines(wasm.text, 'Random Case:'), support.modelReport('Random Case:', n, incoming, 'plain'));
        assert.ok(wasm.text.endsWith(QUESTIONS[1] + '\n'), 'nothing after the last report');
    });
}

// 4294967295 does not fit the build's 32-bit time_t: the program's cast to
// unsigned must give it back whole.
for (const seconds of [0, 1700000000, 4294967295]) {
    test('clock ' + seconds + ' seeds the random case', () => {
        const wasm = runWasm('16\n', seconds);
        assert.equal(wasm.status, 0);
        assert.deepEqual(incomingList(wasm.text, 'Random Case:'), randomCase(16, seconds));
    });
}

test('a clock value outside 0 to 4294967295 is refused', () => {
    for (const text of ['-1', '4294967296', '1.5', 'now']) {
        const result = spawnSync(process.execPath, [support.runNodePath, support.wasmProgramPath(), '--clock', text], { input: '4\n' });
        assert.equal(result.status, 2, text);
        assert.match(result.stderr.toString(), /clock/);
    }
});
