#!/usr/bin/env node
// The WebAssembly build under node, as a command: standard input, output,
// error and the exit status are the program's own.
//
//   echo 40 | node wasm/run-node.js build/wasm/bubblesort.js [--clock SECONDS]
//
// Without --clock the clock is now. Standard input is read whole before the
// program starts.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { runOnce } = require('./run-core.js');
const { parseClock, CLOCK_RULE } = require('../viewer/logic/shared.js');

function usage(text) {
    process.stderr.write('run-node.js: ' + text + '\nusage: node run-node.js PROGRAM.js [--clock SECONDS]\n');
    process.exit(2);
}

function parseArguments(args) {
    let program = null;
    let clock = Math.floor(Date.now() / 1000);
    for (let k = 0; k < args.length; k++) {
        if (args[k] === '--clock') {
            clock = parseClock(args[++k] === undefined ? '' : args[k]);
            if (clock === null) {
                usage('the clock is ' + CLOCK_RULE);
            }
        } else if (program === null) {
            program = path.resolve(args[k]);
        } else {
            usage('one program only');
        }
    }
    if (program === null) {
        usage('no program named');
    }
    return { program, clock };
}

async function main() {
    const { program, clock } = parseArguments(process.argv.slice(2));
    const factory = require(program);
    const wasm = fs.readFileSync(program.replace(/\.js$/, '.wasm'));
    const input = new Uint8Array(fs.readFileSync(0));
    // Copies, as the views are only valid during the call; writes to a pipe
    // are synchronous on Linux, so the order holds between the two streams.
    const status = await runOnce(factory, {
        wasm,
        input,
        clock,
        onWrite: (fd, bytes) => (fd === 2 ? process.stderr : process.stdout).write(Buffer.from(bytes)),
    });
    process.exitCode = status;
}

main().catch((error) => {
    process.stderr.write('run-node.js: ' + (error && error.message ? error.message : String(error)) + '\n');
    process.exitCode = 1;
});
