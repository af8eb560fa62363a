// Makes one run in the page served at the URL given, in headless Chromium, and fails unless the
// run ends whole, with no error in the page and no request outside its own files.
//     node .ci/run-in-page.js http://127.0.0.1:PORT/
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
// The viewer's tests' Chromium, with their own playwright-core from viewer/node_modules.
const support = require(path.join(__dirname, '..', 'viewer', 'test', 'support.js'));

const N = 16;
const CLOCK = '1700000000';
const WAIT = { timeout: 60000 };

async function makeRun(browser, url) {
    const page = await browser.newPage();
    const errors = [];
    const stray = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('request', (request) => {
        if (!request.url().startsWith(url) && !request.url().startsWith('blob:')) {
            stray.push(request.url());
        }
    });
    await page.goto(url);
    await page.fill('#run-n', String(N));
    await page.fill('#run-clock', CLOCK);
    await page.click('#run-start');
    const ended = await page.waitForFunction(() => {
        const run = document.getElementById('run').dataset.state;
        const view = document.body.dataset.state;
        return run === 'running' || view === 'loading' ? null : { run, view };
    }, null, WAIT);
    assert.deepEqual(await ended.jsonValue(), { run: 'done', view: 'ready' });
    assert.deepEqual(await page.$eval('#run-used', (e) => ({ ...e.dataset })), { n: String(N), clock: CLOCK });
    assert.deepEqual(await page.$eval('#run-progress-text', (e) => ({ ...e.dataset })),
        { passes: String(3 * (N - 1)), reports: '3' });
    assert.deepEqual(errors, [], 'errors in the page');
    assert.deepEqual(stray, [], 'requests outside the page\'s own files');
}

async function main(url) {
    assert.match(url || '', /^http:\/\/127\.0\.0\.1:\d+\/$/, 'usage: node .ci/run-in-page.js http://127.0.0.1:PORT/');
    const browser = await support.launchChromium();
    try {
        await makeRun(browser, url);
    } finally {
        await browser.close();
    }
    console.log('A run of N = ' + N + ' made in the page at ' + url);
}

main(process.argv[2]).catch((error) => {
    console.error(error);
    process.exit(1);
});
