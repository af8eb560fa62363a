// The growth view on the site the wasm build makes (BUBBLESORT_SITE), in
// headless Chromium, against the same WebAssembly build under node
// (BUBBLESORT_WASM) and against the growth lab run on that build.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const support = require('./support.js');
const { labPath, python, labFigures, rowsFromCsv } = require('./lab.js');
const Figures = require('../logic/growth-figures.js');

const wait = { timeout: 120000 };
const clock = '1700000000';

// Fails the whole file at once, with the reason, when one is missing.
const siteDir = support.wasmSiteDir();
const wasmProgram = support.wasmProgramPath();
support.findChromium();

// A run under node, read as the page reads one.
function nodeRow(n) {
    const run = support.runWasm(n + '\n', clock);
    assert.equal(run.status, 0, run.stderr);
    const reader = Figures.createReader(n);
    reader.push(new Uint8Array(run.bytes));
    return reader.end();
}

const session = support.browserSession(siteDir, { viewport: { width: 1366, height: 768 } });
const { origins, openPage } = session;

async function seriesEnded(page) {
    const handle = await page.waitForFunction(() => {
        const state = document.getElementById('growth').dataset.state;
        return state === 'running' ? null : state;
    }, null, wait);
    return handle.jsonValue();
}

// Playwright hears of a worker's end a moment after the page ended it: each
// worker it still knows is waited for until it closes, and the timeout says
// which were left running.
async function workersGone(page) {
    const running = page.workers();
    let timer;
    const late = new Promise((resolve, reject) => {
        timer = setTimeout(() => reject(new Error(running.length + ' worker(s) left running after ' + wait.timeout + ' ms')), wait.timeout);
    });
    const closed = Promise.all(running.map((worker) => new Promise((resolve) => worker.once('close', resolve))));
    try {
        await Promise.race([closed, late]);
    } finally {
        clearTimeout(timer);
    }
    assert.deepEqual(page.workers(), []);
}

async function tableRows(page) {
    return page.$$eval('#growth-table tr[data-n]', (rows) => rows.map((row) => ({
        n: Number(row.dataset.n),
        compares: row.dataset.compares,
        swaps: row.dataset.swaps,
        cells: [...row.cells].map((c) => c.textContent),
    })));
}

async function fits(page) {
    return page.$$eval('[data-fit]', (elements) => Object.fromEntries(elements.map((e) => [e.dataset.fit,
        { factor: e.dataset.factor, k: e.dataset.k, c: e.dataset.c }])));
}

async function notesShown(page) {
    return page.$$eval('#growth-notes li', (items) => items.filter((li) => !li.hidden)
        .map((li) => ({ about: li.dataset.about, text: li.textContent })));
}

const triple = (row, kind) => ['worst', 'random', 'best'].map((report) => row[report + '-' + kind]).join(',');

