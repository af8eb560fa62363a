// The first report shown while the rest of the run is still to come, in
// headless Chromium: a run made in the page by a stand-in worker that holds
// back the rest of its output until the test lets it go, and a file read in
// pieces.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const support = require('./support.js');

support.findChromium();

const wait = { timeout: 15000 };

// Every wait of these tests is bounded and says what it waited for, so that
// a fault fails its test at once with that, rather than holding the suite.
async function waitUntil(page, what, predicate, arg) {
    try {
        return await page.waitForFunction(predicate, arg, wait);
    } catch (error) {
        throw new Error('waited ' + wait.timeout + ' ms for ' + what + ': ' + error.message);
    }
}
const run8 = support.dataRun('run-8.txt');

// run-8 with the sort that stops after a pass without exchange, its random
// list holding the smallest value last: that sort makes the plain sort's
// passes on the worst and the random list, so the run fits the plain sort
// until the best report, whose one pass tells them apart.
function sortChangesInBest() {
    const lists = {
        'worst Case:': support.incomingList(run8, 'worst Case:'),
        'Random Case:': [5, 3, 7, 2, 8, 6, 4, 1],
        'Best Case:': support.incomingList(run8, 'Best Case:'),
    };
    const out = run8.split('\n').slice(0, 9);
    for (const [title, incoming] of Object.entries(lists)) {
        out.push('', ...support.modelReport(title, 8, incoming, 'early-exit'));
    }
    return out.join('\n') + '\n';
}

// run-8 with a line of the learner's own in the best report's passes.
function refusedInBest() {
    const at = run8.indexOf('End of Pass #2: ', run8.indexOf('Best Case:'));
    return run8.slice(0, at) + 'j = 3\n' + run8.slice(at);
}

// The output up to the end of the worst report's summary, its questions
// the last of it, and the rest.
function splitAfterFirstReport(text) {
    const end = text.indexOf('\n', text.indexOf(support.QUESTIONS[1])) + 1;
    return [text.slice(0, end), text.slice(end)];
}

// A copy of the page whose worker, in place of the program, writes the head
// of `text` up to the first report's summary, then waits for "go" on the
// BroadcastChannel "stand-in" before it writes the rest and ends.
function siteHeldAfterFirstReport(dir, text) {
    support.siteWithStandIn(support.viewerDir, dir, { text: '' });
    const parts = splitAfterFirstReport(text);
    const post = (part) => 'self.postMessage({ type: "stdout", bytes: new TextEncoder().encode(' + JSON.stringify(part) + '), passes: ' +
        (part.split('\nEnd of Pass #').length - 1) + ', reports: ' + (part.split('\nNumber of swaps = ').length - 1) + ' });\n';
    const workerSource = 'self.onmessage = () => {\n' + post(parts[0]) +
        'const channel = new BroadcastChannel("stand-in");\n' +
        'channel.onmessage = () => {\n' + post(parts[1]) + 'self.postMessage({ type: "exit", status: 0 });\nchannel.close();\n};\n' +
        'channel.postMessage("held");\n};\n';
    const wasmBase64 = Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]).toString('base64');
    fs.writeFileSync(path.join(dir, 'program.js'), 'globalThis.BubblesortProgram = ' + JSON.stringify({ workerSource, wasmBase64 }) + ';\n');
}

// What the page shows of the run: the bars, the report choices and what
// the run's sort decides.
function shown(page) {
    return page.evaluate(() => {
        const $ = (id) => document.getElementById(id);
        return {
            state: document.body.dataset.state,
            complete: $('view').dataset.complete,
            hidden: $('view').hidden,
            stage: $('chart').dataset.stage,
            values: $('chart').dataset.values,
            reports: Array.from($('report').options, (o) => o.value + (o.disabled ? ' disabled' : '')),
            sort: $('optimised').dataset.sort,
            code: $('code').dataset.sort,
            codeRows: $('code').querySelectorAll('[data-line]').length,
            sortName: $('sort-name').textContent,
            refusal: $('message').dataset.refusal,
        };
    });
}

