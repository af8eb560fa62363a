// The page as a lesson, in headless Chromium on fixed runs: the code beside
// the bars, and both in view on a class's laptop, the labels on the bars,
// the sound, and axe-core's accessibility rules over http and from file://.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const support = require('./support.js');
const { mainLoop } = require('./main-loop.js');

// Fails the whole file at once, with the reason, when either is missing.
support.programPath();
support.findChromium();

const wait = { timeout: 15000 };
const run8 = support.dataRun('run-8.txt');

// Counts, before the page's own scripts run, the audio contexts made, the
// tones started and the tones cut off by a stop at once.
function recordSound() {
    const log = { contexts: [], tones: 0, cut: 0 };
    globalThis.soundLog = log;
    const Original = globalThis.AudioContext;
    globalThis.AudioContext = class extends Original {
        constructor(...options) {
            super(...options);
            log.contexts.push(this);
        }
    };
    const { start, stop } = OscillatorNode.prototype;
    OscillatorNode.prototype.start = function (...when) {
        log.tones++;
        return start.apply(this, when);
    };
    OscillatorNode.prototype.stop = function (...when) {
        if (when.length === 0) {
            log.cut++;
        }
        return stop.apply(this, when);
    };
}

// Pages of the size of a class's laptop, sound recorded.
const session = support.browserSession(support.viewerDir, { viewport: { width: 1366, height: 768 }, initScript: recordSound, idle: true });
const { openPage } = session;
const { slideTo } = support;

async function showRun(page, name, text) {
    await page.setInputFiles('#file', { name, mimeType: 'text/plain', buffer: Buffer.from(text) });
    assert.equal(await support.loaded(page), 'ready', await page.textContent('#message'));
}

// Keys go to the page, not to the control last used.
async function keysToPage(page) {
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
}

// The lines marked as running, trimmed, and each variable's value.
async function codeState(page) {
    return page.evaluate(() => ({
        running: Array.from(document.querySelectorAll('#code [aria-current="step"]'), (line) => line.textContent.trim()),
        vars: Object.fromEntries(Array.from(document.querySelectorAll('#code [data-var]'), (v) => [v.dataset.var, v.textContent])),
    }));
}

const COMPARE_LINES = ['++compareCount;', 'if (a[j] > a[j + 1]) {'];
const EXCHANGE_LINES = [...COMPARE_LINES, '++swapCount;', 'std::swap(a[j], a[j + 1]);'];

function vars(i, j, left, right, compares, swaps) {
    const text = (value) => (value === null ? '' : String(value));
    return { i: text(i), j: text(j), 'a[j]': text(left), 'a[j + 1]': text(right), compareCount: text(compares), swapCount: text(swaps) };
}

// The plain pass compare by compare: compare k (from 1) is pass
// ⌊(k-1)/(N-1)⌋ at j = (k-1) mod (N-1); a[j] and a[j + 1] as compared.
function compareModel(incoming) {
    const n = incoming.length;
    const list = incoming.slice();
    const rows = [];
    let swaps = 0;
    for (let k = 1; k <= (n - 1) ** 2; k++) {
        const i = Math.floor((k - 1) / (n - 1));
        const j = (k - 1) % (n - 1);
        const left = list[j];
        const right = list[j + 1];
        const exchanged = left > right;
        if (exchanged) {
            [list[j], list[j + 1]] = [right, left];
            swaps++;
        }
        rows.push({ k, exchanged, lines: exchanged ? EXCHANGE_LINES : COMPARE_LINES, vars: vars(i, j, left, right, k, swaps) });
    }
    return rows;
}

test('the code panel shows bubbleSort\'s loops as main.cpp has them', async () => {
    const { page, seen } = await openPage(session.server.url);
    await showRun(page, 'run-8.txt', run8);
    const shown = await page.$$eval('#code [data-line]', (lines) => lines.map((l) => ({ line: Number(l.dataset.line), text: l.textContent })));
    assert.deepEqual(shown, mainLoop());
    assert.deepEqual(seen.errors, []);
    await page.close();
});

