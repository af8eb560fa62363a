// The code panel's lines against main.cpp, and what the panel, the bar labels
// and the sound work out for a stage, under node.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const passCode = require('../logic/pass-code.js');
const CodePanel = require('../views/code-panel.js');
const BarLabels = require('../logic/bar-labels.js');
const Sound = require('../views/sound.js');
const Sorts = require('../logic/sorts.js');
const makePassCode = require('../scripts/make-pass-code.js');
const { mainLoop } = require('./main-loop.js');

const root = path.join(__dirname, '..', '..');

test('the plain sort\'s code is bubbleSort\'s pass as main.cpp has it, numbers and text', () => {
    assert.deepEqual(passCode.plain.lines.map(({ line, text }) => ({ line, text })), mainLoop(),
        'pass-code.js differs from main.cpp: run node viewer/scripts/make-pass-code.js');
});

test('every sort the page knows has its copy\'s pass, at the lines of main.cpp\'s, in pass-code.js as the generator writes it', () => {
    assert.deepEqual(Object.keys(passCode), Sorts.KEYS);
    const start = mainLoop()[0].line;
    for (const sort of Sorts.KEYS) {
        const copy = fs.readFileSync(path.join(root, passCode[sort].copy), 'utf8').replace(/\n$/, '').split('\n');
        assert.deepEqual(passCode[sort].lines.map(({ line, text }) => ({ line, text })), copy.map((text, k) => ({ line: start + k, text })),
            sort + ': pass-code.js differs from ' + passCode[sort].copy + ': run node viewer/scripts/make-pass-code.js');
    }
    assert.equal(fs.readFileSync(path.join(__dirname, '..', 'logic', 'pass-code.js'), 'utf8'), makePassCode.script(makePassCode.allSorts()),
        'run node viewer/scripts/make-pass-code.js');
});

const byRole = (sort, role) => CodePanel.codeOf(sort).lines.find((entry) => entry.role === role);

test('the lines each kind of stage runs, and the pass\'s variables at it, in the sort\'s own names', () => {
    globalThis.PassCode = passCode;
    const compare = { pass: 1, j: 2, left: 7, right: 2, compares: 10, swaps: 6 };
    const cases = [
        {
            sort: 'plain',
            stage: { kind: 'compare', ...compare, exchanged: true },
            lines: ['++compareCount;', 'if (a[j] > a[j + 1]) {', '++swapCount;', 'std::swap(a[j], a[j + 1]);'],
            vars: { i: '1', j: '2', 'a[j]': '7', 'a[j + 1]': '2', compareCount: '10', swapCount: '6' },
        },
        {
            sort: 'plain',
            stage: { kind: 'compare', ...compare, left: 2, right: 7, exchanged: false, swaps: 5 },
            lines: ['++compareCount;', 'if (a[j] > a[j + 1]) {'],
            vars: { i: '1', j: '2', 'a[j]': '2', 'a[j + 1]': '7', compareCount: '10', swapCount: '5' },
        },
        // From the back, j is the pair's right place: the pair at a[5] and a[6] is a[j - 1] and a[j] with j = 6.
        {
            sort: 'from-back',
            stage: { kind: 'compare', ...compare, j: 5, left: 3, right: 1, exchanged: true },
            lines: ['++compareCount;', 'if (a[j - 1] > a[j]) {', '++swapCount;', 'std::swap(a[j - 1], a[j]);'],
            vars: { i: '1', j: '6', 'a[j - 1]': '3', 'a[j]': '1', compareCount: '10', swapCount: '6' },
        },
        {
            sort: 'from-back-both',
            stage: { kind: 'compare', ...compare, j: 5, left: 1, right: 3, exchanged: false },
            lines: ['++compareCount;', 'if (a[j - 1] > a[j]) {'],
            vars: { i: '1', j: '6', 'a[j - 1]': '1', 'a[j]': '3', compareCount: '10', swapCount: '6' },
        },
        {
            sort: 'until-quiet',
            stage: { kind: 'pass', pass: 3, compares: 28, swaps: 13, count: 8, exchanges: 2 },
            lines: ['do {', 'output.write(list.traceLine(a, i, {.compares = compareCount, .swaps = swapCount}));'],
            vars: { i: '3', j: '', 'a[j]': '', 'a[j + 1]': '', compareCount: '28', swapCount: '13' },
        },
        {
            sort: 'plain',
            stage: { kind: 'pass', pass: 3, compares: 28, swaps: 13, count: 8, exchanges: 2 },
            lines: ['for (std::size_t i = 0; i + 1 < count; ++i) {', 'output.write(list.traceLine(a, i, {.compares = compareCount, .swaps = swapCount}));'],
            vars: { i: '3', j: '', 'a[j]': '', 'a[j + 1]': '', compareCount: '28', swapCount: '13' },
        },
        { sort: 'plain', stage: { kind: 'incoming', pass: null, compares: 0, swaps: 0 }, lines: [], vars: { i: '', j: '', 'a[j]': '', 'a[j + 1]': '', compareCount: '0', swapCount: '0' } },
        { sort: 'other', stage: { kind: 'sorted', pass: null, compares: 49, swaps: 13 }, lines: [], vars: { i: '', j: '', 'a[j]': '', 'a[j + 1]': '', compareCount: '49', swapCount: '13' } },
    ];
    for (const { sort, stage, lines, vars } of cases) {
        const running = CodePanel.runningRoles(stage).map((role) => byRole(sort, role).text.trim());
        assert.deepEqual(running, lines, sort + ' ' + stage.kind);
        assert.deepEqual(Object.fromEntries(CodePanel.variables(stage, sort).map(({ name, value }) => [name, value])), vars, sort + ' ' + stage.kind);
    }
    // The words name the sort's own lines.
    const test = byRole('from-back', 'test').line;
    assert.match(CodePanel.runningWords({ kind: 'compare', ...compare, exchanged: false }, 'from-back'), new RegExp('^Lines ' + (test - 1) + ' and ' + test + ' count'));
    assert.match(CodePanel.runningWords({ kind: 'compare', ...compare, left: 4, right: 4, exchanged: true }, 'equal'), /ask whether 4 >= 4: it is/);
    assert.equal(CodePanel.codeOf('other'), passCode.plain);
});

