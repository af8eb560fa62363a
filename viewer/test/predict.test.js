// Predict mode in Chromium: what needs the page. Two runs with every question
// answered right, wrong and with Show me, as drawn: before each answer
// nothing on the page tells it, after it the feedback, the score, the
// mistakes and their buttons (predict-model.js works out the answers apart
// from the page); the keys and the focus, the link, the hook that hears a
// report's predictions end, axe-core's rules and the layout on a class's
// laptop. The rules themselves, for every run, are session.test.js's, under
// node.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const support = require('./support.js');
const model = require('./predict-model.js');

// Fails the whole file at once, with the reason, when one is missing.
support.programPath();
support.copiesDir();
support.fixedClockLibrary();
support.findChromium();

const wait = { timeout: 15000 };
const run8 = support.dataRun('run-8.txt');
const run16 = support.dataRun('run-16.txt');
const { REPORTS, HELD, QUIET, POLICY } = model;
const { expectedQuestions, emptyKinds } = model;

// Every predict page records what the hook hears.
function recordPredictions() {
    globalThis.heardPredictions = [];
    globalThis.onLessonEvent = (event) => event.type === 'predictions' && globalThis.heardPredictions.push(event.summary);
}

const session = support.browserSession(support.viewerDir, { viewport: { width: 1366, height: 768 }, idle: true, initScript: recordPredictions });

// ---- The page ----

async function openPredict(query, name, text) {
    const { page, seen } = await session.openPage(session.origins.http() + query);
    await page.setInputFiles('#file', { name, mimeType: 'text/plain', buffer: Buffer.from(text) });
    assert.equal(await support.loaded(page), 'ready', await page.textContent('#message'));
    return { page, seen };
}

// Everything that could tell an outcome, and the question and its feedback.
function pageState(page) {
    return page.evaluate(() => {
        const $ = (id) => document.getElementById(id);
        const question = $('question');
        const feedback = $('question-feedback');
        const chart = $('chart').dataset;
        return {
            question: question.hidden ? null : { kind: question.dataset.kind, live: question.getAttribute('aria-live'),
                text: $('question-text').textContent, detail: $('question-detail').textContent },
            emptyKind: question.dataset.kind,
            focus: document.activeElement.dataset.answer || document.activeElement.id,
            feedback: feedback.hidden ? null : { correct: feedback.dataset.correct, shown: feedback.dataset.shown || null, text: feedback.textContent,
                misconception: feedback.dataset.misconception || null },
            chart: { stage: chart.stage, values: chart.values, exchanged: chart.exchanged, label: $('chart').getAttribute('aria-label') },
            hidden: {
                added: $('added').textContent,
                stageName: $('stage-name').textContent,
                stageText: $('stage-text').textContent,
                listText: $('list-text').value,
                swaps: $('counts').dataset.swaps,
                countsText: $('counts').textContent,
                optimisedNote: $('optimised-note').textContent,
                running: document.querySelector('#code .code-running').textContent,
                swapCount: document.querySelector('#code [data-var="swapCount"]').textContent,
                current: Array.from(document.querySelectorAll('#code [aria-current]'), (line) => line.dataset.role),
            },
            report: {
                totals: $('totals').textContent,
                refCompares: $('ref-compares').textContent,
                refSwaps: $('ref-swaps').textContent,
                refFormulas: [$('ref-compares-formula').textContent, $('ref-swaps-formula').textContent],
                refWords: [$('ref-compares-words').textContent, $('ref-swaps-words').textContent],
                optimisedList: $('optimised-list').textContent,
                optimised: ['plain', 'shrinking', 'earlyExit', 'both'].map((name) => $('optimised').dataset[name]),
                relation: $('sort-relation').textContent,
            },
            score: { right: $('score').dataset.right, asked: $('score').dataset.asked, text: document.querySelector('#score .score-total').textContent,
                kinds: Object.fromEntries(Array.from(document.querySelectorAll('#score [data-kind]'), (li) => [li.dataset.kind, li.dataset.right + ' of ' + li.dataset.asked])) },
            mode: $('mode').value,
            playing: $('play').getAttribute('aria-pressed'),
            slider: { max: $('stage').max, disabled: $('stage').disabled },
        };
    });
}

