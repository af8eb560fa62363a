#!/usr/bin/env node
// Times runs made in the page, in headless Chromium: from the click on Run
// to the run shown (the viewer ready), to the first report's bars (#view's
// data-complete="false", where the site shows them before the run ends) and
// what share of the time to the run shown that is, the longest gap between
// frames meanwhile, and what the page's JavaScript keeps once the run is shown (its
// heap and array buffers after a forced collection, as measure-growth.js
// takes it). With --versus, the same runs on another site (the build
// before), taken in turn with this one's. Figures for bench/README.md, not a
// test.
//
//   node wasm/measure-runs.js build/wasm/site [N ...] [--runs K] [--versus OTHER_SITE]
//
// Needs the viewer's npm package (npm ci in viewer/) and Chromium.
'use strict';

const path = require('node:path');
const { withSitePage, timeJob, keptMemory, median, range } = require('./measure-support.js');

function parseArguments(args) {
    const options = { site: null, versus: null, sizes: [], runs: 5 };
    for (let k = 0; k < args.length; k++) {
        if (args[k] === '--runs') {
            options.runs = Number(args[++k]);
        } else if (args[k] === '--versus') {
            options.versus = path.resolve(args[++k]);
        } else if (options.site === null) {
            options.site = path.resolve(args[k]);
        } else {
            options.sizes.push(args[k]);
        }
    }
    if (options.site === null || !(options.runs >= 1)) {
        process.stderr.write('usage: node measure-runs.js SITE_DIR [N ...] [--runs K] [--versus OTHER_SITE]\n');
        process.exit(2);
    }
    if (options.sizes.length === 0) {
        options.sizes = ['1000', '3000'];
    }
    return options;
}

// One run in the page: milliseconds to the shown run, the longest gap
// between two frames from the click to then, and the bytes kept after it.
async function timeRun(page, n) {
    const timed = await timeJob(page, {
        fields: { 'run-n': n, 'run-clock': '1700000000' },
        start: 'run-start',
        watched: null,
        done: 'ready',
        failed: ['error'],
        message: 'message',
        early: { id: 'view', attribute: 'data-complete', value: 'false' },
    });
    return { ...timed, kept: await keptMemory(page) };
}

// When the first bars showed, as milliseconds and as the share of the way
// from the click to the run shown; nothing for a site that shows them only
// at the end.
function describeEarly(runs) {
    const early = runs.filter((r) => r.earlyMs !== null);
    if (early.length < runs.length) {
        return '';
    }
    const times = early.map((r) => r.earlyMs);
    const shares = early.map((r) => r.earlyMs / r.ms);
    return ', first bars after ' + median(times).toFixed(0) + ' ms (' + range(times, 0) + '), ' + median(shares).toFixed(2) +
        ' of the way to the run shown (' + range(shares, 2) + ')';
}

function describe(name, runs) {
    const times = runs.map((r) => r.ms);
    const gaps = runs.map((r) => r.longestGap);
    const kept = runs.map((r) => r.kept / 1e6);
    return name + ': shown after ' + median(times).toFixed(0) + ' ms (median of ' + runs.length + '; ' + range(times, 0) +
        ')' + describeEarly(runs) + ', longest gap between frames ' + Math.max(...gaps).toFixed(0) + ' ms (median ' + median(gaps).toFixed(0) +
        '), kept after a collection ' + median(kept).toFixed(1) + ' MB (' + range(kept, 1) + ')';
}

async function main() {
    const options = parseArguments(process.argv.slice(2));
    const sites = options.versus ? [options.site, options.versus] : [options.site];
    const viewport = { width: 1200, height: 900 };
    // Every site open at once, in pages of their own, so that the runs can
    // be taken in turn.
    const open = (k, pages) => (k === sites.length
        ? measureAll(options, pages)
        : withSitePage(sites[k], viewport, (page) => open(k + 1, pages.concat(page))));
    await open(0, []);
}

async function measureAll(options, pages) {
    for (const n of options.sizes) {
        const runs = pages.map(() => []);
        for (let k = 0; k < options.runs; k++) {
            for (let s = 0; s < pages.length; s++) {
                runs[s].push(await timeRun(pages[s], n));
            }
        }
        console.log(describe('N = ' + n, runs[0]));
        if (pages.length > 1) {
            console.log(describe('N = ' + n + ', the other site', runs[1]));
            const ratios = runs[0].map((r, k) => r.ms / runs[1][k].ms);
            console.log('N = ' + n + ': this site takes ' + median(ratios).toFixed(2) + ' of the other\'s time (median of ' +
                ratios.length + ' ratios of runs taken in turn; ' + range(ratios, 2) + ')');
        }
    }
}

main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
});
