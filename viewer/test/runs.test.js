// Runs made in the page, in headless Chromium: the site the wasm build makes
// (BUBBLESORT_SITE, e.g. build/wasm/site), served from 127.0.0.1 and opened
// from disk, against the same WebAssembly build under node (BUBBLESORT_WASM).
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const support = require('./support.js');
const { parseRun } = require('../logic/run-parser.js');

const wasmDir = path.resolve(__dirname, '..', '..', 'wasm');
const wait = { timeout: 60000 };

// Fails the whole file at once, with the reason, when one is missing.
const siteDir = support.wasmSiteDir();
support.wasmProgramPath();
support.findChromium();

// The same run under node: the bytes the page must have.
function nodeRun(input, clock) {
    const run = support.runWasm(input, clock);
    assert.equal(run.status, 0, run.stderr);
    return run.bytes;
}

const session = support.browserSession(siteDir);
const { origins, openPage } = session;

// Waits until the run has ended and the viewer is done with it.
async function runEnded(page) {
    const handle = await page.waitForFunction(() => {
        const run = document.getElementById('run').dataset.state;
        if (run === 'running') {
            return null;
        }
        const view = document.body.dataset.state;
        return view === 'loading' ? null : { run, view };
    }, null, wait);
    return handle.jsonValue();
}

async function makeRun(page, nText, clock) {
    await page.fill('#run-n', nText);
    await page.fill('#run-clock', clock);
    await page.click('#run-start');
    return runEnded(page);
}

async function showStage(page, report, stage) {
    await page.selectOption('#report', report);
    await page.$eval('#stage', (slider, value) => {
        slider.value = value;
        slider.dispatchEvent(new Event('input', { bubbles: true }));
    }, stage);
    return page.$eval('#chart', (chart) => ({ stage: chart.dataset.stage, values: chart.dataset.values }));
}

// Resolves once the page's next worker has ended. Set up before the run
// starts, and the close listened for from the moment the worker is known, so
// that a worker ended at once is not missed; the timeout is a safety net.
function nextWorkerEnds(page) {
    return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('the worker did not end')), wait.timeout);
        page.once('worker', (worker) => worker.once('close', () => {
            clearTimeout(timer);
            resolve();
        }));
    });
}

// Resolves once every worker the page has now has ended; a run's worker is
// kept for the next run, so the one a run uses need not be new. The timeout
// is a safety net.
function workersEnd(page) {
    const ended = Promise.all(page.workers().map((worker) => new Promise((resolve) => worker.once('close', resolve))));
    let timer;
    const late = new Promise((resolve, reject) => {
        timer = setTimeout(() => reject(new Error('a worker did not end')), wait.timeout);
    });
    return Promise.race([ended, late]).finally(() => clearTimeout(timer));
}

async function counts(page) {
    return page.$eval('#counts', (c) => ({ compares: Number(c.dataset.compares), swaps: Number(c.dataset.swaps) }));
}

function values(text) {
    return text === '' ? [] : text.split(',').map(Number);
}

function summary(text, title) {
    const lines = support.reportLines(text, title);
    const find = (label) => Number(lines.find((l) => l.startsWith(label)).slice(label.length));
    return { compares: find('Number of compares = '), swaps: find('Number of swaps = ') };
}

// Every request is for one of the site's own files, or the worker's Blob URL.
function assertOwnRequests(seen, base) {
    const stray = seen.requests.filter((url) => !url.startsWith(base) && !url.startsWith('blob:'));
    assert.deepEqual(stray, [], 'requests outside the page\'s own files');
}

const clock = '1700000000';