// Nothing the page shows while `q` is open tells its answer.
function assertHidden(state, q, where) {
    assert.equal(state.question.live, 'polite', where);
    if (q.kind.startsWith('report-')) {
        assert.deepEqual(state.report, { totals: HELD, refCompares: '?', refSwaps: '?', refFormulas: ['?', '?'], refWords: [HELD, HELD], optimisedList: HELD,
            optimised: ['', '', '', ''], relation: '' }, where);
        // The slider's length is the report's compares in compare steps,
        // and its passes in pass steps.
        assert.deepEqual(state.slider, { max: '0', disabled: true }, where);
        return;
    }
    assert.deepEqual(state.chart, { stage: q.chartStage, values: q.before.join(','), exchanged: '', label: state.chart.label }, where);
    assert.doesNotMatch(state.chart.label, /exchang|left as|greater|swaps/, where);
    assert.deepEqual(state.hidden, {
        added: '', stageName: '', stageText: '', listText: q.before.join(', '), swaps: '', countsText: state.hidden.countsText,
        optimisedNote: '', running: '', swapCount: '', current: q.kind === 'exchange' ? ['compare', 'test'] : ['outer'],
    }, where);
    assert.doesNotMatch(state.hidden.countsText, /swaps/, where);
}

// The student's answer to question number `i` of a run: right, wrong and
// Show me in turn, by the keyboard and by the mouse.
async function respond(page, q, i) {
    const how = POLICY[i % POLICY.length];
    const said = model.said(q, how);
    if (how === 'shown') {
        await page.click('#question [data-answer="show"]');
    } else if (q.kind === 'exchange') {
        if (i % 2 === 0) {
            await page.keyboard.press(said === 'yes' ? 'y' : 'n');
        } else {
            await page.click('#question [data-answer="' + said + '"]');
        }
    } else {
        await page.keyboard.type(String(said));
        if (i % 2 === 0) {
            await page.keyboard.press('Enter');
        } else {
            await page.click('#question [data-answer="check"]');
        }
    }
    return how;
}

// Answers every question of every report of a run in `steps`, checking the
// page before and after each; returns the tally expected (model.newTally).
async function answerRun(page, runCase, text, steps) {
    const tally = model.newTally();
    let i = 0;
    const reports = await page.$$eval('#report option', (options) => options.map((o) => o.value));
    for (const key of reports) {
        const report = REPORTS.find((r) => r.key === key);
        if (key !== reports[0]) {
            await page.selectOption('#report', key);
        }
        const questions = expectedQuestions(runCase, text, report, steps);
        // Another report opens at its incoming list, where its questions start.
        if (await page.inputValue('#stage') !== '0') {
            assert.equal(questions.length, 0, key + ' opens at stage 0');
            await page.click('#first');
        }
        // The slider tells its length once the report's questions are answered.
        let last = 0;
        let next = 0;
        for (let stage = 0; stage <= last; stage++) {
            if (stage > 0) {
                await page.click('#next');
            }
            for (; next < questions.length && questions[next].stage === stage; next++) {
                const q = questions[next];
                const where = runCase.name + ', ' + key + ' ' + steps + ' stage ' + stage + ', ' + q.kind;
                const before = await pageState(page);
                assert.deepEqual(before.question, { kind: q.kind, live: 'polite', text: q.text, detail: q.detail || before.question.detail }, where);
                assert.equal(before.focus, q.kind === 'exchange' ? 'yes' : 'number', where);
                assertHidden(before, q, where);
                if (QUIET.includes(runCase.sort) && !q.kind.startsWith('report-')) {
                    // How many passes the report makes would tell which is the
                    // last, and the last makes no exchange.
                    assert.deepEqual(before.slider, { max: '0', disabled: true }, where);
                }
                const how = await respond(page, q, i++);
                const after = await pageState(page);
                model.assertAnswered(after, q, how, questions, runCase, where);
                model.count(tally, q, how, { report: key, steps, stage: String(stage) });
                assert.equal(after.score.asked, String(tally.asked), where);
            }
            const state = await pageState(page);
            assert.equal(state.question, null, runCase.name + ' ' + key + ' stage ' + stage + ': nothing more asked');
            if (stage === 0) {
                // Held back longer for a sort that stops when quiet: the
                // questions' own stages tell how far to go.
                last = Math.max(Number(await page.getAttribute('#stage', 'max')), ...questions.map((q) => q.stage));
            }
        }
        assert.equal(next, questions.length, key + ': every question asked');
    }
    return tally;
}

// Drawn in the page: a run of the plain program, and one of a sort the page
// does not know. Every run's questions are asked in session.test.js.
const CASES = model.CASES.filter((c) => c.name.includes('N = 8, equal values') || c.sort === 'other');

