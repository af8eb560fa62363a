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
const { pathToFileURL } = require('node:url');
const support = require('../viewer/test/support.js');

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
    return page.evaluate((nText) => new Promise((resolve, reject) => {
        document.getElementById('run-n').value = nText;
        document.getElementById('run-clock').value = '1700000000';
        let last = 0;
        let longestGap = 0;
        let running = true;
        const frame = (time) => {
            if (last) {
                longestGap = Math.max(longestGap, time - last);
            }
            last = time;
            if (running) {
                requestAnimationFrame(frame);
            }
        };
        const start = performance.now();
        const observer = new MutationObserver(() => {
            const state = document.body.dataset.state;
            if (state === 'ready' || state === 'error') {
                running = false;
                observer.disconnect();
                if (state === 'error') {
                    reject(new Error(document.getElementById('message').textContent));
                    return;
                }
                resolve({ ms: performance.now() - start, longestGap });
            }
        });
        observer.observe(document.body, { attributes: true, attributeFilter: ['data-state'] });
        requestAnimationFrame(frame);
        document.getElementById('run-start').click();
    }), n);
}

function median(values) {
    const sorted = values.slice().sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
    const options = parseArguments(process.argv.slice(2));
    const browser = await support.launchChromium();
    try {
        const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
        await page.goto(pathToFileURL(path.join(options.site, 'index.html')).href);
        for (const n of options.sizes) {
            const runs = [];
            for (let k = 0; k < options.runs; k++) {
                runs.push(await timeRun(page, n));
            }
            const times = runs.map((r) => r.ms);
            const gaps = runs.map((r) => r.longestGap);
            console.log('N = ' + n + ': shown after ' + median(times).toFixed(0) + ' ms (median of ' + runs.length +
                '; ' + Math.min(...times).toFixed(0) + ' to ' + Math.max(...times).toFixed(0) + '), longest gap between frames ' +
                Math.max(...gaps).toFixed(0) + ' ms (median ' + median(gaps).toFixed(0) + ')');
        }
    } finally {
        await browser.close();
    }
}

main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
});
