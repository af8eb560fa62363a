// SHA-256 written here because crypto.subtle exists only in secure contexts, and a room's address over plain http is not one.
//
// A report's incoming list as the room's answers name it: the first 16 hex
// digits of the SHA-256 of its values in decimal joined by single spaces,
// as UTF-8. It tells the teacher which students answered about the same
// list without sending the list.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');

    // The first 32 bits of the fractional parts of the cube roots of the
    // first 64 primes.
    const K = new Uint32Array([
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
    ]);
    // The first 32 bits of the fractional parts of the square roots of the
    // first 8 primes.
    const START = [0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19];

    function rotate(x, by) {
        return (x >>> by) | (x << (32 - by));
    }

    // The message padded to whole 64-byte blocks: a 1 bit, zeros, and its
    // length in bits as 64 bits, big-endian.
    function padded(bytes) {
        const blocks = Math.ceil((bytes.length + 9) / 64);
        const out = new Uint8Array(blocks * 64);
        out.set(bytes);
        out[bytes.length] = 0x80;
        const view = new DataView(out.buffer);
        const bits = bytes.length * 8;
        view.setUint32(out.length - 8, Math.floor(bits / 0x100000000));
        view.setUint32(out.length - 4, bits >>> 0);
        return view;
    }

    // The SHA-256 of `bytes` (a Uint8Array), in lowercase hex.
    function sha256Hex(bytes) {
        const message = padded(bytes);
        const hash = START.slice();
        const w = new Uint32Array(64);
        for (let offset = 0; offset < message.byteLength; offset += 64) {
            for (let t = 0; t < 16; t++) {
                w[t] = message.getUint32(offset + 4 * t);
            }
            for (let t = 16; t < 64; t++) {
                const s0 = rotate(w[t - 15], 7) ^ rotate(w[t - 15], 18) ^ (w[t - 15] >>> 3);
                const s1 = rotate(w[t - 2], 17) ^ rotate(w[t - 2], 19) ^ (w[t - 2] >>> 10);
                w[t] = w[t - 16] + s0 + w[t - 7] + s1;
            }
            let [a, b, c, d, e, f, g, h] = hash;
            for (let t = 0; t < 64; t++) {
                const t1 = h + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) + ((e & f) ^ (~e & g)) + K[t] + w[t];
                const t2 = (rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
                h = g;
                g = f;
                f = e;
                e = (d + t1) >>> 0;
                d = c;
                c = b;
                b = a;
                a = (t1 + t2) >>> 0;
            }
            [a, b, c, d, e, f, g, h].forEach((value, k) => {
                hash[k] = (hash[k] + value) >>> 0;
            });
        }
        return hash.map((word) => word.toString(16).padStart(8, '0')).join('');
    }

    // The digest of a list of whole numbers (an array or a typed array).
    function listDigest(values) {
        const text = Array.from(values, String).join(' ');
        return sha256Hex(new TextEncoder().encode(text)).slice(0, 16);
    }

    Shared.publish('ListDigest', { sha256Hex, listDigest }, typeof module === 'object' ? module : null);
})();