const workDirs = [];
let server = null;
let browser = null;

before(async () => {
    browser = await support.launchChromium();
});

after(async () => {
    if (browser) {
        await browser.close();
    }
    if (server) {
        await server.close();
    }
    for (const dir of workDirs) {
        fs.rmSync(dir, { recursive: true, force: true });
    }
});

// A page of a held stand-in for `text`, over http (a Blob worker and the
// page share the channel only under one origin), with the run started and
// its first report read: `release()` lets the rest come.
async function heldRun(text, initScript) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'viewer-early-'));
    workDirs.push(dir);
    siteHeldAfterFirstReport(dir, text);
    const site = await support.startServer(dir);
    const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
    const close = async () => {
        await page.close();
        await site.close();
    };
    try {
        return await startHeld(page, initScript, site.url, close);
    } catch (error) {
        // An open server would keep the tests' process, and the suite, from ending.
        await close();
        throw error;
    }
}

// heldRun's run started on `page`, the page of the site at `url`.
async function startHeld(page, initScript, url, close) {
    // Clicks and fills wait no longer than the rest.
    page.setDefaultTimeout(wait.timeout);
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    if (initScript) {
        await page.addInitScript(initScript);
    }
    await page.goto(url + 'index.html');
    await page.evaluate(() => {
        const channel = new BroadcastChannel('stand-in');
        globalThis.standIn = { channel, held: false };
        channel.onmessage = () => {
            globalThis.standIn.held = true;
        };
    });
    await page.fill('#run-n', '8');
    await page.fill('#run-clock', '0');
    await page.click('#run-start');
    await waitUntil(page, 'the stand-in program to write the first report and hold back the rest', () => globalThis.standIn.held);
    await waitUntil(page, 'the first report shown while the run is still read', () => {
        const view = document.getElementById('view');
        return !view.hidden && view.dataset.complete === 'false';
    });
    const release = async () => {
        await page.evaluate(() => globalThis.standIn.channel.postMessage('go'));
        await waitUntil(page, 'the run to end and the page to be done with it, once the rest was let go', () =>
            document.getElementById('run').dataset.state !== 'running' && document.body.dataset.state !== 'loading');
    };
    return { page, errors, release, close };
}

test('a run made in the page shows its first report while the rest is held back, and brings the sort up to date at the end', async () => {
    const text = sortChangesInBest();
    const { page, errors, release, close } = await heldRun(text);
    try {
        const early = await shown(page);
        const incoming = support.incomingList(text, 'worst Case:').join(',');
        assert.deepEqual(early, {
            state: 'loading', complete: 'false', hidden: false, stage: 'incoming', values: incoming,
            reports: ['worst', 'random disabled', 'best disabled'], sort: 'plain', code: 'plain', codeRows: early.codeRows,
            sortName: 'This run: the plain sort: every pass compares all N-1 pairs.', refusal: '',
        });
        assert.ok(early.codeRows > 0, 'the code panel is drawn');
        assert.equal(await page.$eval('#run', (form) => form.dataset.state), 'running');
        // The first report can be stepped through meanwhile, and its place is kept.
        await page.click('#next');
        await page.click('#next');
        assert.equal((await shown(page)).stage, '1');

        await release();
        const done = await shown(page);
        assert.equal(done.state, 'ready');
        assert.equal(done.complete, 'true');
        assert.deepEqual(done.reports, ['worst', 'random', 'best']);
        assert.equal(done.sort, 'early-exit');
        assert.equal(done.code, 'early-exit');
        assert.notEqual(done.sortName, early.sortName);
        assert.equal(done.stage, '1', 'the stage shown stays');
        await page.selectOption('#report', 'best');
        assert.equal(await page.textContent('#figures-title'), 'Best Case: N = 8');
        assert.deepEqual(errors, []);
    } finally {
        await close();
    }
});

