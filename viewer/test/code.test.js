// The code panel's lines against main.cpp, and what the panel, the bar labels
// and the sound work out for a stage, under node.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const passCode = require('../pass-code.js');
const CodePanel = require('../code-panel.js');
const BarLabels = require('../bar-labels.js');
const Sound = require('../sound.js');
const { mainLoop } = require('./main-loop.js');

test('pass-code.js holds bubbleSort\'s loops as main.cpp has them, numbers and text', () => {
    assert.deepEqual(passCode.map(({ line, text }) => ({ line, text })), mainLoop(),
        'pass-code.js differs from main.cpp: run node viewer/scripts/make-pass-code.js');
});

const byRole = (role) => passCode.find((entry) => entry.role === role);

test('the lines each kind of stage runs, and the pass\'s variables at it', () => {
    const compare = { pass: 1, j: 2, left: 7, right: 2, compares: 10, swaps: 6 };
    const cases = [
        {
            stage: { kind: 'compare', ...compare, exchanged: true },
            lines: ['++compareCount;', 'if (a[j] > a[j + 1]) {', '++swapCount;', 'std::swap(a[j], a[j + 1]);'],
            vars: ['1', '2', '7', '2', '10', '6'],
        },
        {
            stage: { kind: 'compare', ...compare, left: 2, right: 7, exchanged: false, swaps: 5 },
            lines: ['++compareCount;', 'if (a[j] > a[j + 1]) {'],
            vars: ['1', '2', '2', '7', '10', '5'],
        },
        {
            stage: { kind: 'pass', pass: 3, compares: 28, swaps: 13, count: 8, exchanges: 2 },
            lines: ['for (std::size_t i = 0; i + 1 < count; ++i) {', 'output.write(list.traceLine(a, i, {.compares = compareCount, .swaps = swapCount}));'],
            vars: ['3', '', '', '', '28', '13'],
        },
        { stage: { kind: 'incoming', pass: null, compares: 0, swaps: 0 }, lines: [], vars: ['', '', '', '', '0', '0'] },
        { stage: { kind: 'sorted', pass: null, compares: 49, swaps: 13 }, lines: [], vars: ['', '', '', '', '49', '13'] },
    ];
    for (const { stage, lines, vars } of cases) {
        const running = CodePanel.runningRoles(stage).map((role) => byRole(role).text.trim());
        assert.deepEqual(running, lines, stage.kind);
        assert.deepEqual(CodePanel.variables(stage), CodePanel.VARIABLES.map((name, k) => ({ name, value: vars[k] })), stage.kind);
    }
    assert.deepEqual(CodePanel.VARIABLES, ['i', 'j', 'a[j]', 'a[j + 1]', 'compareCount', 'swapCount']);
});

test('every sort but the plain one has a note beside the line it changes', () => {
    const cases = [
        ['plain', []],
        ['shrinking', [['inner', /pass i compares only j < N-1-i/]]],
        ['early-exit', [['outer', /stops after the first pass that makes no exchange/]]],
        ['both', [['outer', /stops after the first pass that makes no exchange/], ['inner', /pass i compares only j < N-1-i/]]],
        ['equal', [['test', /exchanges equal neighbours too, a\[j\] >= a\[j \+ 1\]/]]],
        ['from-back', [['inner', /from the back, j from N-1 down to 1, and compares a\[j - 1\] with a\[j\]/]]],
        ['until-quiet', [['outer', /until a pass makes no exchange, with no limit of N-1 passes/]]],
        ['other', [[null, /none that the page knows/]]],
    ];
    for (const [sort, expected] of cases) {
        const notes = CodePanel.sortNotes(sort);
        assert.equal(notes.length, expected.length, sort);
        expected.forEach(([role, words], k) => {
            assert.equal(notes[k].role, role, sort);
            assert.match(notes[k].text, words, sort);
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
    assert.deepEqual(BarLabels.widestTexts(-12, 7, 500), ['-12', '7', '500']);
});

test('the places of a colour in words, counted from 1', () => {
    const cases = [
        [[3], 'place 4'],
        [[3, 4], 'places 4 and 5'],
        [[0, 1, 2, 4, 6, 7], 'places 1 to 3, 5, 7 and 8'],
        [[0, 2, 4, 6, 8, 10, 12, 14, 15], 'places 1, 3, 5, 7, 9, 11 and 3 more'],
    ];
    for (const [places, words] of cases) {
        assert.equal(BarLabels.placeWords(places), words);
    }
    const values = [2, 1, 3, 5, 4, 6];
    assert.equal(BarLabels.colourWords(values, [2, 3, 1, 5, 6, 4], { from: 4, to: 6 }, null),
        'Changed since the previous stage: places 2, 3, 5 and 6; settled: places 5 and 6.');
    assert.equal(BarLabels.colourWords(values, values, { from: 6, to: 6 }, null), 'Changed since the previous stage: none; settled: none yet.');
    assert.equal(BarLabels.colourWords(values, null, { from: 3, to: 6 }, { at: 1 }),
        'The pair just compared, framed: places 2 and 3, j and j + 1 in the code; settled: places 4 to 6.');
    assert.equal(BarLabels.colourWords(values, null, { from: 0, to: 6 }, null), 'Settled: every place.');
    assert.equal(BarLabels.colourWords(values, null, { from: 0, to: 2 }, null), 'Settled: places 1 and 2.');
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