test('compare steps of N = 8: the lines marked and the pass\'s variables at every stage, exchanged or not', async () => {
    const { page, seen } = await openPage(session.server.url);
    await showRun(page, 'run-8.txt', run8);
    await page.selectOption('#report', 'random');
    await page.selectOption('#steps', 'compares');
    const rows = compareModel(support.incomingList(run8, 'Random Case:'));
    assert.ok(rows.some((row) => row.exchanged) && rows.some((row) => !row.exchanged));
    assert.deepEqual(await codeState(page), { running: [], vars: vars(null, null, null, null, 0, 0) });
    await keysToPage(page);
    for (const row of rows) {
        await page.keyboard.press('ArrowRight');
        assert.deepEqual(await codeState(page), { running: row.lines, vars: row.vars }, 'compare ' + row.k);
    }
    // Back by hand, and a jump, show the same.
    for (const k of [10, 1, 29]) {
        await slideTo(page, k);
        assert.deepEqual(await codeState(page), { running: rows[k - 1].lines, vars: rows[k - 1].vars }, 'compare ' + k);
    }
    assert.deepEqual(seen.errors, []);
    await page.close();
});

test('pass steps mark the outer for and the trace line, with i and the counts after the pass', async () => {
    const loop = mainLoop();
    const passLines = [loop[0].text.trim(), loop.find((l) => l.text.includes('traceLine(')).text.trim()];
    const { page, seen } = await openPage(session.server.url);
    await showRun(page, 'run-8.txt', run8);
    await page.selectOption('#report', 'worst');
    assert.deepEqual(await codeState(page), { running: [], vars: vars(null, null, null, null, 0, 0) });
    await keysToPage(page);
    for (let pass = 0; pass < 7; pass++) {
        await page.keyboard.press('ArrowRight');
        const line = support.traceLine(run8, 'worst Case:', pass);
        assert.deepEqual(await codeState(page), { running: passLines, vars: vars(pass, null, null, null, line.compares, line.swaps) }, 'pass ' + pass);
    }
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.getAttribute('#chart', 'data-stage'), 'sorted');
    assert.deepEqual(await codeState(page), { running: [], vars: vars(null, null, null, null, 49, 28) });
    assert.deepEqual(seen.errors, []);
    await page.close();
});

test('a run of another sort: the plain loop, and beside the changed line what that sort does', async () => {
    const loop = mainLoop();
    const lineOf = (start) => String(loop.find((l) => l.text.trim().startsWith(start)).line);
    const outer = String(loop[0].line);
    const inner = lineOf('for (std::size_t j');
    const cases = [
        ['shrinking', [[inner, /pass i compares only j < N-1-i/]]],
        ['early-exit', [[outer, /stops after the first pass that makes no exchange/]]],
        ['both', [[outer, /stops after the first pass/], [inner, /j < N-1-i/]]],
        ['plain', []],
    ];
    const { page, seen } = await openPage(session.server.url);
    for (const [sort, notes] of cases) {
        await showRun(page, sort + '.txt', sort === 'plain' ? run8 : support.remakeRun(run8, sort));
        assert.equal(await page.getAttribute('#optimised', 'data-sort'), sort);
        const shown = await page.$$eval('#code .code-note:not([hidden])', (found) => found.map((note) => ({
            after: note.previousElementSibling && note.previousElementSibling.dataset.line,
            text: note.textContent,
        })));
        assert.deepEqual(shown.map((note) => note.after), notes.map(([line]) => line), sort);
        notes.forEach(([, words], k) => assert.match(shown[k].text, words, sort));
    }
    assert.deepEqual(await page.$$eval('#code [data-line]', (lines) => lines.map((l) => l.textContent)), loop.map((l) => l.text));
    assert.deepEqual(seen.errors, []);
    await page.close();
});

// Where each label stands, in page pixels: the centres of the place numbers
// and of the pair's names, and the bars' slots.
async function labelBoxes(page) {
    return page.evaluate(() => {
        const canvas = document.getElementById('chart');
        const box = canvas.getBoundingClientRect();
        const count = canvas.dataset.values.split(',').length;
        const centre = (element) => {
            const r = element.getBoundingClientRect();
            return { left: r.left, right: r.right, centre: (r.left + r.right) / 2, shown: r.width > 0 };
        };
        return {
            labels: canvas.dataset.labels === undefined ? null : canvas.dataset.labels,
            left: box.left + canvas.clientLeft,
            slot: canvas.clientWidth / count,
            places: Array.from(document.querySelectorAll('.chart-marks [data-place]'), (p) => ({ text: p.textContent, ...centre(p) })),
            j: centre(document.querySelector('[data-mark="j"]')),
            j1: centre(document.querySelector('[data-mark="j + 1"]')),
            said: document.getElementById('chart-said').textContent,
        };
    });
}