test('a refusal in the best report, after the first report was shown early, is shown as it is without the early show', async () => {
    const { page, errors, release, close } = await heldRun(refusedInBest());
    try {
        assert.equal((await shown(page)).stage, 'incoming');
        await release();
        const done = await shown(page);
        assert.equal(done.state, 'error');
        assert.equal(done.complete, 'true');
        assert.equal(done.refusal, 'foreign-line');
        assert.deepEqual(done.reports, ['worst', 'random', 'best']);
        assert.equal(await page.$eval('#report', (r) => r.value), 'best');
        assert.match(await page.textContent('#message'), /is not a line the program prints/);
        assert.deepEqual(errors, []);
    } finally {
        await close();
    }
});

test('predict mode asks nothing while the run is read: the incoming list only, then its questions once, at the end', async () => {
    const text = sortChangesInBest();
    const { page, errors, release, close } = await heldRun(text, () => {
        history.replaceState(null, '', '?mode=predict');
    });
    try {
        const early = await shown(page);
        assert.equal(early.stage, 'incoming');
        assert.equal(await page.textContent('#predict-note'), 'The questions start once the whole run is read.');
        const held = await page.evaluate(() => ['next', 'next-pass', 'last', 'play', 'stage'].map((id) => document.getElementById(id).disabled));
        assert.deepEqual(held, [true, true, true, true, true]);
        // The first report's questions are still to come: nothing tells their answers.
        const figures = await page.evaluate(() => ['totals', 'ref-compares', 'optimised-list'].map((id) => document.getElementById(id).textContent)
            .concat(document.getElementById('stage').max));
        const words = 'held back until this report\'s questions are answered';
        assert.deepEqual(figures, [words, '?', words, '0']);
        await page.keyboard.press('End');
        assert.equal((await shown(page)).stage, 'incoming', 'nothing past the incoming list');

        await release();
        assert.equal((await shown(page)).state, 'ready');
        assert.notEqual(await page.textContent('#predict-note'), 'The questions start once the whole run is read.');
        await page.click('#next');
        assert.equal(await page.isVisible('#question'), true, 'the first pass asks');
        assert.deepEqual(errors, []);
    } finally {
        await close();
    }
});

// A file is read in pieces: each moment the view changed while it was read
// is taken down as it happened.
test('a file opened shows its first report before it is read to the end, later reports not yet offered', async () => {
    const text = support.runProgram(1000).text;
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'viewer-early-'));
    workDirs.push(dir);
    const file = path.join(dir, 'run-1000.txt');
    fs.writeFileSync(file, text);
    server = server || (await support.startServer());
    const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
    page.setDefaultTimeout(wait.timeout);
    try {
        await page.goto(server.url + 'index.html');
        await page.evaluate(() => {
            globalThis.seenEarly = [];
            new MutationObserver(() => {
                const view = document.getElementById('view');
                if (!view.hidden && view.dataset.complete === 'false') {
                    globalThis.seenEarly.push({
                        state: document.body.dataset.state,
                        values: document.getElementById('chart').dataset.values,
                        reports: Array.from(document.getElementById('report').options, (o) => o.value + (o.disabled ? ' disabled' : '')),
                    });
                }
            }).observe(document.body, { attributes: true, childList: true, subtree: true });
        });
        await page.setInputFiles('#file', file);
        const state = await waitUntil(page, 'the file to be read to the end', () => {
            const s = document.body.dataset.state;
            return s === 'ready' || s === 'error' ? s : null;
        });
        assert.equal(await state.jsonValue(), 'ready');
        const seen = await page.evaluate(() => globalThis.seenEarly);
        assert.ok(seen.length > 0, 'the first report was shown before the end');
        assert.equal(seen[0].state, 'loading');
        assert.equal(seen[0].values, support.incomingList(text, 'worst Case:').join(','));
        assert.deepEqual(seen[0].reports, ['worst', 'random disabled', 'best disabled']);
        assert.equal(await page.$eval('#view', (v) => v.dataset.complete), 'true');
    } finally {
        await page.close();
    }
});