for (const origin of ['http', 'file']) {
    test('from ' + origin + ': a series up to N = 40 is the program\'s runs, with their figures, chart and notes', async () => {
        const { page, seen } = await openPage(origins[origin]());
        try {
            await page.click('#tab-growth');
            await page.fill('#growth-max', '40');
            await page.fill('#growth-clock', clock);
            await page.click('#growth-start');
            assert.equal(await seriesEnded(page), 'done');

            const expected = Figures.sizes(40).map(nodeRow);
            const shown = await tableRows(page);
            assert.deepEqual(shown.map((row) => row.n), [1, 2, 4, 8, 16, 32, 40]);
            shown.forEach((row, k) => {
                const n = row.n;
                assert.equal(row.compares, triple(expected[k], 'compares'), 'N = ' + n);
                assert.equal(row.swaps, triple(expected[k], 'swaps'), 'N = ' + n);
                assert.deepEqual(row.cells.slice(0, 2), [String(n), String((n - 1) ** 2)], 'N = ' + n);
                assert.equal(row.cells[5], String((n * (n - 1)) / 2), 'N = ' + n);
                assert.match(row.cells[9], /^\d+\.\d{4}$/, 'seconds of N = ' + n);
            });

            // The figures of the counts the page shows; the seconds have a fit of their own.
            const figures = Figures.figures(expected);
            const found = await fits(page);
            for (const count of Figures.COUNTS) {
                const figure = figures[count.key];
                assert.deepEqual(found[count.key], {
                    factor: figure.factor === null ? '' : String(figure.factor),
                    k: figure.fit ? String(figure.fit.k) : '',
                    c: figure.fit ? String(figure.fit.c) : '',
                }, count.key);
            }
            assert.deepEqual(found['best-swaps'], { factor: '', k: '', c: '' }, 'all 0: nothing to fit');
            assert.notEqual(found.seconds.k, '');
            assert.equal(await page.textContent('[data-fit="worst-swaps"] td:nth-of-type(2)'), Figures.fixed(figures['worst-swaps'].fit.k, 2));

            const withoutTime = (notes) => notes.filter((note) => note.about !== 'time').map((note) => note.text);
            assert.deepEqual(withoutTime(await notesShown(page)), withoutTime(Figures.notes(expected, 'largest N')));

            // A series for every count drawn but the best case's swaps, all 0; the guides and a legend entry each.
            const points = await page.$$eval('#growth-chart [data-series]', (groups) => Object.fromEntries(groups.map((g) =>
                [g.dataset.series, [...g.querySelectorAll('[data-n]')].map((p) => Number(p.dataset.n))])));
            assert.deepEqual(points['worst-compares'], [2, 4, 8, 16, 32, 40]);
            assert.deepEqual(points['best-swaps'], []);
            assert.equal(points['random-swaps'].length, expected.filter((row) => row['random-swaps'] > 0).length);
            assert.deepEqual(await page.$$eval('#growth-chart text', (texts) => texts.map((t) => t.textContent).filter((t) => t.startsWith('N'))),
                ['N', 'N²', 'N²/2', 'N²/4', 'N']);
            const legend = await page.$$eval('#growth-legend li', (items) => items.map((li) => li.textContent));
            assert.equal(legend.length, 8);
            assert.match(legend.join('\n'), /best-case swaps \(dashed line, open triangle\): 0 for every N, not drawn/);
            assert.match(legend.join('\n'), /guides, dotted grey: N², N²\/2, N²\/4 and N/);
            assert.deepEqual(seen.errors, []);
        } finally {
            await page.close();
        }
    });
}

test('the growth link opens the view and makes the series, and no single run', async () => {
    const { page, seen } = await openPage(origins.file() + '?growth=20&clock=' + clock);
    try {
        assert.equal(await seriesEnded(page), 'done');
        assert.ok(await page.isVisible('#growth'));
        assert.ok(await page.isHidden('#run'));
        assert.equal(await page.getAttribute('#tab-growth', 'aria-selected'), 'true');
        assert.equal(await page.inputValue('#growth-max'), '20');
        assert.equal(await page.inputValue('#growth-clock'), clock);
        assert.deepEqual((await tableRows(page)).map((row) => row.n), [1, 2, 4, 8, 16, 20]);
        assert.equal((await tableRows(page))[5].swaps, triple(nodeRow(20), 'swaps'), 'the clock of the link');
        assert.equal(await page.getAttribute('#growth-link', 'href'), '?growth=20&clock=' + clock);
        assert.equal(await page.$eval('#growth-used', (e) => e.dataset.clock), clock);
        assert.deepEqual(await linkWarning(page), { after: 'growth-link', shown: true }, 'from file://');
        // No single run was made.
        assert.equal(await page.$eval('#run', (form) => form.dataset.state), 'idle');
        assert.ok(await page.isHidden('#run-used'));
        assert.equal(await page.$$eval('#report option', (options) => options.length), 0);

        // The form's own series carries its clock, and the teacher's hold on the answers.
        await page.fill('#growth-max', '8');
        await page.fill('#growth-clock', '');
        await page.check('#growth-answers-after');
        await page.click('#growth-start');
        assert.equal(await seriesEnded(page), 'done');
        const used = await page.$eval('#growth-used', (e) => e.dataset.clock);
        assert.match(used, /^\d+$/);
        assert.equal(await page.getAttribute('#growth-link', 'href'), '?growth=8&clock=' + used + '&answers=after');
        assert.deepEqual(seen.errors, []);
    } finally {
        await page.close();
    }
});

// Where the single run's link warning stands, and whether it is shown.
function linkWarning(page) {
    return page.$eval('#run-link-warning', (warning) => ({ after: warning.previousElementSibling.id, shown: warning.checkVisibility() }));
}