// N = 300 writes more than one piece of output, so the stream is cut.
for (const { origin, n } of [{ origin: 'http', n: 16 }, { origin: 'file', n: 300 }]) {
    test('from ' + origin + ': a run of N = ' + n + ' is the program\'s, shown and saved byte for byte', async () => {
        const url = origins[origin]();
        const { page, seen } = await openPage(url);
        try {
            const expected = nodeRun(n + '\n', clock);
            const text = expected.toString('utf8');
            assert.deepEqual(await makeRun(page, String(n), clock), { run: 'done', view: 'ready' });
            assert.equal(await page.$eval('#run-used', (e) => e.dataset.clock), clock);
            assert.deepEqual(await page.$eval('#run-progress-text', (e) => ({ ...e.dataset })),
                { passes: String(3 * (n - 1)), reports: '3' });

            const incoming = support.incomingList(text, 'Random Case:');
            assert.deepEqual(values((await showStage(page, 'random', 0)).values), incoming);
            const middle = support.traceLine(text, 'Random Case:', Math.floor(n / 2));
            const shown = await showStage(page, 'random', Math.floor(n / 2) + 1);
            assert.deepEqual({ stage: shown.stage, values: values(shown.values) },
                { stage: String(Math.floor(n / 2)), values: middle.values });
            const sorted = await showStage(page, 'random', n);
            assert.deepEqual({ stage: sorted.stage, values: values(sorted.values) },
                { stage: 'sorted', values: incoming.slice().sort((a, b) => a - b) });
            assert.deepEqual(await counts(page), summary(text, 'Random Case:'));
            assert.equal((await counts(page)).compares, (n - 1) * (n - 1));

            const [download] = await Promise.all([page.waitForEvent('download', wait), page.click('#run-save')]);
            assert.equal(download.suggestedFilename(), 'bubblesort-n' + n + '-clock' + clock + '.txt');
            assert.ok(fs.readFileSync(await download.path()).equals(expected), 'the saved bytes are the program\'s');

            assertOwnRequests(seen, url.slice(0, url.lastIndexOf('/') + 1));
            assert.deepEqual(seen.errors, []);
        } finally {
            await page.close();
        }
    });
}

test('the same clock value gives the same random list, another gives another', async () => {
    const { page } = await openPage(origins.http());
    try {
        const randomList = async (seconds) => {
            assert.equal((await makeRun(page, '16', seconds)).run, 'done');
            return (await showStage(page, 'random', 0)).values;
        };
        const first = await randomList('1');
        assert.equal(await randomList('1'), first);
        assert.notEqual(await randomList('2'), first);
        assert.deepEqual(values(first), support.incomingList(nodeRun('16\n', 1).toString('utf8'), 'Random Case:'));
    } finally {
        await page.close();
    }
});

// The field's text and a line end are standard input, as `echo TEXT |` gives it;
// Save, which makes the run again, gives the same.
test('the N field is the program\'s standard input, and Save gives that run', async () => {
    const { page } = await openPage(origins.http());
    try {
        for (const { text, n } of [{ text: ' 7', n: 7 }, { text: 'abc', n: 0 }, { text: '', n: 16 }, { text: '-3', n: -3 }]) {
            const ended = await makeRun(page, text, clock);
            assert.equal(ended.run, 'done', text);
            const worst = values((await showStage(page, 'worst', 0)).values);
            assert.deepEqual(worst, Array.from({ length: Math.max(n, 0) }, (_, k) => n - k), text);
            assert.equal(await page.$eval('#run-used', (e) => e.dataset.n), String(n), text);
            const [download] = await Promise.all([page.waitForEvent('download', wait), page.click('#run-save')]);
            assert.ok(fs.readFileSync(await download.path()).equals(nodeRun(text + '\n', clock)), text + ': the saved bytes are the program\'s');
        }
    } finally {
        await page.close();
    }
});

test('a link with n and clock makes that run', async () => {
    const { page, seen } = await openPage(origins.file() + '?n=40&clock=' + clock);
    try {
        assert.deepEqual(await runEnded(page), { run: 'done', view: 'ready' });
        assert.equal(await page.inputValue('#run-n'), '40');
        assert.equal(await page.inputValue('#run-clock'), clock);
        const text = nodeRun('40\n', clock).toString('utf8');
        assert.deepEqual(values((await showStage(page, 'random', 0)).values), support.incomingList(text, 'Random Case:'));
        assert.equal(await page.getAttribute('#run-link', 'href'), '?n=40&clock=' + clock);
        assert.deepEqual(seen.errors, []);
    } finally {
        await page.close();
    }
});

