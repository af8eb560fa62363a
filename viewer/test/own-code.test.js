// The learner's own code beside their run, in headless Chromium: a copy's
// source opened with its run, or pasted, shown as written with its lines
// marked and its counters named only where the page is sure of them.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');

const support = require('./support.js');

support.findChromium();

const session = support.browserSession(support.viewerDir, { idle: true });
const { openPage } = session;
const run8 = support.dataRun('run-8.txt');

const TRACE = (pass) => 'output.write(list.traceLine(a, ' + pass + ', {.compares = compareCount, .swaps = swapCount}));';

// A learner's main.cpp, cut to what matters: the pass function, then main.
function learnerSource(pass) {
    return [
        '// My copy.',
        '#include <utility>',
        '',
        'void bubbleSort(std::string title, std::int32_t* a, std::int32_t N) {',
        '    std::int64_t compareCount = 0;',
        '    std::int64_t swapCount = 0;',
        '    const std::size_t count = elementCount(N);',
        ...pass.map((line) => '    ' + line),
        '}',
        '',
        'int main() { return 0; }',
        '',
    ].join('\n');
}

const RENAMED = learnerSource([
    'for (std::size_t k = 0; k + 1 < count; ++k) {',
    '    for (std::size_t m = 0; m + 1 < count; ++m) {',
    '        ++compareCount;',
    '        if (a[m] > a[m + 1]) {',
    '            // <b>exchange</b> them & count it',
    '            ++swapCount;',
    '            std::swap(a[m], a[m + 1]);',
    '        }',
    '    }',
    '    ' + TRACE('k'),
    '}',
]);

const WHILE_EARLY = learnerSource([
    'bool sorted = false;',
    'std::size_t k = 0;',
    'while (!sorted) {',
    '    sorted = true;',
    '    std::size_t i = 0;',
    '    while (i + 1 < count - k) {',
    '        ++compareCount;',
    '        if (a[i] > a[i + 1]) {',
    '            ++swapCount;',
    '            std::swap(a[i], a[i + 1]);',
    '            sorted = false;',
    '        }',
    '        ++i;',
    '    }',
    '    ' + TRACE('k'),
    '    ++k;',
    '}',
]);

// The lines shown with their numbers, those marked running, and each
// variable's name and value.
async function codeState(page) {
    return page.evaluate(() => ({
        lines: Array.from(document.querySelectorAll('#code [data-line]'), (line) => [Number(line.dataset.line), line.textContent]),
        running: Array.from(document.querySelectorAll('#code [aria-current="step"]'), (line) => line.textContent.trim()),
        vars: Object.fromEntries(Array.from(document.querySelectorAll('#code [data-var]'), (v) => [v.dataset.var, v.textContent])),
        why: document.querySelector('#code .code-why').hidden ? '' : document.querySelector('#code .code-why').textContent,
        markup: document.querySelectorAll('#code b').length,
    }));
}

// The source's lines from bubbleSort to its closing brace, numbered as in it.
function functionLines(source) {
    const lines = source.split('\n');
    const first = lines.findIndex((line) => line.startsWith('void bubbleSort'));
    const last = lines.indexOf('}', first);
    return lines.slice(first, last + 1).map((text, k) => [first + 1 + k, text]);
}

async function compareSteps(page, report) {
    await page.selectOption('#report', report);
    await page.selectOption('#steps', 'compares');
}

test('a copy with its for counters renamed k and m, opened with its run: its own lines, its if running, k and m named', async () => {
    const { page, seen } = await openPage(session.server.url);
    await page.setInputFiles('#file', [
        { name: 'main.cpp', mimeType: 'text/x-c++src', buffer: Buffer.from(RENAMED) },
        { name: 'run-8.txt', mimeType: 'text/plain', buffer: Buffer.from(run8) },
    ]);
    assert.equal(await support.loaded(page), 'ready', await page.textContent('#message'));
    await compareSteps(page, 'random');
    // Compare 10 of N = 8: pass 1, m = 2.
    await support.slideTo(page, 10);
    await page.waitForFunction(() => document.querySelector('#code [data-var="k"]'), null, { timeout: 15000 });
    const state = await codeState(page);
    assert.deepEqual(state.lines, functionLines(RENAMED));
    assert.ok(state.running.includes('if (a[m] > a[m + 1]) {'), JSON.stringify(state.running));
    assert.ok(state.running.includes('++compareCount;'));
    assert.equal(state.vars.k, '1');
    assert.equal(state.vars.m, '2');
    assert.equal(state.why, '');
    assert.equal(state.markup, 0, 'the code is shown as text, never as markup');
    assert.match(await page.textContent('#code-title'), /Your own code: bubbleSort/);
    // Never sent, never in a link.
    assert.ok(!page.url().includes('bubbleSort') && !seen.requests.some((url) => url.includes('compareCount')));
    assert.deepEqual(seen.errors, []);
    await page.close();
});