for (const [runCase, steps] of CASES.flatMap((c) => (c.sort === 'other' ? [[c, 'passes']] : [[c, 'compares'], [c, 'passes']]))) {
    test('every question in ' + steps + ' steps answered right, wrong and shown, nothing told before its answer: ' + runCase.name, async () => {
        const text = runCase.text();
        const { page, seen } = await openPredict('?mode=predict&steps=' + steps, 'run.txt', text);
        try {
            assert.equal(await page.getAttribute('#optimised', 'data-sort'), runCase.sort);
            assert.equal(await page.inputValue('#steps'), steps);
            assert.equal(await page.isVisible('#predict-note'), Boolean(runCase.note));
            if (runCase.note) {
                assert.match(await page.textContent('#predict-note'), runCase.note);
            }
            if (runCase.equal && steps === 'compares') {
                const random = expectedQuestions(runCase, text, REPORTS[1], 'compares');
                assert.ok(random.some((q) => q.kind === 'exchange' && q.compare.left === q.compare.right && q.answer === 'no'), 'an equal pair, and it is no');
            }
            const tally = await answerRun(page, runCase, text, steps);
            const state = await pageState(page);
            const kinds = Object.fromEntries(Object.entries(tally.kinds).map(([kind, [right, asked]]) => [kind, right + ' of ' + asked]));
            assert.deepEqual(state.score, { right: String(tally.right), asked: String(tally.asked), text: tally.right + ' of ' + tally.asked + ' right', kinds });
            if (runCase.sort === 'plain' && text.length < 300) {
                assert.deepEqual(kinds, emptyKinds(), 'N = 1 asks nothing');
            }
            const listed = await page.$$eval('#mistakes li', (items) => items.map((li) => ({ ...li.dataset })));
            assert.deepEqual(listed, tally.mistakes.map(({ feedback, ...entry }) => entry));
            // Each mistake's button: its stage as answered, with its feedback,
            // in predict mode still, asking nothing; the first and the last.
            for (const k of tally.mistakes.length ? [...new Set([0, tally.mistakes.length - 1])] : []) {
                const mistake = tally.mistakes[k];
                await page.locator('#mistakes li[data-stage]').nth(k).locator('button').click();
                const at = await pageState(page);
                assert.deepEqual({ report: await page.inputValue('#report'), steps: await page.inputValue('#steps'), stage: await page.inputValue('#stage') },
                    { report: mistake.report, steps: mistake.steps, stage: mistake.stage });
                assert.deepEqual([at.question, at.mode, at.feedback.text, at.feedback.correct], [null, 'predict', mistake.feedback, 'false']);
                assert.equal(at.score.asked, String(tally.asked), 'nothing more counted');
                if (mistake.kind === 'exchange') {
                    assert.notEqual(at.chart.exchanged, '', 'the outcome shown');
                }
            }
            assert.deepEqual(seen.errors, []);
        } finally {
            await page.close();
        }
    });
}

test('the keys: with a question open, → and Step ▶ only go back to it and space neither answers nor plays; Y and N answer; Play stops at each question and goes on once it is answered', async () => {
    const { page, seen } = await openPredict('?mode=predict&steps=compares', 'run-8.txt', run8);
    try {
        // The report's two questions, by Enter.
        for (const total of ['49', '28']) {
            await page.keyboard.type(total);
            await page.keyboard.press('Enter');
        }
        assert.equal((await pageState(page)).score.text, '2 of 2 right');
        await page.keyboard.press('ArrowRight');
        let state = await pageState(page);
        assert.deepEqual([state.question.kind, state.chart.stage, state.focus], ['exchange', '1', 'yes']);
        await page.focus('#first');
        await page.keyboard.press('ArrowRight');
        await page.click('#next');
        await page.focus('#last');
        await page.keyboard.press(' ');
        state = await pageState(page);
        assert.deepEqual([state.question && state.question.kind, state.chart.stage, state.focus, state.playing, state.score.asked],
            ['exchange', '1', 'yes', 'false', '2']);
        await page.keyboard.press(' ');
        assert.equal((await pageState(page)).score.asked, '2', 'space on Yes answers nothing');
        await page.focus('#play');
        await page.keyboard.press('Y');
        state = await pageState(page);
        assert.deepEqual([state.question, state.feedback.correct, state.score.text], [null, 'true', '3 of 3 right']);
        // Play, at the fastest: it stops at compare 2, then goes on once it is answered.
        await page.selectOption('#speed', '300');
        await page.click('#play');
        await page.waitForFunction(() => document.getElementById('question').dataset.kind === 'exchange', null, wait);
        state = await pageState(page);
        assert.deepEqual([state.chart.stage, state.playing, state.chart.exchanged], ['2', 'true', '']);
        await page.keyboard.press('n'); // 8 > 6: wrong
        await page.waitForFunction(() => document.getElementById('chart').dataset.stage === '3', null, wait);
        state = await pageState(page);
        assert.deepEqual([state.question && state.question.kind, state.playing, state.score.text], ['exchange', 'true', '3 of 4 right']);
        await page.click('#play');
        assert.equal((await pageState(page)).playing, 'false', 'Pause still pauses');
        assert.deepEqual(seen.errors, []);
    } finally {
        await page.close();
    }
});