// A page students can open, at an address of the network: the site served
// by Playwright as http://class.example/, which no request leaves for; a
// name the site lacks (the page's /class.json) gets 404, as from a plain host.
async function openAtClassAddress(query) {
    const page = await session.browser.newPage();
    await page.route('http://class.example/**', (route) => {
        const name = new URL(route.request().url()).pathname.slice(1) || 'index.html';
        const file = path.join(siteDir, path.basename(name));
        route.fulfill(fs.existsSync(file) ? { path: file } : { status: 404 });
    });
    await page.goto('http://class.example/index.html' + query);
    return page;
}

test('the link warning stands beside the growth link over 127.0.0.1, and not on an address students can open', async () => {
    const { page } = await openPage(origins.http() + '?growth=4&clock=' + clock);
    try {
        assert.equal(await seriesEnded(page), 'done');
        assert.deepEqual(await linkWarning(page), { after: 'growth-link', shown: true });
        assert.match(await page.textContent('#run-link-warning'), /bubblesort-class/);
        // Back on the single run's tab it stands beside that run's link.
        await page.click('#tab-run');
        await page.fill('#run-n', '4');
        await page.click('#run-start');
        await page.waitForFunction(() => document.getElementById('run').dataset.state === 'done', null, wait);
        assert.deepEqual(await linkWarning(page), { after: 'run-link', shown: true });
    } finally {
        await page.close();
    }
    const open = await openAtClassAddress('?growth=4&clock=' + clock);
    try {
        assert.equal(await seriesEnded(open), 'done');
        assert.equal(await open.getAttribute('#growth-link', 'href'), '?growth=4&clock=' + clock);
        assert.deepEqual(await linkWarning(open), { after: 'growth-link', shown: false });
    } finally {
        await open.close();
    }
});

test('a largest N or a clock value out of range is refused, and no program runs', async () => {
    const { page } = await openPage(origins.http());
    try {
        await page.click('#tab-growth');
        for (const [max, clockText, said] of [['1', clock, /from 2 to 4096/], ['4097', clock, /from 2 to 4096/], ['abc', clock, /from 2 to 4096/],
            ['64', '-1', /4294967295/], ['64', '4294967296', /4294967295/]]) {
            await page.fill('#growth-max', max);
            await page.fill('#growth-clock', clockText);
            await page.click('#growth-start');
            assert.equal(await page.$eval('#growth', (e) => e.dataset.state), 'refused', max + ' ' + clockText);
            assert.match(await page.textContent('#growth-message'), said, max + ' ' + clockText);
            assert.equal(page.workers().length, 0);
        }
    } finally {
        await page.close();
    }
});

// The choices made through the page, and the verdicts it gives: those of the
// figures on the rows the page shows.
test('each question\'s choices and the verdicts on them', async () => {
    const { page } = await openPage(origins.http() + '?growth=64&clock=' + clock);
    try {
        assert.equal(await seriesEnded(page), 'done');
        const rows = Figures.sizes(64).map(nodeRow);
        for (const count of Figures.COUNTS) {
            assert.deepEqual(await page.$$eval('select[data-question="' + count.key + '"] option', (options) => options.map((o) => o.value)),
                ['', 'log', 'nlog', 'half', 'square', 'minusOneSquared', 'n', 'zero']);
        }
        const cases = [
            ['worst-compares', 'minusOneSquared', true], ['random-compares', 'half', true], ['best-compares', 'log', false],
            ['worst-swaps', 'square', true], ['random-swaps', 'n', false], ['random-swaps', 'zero', false],
            ['best-swaps', 'zero', true], ['best-swaps', 'nlog', false],
        ];
        for (const [key, choice, correct] of cases) {
            await page.selectOption('select[data-question="' + key + '"]', choice);
            const verdict = await page.$eval('[data-verdict="' + key + '"]', (e) => ({ correct: e.dataset.correct, text: e.textContent }));
            const expected = Figures.verdict(rows, key, choice);
            assert.deepEqual(verdict, { correct: String(correct), text: expected.text }, key + ' ' + choice);
        }
        // No choice, no verdict.
        await page.selectOption('select[data-question="best-swaps"]', '');
        assert.equal(await page.$eval('[data-verdict="best-swaps"]', (e) => e.dataset.correct === undefined && e.textContent), '');
    } finally {
        await page.close();
    }
});

