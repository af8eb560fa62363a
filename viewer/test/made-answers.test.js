// The answers the student makes, in Chromium: what needs the page. At
// N = 8, clock 1700000000, the worst report's pass #0 made by clicks and by
// keys, ← and → on the row of buttons not stepping the run; the pass put in
// order by clicks and by Alt+↑ and Alt+↓, and with a line of another sort
// kept; what the room's answers hear; axe-core's rules with each question
// open; and every control of them at least 24 by 24. The rules themselves
// are made.test.js's, under node.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const support = require('./support.js');
const CodeOrder = require('../logic/code-order.js');
const Sorts = require('../logic/sorts.js');

support.findChromium();
const CLOCK = 1700000000;
const wait = { timeout: 15000 };

// The program's run of N = 8 with its random case made at CLOCK.
function run8AtClock() {
    const env = { ...process.env, LD_PRELOAD: support.fixedClockLibrary(), BUBBLESORT_CLOCK: String(CLOCK) };
    const result = spawnSync(support.programPath(), { input: '8\n', env, encoding: 'utf8' });
    assert.equal(result.status, 0, result.stderr);
    return result.stdout;
}

// Every page records what the room's answers would hear.
function recordLesson() {
    globalThis.heardLesson = [];
    globalThis.onLessonEvent = (event) => event.type === 'answered' && globalThis.heardLesson.push(event.kind + ' ' + event.answer + ' ' + event.result);
}

const session = support.browserSession(support.viewerDir, { viewport: { width: 1366, height: 768 }, initScript: recordLesson });

