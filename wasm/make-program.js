#!/usr/bin/env node
// Writes the site's program.js: the worker's whole source as one text, and
// the WebAssembly module in base64, both in a classic script, since a page
// opened from file:// may neither fetch a file nor start a worker from one.
//
//   node make-program.js GLUE.js MODULE.wasm OUTPUT.js
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const [glue, wasm, output] = process.argv.slice(2);
if (!output) {
    process.stderr.write('usage: node make-program.js GLUE.js MODULE.wasm OUTPUT.js\n');
    process.exit(2);
}

const parts = [glue, path.join(__dirname, '..', 'viewer', 'logic', 'shared.js'), path.join(__dirname, 'run-core.js'),
    path.join(__dirname, 'worker.js')];
const workerSource = parts.map((file) => fs.readFileSync(file, 'utf8')).join('\n');
const wasmBase64 = fs.readFileSync(wasm).toString('base64');

const text = '// The program for runs in the page, made from the WebAssembly build by\n' +
    '// wasm/make-program.js.\n' +
    'globalThis.BubblesortProgram = {\n' +
    '    workerSource: ' + JSON.stringify(workerSource) + ',\n' +
    '    wasmBase64: ' + JSON.stringify(wasmBase64) + ',\n' +
    '};\n';
fs.writeFileSync(output, text);
