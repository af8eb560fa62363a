// Predict mode's view in Chromium, on the replay page: the question, its
// answers from the mouse and the keyboard, the feedback, the score and the
// mistakes, as question-view.js draws what questions.js decides for the
// page's example run, in watch mode: the test shows the view's boxes and
// calls it itself (predict.test.js drives predict mode through the page).
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');

const support = require('./support.js');

support.findChromium();
const session = support.browserSession(support.viewerDir, { idle: true });

// The example run's quiz, and the view told to record what it hears.
async function openView() {
    const { page, seen } = await session.openPage(session.origins.http(), { viewport: { width: 1366, height: 768 } });
    await page.click('#example');
    await page.waitForFunction(() => document.body.dataset.state === 'ready');
    await page.evaluate(() => {
        const run = globalThis.RunParser.parseRun(document.getElementById('example-run').textContent.replace(/^\r?\n/, '')).run;
        const lines = (code) => Object.fromEntries(['test', 'swapCount', 'swap'].map((role) => [role, code.lines.find((l) => l.role === role).line]));
        const code = globalThis.PassCode[run.sort];
        globalThis.quiz = globalThis.Questions.createQuiz({
            reports: run.reports.map((report) => ({ key: report.key, title: report.title, count: report.count, summary: report.summary,
                stages: Array.from({ length: report.stageCount }, (_, k) => ({ ...globalThis.Stages.stageInfo(report, k),
                    compares: report.compares[k], swaps: report.swaps[k] })) })),
            code: { ...code, lines: lines(code) },
            cut: false,
        });
        globalThis.heard = [];
        globalThis.QuestionView.init({
            answer: (value) => globalThis.heard.push(['answer', value]),
            show: () => globalThis.heard.push(['show']),
            mistake: (entry) => globalThis.heard.push(['mistake', entry.report, entry.steps, entry.stage]),
        });
        document.getElementById('predict').hidden = false;
        document.getElementById('predict-score').hidden = false;
    });
    return { page, seen };
}

const heard = (page) => page.evaluate(() => globalThis.heard.splice(0));

function questionState(page) {
    return page.evaluate(() => {
        const box = document.getElementById('question');
        const visible = [...box.querySelectorAll('[data-answer]')].filter((e) => e.checkVisibility()).map((e) => e.dataset.answer);
        return { hidden: box.hidden, kind: box.dataset.kind, live: box.getAttribute('aria-live'), visible,
            focus: document.activeElement.dataset.answer || document.activeElement.id, text: document.getElementById('question-text').textContent };
    });
}

function feedbackState(page) {
    return page.$eval('#question-feedback', (box) => ({ shown: !box.hidden, correct: box.dataset.correct, dataShown: box.dataset.shown, text: box.textContent }));
}

// The mistakes' entries whose button's focus ring (style.css: 2px wide, 2px
// off the button) a box painted apart around it would cut: such a box, as
// each block of the list is, is painted within its box and the clip's
// margin. Run in the page.
function ringsCut() {
    const cut = [];
    const entries = [...document.querySelectorAll('#mistakes li[data-stage]')];
    entries.forEach((li, k) => {
        const ring = li.querySelector('button').getBoundingClientRect();
        for (let box = li.parentElement; box && box !== document.body; box = box.parentElement) {
            const style = getComputedStyle(box);
            if (!/paint|content|strict/.test(style.contain)) {
                continue;
            }
            const margin = Number((/([\d.]+)px/.exec(style.overflowClipMargin) || [0, 0])[1]);
            const r = box.getBoundingClientRect();
            const top = r.top + parseFloat(style.borderTopWidth) - margin;
            const bottom = r.bottom - parseFloat(style.borderBottomWidth) + margin;
            const left = r.left + parseFloat(style.borderLeftWidth) - margin;
            const right = r.right - parseFloat(style.borderRightWidth) + margin;
            if (ring.top - 4 < top || ring.bottom + 4 > bottom || ring.left - 4 < left || ring.right + 4 > right) {
                cut.push((k + 1) + ' by ' + (box.id || box.className));
            }
        }
    });
    return cut;
}

// `count` mistakes made up, each at its own stage.
function madeUp(count) {
    return Array.from({ length: count }, (_, k) => ({ report: 'random', steps: 'compares', stage: k + 1, kind: 'exchange', result: k % 3 ? 'wrong' : 'shown',
        label: 'Random: compare steps, stage ' + (k + 1) + ': an exchange?' }));
}