test('the clock value used, the largest one or now for an empty field, is what the link carries', async () => {
    const { page } = await openPage(origins.http());
    // The page's clock stopped at a second of its own, so that "now" is
    // known and the test reads no wall clock.
    const now = '1234567890';
    await page.clock.setFixedTime(new Date(Number(now) * 1000 + 999));
    try {
        for (const [text, expected] of [['4294967295', '4294967295'], ['0', '0'], ['', now]]) {
            assert.deepEqual(await makeRun(page, '16', text), { run: 'done', view: 'ready' }, text);
            const used = await page.$eval('#run-used', (e) => e.dataset.clock);
            assert.equal(used, expected, text);
            // The value the run was made with, as its random list shows.
            const made = nodeRun('16\n', used).toString('utf8');
            assert.deepEqual(values((await showStage(page, 'random', 0)).values), support.incomingList(made, 'Random Case:'), text);
            assert.equal(await page.getAttribute('#run-link', 'href'), '?n=16&clock=' + used, text);
        }
    } finally {
        await page.close();
    }
});

test('a clock value that is not a whole number from 0 to 4294967295 is refused', async () => {
    const { page } = await openPage(origins.http());
    try {
        for (const text of ['-1', '4294967296', '1.5', 'abc', '12 34']) {
            assert.equal((await makeRun(page, '16', text)).run, 'refused', text);
            assert.match(await page.textContent('#run-message'), /4294967295/, text);
            assert.equal(page.workers().length, 0, text);
        }
    } finally {
        await page.close();
    }
});

test('N = 3001 is refused with the limit, and no report is made', async () => {
    const { page } = await openPage(origins.http());
    try {
        const workerEnds = nextWorkerEnds(page);
        assert.equal((await makeRun(page, '3001', clock)).run, 'refused');
        await workerEnds;
        assert.equal(await page.textContent('#run-message'), 'N = 3001: the page shows runs up to N = 3000. Type an N of 3000 or less and press Run again.');
        assert.equal(await page.$$eval('#report option', (options) => options.length), 0);
        assert.equal(await page.getAttribute('#chart', 'data-values'), '');
        assert.ok(await page.isHidden('#run-save'));
    } finally {
        await page.close();
    }
});

// Stop once the worst report is done, in the same task as the progress that
// shows it, so that the run cannot have finished first; the run's state is
// read in that task too.
test('Stop during N = 3000 ends the worker and says where, and the next run works', async () => {
    const { page } = await openPage(origins.http());
    try {
        // A run before, so that its Save is offered when the next begins.
        assert.deepEqual(await makeRun(page, '4', clock), { run: 'done', view: 'ready' });
        assert.ok(await page.isVisible('#run-save'));
        await page.fill('#run-n', '3000');
        await page.fill('#run-clock', clock);
        const stopped = page.evaluate(() => new Promise((resolve) => {
            const progress = document.getElementById('run-progress-text');
            const observer = new MutationObserver(() => {
                if (Number(progress.dataset.reports) > 0 && Number(progress.dataset.passes) > 3000) {
                    observer.disconnect();
                    document.getElementById('run-stop').click();
                    resolve({ passes: Number(progress.dataset.passes), run: document.getElementById('run').dataset.state });
                }
            });
            observer.observe(progress, { attributes: true });
        }));
        await page.click('#run-start');
        const atStop = await stopped;
        assert.equal(atStop.run, 'stopped', 'the run ends on the click itself');
        await workersEnd(page);
        assert.ok(await page.isHidden('#run-save'), 'no Save for a stopped run, nor for the one before');
        assert.match(await page.textContent('#message'), / The run was stopped\. The run stops at line \d+/);
        // The report stopped in and its last complete pass, as its stages
        // name them.
        assert.deepEqual(await page.$$eval('#report option', (o) => o.map((x) => x.value)), ['worst', 'random']);
        await page.selectOption('#report', 'random');
        await page.click('#last');
        const lastPass = (await page.$eval('#chart', (chart) => chart.dataset.stage));
        assert.ok(Number(lastPass) < atStop.passes - 2999, lastPass + ' counts the passes of the random report alone');
        assert.equal(await page.textContent('#run-message'), 'Stopped the run in the Random Case: report, after pass ' + lastPass + '.');

        assert.deepEqual(await makeRun(page, '16', clock), { run: 'done', view: 'ready' });
        assert.deepEqual(await showStage(page, 'worst', 16), { stage: 'sorted', values: '1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16' });
        assert.deepEqual(await counts(page), { compares: 225, swaps: 120 });
    } finally {
        await page.close();
    }
});