test('labels at N = 8: values and place numbers on, j and j + 1 under the pair, the colours in words', async () => {
    const { page, seen } = await openPage(session.server.url);
    await showRun(page, 'run-8.txt', run8);
    await page.selectOption('#report', 'random');
    await slideTo(page, 2); // after pass 1
    let boxes = await labelBoxes(page);
    assert.equal(boxes.labels, 'values');
    assert.deepEqual(boxes.places.map((p) => p.text), ['1', '2', '3', '4', '5', '6', '7', '8']);
    boxes.places.forEach((p, k) => assert.ok(Math.abs(p.centre - (boxes.left + (k + 0.5) * boxes.slot)) < 1, 'place ' + (k + 1)));
    // Pass 1 of run-8's random report moved every value but the last.
    assert.equal(boxes.said, 'Changed since the previous stage: places 1 to 7; settled: places 7 and 8.');

    // Compare 10 is pass 1 at j = 2: places 3 and 4.
    await page.selectOption('#steps', 'compares');
    await slideTo(page, 10);
    boxes = await labelBoxes(page);
    assert.ok(Math.abs(boxes.j.centre - boxes.places[2].centre) < 1, 'j under place 3');
    assert.ok(Math.abs(boxes.j1.centre - boxes.places[3].centre) < 1, 'j + 1 under place 4');
    assert.equal(boxes.said, 'The pair just compared, framed: places 3 and 4, j and j + 1 in the code; settled: place 8.');
    assert.deepEqual(seen.errors, []);
    await page.close();
});

test('labels at N = 500 in a 1366 px window: none, and the pair\'s names either side of it', async () => {
    const { page, seen } = await openPage(session.server.url);
    await showRun(page, 'run-500.txt', support.runProgram(500).text);
    let boxes = await labelBoxes(page);
    assert.equal(boxes.labels, null);
    assert.deepEqual(boxes.places, []);
    await page.selectOption('#steps', 'compares');
    await slideTo(page, 601); // pass 1 at j = 101
    boxes = await labelBoxes(page);
    assert.equal(boxes.labels, null);
    const between = boxes.left + 102 * boxes.slot;
    assert.ok(boxes.j.shown && boxes.j1.shown);
    assert.ok(boxes.j.right <= between + 0.5 && boxes.j1.left >= between - 0.5, JSON.stringify(boxes.j) + JSON.stringify(boxes.j1));
    assert.match(boxes.said, /^The pair just compared, framed: places 102 and 103, j and j \+ 1 in the code; settled: place 500\.$/);
    assert.deepEqual(seen.errors, []);
    await page.close();
});

const soundLog = (page) => page.evaluate(() => ({
    contexts: globalThis.soundLog.contexts.length,
    state: globalThis.soundLog.contexts.length ? globalThis.soundLog.contexts[0].state : null,
    tones: globalThis.soundLog.tones,
    cut: globalThis.soundLog.cut,
}));

// Counts the stages shown from now on, by #chart's data-stage.
async function countStages(page) {
    await page.evaluate(() => {
        globalThis.stagesShown = 0;
        new MutationObserver((changes) => {
            for (const change of changes) {
                if (change.oldValue !== change.target.dataset.stage) {
                    globalThis.stagesShown++;
                }
            }
        }).observe(document.getElementById('chart'), { attributeFilter: ['data-stage'], attributeOldValue: true });
    });
}

async function playToEnd(page) {
    await page.click('#play');
    await page.waitForFunction(() => document.getElementById('play').getAttribute('aria-pressed') === 'false', null, wait);
}

test('sound: off by default; on, a tone per stage shown and a second for an exchange; off, silent at once', async () => {
    const { page, seen } = await openPage(session.server.url);
    await showRun(page, 'run-8.txt', run8);
    await page.selectOption('#report', 'random');
    assert.equal(await page.isChecked('#sound'), false);
    await page.selectOption('#speed', '60');
    await playToEnd(page);
    assert.deepEqual(await soundLog(page), { contexts: 0, state: null, tones: 0, cut: 0 });

    await page.click('#sound');
    assert.equal(await page.isChecked('#sound'), true);
    // Passes played: one tone a stage shown, none for the compares inside.
    await countStages(page);
    await playToEnd(page);
    const shown = await page.evaluate(() => globalThis.stagesShown);
    assert.ok(shown >= 2, 'stages shown: ' + shown);
    assert.equal((await soundLog(page)).tones, shown);

    // By hand, in compare steps, with audio time standing still from here,
    // so that no tone ends by itself.
    await page.selectOption('#steps', 'compares');
    await page.evaluate(() => globalThis.soundLog.contexts[0].suspend());
    const rows = compareModel(support.incomingList(run8, 'Random Case:'));
    const tones = async () => (await soundLog(page)).tones;
    let before = await tones();
    for (const k of [1, 1, 2, 3, 10]) {
        const again = (await page.getAttribute('#chart', 'data-stage')) === String(k);
        await slideTo(page, k);
        const made = again ? 0 : rows[k - 1].exchanged ? 2 : 1;
        assert.equal(await tones(), before + made, 'compare ' + k + (again ? ' again' : ''));
        before += made;
    }
    assert.ok(rows[9].exchanged, 'compare 10 exchanges');

    // Off: both tones of the exchange stopped at once, and no tone after.
    const cut = (await soundLog(page)).cut;
    await page.click('#sound');
    assert.equal((await soundLog(page)).cut, cut + 2);
    before = await tones();
    await slideTo(page, 11);
    await page.selectOption('#steps', 'passes');
    await playToEnd(page);
    assert.equal(await tones(), before);
    assert.deepEqual(seen.errors, []);
    await page.close();
});