test('every sort but the plain one has a note beside the line it changes', () => {
    const cases = [
        ['plain', []],
        ['shrinking', [['inner', /pass i compares only j < N-1-i/]]],
        ['early-exit', [['outer', /stops after the first pass that makes no exchange/]]],
        ['both', [['outer', /stops after the first pass that makes no exchange/], ['inner', /pass i compares only j < N-1-i/]]],
        ['equal', [['test', /exchanges equal neighbours too, a\[j\] >= a\[j \+ 1\]/]]],
        ['until-quiet', [['outer', /until a pass makes no exchange, with no limit of N-1 passes/]]],
        ['from-back', [['inner', /from the back, j from N-1 down to 1, and compares a\[j - 1\] with a\[j\]/]]],
        ['from-back-shrinking', [['inner', /j from N-1 down to i \+ 1, .* so it stops at the settled front/]]],
        ['from-back-early-exit', [['outer', /stops after the first pass/], ['inner', /from the back, j from N-1 down to 1/]]],
        ['from-back-both', [['outer', /stops after the first pass/], ['inner', /stops at the settled front/]]],
        ['from-back-until-quiet', [['outer', /until a pass makes no exchange/], ['inner', /from the back, j from N-1 down to 1/]]],
        ['other', [[null, /none that the page knows/]]],
    ];
    for (const [sort, expected] of cases) {
        const notes = CodePanel.sortNotes(sort);
        assert.equal(notes.length, expected.length, sort);
        expected.forEach(([role, words], k) => {
            assert.equal(notes[k].role, role, sort);
            assert.match(notes[k].text, words, sort);
            // Each note stands beside a line the sort's code has.
            assert.ok(role === null || byRole(sort, role), sort + ' ' + role);
        });
    }
});

test('the labels fit all bars or none', () => {
    // A text 7 pixels wide a size step: 16 px gives 112, 13 px 91, 11 px 77.
    const widthAt = (size) => size * 7;
    const cases = [
        [200, 16],
        [116, 16], // 112 and a margin of 2 on each side
        [115, 13],
        [81, 11],
        [80, 0],
    ];
    for (const [slot, size] of cases) {
        assert.equal(BarLabels.labelSize(slot, 2, widthAt), size, 'slot ' + slot);
    }
    assert.deepEqual(BarLabels.widestTexts(-12, 7, 500), ['-12', '7', '499']);
});