test('answers=after holds back each count\'s notes, factor, k and c and reference column until its three questions are answered, and the guides and the time\'s notes and N² line until all six are', async () => {
    const { page } = await openPage(origins.http() + '?growth=128&clock=' + clock + '&answers=after');
    try {
        assert.equal(await seriesEnded(page), 'done');
        assert.ok(await page.isChecked('#growth-answers-after'));
        const shown = async () => ({
            notes: [...new Set((await notesShown(page)).map((note) => note.about))],
            k: await page.$$eval('[data-fit] td:nth-of-type(2)', (cells) => cells.filter((c) => c.checkVisibility()).map((c) => c.parentElement.dataset.fit)),
            c: await page.$$eval('[data-fit] td:nth-of-type(3)', (cells) => cells.filter((c) => c.checkVisibility()).length),
            factors: await page.$$eval('[data-fit] td:nth-of-type(1)', (cells) => cells.filter((c) => c.checkVisibility()).length),
            minusOneSquared: await page.$$eval('#growth-table .guide-compares', (cells) => cells.filter((c) => c.checkVisibility()).length),
            half: await page.$$eval('#growth-table .guide-swaps', (cells) => cells.filter((c) => c.checkVisibility()).length),
            spans: await page.$$eval('#growth-table th[scope="colgroup"]', (heads) => heads.map((th) => th.colSpan)),
            guides: await guidesShown(page),
        });
        const columns = 1 + Figures.sizes(128).length; // the head and a cell a row
        const noGuides = { drawn: [], timeDrawn: [], help: false, label: false, caption: false, legend: false };
        const allGuides = { drawn: ['N²', 'N²/2', 'N²/4', 'N'], timeDrawn: ['N² through the last run'], help: true, label: true, caption: true, legend: true };
        assert.deepEqual(await shown(), { notes: [], k: ['seconds'], c: 1, factors: 1, minusOneSquared: 0, half: 0, spans: [3, 3],
            guides: noGuides });
        await page.selectOption('select[data-question="worst-compares"]', 'square');
        await page.selectOption('select[data-question="random-compares"]', 'n');
        assert.equal((await shown()).minusOneSquared, 0, 'two of three answered');
        assert.equal(await page.$eval('[data-verdict="random-compares"]', (e) => e.dataset.correct), 'false', 'a verdict all the same');
        await page.selectOption('select[data-question="best-compares"]', 'half');
        assert.deepEqual(await shown(), { notes: ['compares'], k: ['worst-compares', 'random-compares', 'best-compares', 'seconds'],
            c: 4, factors: 4, minusOneSquared: columns, half: 0, spans: [4, 3], guides: noGuides });
        for (const key of ['worst-swaps', 'random-swaps', 'best-swaps']) {
            await page.selectOption('select[data-question="' + key + '"]', 'zero');
        }
        assert.deepEqual(await shown(), { notes: ['compares', 'swaps', 'time'], k: Figures.FIGURE_KEYS, c: 7, factors: 7,
            minusOneSquared: columns, half: columns, spans: [4, 4], guides: allGuides });
        assert.deepEqual(await page.$$eval('[data-fit] td.held', (cells) => cells.length), 3 * Figures.FIGURE_KEYS.length,
            'the factor cells are held as k and c are');
        // Without answers=after nothing is held back.
        await page.uncheck('#growth-answers-after');
        await page.fill('#growth-max', '16');
        await page.click('#growth-start');
        assert.equal(await seriesEnded(page), 'done');
        await page.selectOption('select[data-question="best-swaps"]', '');
        assert.equal((await shown()).half, 1 + Figures.sizes(16).length);
    } finally {
        await page.close();
    }
});

// The charts' guides drawn, and whether the help line, the counts chart's
// aria-label, its caption and its legend name them: innerText reads only what
// is shown.
function guidesShown(page) {
    return page.evaluate(() => {
        const names = (text) => /N²/.test(text);
        return {
            drawn: [...document.querySelectorAll('#growth-chart [data-guide]')].map((g) => g.dataset.guide),
            timeDrawn: [...document.querySelectorAll('#growth-time-chart [data-guide]')].map((g) => g.dataset.guide),
            help: names(document.getElementById('growth-figures-help').innerText),
            label: names(document.getElementById('growth-chart').getAttribute('aria-label')),
            caption: names(document.querySelector('.growth-charts figcaption').innerText),
            legend: names(document.getElementById('growth-legend').innerText),
        };
    });
}