test('a wrong answer named: #question-feedback and its mistake carry data-misconception; a right answer after it, none', async () => {
    const { page, seen } = await openPredict('?mode=predict', 'run-8.txt', run8);
    try {
        await page.selectOption('#report', 'best');
        await page.keyboard.type('7');
        await page.keyboard.press('Enter');
        const named = (await page.getAttribute('#question-feedback', 'data-misconception')).split(' ');
        assert.ok(named.includes('early-exit') && named.includes('both'), named.join(' '));
        assert.match(await page.textContent('#question-feedback'),
            / 49 is right\. 7 is what a sort that stops after a pass without exchange makes: this pass has no such stop\.$/);
        assert.equal(await page.getAttribute('#mistakes li[data-report="best"]', 'data-misconception'), named.join(' '));
        await page.keyboard.type('0');
        await page.keyboard.press('Enter');
        assert.deepEqual(await page.$eval('#question-feedback', (box) => [box.dataset.correct, box.hasAttribute('data-misconception')]), ['true', false]);
        assert.deepEqual(seen.errors, []);
    } finally {
        await page.close();
    }
});

test('a run refused after one with a mistake, in predict mode: 0 of 0, and no mistake of the run before listed', async () => {
    const { page, seen } = await openPredict('?mode=predict', 'run-8.txt', run8);
    try {
        await page.click('#question [data-answer="show"]');
        let state = await pageState(page);
        assert.deepEqual([state.score.text, await page.locator('#mistakes li').count()], ['0 of 1 right', 1]);
        await page.setInputFiles('#file', { name: 'refused.txt', mimeType: 'text/plain', buffer: Buffer.from(support.runCopy('no-swap-count', 8)) });
        await page.waitForSelector('#message[data-refusal="swaps-uncounted"]', wait);
        assert.equal(await page.evaluate(() => document.body.dataset.state), 'error');
        state = await pageState(page);
        assert.deepEqual([state.mode, state.question, state.score], ['predict', null, { right: '0', asked: '0', text: '0 of 0 right', kinds: emptyKinds() }]);
        assert.equal(await page.locator('#mistakes li').count(), 0);
        assert.match(await page.textContent('#predict-note'), /asks nothing about a run it refuses/);
        assert.deepEqual(seen.errors, []);
    } finally {
        await page.close();
    }
});