test('the places of a colour in words, as the code names them', () => {
    const cases = [
        [[3], 'a[3]'],
        [[3, 4], 'a[3] and a[4]'],
        [[0, 1, 2, 4, 6, 7], 'a[0] to a[2], a[4], a[6] and a[7]'],
        [[0, 2, 4, 6, 8, 10, 12, 14, 15], 'a[0], a[2], a[4], a[6], a[8], a[10] and 3 more'],
    ];
    for (const [places, words] of cases) {
        assert.equal(BarLabels.placeWords(places), words);
    }
    const values = [2, 1, 3, 5, 4, 6];
    assert.equal(BarLabels.colourWords(values, [2, 3, 1, 5, 6, 4], { from: 4, to: 6 }, null),
        'Changed since the previous stage: a[1], a[2], a[4] and a[5]; settled: a[4] and a[5].');
    assert.equal(BarLabels.colourWords(values, values, { from: 6, to: 6 }, null), 'Changed since the previous stage: none; settled: none yet.');
    assert.equal(BarLabels.colourWords(values, null, { from: 3, to: 6 }, { at: 1 }),
        'The pair just compared, framed: a[1] and a[2], j and j + 1 in the code; settled: a[3] to a[5].');
    assert.equal(BarLabels.colourWords(values, null, { from: 0, to: 1 }, { at: 1, names: ['j - 1', 'j'] }),
        'The pair just compared, framed: a[1] and a[2], j - 1 and j in the code; settled: a[0].');
    assert.equal(BarLabels.colourWords(values, null, { from: 0, to: 6 }, null), 'Settled: every place.');
    assert.equal(BarLabels.colourWords(values, null, { from: 0, to: 2 }, null), 'Settled: a[0] and a[1].');
    // The widest index under the bars is N-1.
    assert.deepEqual(BarLabels.widestTexts(-12, 7, 100), ['-12', '7', '99']);
});

test('a compare sounds from a[j]\'s pitch to a[j + 1]\'s, an exchange a second tone back; a pass one tone', () => {
    const range = { low: 1, high: 9 };
    const plain = Sound.tones({ kind: 'compare', left: 3, right: 8, exchanged: false }, range);
    assert.equal(plain.length, 1);
    assert.ok(plain[0].from < plain[0].to);
    const swapped = Sound.tones({ kind: 'compare', left: 8, right: 3, exchanged: true }, range);
    assert.equal(swapped.length, 2);
    assert.deepEqual([swapped[1].from, swapped[1].to], [swapped[0].to, swapped[0].from]);
    assert.ok(swapped[1].start >= swapped[0].start + swapped[0].length, 'the second tone follows the first');
    assert.deepEqual([Sound.pitch(1, 1, 9), Sound.pitch(9, 1, 9)], [220, 880]);
    for (const kind of ['incoming', 'pass', 'sorted']) {
        assert.equal(Sound.tones({ kind, count: 8, exchanges: 3 }, range).length, 1, kind);
    }
    // Played fast, the tones of a stage fit the time it is shown.
    const fast = Sound.tones({ kind: 'compare', left: 8, right: 3, exchanged: true }, range, 0.1);
    assert.ok(fast[1].start + fast[1].length <= 0.1 + 1e-9);
    assert.equal(Sound.tones({ kind: 'pass', count: 8, exchanges: 3 }, range, 0.05)[0].length, 0.05);
    const quiet = Sound.tones({ kind: 'pass', count: 8, exchanges: 0 }, range)[0];
    const busy = Sound.tones({ kind: 'pass', count: 8, exchanges: 7 }, range)[0];
    assert.ok(quiet.from < busy.from, 'a pass with more exchanges sounds higher');
});

// Predict mode: a stage asked about tells nothing of its outcome, in the
// panel or by ear, whatever that outcome is.
test('a stage asked about: its lines up to the if, no swapCount, no words, and no exchange tone', () => {
    const range = { low: 1, high: 9 };
    for (const exchanged of [true, false]) {
        const stage = { kind: 'compare', pass: 1, j: 2, left: 8, right: 3, exchanged, compares: 9, swaps: 0, asked: true };
        assert.deepEqual(CodePanel.runningRoles(stage), ['compare', 'test']);
        assert.deepEqual(CodePanel.variables(stage, 'plain').map(({ value }) => value), ['1', '2', '8', '3', '9', '']);
        assert.equal(CodePanel.runningWords(stage, 'plain'), '');
        const tones = Sound.tones(stage, range);
        assert.deepEqual(tones, [Sound.tones({ ...stage, asked: false, exchanged: false }, range)[0]], 'exchanged ' + exchanged);
    }
    for (const exchanges of [0, 7]) {
        const pass = { kind: 'pass', pass: 3, compares: 21, swaps: 0, count: 8, exchanges, asked: true };
        assert.deepEqual(CodePanel.runningRoles(pass), ['outer']);
        assert.equal(CodePanel.variables(pass, 'plain').find((v) => v.name === 'swapCount').value, '');
        assert.deepEqual(Sound.tones(pass, range), [], 'a pass\'s pitch would tell its exchanges');
    }
});