// The run made in a copy of the page whose stand-in program prints it,
// opened at `query` while `use` runs.
async function withRun(query, use) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'made-test-'));
    const site = await support.startServer(dir);
    try {
        support.siteWithStandIn(support.viewerDir, dir, { text: run8AtClock() });
        const { page, seen } = await session.openPage(site.url + 'index.html' + query);
        try {
            await page.waitForFunction(() => document.body.dataset.state === 'ready', null, wait);
            await use(page);
            assert.deepEqual(seen.errors, []);
        } finally {
            await page.close();
        }
    } finally {
        await site.close();
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

function state(page) {
    return page.evaluate(() => {
        const $ = (id) => document.getElementById(id);
        const feedback = $('question-feedback');
        const active = document.activeElement;
        return {
            question: $('question').hidden ? null : $('question').dataset.kind,
            chart: $('chart').dataset.values,
            stage: $('chart').dataset.stage,
            slider: $('stage').value,
            bars: Array.from(document.querySelectorAll('#pass-bars [data-place]'), (b) => b.textContent + (b.disabled ? '-' : '')).join(' '),
            focus: active.dataset.place !== undefined ? 'place ' + active.dataset.place : active.dataset.answer || active.dataset.move || active.id,
            feedback: feedback.hidden ? null : { correct: feedback.dataset.correct, text: feedback.textContent },
            code: !$('code').hidden,
        };
    });
}

const heard = (page) => page.evaluate(() => globalThis.heardLesson.splice(0));

// Every visible control of `selector`'s that is smaller than 24 by 24.
function smallControls(page, selector) {
    return page.$$eval(selector, (controls) => controls.filter((control) => control.offsetParent !== null).map((control) => {
        const box = control.getBoundingClientRect();
        return box.width < 24 || box.height < 24 ? (control.dataset.place || control.dataset.move || control.dataset.answer) + ' ' + box.width + '×' + box.height : null;
    }).filter(Boolean));
}

test('the worst report\'s pass #0 made by hand at N = 8, clock 1700000000: by clicks, right; by keys with one exchange too many, wrong and named', async () => {
    await withRun('?n=8&clock=' + CLOCK + '&mode=predict&questions=pass-list', async (page) => {
        await page.click('#next');
        let at = await state(page);
        assert.deepEqual([at.question, at.chart, at.bars, at.focus], ['pass-list', '8,7,6,5,4,3,2,1', '8 7 6 5 4 3 2 1-', 'place 0']);
        assert.equal(await page.textContent('#question-text'), 'Make pass #0: exchange the neighbours the pass exchanges.');
        assert.deepEqual(await smallControls(page, '#pass-bars button, #question button'), []);
        assert.deepEqual(await support.axeViolations(page), [], 'a pass to make');
        for (let place = 0; place < 7; place++) {
            await page.click('#pass-bars [data-place="' + place + '"]');
        }
        assert.equal((await state(page)).chart, '7,6,5,4,3,2,1,8', 'the chart draws the list made');
        await page.click('#question [data-answer="check"]');
        at = await state(page);
        assert.deepEqual([at.question, at.feedback, at.bars], [null, { correct: 'true', text: 'Right. Pass #0 made 7 exchanges: swapCount went from 0 to 7.' }, '']);
        assert.deepEqual(await heard(page), ['pass-list 0 1 2 3 4 5 6 right']);

        // Pass #0 again, by keys, the page opened anew.
        await page.reload();
        await page.waitForFunction(() => document.body.dataset.state === 'ready', null, wait);
        await page.click('#next');
        assert.equal((await state(page)).focus, 'place 0');
        for (let place = 0; place < 7; place++) {
            await page.keyboard.press('Enter');
            await page.keyboard.press('ArrowRight');
        }
        at = await state(page);
        assert.deepEqual([at.question, at.stage, at.slider, at.focus, at.chart], ['pass-list', '0', '1', 'place 6', '7,6,5,4,3,2,1,8'],
            '→ went from button to button, past the one with no neighbour, and left the run where it was');
        for (let k = 0; k < 6; k++) {
            await page.keyboard.press('ArrowLeft');
        }
        assert.deepEqual([(await state(page)).focus, (await state(page)).slider], ['place 0', '1']);
        await page.keyboard.press('Enter'); // one too many
        assert.equal((await state(page)).chart, '6,7,5,4,3,2,1,8');
        await page.focus('#question [data-answer="check"]');
        await page.keyboard.press('Enter');
        at = await state(page);
        assert.deepEqual(at.feedback, { correct: 'false', text: 'Not this time. You exchanged a[0] and a[1] (7 and 6); the pass makes only 7 exchanges. ' +
            'Pass #0 made 7 exchanges: swapCount went from 0 to 7.' });
        assert.equal(at.chart, '7,6,5,4,3,2,1,8', 'then drawn as printed');
        assert.deepEqual(await heard(page), ['pass-list 0 1 2 3 4 5 6 0 wrong']);
    });
});

test('pass #0 made as the pass from the back would: wrong, and named for it', async () => {
    await withRun('?n=8&clock=' + CLOCK + '&mode=predict&questions=pass-list', async (page) => {
        await page.click('#next');
        for (let place = 6; place >= 0; place--) {
            await page.click('#pass-bars [data-place="' + place + '"]');
        }
        assert.equal((await state(page)).chart, '1,8,7,6,5,4,3,2', 'the smallest carried to the front');
        await page.click('#question [data-answer="check"]');
        const feedback = await page.$eval('#question-feedback', (element) => ({ correct: element.dataset.correct,
            keys: element.dataset.misconception, text: element.textContent }));
        assert.equal(feedback.correct, 'false');
        assert.ok(feedback.keys.split(' ').includes('from-back'), feedback.keys);
        assert.match(feedback.text, /Your exchanges are what a sort that passes from the back makes: this pass goes from the front\.$/);
    });
});

test('Undo takes the last exchange back', async () => {
    await withRun('?n=8&clock=' + CLOCK + '&mode=predict&questions=pass-list', async (page) => {
        await page.click('#next');
        await page.click('#pass-bars [data-place="2"]');
        await page.click('#pass-bars [data-place="3"]');
        assert.equal((await state(page)).chart, '8,7,5,4,6,3,2,1');
        await page.click('#question [data-answer="undo"]');
        assert.deepEqual([(await state(page)).chart, (await state(page)).bars], ['8,7,5,6,4,3,2,1', '8 7 5 6 4 3 2 1-']);
    });
});

// The moves that put the lines shown in the order of the plain pass, by
// the page's buttons (or Alt+↑ on every other one), setting aside the lines
// of other sorts but `keep`.
async function putInOrder(page, { keep = null, byKeys = false } = {}) {
    const pass = CodeOrder.passTexts('plain');
    const linesShown = () => page.$$eval('#code-lines li', (items) => items.map((li) => ({ line: li.dataset.line, text: li.querySelector('code').textContent })));
    let k = 0;
    for (const text of pass) {
        const lines = await linesShown();
        let at = lines.findIndex((line, place) => place >= k && line.text === text);
        const moved = lines[at].line;
        const item = '#code-lines li[data-line="' + moved + '"]';
        for (; at > k; at--) {
            if (byKeys && at % 2 === 0) {
                await page.focus(item + ' [data-move="aside"]');
                await page.keyboard.press('Alt+ArrowUp');
                assert.equal(await page.evaluate(() => document.activeElement.closest('li').dataset.line), moved, 'the focus stays on the line');
            } else {
                await page.click(item + ' [data-move="up"]');
            }
        }
        k++;
    }
    for (const line of (await linesShown()).slice(pass.length)) {
        if (line.text !== keep) {
            await page.click('#code-lines li[data-line="' + line.line + '"] [data-move="aside"]');
        }
    }
}

test('the pass put in order at N = 8, clock 1700000000: right by clicks and Alt+↑; a line of another sort kept, wrong and named', async () => {
    await withRun('?n=8&clock=' + CLOCK + '&mode=predict&questions=order-code', async (page) => {
        let at = await state(page);
        assert.deepEqual([at.question, at.code], ['order-code', false], 'the code panel hidden while it is asked');
        const shown = await page.$$eval('#code-lines li', (items) => items.map((li) => [li.dataset.line, li.dataset.aside]));
        assert.deepEqual(shown, CodeOrder.lines('plain', CodeOrder.seedOf(String(CLOCK))).map((line) => [String(line.line), 'false']));
        assert.deepEqual(await smallControls(page, '#code-lines button, #question button'), []);
        assert.deepEqual(await support.axeViolations(page), [], 'a pass to put in order');
        // Alt+↓ on a line moves it down, and its button keeps the focus.
        assert.equal((await state(page)).focus, 'down', 'the first line\'s first button that moves it');
        await page.keyboard.press('Alt+ArrowDown');
        assert.deepEqual(await page.$$eval('#code-lines li', (items) => items.slice(0, 2).map((li) => li.dataset.line)), ['1', '0']);
        assert.deepEqual(await page.evaluate(() => [document.activeElement.closest('li').dataset.line, document.activeElement.dataset.move]), ['0', 'down']);
        await page.keyboard.press('Alt+ArrowUp');
        assert.deepEqual(await page.$$eval('#code-lines li', (items) => items.slice(0, 2).map((li) => li.dataset.line)), ['0', '1']);
        assert.equal((await state(page)).slider, '0', 'the run stays where it is');
        await putInOrder(page, { byKeys: true });
        assert.equal(await page.locator('#code-lines li[data-aside="true"]').count(), 2);
        await page.click('#question [data-answer="check"]');
        at = await state(page);
        assert.deepEqual([at.question, at.feedback.correct, at.code], [null, 'true', true]);
        assert.match(at.feedback.text, /^Right\. The pass stands in order in the code beside the bars; /);
        const [answer] = await heard(page);
        assert.match(answer, /^order-code (\d+ ){10}\| \d+ \d+ right$/);

        // Opened again: the same lines in the same order, a line of another sort kept.
        await page.reload();
        await page.waitForFunction(() => document.body.dataset.state === 'ready', null, wait);
        assert.deepEqual(await page.$$eval('#code-lines li', (items) => items.map((li) => [li.dataset.line, li.dataset.aside])), shown);
        const foreign = CodeOrder.lines('plain', CodeOrder.seedOf(String(CLOCK))).filter((line) => line.from !== null);
        await putInOrder(page, { keep: foreign[0].text });
        await page.click('#question [data-answer="check"]');
        at = await state(page);
        assert.equal(at.feedback.correct, 'false');
        const sort = Sorts.about(foreign[0].from).name.split(':')[0];
        assert.ok(at.feedback.text.startsWith('Not this time. "' + foreign[0].text + '" belongs to the pass of ' + sort + ', not to this one.'), at.feedback.text);
    });
});