test('an exchange question: Yes and No by button, space answers nothing, Show me, and its feedback', async () => {
    const { page, seen } = await openView();
    try {
        const before = await questionState(page);
        assert.deepEqual([before.hidden, before.kind, before.live, before.visible], [true, '', null, []]);
        await page.evaluate(() => {
            globalThis.quiz.arrive({ report: 'worst', steps: 'compares', stage: 0 }, 'back');
            const step = { pass: 0, j: 0, left: 12, right: 11, exchanged: true };
            globalThis.QuestionView.ask(globalThis.quiz.arrive({ report: 'worst', steps: 'compares', stage: 1 }, 'step', step));
        });
        const open = await questionState(page);
        assert.deepEqual({ ...open, text: undefined }, { hidden: false, kind: 'exchange', live: 'polite', visible: ['yes', 'no', 'show'], focus: 'yes', text: undefined });
        assert.match(open.text, /^Will lines \d+–\d+ exchange a\[j\] and a\[j \+ 1\]\?$/);
        assert.deepEqual(await support.axeViolations(page, ['#predict', '#predict-score']), [], 'with the question open');
        // Space on Yes answers nothing; Y and N are the page's keys
        // (session.js), not the view's.
        await page.keyboard.press(' ');
        await page.click('[data-answer="no"]');
        await page.click('[data-answer="show"]');
        assert.deepEqual(await heard(page), [['answer', 'no'], ['show']]);

        // The quiz's own feedback on Show me, drawn; the question closed.
        await page.evaluate(() => {
            const outcome = globalThis.quiz.show();
            globalThis.QuestionView.close();
            globalThis.QuestionView.feedback(outcome.feedback);
            globalThis.QuestionView.score(globalThis.quiz.score, globalThis.quiz.mistakes);
        });
        const closed = await questionState(page);
        assert.deepEqual([closed.hidden, closed.kind, closed.live, closed.visible], [true, '', null, []]);
        const shown = await feedbackState(page);
        assert.deepEqual({ ...shown, text: undefined }, { shown: true, correct: 'false', dataShown: 'true', text: undefined });
        assert.match(shown.text, /^Here is the answer: a\[0\] = 12 > a\[1\] = 11, so lines \d+ and \d+ count the exchange and make it\.$/);
        assert.deepEqual(await support.axeViolations(page, ['#predict', '#predict-score']), [], 'after the feedback');
        await page.evaluate(() => globalThis.QuestionView.feedback({ kind: 'exchange', correct: true, shown: false, text: 'Right: …' }));
        assert.deepEqual(await feedbackState(page), { shown: true, correct: 'true', dataShown: undefined, text: 'Right: …' });
        assert.deepEqual(seen.errors, []);
    } finally {
        await page.close();
    }
});

test('a count question: typed and checked by Enter or by Check, the focus back on it; the score and the mistakes', async () => {
    const { page } = await openView();
    try {
        const kinds = () => page.$$eval('#score [data-kind]', (items) => items.map((li) => [li.dataset.kind, li.textContent]));
        assert.deepEqual((await kinds()).map(([, text]) => text.replace(/^.*: /, '')), Array(6).fill('0 of 0'));
        await page.evaluate(() => globalThis.QuestionView.ask(globalThis.quiz.arrive({ report: 'worst', steps: 'passes', stage: 0 }, 'open')));
        const open = await questionState(page);
        assert.deepEqual(open, { hidden: false, kind: 'report-compares', live: 'polite', visible: ['number', 'check', 'show'], focus: 'number',
            text: 'How many compares will this report make in all?' });
        await page.keyboard.type('121');
        await page.keyboard.press('Enter');
        await page.fill('[data-answer="number"]', ' 7 ');
        await page.click('[data-answer="check"]');
        await page.keyboard.press('y');
        assert.deepEqual(await heard(page), [['answer', '121'], ['answer', ' 7 ']], 'Y answers no count');
        await page.focus('#next');
        await page.evaluate(() => globalThis.QuestionView.focus());
        assert.equal((await questionState(page)).focus, 'number');
        await page.evaluate(() => globalThis.QuestionView.problem('Type a whole number, 0 or more.'));
        assert.equal(await page.textContent('#question-problem'), 'Type a whole number, 0 or more.');

        // Right, then wrong: the score and one mistake, whose button goes to its stage.
        await page.evaluate(() => {
            const first = globalThis.quiz.answer('121');
            globalThis.QuestionView.ask(first.next);
            globalThis.quiz.answer('60');
            globalThis.QuestionView.close();
            globalThis.QuestionView.score(globalThis.quiz.score, globalThis.quiz.mistakes);
        });
        assert.deepEqual(await page.$eval('#score', (e) => [e.dataset.right, e.dataset.asked, e.querySelector('.score-total').textContent]), ['1', '2', '1 of 2 right']);
        assert.deepEqual((await kinds()).map(([kind, text]) => kind + ' ' + text.replace(/^.*: /, '')),
            ['exchange 0 of 0', 'pass-swaps 0 of 0', 'report-compares 1 of 1', 'report-swaps 0 of 1', 'pass-list 0 of 0', 'order-code 0 of 0']);
        const items = await page.$$eval('#mistakes li', (list) => list.map((li) => ({ ...li.dataset, button: li.querySelector('button').textContent })));
        assert.deepEqual(items, [{ report: 'worst', steps: 'passes', stage: '0', kind: 'report-swaps', result: 'wrong',
            button: 'worst Case: pass steps, stage 0: How many exchanges will this report make in all? (missed)' }]);
        await page.click('#mistakes button');
        assert.deepEqual(await heard(page), [['mistake', 'worst', 'passes', 0]]);
        assert.deepEqual(await page.evaluate(ringsCut), []);
        // One more mistake is added to the list; a new run's score empties it.
        const listed = () => page.$$eval('#mistakes li', (list) => list.map((li) => li.dataset.kind + ' ' + li.dataset.result));
        const kept = await page.evaluate(() => {
            const first = document.querySelector('#mistakes li');
            globalThis.quiz.arrive({ report: 'worst', steps: 'passes', stage: 1 }, 'step');
            globalThis.quiz.show();
            globalThis.QuestionView.score(globalThis.quiz.score, globalThis.quiz.mistakes);
            return document.querySelector('#mistakes li') === first;
        });
        assert.deepEqual(await listed(), ['report-swaps wrong', 'pass-swaps shown']);
        assert.equal(kept, true, 'the entry listed before is kept, not drawn again');
        await page.evaluate(() => globalThis.QuestionView.score({ right: 0, asked: 0, kinds: Object.fromEntries(globalThis.Questions.KINDS.map((k) => [k, { right: 0, asked: 0 }])) }, []));
        assert.deepEqual(await listed(), []);
        assert.equal(await page.textContent('#score .score-total'), '0 of 0 right');
    } finally {
        await page.close();
    }
});