// The example opened while a run of N = 3000 streams in: the viewer is the
// example's, and the program, whose output has nowhere to go, ends there.
test('another load during a run ends the program, and the run is not shown', async () => {
    const { page } = await openPage(origins.http());
    try {
        await page.fill('#run-n', '3000');
        await page.fill('#run-clock', clock);
        const opened = page.evaluate(() => new Promise((resolve) => {
            const progress = document.getElementById('run-progress-text');
            const observer = new MutationObserver(() => {
                if (Number(progress.dataset.passes) > 100) {
                    observer.disconnect();
                    document.getElementById('example').click();
                    resolve();
                }
            });
            observer.observe(progress, { attributes: true });
        }));
        await page.click('#run-start');
        await opened;
        assert.deepEqual(await runEnded(page), { run: 'stopped', view: 'ready' });
        await workersEnd(page);
        assert.equal(await page.textContent('#run-message'), 'The run ended after another load had begun; it is not shown.');
        const passes = Number(await page.$eval('#run-progress-text', (e) => e.dataset.passes));
        assert.ok(passes < 3 * 2999, passes + ' passes read: the program ran on to its end');
        assert.ok(await page.isHidden('#run-save'));
        assert.match(await page.textContent('#message'), /N = 12/);
    } finally {
        await page.close();
    }
});

// The ids of the elements of a kind that are in view: tags 'progress' or
// 'button' (those that say Stop).
function visible(tag) {
    return [...document.querySelectorAll(tag)]
        .filter((e) => e.checkVisibility() && (tag !== 'button' || e.textContent === 'Stop'))
        .map((e) => e.id);
}

test('a class\'s laptop, 1366 × 768: one progress bar and one Stop during a run of N = 3000, then the whole chart in view', async () => {
    const { page } = await openPage(origins.http(), { viewport: { width: 1366, height: 768 } });
    try {
        await page.fill('#run-n', '3000');
        await page.fill('#run-clock', clock);
        const during = page.evaluate((visibleSource) => new Promise((resolve) => {
            const visibleOf = new Function('return ' + visibleSource)();
            const progress = document.getElementById('run-progress-text');
            const observer = new MutationObserver(() => {
                if (Number(progress.dataset.passes) > 0) {
                    observer.disconnect();
                    resolve({ progress: visibleOf('progress'), stops: visibleOf('button') });
                }
            });
            observer.observe(progress, { attributes: true });
        }), visible.toString());
        await page.click('#run-start');
        assert.deepEqual(await during, { progress: ['run-progress'], stops: ['run-stop'] });
        assert.deepEqual(await runEnded(page), { run: 'done', view: 'ready' });
        const box = await page.$eval('#chart', (chart) => ({ ...chart.getBoundingClientRect().toJSON(), inner: innerHeight }));
        assert.ok(box.top >= 0 && box.bottom <= box.inner, JSON.stringify(box));
    } finally {
        await page.close();
    }
});

