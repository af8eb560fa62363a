#!/usr/bin/env node
// Times runs made in the page, in headless Chromium: from the click on Run
// to the run shown (the viewer ready), and the longest gap between frames
// meanwhile. Figures for bench/README.md, not a test.
//
//   node wasm/measure-runs.js build/wasm/site [N ...] [--runs K]
//
// Needs the viewer's npm package (npm ci in viewer/) and Chromium.
'use strict';

const path = require('node:path');
const { withSitePage, timeJob, median, range } = require('./measure-support.js');

function parseArguments(args) {
    const options = { site: null, sizes: [], runs: 5 };
    for (let k = 0; k < args.length; k++) {
        if (args[k] === '--runs') {
            options.runs = Number(args[++k]);
        } else if (options.site === null) {
            options.site = path.resolve(args[k]);
        } else {
            options.sizes.push(args[k]);
        }
    }
    if (options.site === null) {
        process.stderr.write('usage: node measure-runs.js SITE_DIR [N ...] [--runs K]\n');
        process.exit(2);
    }
    if (options.sizes.length === 0) {
        options.sizes = ['1000', '3000'];
    }
    return options;
}

// One run in the page: milliseconds to the shown run, and the longest gap
// between two frames from the click to then.
function timeRun(page, n) {
    return timeJob(page, {
        fields: { 'run-n': n, 'run-clock': '1700000000' },
        start: 'run-start',
        watched: null,
        done: 'ready',
        failed: ['error'],
        message: 'message',
    });
}

async function main() {
    const options = parseArguments(process.argv.slice(2));
    await withSitePage(options.site, { width: 1200, height: 900 }, async (page) => {
        for (const n of options.sizes) {
            const runs = [];
            for (let k = 0; k < options.runs; k++) {
                runs.push(await timeRun(page, n));
            }
            const times = runs.map((r) => r.ms);
            const gaps = runs.map((r) => r.longestGap);
            console.log('N = ' + n + ': shown after ' + median(times).toFixed(0) + ' ms (median of ' + runs.length +
                '; ' + range(times, 0) + '), longest gap between frames ' + Math.max(...gaps).toFixed(0) + ' ms (median ' +
                median(gaps).toFixed(0) + ')');
        }
    });
}

main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
});
