// The list's digest under node: the page's own SHA-256 against node's, on
// texts whose lengths sit at the edges of its 64-byte blocks, and on lists
// as a run gives them.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');

const { sha256Hex, listDigest } = require('../logic/list-digest.js');

function nodeSha256(text) {
    return crypto.createHash('sha256').update(text, 'utf8').digest('hex');
}

// A list whose text is `length` bytes: single digits, the last one given
// a second digit where the length is even.
function listOfLength(length) {
    const count = Math.ceil(length / 2);
    const values = Array(count).fill(7);
    values[count - 1] = length % 2 === 0 ? 77 : 7;
    return values;
}

test('the hash is node\'s, at every length around the block edges', () => {
    // One block holds 55 bytes and the padding; 56 to 64 need a second.
    for (const length of [0, 1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129]) {
        const text = 'x'.repeat(length);
        assert.equal(sha256Hex(new TextEncoder().encode(text)), nodeSha256(text), 'length ' + length);
    }
    assert.equal(sha256Hex(new TextEncoder().encode('abc')), 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
});

test('a list\'s digest: the first 16 hex digits of the hash of its values joined by single spaces', () => {
    const random = Array.from({ length: 3000 }, (_, k) => (k * 7919) % 3001 - 1500);
    for (const [why, values] of [
        ['empty', []],
        ['one value', [5]],
        ['the worst case of N = 8', [8, 7, 6, 5, 4, 3, 2, 1]],
        ['negatives', [-3, 0, -2147483648, 2147483647]],
        ['a typed array', Int32Array.from([10, -1, 3])],
        ['3000 values', random],
        ...[55, 56, 64].flatMap((edge) => [edge - 1, edge, edge + 1].map((length) => ['a text of ' + length + ' bytes', listOfLength(length)])),
    ]) {
        const text = Array.from(values, String).join(' ');
        assert.equal(listDigest(values), nodeSha256(text).slice(0, 16), why);
        assert.match(listDigest(values), /^[0-9a-f]{16}$/);
    }
    for (const length of [54, 55, 56, 63, 64, 65]) {
        assert.equal(listOfLength(length).join(' ').length, length, 'the fixture of ' + length + ' bytes');
    }
    assert.equal(listDigest([8, 7, 6, 5, 4, 3, 2, 1]), nodeSha256('8 7 6 5 4 3 2 1').slice(0, 16));
});
