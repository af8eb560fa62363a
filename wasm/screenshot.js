#!/usr/bin/env node
// Redraws docs/viewer.png from a run made in the page: the random report of
// N = 16, clock value 1700000000, after pass 5, in headless Chromium.
//
//   node wasm/screenshot.js build/wasm/site docs/viewer.png
'use strict';

const path = require('node:path');
const { pathToFileURL } = require('node:url');
const support = require('../viewer/test/support.js');

async function main() {
    const [site, output] = process.argv.slice(2);
    if (!output) {
        process.stderr.write('usage: node screenshot.js SITE_DIR OUTPUT.png\n');
        process.exit(2);
    }
    const browser = await support.launchChromium();
    try {
        const page = await browser.newPage({ viewport: { width: 1200, height: 1040 } });
        await page.goto(pathToFileURL(path.resolve(site, 'index.html')).href + '?n=16&clock=1700000000');
        await page.waitForFunction(() => document.getElementById('run').dataset.state === 'done' &&
            document.body.dataset.state === 'ready', null, { timeout: 60000 });
        await page.selectOption('#report', 'random');
        await page.$eval('#stage', (slider) => {
            slider.value = '6';
            slider.dispatchEvent(new Event('input', { bubbles: true }));
        });
        await page.focus('#next');
        await page.screenshot({ path: path.resolve(output) });
    } finally {
        await browser.close();
    }
}

main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
});