test('the questions stand first in the growth tab, all in view at 1366 x 768 without scrolling', async () => {
    const { page } = await openPage(origins.http() + '?growth=64&clock=' + clock + '&answers=after');
    try {
        assert.equal(await seriesEnded(page), 'done');
        const placed = await page.evaluate(() => {
            window.scrollTo(0, 0);
            const tab = document.getElementById('growth');
            const questions = document.getElementById('growth-questions');
            const selects = [...questions.querySelectorAll('select[data-question]')];
            return {
                first: tab.querySelector('section, form, table, figure') === questions,
                selects: selects.length,
                inView: selects.filter((select) => {
                    const box = select.getBoundingClientRect();
                    return box.top >= 0 && box.bottom <= window.innerHeight;
                }).length,
            };
        });
        assert.deepEqual(placed, { first: true, selects: 6, inView: 6 });
    } finally {
        await page.close();
    }
});

// Stops as soon as the run of N = 2048 has shown progress, in the same task,
// so that the series cannot have ended first.
test('Stop during a series ends its worker and keeps the runs made; the one Stop and progress bar are the series\'', async () => {
    const { page } = await openPage(origins.http());
    try {
        await page.click('#tab-growth');
        await page.fill('#growth-max', '4096');
        await page.fill('#growth-clock', clock);
        const stopped = page.evaluate(() => new Promise((resolve) => {
            const progress = document.getElementById('growth-progress-text');
            const visible = (selector) => [...document.querySelectorAll(selector)].filter((e) => e.checkVisibility()).map((e) => e.id);
            const observer = new MutationObserver(() => {
                if (progress.dataset.n === '2048' && /passes/.test(progress.textContent) && !/: 0 of/.test(progress.textContent)) {
                    observer.disconnect();
                    const during = { stops: visible('button'), progress: visible('progress') };
                    document.getElementById('growth-stop').click();
                    resolve({ during, state: document.getElementById('growth').dataset.state });
                }
            });
            observer.observe(progress, { attributes: true, childList: true });
        }));
        await page.click('#growth-start');
        const atStop = await stopped;
        assert.equal(atStop.state, 'stopped', 'the series ends on the click itself');
        assert.deepEqual(atStop.during.progress, ['growth-progress']);
        assert.deepEqual(atStop.during.stops.filter((id) => /stop|cancel/.test(id)), ['growth-stop']);
        await workersGone(page);
        assert.deepEqual((await tableRows(page)).map((row) => row.n), Figures.sizes(1024));
        assert.equal(await page.textContent('#growth-message'), 'Stopped the series during the run at N = 2048; the table holds the runs up to N = 1024.');
        assert.ok(await page.isHidden('#growth-stop'));
        assert.ok(await page.isHidden('#growth-progress'));

        await page.fill('#growth-max', '8');
        await page.click('#growth-start');
        assert.equal(await seriesEnded(page), 'done');
        assert.deepEqual((await tableRows(page)).map((row) => row.n), [1, 2, 4, 8]);
    } finally {
        await page.close();
    }
});

test('one program at a time: a series ends a single run, and a single run ends a series', async () => {
    const { page } = await openPage(origins.http());
    try {
        // The page reads a run of N = 3000 in a fifth of a second: slowed
        // down twenty times, it is surely still under way when the series
        // starts.
        const cdp = await page.context().newCDPSession(page);
        await cdp.send('Emulation.setCPUThrottlingRate', { rate: 20 });
        await page.fill('#run-n', '3000');
        await page.fill('#run-clock', clock);
        await page.click('#run-start');
        assert.equal(await page.$eval('#run', (form) => form.dataset.state), 'running');
        await page.click('#tab-growth');
        await page.fill('#growth-max', '4096');
        await page.click('#growth-start');
        assert.equal(await page.$eval('#run', (form) => form.dataset.state), 'stopped');
        await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
        await page.waitForFunction(() => document.getElementById('growth-table').tBodies[0].rows.length >= 3, null, wait);
        await page.click('#tab-run');
        await page.fill('#run-n', '16');
        await page.click('#run-start');
        assert.equal(await page.$eval('#growth', (e) => e.dataset.state), 'stopped');
        await page.waitForFunction(() => document.getElementById('run').dataset.state === 'done', null, wait);
    } finally {
        await page.close();
    }
});

