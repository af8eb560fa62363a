// The page in headless Chromium, driven by playwright-core, served from a
// static server on 127.0.0.1 and opened from disk.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const support = require('./support.js');
const { parseRun } = require('../run-parser.js');

// Fails the whole file at once, with the reason, when either is missing.
support.programPath();
support.findChromium();

const outputDir = path.join(support.viewerDir, 'test-output');
const wait = { timeout: 15000 };

let browser;
let server;
let workDir;
let run16;
let run16Path;

before(async () => {
    fs.mkdirSync(outputDir, { recursive: true });
    workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'viewer-test-'));
    run16 = support.runProgram(16).text;
    run16Path = path.join(workDir, 'run16.txt');
    fs.writeFileSync(run16Path, run16);
    server = await support.startServer();
    browser = await support.launchChromium();
});

after(async () => {
    if (browser) {
        await browser.close();
    }
    if (server) {
        await server.close();
    }
    if (workDir) {
        fs.rmSync(workDir, { recursive: true, force: true });
    }
});

// A page that records every request it makes and every error it throws.
async function openPage(url) {
    const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
    const seen = { requests: [], errors: [] };
    page.on('request', (request) => seen.requests.push(request.url()));
    page.on('pageerror', (error) => seen.errors.push(error.message));
    await page.goto(url);
    await page.waitForFunction(() => document.body.dataset.state === 'idle', null, wait);
    return { page, seen };
}

// Waits for a load to end, in success or not, and returns how it ended.
async function loaded(page) {
    const handle = await page.waitForFunction(() => {
        const s = document.body.dataset.state;
        return s === 'ready' || s === 'error' ? s : null;
    }, null, wait);
    return handle.jsonValue();
}

async function chart(page) {
    return page.$eval('#chart', (c) => ({ stage: c.dataset.stage, values: c.dataset.values }));
}

async function waitForStage(page, test) {
    await page.waitForFunction(test, null, wait);
    return chart(page);
}

function parseColour(text) {
    const hex = text.trim().replace('#', '');
    return [0, 2, 4].map((k) => parseInt(hex.slice(k, k + 2), 16));
}

// What each place of the chart shows: the bar's colour near its foot and the
// background at the top of its column, each as the nearest named colour.
async function chartColours(page) {
    const sample = await page.evaluate(() => {
        const canvas = document.getElementById('chart');
        const style = getComputedStyle(canvas);
        const names = ['--bar-plain', '--bar-changed', '--bar-settled', '--band-settled', '--chart-background'];
        const count = canvas.dataset.values.split(',').length;
        const context = canvas.getContext('2d');
        const slot = canvas.width / count;
        const pixel = (x, y) => Array.from(context.getImageData(Math.floor(x), Math.floor(y), 1, 1).data.slice(0, 3));
        const places = [];
        for (let k = 0; k < count; k++) {
            const x = (k + 0.5) * slot;
            places.push({ foot: pixel(x, canvas.height - 12), top: pixel(x, 2) });
        }
        return { places, colours: names.map((n) => style.getPropertyValue(n)) };
    });
    const named = ['plain', 'changed', 'settled', 'band', 'background'].map((name, k) => ({ name, rgb: parseColour(sample.colours[k]) }));
    const nearest = (rgb) => named
        .map((c) => ({ name: c.name, d: c.rgb.reduce((sum, v, k) => sum + (v - rgb[k]) ** 2, 0) }))
        .sort((a, b) => a.d - b.d)[0].name;
    return sample.places.map((p) => ({ bar: nearest(p.foot), back: nearest(p.top) }));
}

test('a run of N = 16 through #file: pass 5 of the random report, bars, counts and text', async () => {
    const { page, seen } = await openPage(server.url);
    await page.setInputFiles('#file', run16Path);
    assert.equal(await loaded(page), 'ready', await page.textContent('#message'));
    await page.selectOption('#report', 'random');
    assert.equal((await chart(page)).stage, 'incoming');
    for (let k = 0; k < 6; k++) {
        await page.click('#next');
    }
    const shown = await chart(page);
    const line = support.traceLine(run16, 'Random Case:', 5);
    const before = support.traceLine(run16, 'Random Case:', 4);
    assert.equal(shown.stage, '5');
    assert.equal(shown.values, line.values.join(','));
    assert.equal(await page.getAttribute('#counts', 'data-compares'), String(line.compares));
    assert.equal(await page.getAttribute('#counts', 'data-swaps'), String(line.swaps));
    assert.equal(await page.textContent('#counts'), 'compares = ' + line.compares + ', swaps = ' + line.swaps);
    assert.equal(await page.inputValue('#list-text'), line.values.join(', '));
    assert.equal(await page.inputValue('#stage'), '6');
    assert.equal(await page.textContent('#added'), 'N-1 = 15 compares and ' + (line.swaps - before.swaps) + ' exchange' + (line.swaps - before.swaps === 1 ? '' : 's'));
    assert.equal(await page.textContent('#ref-compares'), '225');
    assert.equal(await page.textContent('#ref-swaps'), '120');

    // After pass 5 the last 6 places are settled; a place whose value pass 5
    // changed is marked whatever else it is.
    const colours = await chartColours(page);
    const expected = line.values.map((v, k) => ({
        bar: v !== before.values[k] ? 'changed' : k >= 10 ? 'settled' : 'plain',
        back: k >= 10 ? 'band' : 'background',
    }));
    assert.deepEqual(colours, expected);

    await page.screenshot({ path: path.join(outputDir, 'random-pass-5.png') });
    assert.deepEqual(seen.errors, []);
    assert.deepEqual(seen.requests.filter((u) => !u.startsWith(server.url)), []);
    await page.close();
});