// A run made in the page, over http: a copy of the page whose stand-in
// program prints `text`, opened at `query` while `use` runs.
async function withStandIn(text, query, use) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'predict-test-'));
    const site = await support.startServer(dir);
    try {
        support.siteWithStandIn(support.viewerDir, dir, { text });
        const { page, seen } = await session.openPage(site.url + 'index.html' + query, { idle: false });
        try {
            await page.waitForFunction(() => document.body.dataset.state === 'ready', null, wait);
            await use(page, site.url + 'index.html');
            assert.deepEqual(seen.errors, []);
        } finally {
            await page.close();
        }
    } finally {
        await site.close();
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

test('a link with mode=predict and steps makes the run in predict mode; "Link to this run" carries both while predict mode is on', async () => {
    await withStandIn(run8, '?n=8&clock=0&mode=predict&steps=compares', async (page, base) => {
        const link = () => page.getAttribute('#run-link', 'href');
        assert.deepEqual([await page.inputValue('#mode'), await page.inputValue('#steps')], ['predict', 'compares']);
        assert.equal((await pageState(page)).question.kind, 'report-compares');
        assert.equal(await link(), '?n=8&clock=0&mode=predict&steps=compares');
        await page.selectOption('#steps', 'passes');
        assert.equal(await link(), '?n=8&clock=0&mode=predict&steps=passes');
        await page.selectOption('#mode', 'watch');
        assert.equal(await link(), '?n=8&clock=0');
        let state = await pageState(page);
        assert.deepEqual([state.question, await page.isVisible('#predict'), await page.isVisible('#predict-score')], [null, false, false]);
        assert.equal(state.report.totals, 'compares = 49, swaps = 28', 'watch mode holds nothing back');
        await page.click('#next');
        state = await pageState(page);
        assert.deepEqual([state.question, state.chart.stage], [null, '0']);
        // Predict again: the same score, and the link follows.
        await page.selectOption('#mode', 'predict');
        assert.equal(await link(), '?n=8&clock=0&mode=predict&steps=passes');
        await page.goto(base + '?n=8&clock=0&mode=predict&steps=passes');
        await page.waitForFunction(() => document.body.dataset.state === 'ready', null, wait);
        assert.deepEqual([await page.inputValue('#mode'), await page.inputValue('#steps')], ['predict', 'passes']);
        // An unknown mode is watch.
        await page.goto(base + '?n=8&clock=0&mode=quiz');
        await page.waitForFunction(() => document.body.dataset.state === 'ready', null, wait);
        assert.deepEqual([await page.inputValue('#mode'), await page.isVisible('#predict'), await link()], ['watch', false, '?n=8&clock=0']);
    });
});

test('the hook hears each report\'s predictions once they end: at its last stage, at another report, at a new run', async () => {
    await withStandIn(run8, '?n=8&clock=0&mode=predict', async (page) => {
        const heard = () => page.evaluate(() => globalThis.heardPredictions.splice(0));
        await page.keyboard.type('48');
        await page.keyboard.press('Enter');
        await page.click('#question [data-answer="show"]');
        await page.click('#next');
        await page.keyboard.type('7');
        await page.keyboard.press('Enter');
        await page.click('#next');
        await page.keyboard.type('7');
        await page.keyboard.press('Enter');
        assert.deepEqual(await heard(), [], 'nothing ends before the report\'s last stage');
        await page.click('#last');
        assert.deepEqual(await heard(), [{ n: 8, clock: 0, sort: 'plain', report: 'worst', steps: 'passes',
            scores: { 'pass-swaps': { right: 1, asked: 2 }, 'report-compares': { right: 0, asked: 1 }, 'report-swaps': { right: 0, asked: 1 } },
            mistakes: [{ stage: 0, kind: 'report-compares', answer: 48 }, { stage: 0, kind: 'report-swaps', answer: 'shown' },
                { stage: 2, kind: 'pass-swaps', answer: 7 }] }]);
        // Another report, in compare steps, left for a third.
        await page.selectOption('#report', 'random');
        await page.click('#question [data-answer="show"]');
        await page.click('#question [data-answer="show"]');
        await page.selectOption('#steps', 'compares');
        await page.click('#next');
        await page.keyboard.press('y');
        await page.selectOption('#report', 'best');
        const random = await heard();
        assert.equal(random.length, 2, 'one for each step kind asked in');
        assert.deepEqual(random.map((s) => [s.report, s.steps, Object.keys(s.scores).join(' ')]),
            [['random', 'passes', 'report-compares report-swaps'], ['random', 'compares', 'exchange']]);
        // Nothing asked in the best report yet: a new run ends it silently.
        await support.runInPage(page, wait);
        assert.equal(await page.evaluate(() => document.body.dataset.state), 'ready');
        assert.deepEqual(await heard(), []);
        assert.equal((await pageState(page)).score.text, '0 of 0 right', 'a new run, a new score');
    });
});

test('a class\'s laptop, 1366 × 768, at N = 8 and N = 16: the question, the framed pair and the code\'s marked line in view together; no WCAG 2 A/AA violation open or answered', async (t) => {
    for (const [n, text] of [['8', run8], ['16', run16]]) {
        await t.test('N = ' + n, () => withStandIn(text, '?n=' + n + '&clock=0&mode=predict&steps=compares', async (page) => {
            await page.click('#question [data-answer="show"]');
            await page.click('#question [data-answer="show"]');
            for (let k = 1; k <= 10; k++) {
                await page.click('#next');
                if (k < 10) {
                    await page.click('#question [data-answer="show"]');
                }
            }
            assert.equal((await pageState(page)).question.kind, 'exchange');
            assert.deepEqual(await page.evaluate(support.outOfView, ['#question', '#chart', '.chart-pair span', '#code [aria-current]']), []);
            assert.deepEqual(await support.axeViolations(page), [], 'a question open');
            await page.keyboard.press('y');
            assert.deepEqual(await page.evaluate(support.outOfView, ['#question-feedback', '#chart', '#code [aria-current]']), []);
            assert.deepEqual(await support.axeViolations(page), [], 'after its feedback');
        }));
    }
});
