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
const passCode = require('../logic/pass-code.js');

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

test('a run of another sort: that sort\'s own pass, at main.cpp\'s lines, and beside the changed line what that sort does', async () => {
    const cases = [
        ['shrinking', [['inner', /pass i compares only j < N-1-i/]]],
        ['early-exit', [['outer', /stops after the first pass that makes no exchange/]]],
        ['both', [['outer', /stops after the first pass/], ['inner', /j < N-1-i/]]],
        ['from-back', [['inner', /from the back/]]],
        ['plain', []],
    ];
    const { page, seen } = await openPage(session.server.url);
    for (const [sort, notes] of cases) {
        await showRun(page, sort + '.txt', sort === 'plain' ? run8 : support.remakeRun(run8, sort));
        assert.equal(await page.getAttribute('#optimised', 'data-sort'), sort);
        const code = passCode[sort].lines;
        assert.deepEqual(await page.$$eval('#code [data-line]', (lines) => lines.map((l) => ({ line: Number(l.dataset.line), text: l.textContent }))),
            code.map(({ line, text }) => ({ line, text })), sort);
        const lineOf = (role) => String(code.find((l) => l.role === role).line);
        const shown = await page.$$eval('#code .code-note:not([hidden])', (found) => found.map((note) => ({
            after: note.previousElementSibling && note.previousElementSibling.dataset.line,
            text: note.textContent,
        })));
        assert.deepEqual(shown.map((note) => note.after), notes.map(([role]) => lineOf(role)), sort);
        notes.forEach(([, words], k) => assert.match(shown[k].text, words, sort));
    }
    // A sort the page does not know: main.cpp's pass, with its note.
    await showRun(page, 'cocktail.txt', support.runCopy('cocktail', 8));
    assert.deepEqual(await page.$$eval('#code [data-line]', (lines) => lines.map((l) => ({ line: Number(l.dataset.line), text: l.textContent }))), mainLoop());
    assert.match(await page.textContent('#code .code-note:not([hidden])'), /none that the page knows: the code here is the plain program's/);
    assert.deepEqual(seen.errors, []);
    await page.close();
});

// Exercise 4, the pass from the back: j is the pair's right place, and the
// pair is a[j - 1] and a[j], in the panel and under the bars.
test('compare steps from the back: j, a[j - 1] and a[j] as the learner\'s code has them', async () => {
    const { page, seen } = await openPage(session.server.url);
    await showRun(page, 'from-back.txt', support.remakeRun(run8, 'from-back'));
    await page.selectOption('#report', 'worst');
    await page.selectOption('#steps', 'compares');
    const model = support.modelSort(support.incomingList(run8, 'worst Case:'), 'from-back');
    for (const k of [1, 2, 7, 9]) {
        await slideTo(page, k);
        const step = model.steps[k - 1];
        const before = k > 1 ? model.steps[k - 2].values : support.incomingList(run8, 'worst Case:');
        const state = await codeState(page);
        assert.deepEqual(state.vars, {
            i: String(step.pass), j: String(step.j + 1), 'a[j - 1]': String(before[step.j]), 'a[j]': String(before[step.j + 1]),
            compareCount: String(step.compares), swapCount: String(step.swaps),
        }, 'compare ' + k);
        assert.deepEqual(state.running.slice(0, 2), ['++compareCount;', 'if (a[j - 1] > a[j]) {'], 'compare ' + k);
        const boxes = await labelBoxes(page);
        assert.ok(Math.abs(boxes.left1.centre - boxes.places[step.j].centre) < 1, 'j - 1 under a[' + step.j + ']');
        assert.ok(Math.abs(boxes.right1.centre - boxes.places[step.j + 1].centre) < 1, 'j under a[' + (step.j + 1) + ']');
    }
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
            if (!element) {
                return null;
            }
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
            left1: centre(document.querySelector('[data-mark="j - 1"]')),
            right1: centre(document.querySelector('.chart-pair [data-mark="j"]:last-child')),
            said: document.getElementById('chart-said').textContent,
        };
    });
}

test('labels at N = 8: values and indices on, j and j + 1 under the pair, the colours in words', async () => {
    const { page, seen } = await openPage(session.server.url);
    await showRun(page, 'run-8.txt', run8);
    await page.selectOption('#report', 'random');
    await slideTo(page, 2); // after pass 1
    let boxes = await labelBoxes(page);
    assert.equal(boxes.labels, 'values');
    assert.deepEqual(boxes.places.map((p) => p.text), ['0', '1', '2', '3', '4', '5', '6', '7']);
    boxes.places.forEach((p, k) => assert.ok(Math.abs(p.centre - (boxes.left + (k + 0.5) * boxes.slot)) < 1, 'a[' + k + ']'));
    // Pass 1 of run-8's random report moved every value but the last.
    assert.equal(boxes.said, 'Changed since the previous stage: a[0] to a[6]; settled: a[6] and a[7].');

    // Compare 10 is pass 1 at j = 2: a[2] and a[3].
    await page.selectOption('#steps', 'compares');
    await slideTo(page, 10);
    boxes = await labelBoxes(page);
    assert.ok(Math.abs(boxes.j.centre - boxes.places[2].centre) < 1, 'j under 2');
    assert.ok(Math.abs(boxes.j1.centre - boxes.places[3].centre) < 1, 'j + 1 under 3');
    assert.equal(boxes.said, 'The pair just compared, framed: a[2] and a[3], j and j + 1 in the code; settled: a[7].');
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
    assert.match(boxes.said, /^The pair just compared, framed: a\[101\] and a\[102\], j and j \+ 1 in the code; settled: a\[499\]\.$/);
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
    await support.runInPage(page, wait);
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'ready');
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
                assert.deepEqual(await support.axeViolations(page), [], 'before a run');
                await makeRun(page, '8');
                assert.deepEqual(await support.axeViolations(page), [], 'after a run, pass steps');
                await page.selectOption('#steps', 'compares');
                await slideTo(page, 10);
                assert.deepEqual(await support.axeViolations(page), [], 'after a run, compare steps');
                assert.deepEqual(seen.errors, []);
                await page.close();
            });
        }
    });
});

// ---- Layout ----

test('a class\'s laptop, 1366 × 768, after a run of N = 8 and of N = 40: the whole chart and the code\'s lines and variables in view at once, the bars with their values', async (t) => {
    for (const [n, text] of [['8', run8], ['40', support.runProgram(40).text]]) {
        await t.test('N = ' + n, () => withStandIn(text, async (url) => {
            const { page, seen } = await openPage(url);
            await makeRun(page, n);
            await page.selectOption('#steps', 'compares');
            await slideTo(page, 10);
            assert.deepEqual(await page.evaluate(support.outOfView, ['#chart', '#code [data-line]', '#code [data-var]']), []);
            assert.equal(await page.getAttribute('#chart', 'data-labels'), 'values');
            assert.deepEqual(seen.errors, []);
            await page.close();
        }));
    }
});
