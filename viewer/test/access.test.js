// The page for a student who does not use a mouse, or not a steady one, in
// Chromium: Y, N and space turned off and the choice kept, Play's speed
// under reduced motion, every control a target of 24 × 24 CSS pixels at
// least, the focused control never under another element, and a whole run
// made by the keys alone. The keys' rules themselves are session.test.js's,
// under node.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const support = require('./support.js');
const model = require('./predict-model.js');

support.programPath();
support.findChromium();

const wait = { timeout: 15000 };
const LAPTOP = { width: 1366, height: 768 };
const run8 = support.dataRun('run-8.txt');
const session = support.browserSession(support.viewerDir, { viewport: LAPTOP, idle: true });

async function openWith(query, text) {
    const { page, seen } = await session.openPage(session.origins.http() + query);
    await page.setInputFiles('#file', { name: 'run-8.txt', mimeType: 'text/plain', buffer: Buffer.from(text) });
    assert.equal(await support.loaded(page), 'ready', await page.textContent('#message'));
    return { page, seen };
}

function score(page) {
    return page.$eval('#score', (box) => box.dataset.right + ' of ' + box.dataset.asked);
}

function focused(page) {
    return page.evaluate(() => document.activeElement.id || document.activeElement.dataset.answer || document.activeElement.tagName);
}

// Presses `key` (Tab or Shift+Tab) until the focus is on `selector`.
async function tabTo(page, selector, key = 'Tab') {
    for (let presses = 0; presses < 120; presses++) {
        if (await page.evaluate((s) => document.activeElement.matches(s), selector)) {
            return;
        }
        await page.keyboard.press(key);
    }
    throw new Error(key + ' never reached ' + selector + ': the focus is on ' + await focused(page));
}

// Report 'worst', compare steps, at the exchange question of compare 1.
async function atExchange(page) {
    await page.click('#question [data-answer="show"]');
    await page.click('#question [data-answer="show"]');
    await page.selectOption('#steps', 'compares');
    await page.click('#next');
    assert.equal(await page.getAttribute('#question', 'data-kind'), 'exchange');
}

// ---- Single-key shortcuts ----

test('#shortcuts off: Y, N and space neither answer nor play, space presses the button it is on, the arrows still step; kept across a reload', async () => {
    const { page, seen } = await openWith('?mode=predict', run8);
    try {
        assert.equal(await page.isChecked('#shortcuts'), true, 'on by default');
        await page.click('#shortcuts');
        await atExchange(page);
        for (const key of ['y', 'Y', 'n', 'N']) {
            await page.keyboard.press(key);
        }
        assert.deepEqual([await score(page), await page.getAttribute('#question', 'data-kind')], ['0 of 2', 'exchange'], 'Y and N answer nothing');
        // Nor do the controls name them any more.
        assert.deepEqual(await page.$$eval('#question [data-answer="yes"], #question [data-answer="no"], #play',
            (controls) => controls.map((control) => control.innerText + ' ' + control.title)), ['Play Play or pause', 'Yes ', 'No ']);
        // Space on Step ▶ is the browser's: it presses the button, which
        // goes back to the question, and Play stays off.
        await page.focus('#next');
        await page.keyboard.press(' ');
        assert.deepEqual([await focused(page), await page.getAttribute('#play', 'aria-pressed')], ['yes', 'false']);
        await page.click('#question [data-answer="no"]');
        await page.focus('#next');
        await page.keyboard.press(' ');
        assert.deepEqual([await page.getAttribute('#chart', 'data-stage'), await page.getAttribute('#play', 'aria-pressed')], ['2', 'false'],
            'space pressed Step ▶');
        await page.locator('#first').focus();
        await page.keyboard.press('ArrowLeft');
        assert.equal(await page.getAttribute('#chart', 'data-stage'), '1', '← still steps back');

        // The choice is kept: off again after a reload, and on again once turned on.
        await page.reload();
        await page.waitForFunction(() => document.body.dataset.state === 'idle', null, wait);
        assert.equal(await page.isChecked('#shortcuts'), false, 'kept off');
        await page.setInputFiles('#file', { name: 'run-8.txt', mimeType: 'text/plain', buffer: Buffer.from(run8) });
        assert.equal(await support.loaded(page), 'ready');
        await atExchange(page);
        await page.keyboard.press('y');
        assert.equal(await score(page), '0 of 2', 'Y still answers nothing after the reload');
        await page.click('#shortcuts');
        assert.deepEqual(await page.$$eval('#question [data-answer="yes"], #play', (controls) => controls.map((control) => control.innerText + ' ' + control.title)),
            ['Play Play or pause (space)', 'Yes (Y) ']);
        await page.focus('#question [data-answer="no"]');
        await page.keyboard.press('y');
        assert.match(await score(page), / of 3$/, 'on again, Y answers');
        assert.deepEqual(seen.errors, []);
    } finally {
        await page.close();
    }
});