test('a while-loop early exit with k, i and sorted, pasted: its code, its if marked, no name it cannot be sure of', async () => {
    const { page, seen } = await openPage(session.server.url);
    await page.setInputFiles('#file', { name: 'both.txt', mimeType: 'text/plain', buffer: Buffer.from(support.runCopy('both', 8)) });
    assert.equal(await support.loaded(page), 'ready', await page.textContent('#message'));
    await page.fill('#source-text', WHILE_EARLY);
    await compareSteps(page, 'worst');
    await support.slideTo(page, 1);
    await page.waitForFunction(() => /Your own code/.test(document.getElementById('code-title').textContent), null, { timeout: 15000 });
    const state = await codeState(page);
    assert.deepEqual(state.lines, functionLines(WHILE_EARLY));
    assert.ok(state.running.includes('if (a[i] > a[i + 1]) {'), JSON.stringify(state.running));
    for (const name of ['k', 'i', 'sorted', 'j']) {
        assert.ok(!(name in state.vars), name + ' named: ' + JSON.stringify(state.vars));
    }
    assert.equal(state.vars.pass, '0');
    assert.equal(state.vars.place, '0');
    assert.match(state.why, /not of the form for \(… name = …; …; \+\+name\)/);
    assert.deepEqual(await support.axeViolations(page, ['#code', '#load']), []);
    // Taken away, the page's own panel is back.
    await page.fill('#source-text', '');
    await page.waitForFunction(() => document.querySelector('#code [data-var="j"]'), null, { timeout: 15000 });
    // Pasted again, it is gone once the page is loaded anew.
    await page.fill('#source-text', WHILE_EARLY);
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.state === 'idle', null, { timeout: 15000 });
    assert.equal(await page.inputValue('#source-text'), '');
    assert.deepEqual(seen.errors, []);
    await page.close();
});

test('a source dropped with its run is shown; a run opened alone after it gets the page\'s own panel', async () => {
    const { page, seen } = await openPage(session.server.url);
    await page.evaluate(({ run, source }) => {
        const files = new DataTransfer();
        files.items.add(new File([run], 'run-8.txt', { type: 'text/plain' }));
        files.items.add(new File([source], 'main.cpp', { type: 'text/x-c++src' }));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
    }, { run: run8, source: RENAMED });
    assert.equal(await support.loaded(page), 'ready', await page.textContent('#message'));
    await page.waitForFunction(() => document.querySelector('#code [data-var="k"]'), null, { timeout: 15000 });
    assert.deepEqual((await codeState(page)).lines, functionLines(RENAMED));
    await page.setInputFiles('#file', { name: 'run-8.txt', mimeType: 'text/plain', buffer: Buffer.from(run8) });
    assert.equal(await support.loaded(page), 'ready', await page.textContent('#message'));
    await page.waitForFunction(() => document.querySelector('#code [data-var="j"]'), null, { timeout: 15000 });
    assert.match(await page.textContent('#code-title'), /The pass in main\.cpp/);
    // A source over 1 MB is not read: the page's own panel, and why.
    await page.setInputFiles('#file', [
        { name: 'run-8.txt', mimeType: 'text/plain', buffer: Buffer.from(run8) },
        { name: 'main.cpp', mimeType: 'text/x-c++src', buffer: Buffer.from(RENAMED + ' '.repeat(1024 * 1024)) },
    ]);
    assert.equal(await support.loaded(page), 'ready', await page.textContent('#message'));
    await page.waitForFunction(() => /larger than 1 MB/.test(document.querySelector('#code .code-why').textContent), null, { timeout: 15000 });
    assert.ok(await page.$('#code [data-var="j"]'));
    assert.deepEqual(seen.errors, []);
    await page.close();
});

test('in predict mode the exchange question names the learner\'s lines and names', async () => {
    const { page, seen } = await openPage(session.server.url);
    await page.setInputFiles('#file', [
        { name: 'run-8.txt', mimeType: 'text/plain', buffer: Buffer.from(run8) },
        { name: 'main.cpp', mimeType: 'text/x-c++src', buffer: Buffer.from(RENAMED) },
    ]);
    assert.equal(await support.loaded(page), 'ready', await page.textContent('#message'));
    await page.waitForFunction(() => document.querySelector('#code [data-var="k"]'), null, { timeout: 15000 });
    await page.selectOption('#steps', 'compares');
    await page.selectOption('#mode', 'predict');
    const line = (start) => functionLines(RENAMED).find(([, text]) => text.trim().startsWith(start))[0];
    // Questions of other kinds are shown until an exchange is asked.
    let question = null;
    for (let k = 0; k < 20 && !question; k++) {
        await page.waitForFunction(() => !document.getElementById('question').hidden, null, { timeout: 15000 });
        if (await page.getAttribute('#question', 'data-kind') === 'exchange') {
            question = { text: await page.textContent('#question-text'), detail: await page.textContent('#question-detail') };
        } else {
            await page.click('#question [data-answer="show"]');
            await page.keyboard.press('ArrowRight');
        }
    }
    assert.ok(question, 'an exchange was asked');
    assert.equal(question.text, 'Will lines ' + line('if (a[m]') + '–' + line('std::swap') + ' exchange a[m] and a[m + 1]?');
    assert.match(question.detail, /^m = \d+, a\[m\] = -?\d+, a\[m \+ 1\] = -?\d+$/);
    assert.deepEqual(seen.errors, []);
    await page.close();
});

