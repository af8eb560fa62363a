#!/usr/bin/env node
// Times the page's growth view in headless Chromium: a series up to the
// largest N, from the click on "Run the series" to its last row, the longest
// gap between frames meanwhile, and the most memory the page's JavaScript
// held during the series (sampled every 50 ms) and kept after it; and, given a native build, the
// growth lab's run to the same largest N beside it. Figures for bench/README.md, not a test.
//
//   node wasm/measure-growth.js build/wasm/site [--max N] [--runs K] [--lab build/release/bubblesort]
//
// Needs the viewer's npm package (npm ci in viewer/) and Chromium.
'use strict';

const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { withSitePage, timeJob, usedMemory, median, range } = require('./measure-support.js');

const labPath = path.resolve(__dirname, '..', 'tools', 'bubblesort-growth');

function parseArguments(args) {
    const options = { site: null, max: '2048', runs: 5, lab: null };
    for (let k = 0; k < args.length; k++) {
        if (args[k] === '--max') {
            options.max = args[++k];
        } else if (args[k] === '--runs') {
            options.runs = Number(args[++k]);
        } else if (args[k] === '--lab') {
            options.lab = path.resolve(args[++k]);
        } else if (options.site === null) {
            options.site = path.resolve(args[k]);
        }
    }
    if (options.site === null) {
        process.stderr.write('usage: node measure-growth.js SITE_DIR [--max N] [--runs K] [--lab PROGRAM]\n');
        process.exit(2);
    }
    return options;
}

// One series: milliseconds to its last row and the longest gap between two
// frames from the click to then.
function timeSeries(page, max) {
    return timeJob(page, {
        fields: { 'growth-max': max, 'growth-clock': '1700000000' },
        start: 'growth-start',
        watched: 'growth',
        done: 'done',
        failed: ['error', 'refused', 'stopped'],
        message: 'growth-message',
    });
}

// The most memory the page's own JavaScript held while `job` ran: its heap
// and the bytes of its array buffers, the worker's pieces of output among
// them, garbage not yet collected included.
async function peakHeap(page, job) {
    const session = await page.context().newCDPSession(page);
    const used = () => usedMemory(session);
    await session.send('HeapProfiler.collectGarbage');
    let peak = await used();
    let done = false;
    const sampling = (async () => {
        while (!done) {
            peak = Math.max(peak, await used());
            await new Promise((resolve) => setTimeout(resolve, 50));
        }
    })();
    try {
        const result = await job();
        done = true;
        await sampling;
        await session.send('HeapProfiler.collectGarbage');
        return { result, peak, kept: await used() };
    } finally {
        done = true;
        await session.detach();
    }
}

// Milliseconds of one run of the lab, its output dropped.
function timeLab(program, max) {
    const start = process.hrtime.bigint();
    const result = spawnSync('python3', [labPath, '--program', program, '--max', max], { stdio: ['ignore', 'ignore', 'inherit'] });
    if (result.status !== 0) {
        throw new Error('the lab ended with status ' + result.status);
    }
    return Number(process.hrtime.bigint() - start) / 1e6;
}

async function main() {
    const options = parseArguments(process.argv.slice(2));
    await withSitePage(options.site, { width: 1366, height: 768 }, async (page) => {
        await page.click('#tab-growth');
        const runs = [];
        const peaks = [];
        const kept = [];
        const labTimes = [];
        // The lab's runs taken in turn with the page's, so that both see the
        // machine alike.
        for (let k = 0; k < options.runs; k++) {
            const measured = await peakHeap(page, () => timeSeries(page, options.max));
            runs.push(measured.result);
            peaks.push(measured.peak / 1e6);
            kept.push(measured.kept / 1e6);
            if (options.lab) {
                labTimes.push(timeLab(options.lab, options.max));
            }
        }
        const times = runs.map((r) => r.ms);
        const gaps = runs.map((r) => r.longestGap);
        console.log('series N = 1 to ' + options.max + ': ' + median(times).toFixed(0) + ' ms (median of ' + runs.length +
            '; ' + range(times, 0) + '), longest gap between frames ' + Math.max(...gaps).toFixed(0) + ' ms (median ' +
            median(gaps).toFixed(0) + '), page\'s memory at most ' + range(peaks, 1) + ' MB, ' + range(kept, 1) +
            ' MB after a collection');
        if (options.lab) {
            const ratios = times.map((ms, k) => ms / labTimes[k]);
            console.log('growth lab, N = 1 to ' + options.max + ': ' + median(labTimes).toFixed(0) + ' ms (median of ' +
                labTimes.length + '; ' + range(labTimes, 0) + '); the page takes ' + median(ratios).toFixed(2) +
                ' of its time (median of the ratios of runs taken in turn)');
        }
    });
}

main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
});