test('#shortcuts where the browser refuses storage: the choice holds for the page, and nothing breaks', async () => {
    const refuse = () => Object.defineProperty(globalThis, 'localStorage', { get() {
        throw new DOMException('The storage is refused.', 'SecurityError');
    } });
    const { page, seen } = await session.openPage(session.origins.http() + '?mode=predict', { initScript: refuse });
    try {
        assert.equal(await page.isChecked('#shortcuts'), true);
        await page.click('#shortcuts');
        await page.setInputFiles('#file', { name: 'run-8.txt', mimeType: 'text/plain', buffer: Buffer.from(run8) });
        assert.equal(await support.loaded(page), 'ready');
        await atExchange(page);
        await page.keyboard.press('y');
        assert.equal(await score(page), '0 of 2', 'off for this page');
        assert.deepEqual(seen.errors, []);
    } finally {
        await page.close();
    }
});

// ---- Reduced motion ----

test('under reduced motion Play starts at its slowest speed, and goes there when the system asks for less motion', async () => {
    const slowest = (page) => page.$eval('#speed', (speed) => String(Math.min(...Array.from(speed.options, (o) => Number(o.value)))));
    const page = await session.browser.newPage({ viewport: LAPTOP, reducedMotion: 'reduce' });
    try {
        await page.goto(session.origins.http());
        await page.waitForFunction(() => document.body.dataset.state === 'idle', null, wait);
        await page.setInputFiles('#file', { name: 'run-8.txt', mimeType: 'text/plain', buffer: Buffer.from(run8) });
        assert.equal(await support.loaded(page), 'ready');
        await page.click('#play');
        assert.deepEqual([await page.inputValue('#speed'), await page.getAttribute('#play', 'aria-pressed')], [await slowest(page), 'true']);
    } finally {
        await page.close();
    }
    const { page: other } = await session.openPage(session.origins.http());
    try {
        assert.equal(await other.inputValue('#speed'), '4', 'the speed chosen, with no such wish');
        await other.emulateMedia({ reducedMotion: 'reduce' });
        await other.waitForFunction(() => document.getElementById('speed').value === '1', null, wait);
    } finally {
        await other.close();
    }
});

// ---- Targets and focus ----