// ---- Accessibility ----

const axeSource = require('axe-core').source;
const WCAG2_A_AA = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'];

// axe-core's WCAG 2 A and AA rules over the page as it is: each violation's
// rule and the elements it found. The page's policy lets no script in but
// its own, so axe comes through the debugging protocol.
async function violations(page) {
    await page.evaluate(axeSource);
    return page.evaluate(async (tags) => {
        const result = await globalThis.axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] });
        return result.violations.map((v) => v.id + ': ' + v.help + ' at ' + v.nodes.map((node) => node.target.join(' ')).join(', '));
    }, WCAG2_A_AA);
}

// A run made in the page over http: a copy of the page whose stand-in
// program prints `text`, served while `use` runs with its address and folder.
async function withStandIn(text, use) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lesson-test-'));
    const site = await support.startServer(dir);
    try {
        support.siteWithStandIn(support.viewerDir, dir, { text });
        await use(site.url + 'index.html', dir);
    } finally {
        await site.close();
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

async function makeRun(page, n) {
    await page.fill('#run-n', n);
    await page.fill('#run-clock', '0');
    await page.click('#run-start');
    await page.waitForFunction(() => document.body.dataset.state === 'ready', null, wait);
}

test('axe-core finds no WCAG 2 A or AA violation before and after a run, over http and from file://', async (t) => {
    // Its worker prints run-8 as the program would, so that the form shows
    // and a run is made in the page.
    await withStandIn(run8, async (httpUrl, dir) => {
        const origins = [['http', httpUrl], ['file', pathToFileURL(path.join(dir, 'index.html')).href]];
        for (const [origin, url] of origins) {
            await t.test(origin, async () => {
                const { page, seen } = await openPage(url);
                assert.ok(await page.isVisible('#run'), 'the form for a run made in the page');
                assert.deepEqual(await violations(page), [], 'before a run');
                await makeRun(page, '8');
                assert.deepEqual(await violations(page), [], 'after a run, pass steps');
                await page.selectOption('#steps', 'compares');
                await slideTo(page, 10);
                assert.deepEqual(await violations(page), [], 'after a run, compare steps');
                assert.deepEqual(seen.errors, []);
                await page.close();
            });
        }
    });
});

// ---- Layout ----

// The elements of each selector not wholly inside the window, as a student
// sees it without scrolling, and the selectors that find none.
function outOfView(selectors) {
    const misfits = [];
    for (const selector of selectors) {
        const found = document.querySelectorAll(selector);
        if (found.length === 0) {
            misfits.push(selector + ': none');
        }
        for (const element of found) {
            const box = element.getBoundingClientRect();
            if (box.top < 0 || box.left < 0 || box.bottom > innerHeight || box.right > innerWidth) {
                misfits.push(selector + ' ' + (element.dataset.line || element.dataset.var || '') + ' at ' + JSON.stringify(box));
            }
        }
    }
    return misfits;
}

test('a class\'s laptop, 1366 × 768, after a run of N = 8 and of N = 40: the whole chart and the code\'s lines and variables in view at once, the bars with their values', async (t) => {
    for (const [n, text] of [['8', run8], ['40', support.runProgram(40).text]]) {
        await t.test('N = ' + n, () => withStandIn(text, async (url) => {
            const { page, seen } = await openPage(url);
            await makeRun(page, n);
            await page.selectOption('#steps', 'compares');
            await slideTo(page, 10);
            assert.deepEqual(await page.evaluate(outOfView, ['#chart', '#code [data-line]', '#code [data-var]']), []);
            assert.equal(await page.getAttribute('#chart', 'data-labels'), 'values');
            assert.deepEqual(seen.errors, []);
            await page.close();
        }));
    }
});