test('keys step and play; play runs on to the sorted list and stops there', async () => {
    const { page, seen } = await openPage(server.url);
    await page.setInputFiles('#file', run16Path);
    assert.equal(await loaded(page), 'ready');
    await page.click('h1'); // keys go to the page, not to a control
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.equal((await chart(page)).stage, '1');
    await page.keyboard.press('ArrowLeft');
    assert.equal((await chart(page)).stage, '0');
    await page.keyboard.press('End');
    assert.equal((await chart(page)).stage, 'sorted');
    await page.keyboard.press('Home');
    assert.equal((await chart(page)).stage, 'incoming');

    await page.keyboard.press(' ');
    assert.equal(await page.getAttribute('#play', 'aria-pressed'), 'true');
    await waitForStage(page, () => document.getElementById('chart').dataset.stage !== 'incoming');
    await page.keyboard.press(' ');
    assert.equal(await page.getAttribute('#play', 'aria-pressed'), 'false');

    await page.selectOption('#speed', '60');
    await page.click('#play');
    const end = await waitForStage(page, () => document.getElementById('chart').dataset.stage === 'sorted');
    assert.equal(end.values, '1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16');
    await page.waitForFunction(() => document.getElementById('play').getAttribute('aria-pressed') === 'false', null, wait);
    assert.deepEqual(seen.errors, []);
    await page.close();
});

test('a run that does not fit, or stops early, or is too large: the message in #message', async (t) => {
    const lines = run16.split('\n');
    const altered = lines.slice();
    altered[47] = altered[47].replace(/compares =\d+/, 'compares =7'); // pass 4 of the random report
    const cutAt = run16.indexOf('End of Pass #5: ', run16.indexOf('Random Case:')) + 20;
    const cases = [
        { name: 'one count altered', file: 'altered.txt', text: altered.join('\n'), state: 'error' },
        { name: 'not a run at all', file: 'notes.txt', text: 'shopping list\nbread\n', state: 'error' },
        { name: 'cut short', file: 'cut.txt', text: run16.slice(0, cutAt), state: 'ready', reports: ['worst', 'random'], stages: 6 },
        { name: 'N = 3001', file: 'big.txt', text: await support.runProgramHead(3001, 3000), state: 'error' },
    ];
    const { page, seen } = await openPage(server.url);
    for (const c of cases) {
        await t.test(c.name, async () => {
            const result = parseRun(c.text);
            const expected = result.ok ? result.run.stop.message : result.error.message;
            await page.setInputFiles('#file', { name: c.file, mimeType: 'text/plain', buffer: Buffer.from(c.text) });
            assert.equal(await loaded(page), c.state);
            const message = await page.textContent('#message');
            assert.ok(message.startsWith(c.file + ': '), message);
            assert.ok(message.includes(expected), message + '\nshould include\n' + expected);
            assert.equal(await page.isVisible('#view'), c.state === 'ready');
            if (c.reports) {
                assert.deepEqual(await page.$$eval('#report option', (o) => o.map((x) => x.value)), c.reports);
                await page.selectOption('#report', 'random');
                assert.equal(await page.getAttribute('#stage', 'max'), String(c.stages - 1));
                await page.click('#last');
                assert.equal((await chart(page)).values, support.traceLine(run16, 'Random Case:', 4).values.join(','));
            }
        });
    }
    assert.deepEqual(seen.errors, []);
    await page.close();
});

test('opened from disk: the example, a pasted run and a dropped file, with no request beyond its own files', async () => {
    const url = pathToFileURL(path.join(support.viewerDir, 'index.html')).href;
    const { page, seen } = await openPage(url);

    await page.click('#example');
    assert.equal(await loaded(page), 'ready');
    assert.match(await page.textContent('#message'), /^The example run: N = 12, /);
    await page.selectOption('#report', 'best');
    await page.click('#last');
    assert.deepEqual(await chart(page), { stage: 'sorted', values: '1,2,3,4,5,6,7,8,9,10,11,12' });

    await page.fill('#paste', support.runProgram(4).text);
    await page.click('#paste-load');
    assert.equal(await loaded(page), 'ready');
    assert.deepEqual(await chart(page), { stage: 'incoming', values: '4,3,2,1' });

    await page.evaluate((text) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([text], 'dropped.txt', { type: 'text/plain' }));
        document.getElementById('view').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, run16);
    assert.equal(await loaded(page), 'ready');
    assert.match(await page.textContent('#message'), /^dropped\.txt: N = 16, /);
    assert.equal((await chart(page)).values, '16,15,14,13,12,11,10,9,8,7,6,5,4,3,2,1');

    await page.screenshot({ path: path.join(outputDir, 'from-disk.png') });
    assert.deepEqual(seen.errors, []);
    const viewerUrl = pathToFileURL(support.viewerDir).href + '/';
    assert.deepEqual(seen.requests.filter((u) => !u.startsWith(viewerUrl)), []);
    await page.close();
});