// A copy of the page whose stand-in program prints `text`, so that the form
// for a run and the growth view show, served while `use` runs.
async function withStandIn(text, use) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'access-test-'));
    const site = await support.startServer(dir);
    try {
        support.siteWithStandIn(support.viewerDir, dir, { text });
        await use(site.url + 'index.html');
    } finally {
        await site.close();
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

test('every visible control is at least 24 × 24 CSS pixels: a run shown, a question open, mistakes listed, the growth view', async () => {
    await withStandIn(run8, async (url) => {
        const { page, seen } = await session.openPage(url + '?mode=predict');
        const measure = async (state, wanted) => {
            const { measured, small } = await page.evaluate(support.targetSizes);
            assert.deepEqual(small, [], state);
            const names = measured.map((name) => name.split(' ')[0]);
            for (const name of wanted) {
                assert.ok(names.includes(name), state + ': ' + name + ' measured, of ' + names.join(' '));
            }
        };
        try {
            await measure('before a run', ['#run-n', '#run-clock', '#run-start', '#tab-run', '#tab-growth', 'summary', '#shortcuts']);
            await page.fill('#run-n', '8');
            await page.fill('#run-clock', '0');
            await support.runInPage(page, wait);
            await measure('a report question open', ['#report', '#steps', '#mode', '#stage', '#speed', '#sound', '#play', 'input[answer=number]',
                'button[answer=check]', 'button[answer=show]']);
            await atExchange(page);
            await measure('an exchange question open, mistakes listed', ['#prev-pass', '#next-pass', 'button[answer=yes]', 'button[answer=no]', 'button']);
            await page.click('summary');
            await measure('the saved run\'s box open', ['#file', '#example', '#paste-load']);
            await page.click('#tab-growth');
            await measure('the growth view', ['#growth-max', 'select[question=worst-compares]']);
            assert.deepEqual(seen.errors, []);
        } finally {
            await page.close();
        }
    });
});

// Where the focused control is not the element at its centre, once scrolled
// into view as the browser does on Tab: what is over it; `again` once the
// focus comes back to a control it was on. Run in the page.
function focusCovered() {
    const element = document.activeElement;
    globalThis.focusSeen = globalThis.focusSeen || new WeakSet();
    const again = globalThis.focusSeen.has(element);
    globalThis.focusSeen.add(element);
    if (element === document.body) {
        return { control: 'body', covered: null, again };
    }
    const name = (e) => (e ? (e.id ? '#' + e.id : e.tagName.toLowerCase() + (e.className ? '.' + e.className : '')) : 'nothing');
    let box = element.getBoundingClientRect();
    if (box.top < 0 || box.left < 0 || box.bottom > innerHeight || box.right > innerWidth) {
        element.scrollIntoView({ block: 'nearest', inline: 'nearest' });
        box = element.getBoundingClientRect();
    }
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    const control = name(element) + (element.dataset.answer ? '[' + element.dataset.answer + ']' : '');
    return { control, covered: hit === element || element.contains(hit) ? null : control + ' under ' + name(hit), again };
}

test('Tab through the whole page with a run shown and a question open: the focused control is never under another element', async (t) => {
    // Each state, how it is reached, and controls the focus must reach in it.
    const states = [
        ['a report question, pass steps', async () => {}, ['#report', '#mode', '#sound', 'input[number]', 'button[show]', '#shortcuts']],
        ['an exchange question, compare steps, the pair named under the bars', atExchange,
            ['#stage', '#prev-pass', '#next', 'button[yes]', 'button[no]', 'button[show]', '#list-text']],
        ['the feedback shown, mistakes listed', async (page) => {
            await atExchange(page);
            await page.click('#question [data-answer="yes"]');
        }, ['#stage', '#next', 'button', '#list-text', '#shortcuts']],
    ];
    for (const [state, reach, reached] of states) {
        await t.test(state, async () => {
            const { page, seen } = await openWith('?mode=predict', run8);
            try {
                await reach(page);
                // Forward the browser scrolls a control up from the window's
                // foot, backward down from its top: each may slide it under
                // something else.
                const visited = [];
                for (const key of ['Tab', 'Shift+Tab']) {
                    await page.evaluate(() => {
                        document.activeElement.blur();
                        globalThis.focusSeen = new WeakSet();
                    });
                    const covered = [];
                    for (let presses = 0; presses < 150; presses++) {
                        await page.keyboard.press(key);
                        const at = await page.evaluate(focusCovered);
                        if (at.again) {
                            break;
                        }
                        visited.push(at.control);
                        if (at.covered) {
                            covered.push(at.covered);
                        }
                    }
                    assert.deepEqual(covered, [], state + ', ' + key);
                }
                for (const control of reached) {
                    assert.ok(visited.includes(control), control + ' reached, of ' + visited.join(' '));
                }
                assert.deepEqual(seen.errors, []);
            } finally {
                await page.close();
            }
        });
    }
});

// ---- A whole run by the keys alone ----

test('by the keys alone, the shortcuts off: predict mode chosen, the example run opened, every question of every report answered, the last report to its end', async () => {
    const { page, seen } = await session.openPage(session.origins.http());
    try {
        const text = (await page.textContent('#example-run')).replace(/^\r?\n/, '');
        await tabTo(page, '#shortcuts');
        await page.keyboard.press(' ');
        assert.equal(await page.isChecked('#shortcuts'), false);
        await tabTo(page, '#example', 'Shift+Tab');
        await page.keyboard.press('Enter');
        assert.equal(await support.loaded(page), 'ready');
        await tabTo(page, '#mode');
        await page.keyboard.press('ArrowDown');
        assert.equal(await page.inputValue('#mode'), 'predict');
        let asked = 0;
        const reports = ['worst', 'random', 'best'];
        for (const key of reports) {
            if (key !== reports[0]) {
                await tabTo(page, '#report', 'Shift+Tab');
                await page.keyboard.press('ArrowDown');
                assert.equal(await page.inputValue('#report'), key);
            }
            const report = model.REPORTS.find((r) => r.key === key);
            for (const q of model.expectedQuestions({ sort: 'plain' }, text, report, 'passes')) {
                if (q.kind === 'pass-swaps') {
                    // Step ▶ has the focus after an answer: Enter and space press it.
                    assert.equal(await focused(page), 'next');
                    await page.keyboard.press(asked % 2 ? ' ' : 'Enter');
                }
                assert.deepEqual([await page.textContent('#question-text'), await focused(page)], [q.text, 'number'], key + ' ' + q.kind + ' ' + q.stage);
                await page.keyboard.type(String(q.answer));
                await page.keyboard.press('Enter');
                asked++;
                assert.equal(await page.getAttribute('#question-feedback', 'data-correct'), 'true', key + ' ' + q.kind + ' ' + q.stage);
            }
            await page.keyboard.press('Enter');
            assert.equal(await page.getAttribute('#chart', 'data-stage'), 'sorted', key + ': its sorted list');
        }
        assert.deepEqual([asked, await score(page)], [39, '39 of 39']);
        assert.deepEqual(seen.errors, []);
    } finally {
        await page.close();
    }
});

// ---- What a screen reader is given ----

// The accessibility tree's node of `selector`, as Chromium gives it to a
// screen reader: its role, name and live region.
async function axNode(page, selector) {
    const cdp = await page.context().newCDPSession(page);
    const { root } = await cdp.send('DOM.getDocument');
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
    const { nodes } = await cdp.send('Accessibility.getPartialAXTree', { nodeId, fetchRelatives: false });
    const property = (name) => (nodes[0].properties || []).find((p) => p.name === name)?.value.value;
    await cdp.detach();
    return { role: nodes[0].role.value, name: nodes[0].name.value, live: property('live') };
}

test('a question as a screen reader is given it: a live region named by the question, its answers by name, the feedback a status', async () => {
    const { page, seen } = await openWith('?mode=predict', run8);
    try {
        const lines = model.linesOf('plain');
        const asked = 'Will lines ' + lines.test + '–' + lines.swap + ' exchange a[j] and a[j + 1]?';
        await atExchange(page);
        assert.equal(await page.locator('#predict').ariaSnapshot(), [
            '- region "' + asked + '":',
            '  - paragraph: ' + asked,
            '  - paragraph: j = 0, a[j] = 8, a[j + 1] = 7',
            '  - paragraph:',
            '    - button "Yes (Y)"',
            '    - button "No (N)"',
            '    - button "Show me"',
        ].join('\n'));
        assert.deepEqual(await axNode(page, '#question'), { role: 'region', name: asked, live: 'polite' });
        await page.keyboard.press('y');
        assert.deepEqual(await axNode(page, '#question-feedback'), { role: 'status', name: '', live: 'polite' });
        assert.match(await page.locator('#predict').ariaSnapshot(), /^- status: "✓ Right: a\[0\] = 8 > a\[1\] = 7, so lines \d+ and \d+ count the exchange and make it\."$/);
        assert.deepEqual(seen.errors, []);
    } finally {
        await page.close();
    }
});