// The only text of the run page that names a command, and only for a page
// no student can open.
test('the link warning: shown over http://127.0.0.1 and from file://, hidden at an address of the network', async (t) => {
    const warned = async (url) => {
        const { page } = await openPage(url);
        try {
            assert.deepEqual(await makeRun(page, '4', clock), { run: 'done', view: 'ready' });
            return await page.evaluate(() => {
                const warning = document.getElementById('run-link-warning');
                const shown = warning.checkVisibility();
                const text = document.body.innerText.replace(shown ? warning.innerText : '', '');
                return { shown, warning: warning.innerText, commands: /bubblesort-class|\becho\b|build\//.test(text) };
            });
        } finally {
            await page.close();
        }
    };
    const text = 'Students cannot open this address: they need the page at this machine\'s address in the network, which bubblesort-class prints.';
    for (const [name, url] of [['http://127.0.0.1', origins.http()], ['file://', origins.file()]]) {
        await t.test(name, async () => {
            assert.deepEqual(await warned(url), { shown: true, warning: text, commands: false });
        });
    }
    await t.test('a name of the network', async () => {
        // Chromium resolves the name to the test's server on 127.0.0.1.
        const mapped = await support.launchChromium(['--host-resolver-rules=MAP classroom.example 127.0.0.1']);
        try {
            const page = await mapped.newPage();
            await page.goto(origins.http().replace('127.0.0.1', 'classroom.example'));
            assert.deepEqual(await makeRun(page, '4', clock), { run: 'done', view: 'ready' });
            assert.equal(await page.isHidden('#run-link-warning'), true);
            assert.equal(await page.evaluate(() => /bubblesort-class|\becho\b|build\//.test(document.body.innerText)), false);
        } finally {
            await mapped.close();
        }
    });
});

test('the run page for a class: what to do first, the clock value in words, a saved run folded away, no request that fails', async () => {
    const { page, seen } = await openPage(origins.http());
    const failed = [];
    // The page's question whether the server gathers the room's answers is
    // the one request a plain server answers with 404, by design.
    page.on('response', (response) => response.status() >= 400 && !response.url().endsWith('/class.json') && failed.push(response.url()));
    try {
        assert.equal(await page.textContent('header p:visible'),
            'Watch a bubble sort put a list in order: type a number N, press Run, then step through the passes.');
        assert.equal(await page.textContent('#' + await page.getAttribute('#run-clock', 'aria-describedby')),
            'picks the random list: the same value gives the same list, and the link to the run shares it (empty: now)');
        assert.ok(await page.isVisible('#run-clock-help'));
        assert.equal(await page.$eval('#load', (details) => details.open), false);
        assert.ok(await page.isHidden('#example'));
        await page.click('#load summary');
        assert.ok(await page.isVisible('#example'));
        assert.deepEqual(await makeRun(page, '4', clock), { run: 'done', view: 'ready' });
        assert.deepEqual(failed, []);
        assert.deepEqual(seen.errors, []);
    } finally {
        await page.close();
    }
});

// A stand-in for the program, run by the site's own worker: a copy of the
// site whose program.js is made as the build makes it (wasm/make-program.js),
// from a glue that writes `pieces` of standard output, each after a pause of
// its own, then a line on standard error, and ends with status 1, as the
// program does on a write error.
const STDERR_LINE = 'bubblesort: write error: No space left on device\n';

function siteWithStandInGlue(dir, pieces) {
    support.copyPage(siteDir, dir);
    const glue = path.join(dir, 'stand-in-glue.js');
    fs.writeFileSync(glue, 'var createBubblesort = (module) => Promise.resolve({\n' +
        '    callMain() {\n' +
        '        const encoder = new TextEncoder();\n' +
        '        for (const { pause, text } of ' + JSON.stringify(pieces) + ') {\n' +
        '            const until = performance.now() + pause;\n' +
        '            while (performance.now() < until) {\n' +
        '                // a program busy working, as the real one is between writes\n' +
        '            }\n' +
        '            module.onWrite(1, encoder.encode(text));\n' +
        '        }\n' +
        '        module.onWrite(2, encoder.encode(' + JSON.stringify(STDERR_LINE) + '));\n' +
        '        module.onExit(1);\n' +
        '    },\n' +
        '});\n');
    // The smallest module there is, its header alone: the page compiles it.
    const wasm = path.join(dir, 'stand-in.wasm');
    fs.writeFileSync(wasm, Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
    const made = spawnSync(process.execPath, [path.join(wasmDir, 'make-program.js'), glue, wasm, path.join(dir, 'program.js')]);
    assert.equal(made.status, 0, made.stderr.toString());
}

// The run of N = 8 in pieces that each end inside a pass's mark ("\nEnd "),
// written a little at a time: a pause longer than the worker waits before it
// posts what it has comes before every piece but the last, which goes out
// with the line on standard error right after it.
function piecesOfRun(text) {
    const pieces = [];
    let from = 0;
    for (let at = text.indexOf('\nEnd of Pass #'); at >= 0; at = text.indexOf('\nEnd of Pass #', at + 1)) {
        pieces.push({ pause: 30, text: text.slice(from, at + 5) });
        from = at + 5;
    }
    pieces.push({ pause: 0, text: text.slice(from) });
    return pieces;
}

// The passes the page counted as each piece came, and when the line on
// standard error was shown: every change of the two, in order.
function watchRun() {
    const progress = document.getElementById('run-progress-text');
    const message = document.getElementById('run-message');
    const events = [];
    globalThis.runEvents = events;
    new MutationObserver((records) => {
        for (const record of records) {
            if (record.target === progress) {
                events.push({ passesBefore: record.oldValue });
            } else if (record.type === 'childList' && [...record.addedNodes].some((node) => node.textContent.includes('standard error'))) {
                events.push({ stderrShown: true });
            }
        }
    }).observe(document.getElementById('run'), { subtree: true, childList: true, attributes: true, attributeFilter: ['data-passes'], attributeOldValue: true });
}

function passesSeen(events, final) {
    const values = events.filter((e) => 'passesBefore' in e).map((e) => e.passesBefore).concat(final);
    const shown = events.findIndex((e) => e.stderrShown);
    const after = events.slice(shown + 1).find((e) => 'passesBefore' in e);
    return {
        values: values.filter((v) => v !== null).map(Number),
        atStderr: shown < 0 ? null : Number(after ? after.passesBefore : final),
    };
}

test('a program that writes a little at a time: each piece shown as it comes, then standard error after it, and the exit status', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'runs-test-'));
    try {
        const text = nodeRun('8\n', clock).toString('utf8');
        siteWithStandInGlue(dir, piecesOfRun(text));
        const { page, seen } = await openPage(pathToFileURL(path.join(dir, 'index.html')).href);
        try {
            await page.evaluate(watchRun);
            assert.equal((await makeRun(page, '8', clock)).run, 'error');
            const message = await page.textContent('#run-message');
            assert.ok(message.includes(STDERR_LINE.trim()), message);
            assert.match(message, /exit status 1/);
            assert.ok(await page.isHidden('#run-save'), 'no Save for a failed run');

            // Every mark was cut between two pieces, and each is counted.
            const final = await page.$eval('#run-progress-text', (e) => e.dataset.passes);
            assert.equal(final, '21');
            const passes = passesSeen(await page.evaluate(() => globalThis.runEvents), final);
            // The pieces came while the program ran, not all at its end.
            assert.ok(passes.values.some((v) => v > 0 && v < 21), 'passes seen: ' + passes.values.join(', '));
            // All the output written before the line on standard error was
            // shown before it.
            assert.equal(passes.atStderr, 21);
            assert.deepEqual(seen.errors, []);
        } finally {
            await page.close();
        }
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
});

// A program that prints a line of no run and ends before the figures the
// page waits for: its worker, kept for the next run, must still serve it.
test('a program that ends after a line the page cannot read leaves its worker to the next run', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'runs-test-'));
    try {
        siteWithStandInGlue(dir, [{ pause: 0, text: 'a line of no run\n' }]);
        const { page, seen } = await openPage(pathToFileURL(path.join(dir, 'index.html')).href);
        try {
            for (const time of ['first', 'second']) {
                assert.deepEqual(await makeRun(page, '8', clock), { run: 'error', view: 'error' }, time);
            }
            assert.deepEqual(seen.errors, []);
        } finally {
            await page.close();
        }
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
});

// The run of N = 8 up to its third pass, a line no run has, and then a
// program that never ends: the page must end it to finish.
test('a line the page cannot read ends the program, and the page says what it found', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'runs-test-'));
    try {
        const text = nodeRun('8\n', clock).toString('utf8');
        const head = text.slice(0, text.indexOf('End of Pass #2')) + 'a line of no run\n';
        siteWithStandInGlue(dir, [{ pause: 30, text: head }, { pause: 1e12, text: '' }]);
        const { page, seen } = await openPage(pathToFileURL(path.join(dir, 'index.html')).href);
        try {
            const workerEnds = nextWorkerEnds(page);
            assert.deepEqual(await makeRun(page, '8', clock), { run: 'error', view: 'error' });
            await workerEnds;
            const message = await page.textContent('#message');
            assert.ok(message.includes(parseRun(head).error.message), message);
            assert.ok(await page.isHidden('#run-save'), 'no Save for a run the page could not read');
            assert.deepEqual(seen.errors, []);
        } finally {
            await page.close();
        }
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
});