test('many mistakes: one list of them all to a screen reader, numbered on, drawn in blocks of 50 that are only added to; the focus rings whole; no quiz, no score', async () => {
    const { page, seen } = await openView();
    try {
        const nothing = { right: 0, asked: 0, kinds: Object.fromEntries(['exchange', 'pass-swaps', 'report-compares', 'report-swaps', 'pass-list', 'order-code']
            .map((k) => [k, { right: 0, asked: 0 }])) };
        const total = { ...nothing, asked: 200, kinds: { ...nothing.kinds, exchange: { right: 0, asked: 200 } } };
        const draw = (count, score = total) => page.evaluate(([mistakes, given]) => globalThis.QuestionView.score(given, mistakes), [madeUp(count), score]);
        const blocks = () => page.$$eval('#mistakes > *', (list) => list.map((block) => block.start + ':' + block.children.length));
        await draw(30);
        assert.deepEqual(await blocks(), ['1:30']);
        await page.evaluate(() => {
            globalThis.keptEntries = [...document.querySelectorAll('#mistakes li')];
        });
        // Each count: the blocks after it is drawn, one after the other.
        for (const [count, expected] of [[50, ['1:50']], [51, ['1:50', '51:1']], [120, ['1:50', '51:50', '101:20']], [150, ['1:50', '51:50', '101:50']]]) {
            await draw(count);
            assert.deepEqual(await blocks(), expected, count + ' mistakes');
        }
        const listed = await page.$$eval('#mistakes li[data-stage]', (items) => items.map((li) => ({ ...li.dataset, button: li.querySelector('button').textContent })));
        assert.deepEqual(listed, madeUp(150).map(({ label, ...entry }) => ({ ...entry, stage: String(entry.stage), button: label + (entry.result === 'shown' ? ' (shown)' : ' (missed)') })));
        assert.equal(await page.evaluate(() => globalThis.keptEntries.every((li, k) => document.querySelectorAll('#mistakes li')[k] === li)), true,
            'the entries listed before are kept, not drawn again');
        // The blocks are no lists of their own: one list, of every entry, its buttons.
        const tree = await page.locator('#mistakes').ariaSnapshot();
        const lines = tree.split('\n').map((line) => line.trim().replace(/'/g, ''));
        assert.equal(lines.filter((line) => /^- list\b/.test(line)).length, 1, tree.slice(0, 200));
        assert.match(lines[0], /^- list "Answers missed or shown: each goes back to its stage"/);
        assert.equal(lines.filter((line) => line === '- listitem:').length, 150);
        assert.equal(lines.filter((line) => line.startsWith('- button "Random: compare steps, stage ')).length, 150);
        assert.deepEqual(await support.axeViolations(page, ['#predict-score']), []);
        // A ring at every block's edges, and at the list's, is whole.
        assert.deepEqual(await page.evaluate(ringsCut), []);
        await page.locator('#mistakes li[data-stage]').nth(50).locator('button').click();
        assert.deepEqual(await heard(page), [['mistake', 'random', 'compares', 51]]);
        // Fewer than listed: a new run's list, drawn again.
        await draw(3);
        assert.deepEqual(await blocks(), ['1:3']);
        // No quiz: nothing asked and nothing listed.
        await page.evaluate(() => globalThis.QuestionView.score(null, null));
        assert.deepEqual(await blocks(), []);
        assert.deepEqual(await page.$eval('#score', (e) => [e.dataset.right, e.dataset.asked, e.querySelector('.score-total').textContent,
            ...[...e.querySelectorAll('[data-kind]')].map((li) => li.dataset.asked + ' ' + li.textContent.replace(/^.*: /, ''))]),
        ['0', '0', '0 of 0 right', ...Array(6).fill('0 0 of 0')]);
        assert.deepEqual(seen.errors, []);
    } finally {
        await page.close();
    }
});