test('a run that fails, or prints no whole report, stops the series and says why', async () => {
    const head = 'N? Bubble Sort Optimizations\n';
    const cases = [
        { text: head, error: 'bubblesort: write error: No space left on device\n', status: 1,
            said: 'The run at N = 1 ended with exit status 1, writing: bubblesort: write error: No space left on device. The series stops there.' },
        { text: head + '\nworst Case:\n', status: 0, said: 'The series stops: the run at N = 1 printed a "worst Case:" report without its "Number of elements (N)" line.' },
    ];
    for (const standIn of cases) {
        const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'growth-test-'));
        try {
            support.siteWithStandIn(siteDir, dir, standIn);
            const { page } = await openPage(pathToFileURL(path.join(dir, 'index.html')).href + '?growth=8&clock=' + clock);
            try {
                assert.equal(await seriesEnded(page), 'error');
                assert.equal(await page.textContent('#growth-message'), standIn.said);
                assert.deepEqual(await tableRows(page), []);
                assert.ok(await page.isHidden('#growth-stop'));
                await workersGone(page);
            } finally {
                await page.close();
            }
        } finally {
            fs.rmSync(dir, { recursive: true, force: true });
        }
    }
});

// axe-core's WCAG 2 A and AA rules over the growth view, with its figures,
// chart and verdicts shown; the page lets in no script but its own, so axe
// comes through the debugging protocol.
test('axe-core finds no WCAG 2 A or AA violation in the growth view', async () => {
    const { page } = await openPage(origins.http() + '?growth=64&clock=' + clock + '&answers=after');
    try {
        assert.equal(await seriesEnded(page), 'done');
        await page.selectOption('select[data-question="worst-compares"]', 'square');
        await page.selectOption('select[data-question="best-swaps"]', 'n');
        assert.deepEqual(await support.axeViolations(page), []);
    } finally {
        await page.close();
    }
});

// The lab with --csv on the WebAssembly program, through a wrapper that runs
// it under node with the fixed clock value, and the page's series with the
// same clock value and largest N: the same counts, figures and notes.
test('the page\'s figures and notes are the lab\'s, run on the same program', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'growth-test-'));
    try {
        const quote = (text) => "'" + text.replaceAll("'", "'\\''") + "'";
        const wrapper = path.join(dir, 'bubblesort');
        fs.writeFileSync(wrapper, '#!/bin/sh\nexec ' + [process.execPath, support.runNodePath, wasmProgram].map(quote).join(' ') +
            ' --clock ' + clock + '\n', { mode: 0o755 });
        const lab = spawnSync(python, [labPath, '--csv', '--max', '300', '--program', wrapper]);
        assert.equal(lab.status, 0, lab.stderr.toString());
        assert.equal(lab.stderr.toString(), '', 'no note on standard error');
        const labRows = rowsFromCsv(lab.stdout.toString());
        const theirs = labFigures(labRows);

        const { page } = await openPage(origins.http() + '?growth=300&clock=' + clock);
        try {
            assert.equal(await seriesEnded(page), 'done');
            const shown = await tableRows(page);
            assert.deepEqual(shown.map((row) => row.n), labRows.map((row) => row.n));
            shown.forEach((row, k) => {
                assert.equal(row.compares, triple(labRows[k], 'compares'), 'N = ' + row.n);
                assert.equal(row.swaps, triple(labRows[k], 'swaps'), 'N = ' + row.n);
            });
            const found = await fits(page);
            const figure = (value) => (value === null || value === undefined ? '' : Number(value).toPrecision(3));
            for (const count of Figures.COUNTS) {
                const lab = theirs.figures[count.key];
                const page3 = found[count.key];
                assert.deepEqual({ factor: figure(page3.factor || null), k: figure(page3.k || null), c: figure(page3.c || null) },
                    { factor: figure(lab.factor), k: figure(lab.fit && lab.fit.k), c: figure(lab.fit && lab.fit.c) }, count.key);
            }
            const labNotes = theirs.notes.filter((note) => !theirs.timeNotes.includes(note));
            assert.ok(labNotes.length >= 5, 'the plain sort bears out the notes on compares and swaps');
            const pageNotes = (await notesShown(page)).filter((note) => note.about !== 'time').map((note) => note.text);
            assert.deepEqual(pageNotes, labNotes.map((note) => note.replaceAll('--max', 'largest N')));
        } finally {
            await page.close();
        }
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
});
