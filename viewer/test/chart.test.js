// The bars in Chromium: a stage drawn over the one before it, where the
// chart repaints only the columns that changed, ends pixel for pixel as the
// same stage drawn on a blank canvas.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const support = require('./support.js');

const session = support.browserSession();

// A list of `n` values from `low` to `high`, the same on every run.
function listOf(n, low, high, seed = 7) {
    let state = seed;
    return Array.from({ length: n }, () => {
        state = (state * 1103515245 + 12345) % 2147483648;
        return low + (state % (high - low + 1));
    });
}

// One pass's first compares as the page shows them in compare steps and in
// predict mode: each pair asked about at the list before it, then as
// compared, exchanged or not.
function compareSteps(values, settled, compares) {
    const list = values.slice();
    const stages = [];
    for (let j = 0; j < compares; j++) {
        stages.push({ values: list.slice(), settled, mark: j });
        if (list[j] > list[j + 1]) {
            [list[j], list[j + 1]] = [list[j + 1], list[j]];
        }
        stages.push({ values: list.slice(), settled, mark: j });
    }
    return stages;
}

// Whole passes, each bar that moved in its own colour.
function passSteps(values, passes) {
    const list = values.slice();
    const stages = [{ values: list.slice(), previous: null, settled: null, mark: null }];
    for (let pass = 0; pass < passes; pass++) {
        const previous = list.slice();
        for (let j = 0; j + 1 < list.length - pass; j++) {
            if (list[j] > list[j + 1]) {
                [list[j], list[j + 1]] = [list[j + 1], list[j]];
            }
        }
        stages.push({ values: list.slice(), previous, settled: { from: list.length - 1 - pass, to: list.length }, mark: null });
    }
    return stages;
}

const random1000 = listOf(1000, 1, 1000);
const withNegatives = [5, -3, 0, 12, -7, 7, 2, -1];
const random3000 = listOf(3000, -50, 3000, 11);

// Stages that differ only where the draw before leaves off: the scale, the
// lowest value of a column that holds several places and keeps its colour,
// and the colours of the stylesheet.
const flat = Array.from({ length: 3000 }, () => 10);
const movedOnce = flat.map((v, k) => (k === 30 ? 5 : v));
const lowered = flat.map((v, k) => (k === 31 ? -5 : v));

const sequences = [
    { name: 'compare steps at N = 1000, the pair moving and exchanging', stages: compareSteps(random1000, null, 14) },
    { name: 'compare steps at N = 8 with values on the bars and below zero', stages: compareSteps(withNegatives, { from: 7, to: 8 }, 6) },
    { name: 'more places than pixel columns: N = 3000', stages: compareSteps(random3000, null, 10) },
    {
        name: 'passes with the bars that moved coloured and the settled tail growing, then the last without those colours',
        stages: ((stages) => stages.concat({ ...stages[stages.length - 1], previous: null }))(passSteps(listOf(40, 1, 40), 5)),
    },
    {
        name: 'the same list at another scale, a column lower at its foot alone, and other colours',
        stages: [
            { values: random1000, settled: null, mark: 5, range: { low: 0, high: 1000 } },
            { values: random1000, settled: null, mark: 5, range: { low: 0, high: 2000 } },
            { values: movedOnce, previous: flat, settled: null, mark: null },
            { values: lowered, previous: flat, settled: null, mark: null },
            { values: lowered, previous: flat, settled: null, mark: null, colour: '#000000' },
        ],
    },
    {
        name: 'the pair framed, then not, then far away, then a list of another length',
        stages: [
            { values: random1000, settled: { from: 990, to: 1000 }, mark: 500 },
            { values: random1000, settled: { from: 990, to: 1000 }, mark: null },
            { values: random1000, settled: { from: 990, to: 1000 }, mark: 3 },
            { values: random1000, settled: { from: 989, to: 1000 }, mark: 3 },
            { values: random1000.slice(0, 999), settled: null, mark: 997 },
            { values: [], settled: null, mark: null },
            { values: [4, 1], settled: null, mark: 0 },
        ],
    },
];

// Draws each stage on one canvas, in turn, and each alone on a canvas of
// its own; the stages whose pixels differ, with the first differing pixel.
function drawnApart(stages) {
    const make = () => {
        const canvas = document.createElement('canvas');
        canvas.style.cssText = 'display: block; width: 900px; height: 240px';
        document.body.append(canvas);
        return canvas;
    };
    const pixels = (canvas) => canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const low = (values) => Math.min(0, ...values);
    const high = (values) => Math.max(1, ...values);
    const range = stages.reduce((r, s) => ({ low: Math.min(r.low, low(s.values)), high: Math.max(r.high, high(s.values)) }), { low: 0, high: 1 });
    const draw = (canvas, s) => {
        canvas.style.setProperty('--bar-changed', s.colour || '');
        const { low, high } = s.range || range;
        Chart.drawStage(canvas, s.values, s.previous || null, s.settled, low, high, s.mark === null ? null : { at: s.mark, names: ['j', 'j + 1'] });
    };
    const inTurn = make();
    const differing = [];
    stages.forEach((s, k) => {
        draw(inTurn, s);
        const alone = make();
        draw(alone, s);
        const [a, b] = [pixels(inTurn), pixels(alone)];
        const at = a.findIndex((v, i) => v !== b[i]);
        if (at >= 0) {
            const x = (at / 4) % inTurn.width;
            differing.push({ stage: k, x, y: Math.floor(at / 4 / inTurn.width) });
        }
        alone.remove();
    });
    inTurn.remove();
    return differing;
}

for (const scale of [1, 2]) {
    test(`a stage drawn over the one before it is the stage drawn alone, at ${scale} device pixel${scale > 1 ? 's' : ''} to a CSS pixel`, async (t) => {
        const page = await session.browser.newPage({ viewport: { width: 1200, height: 900 }, deviceScaleFactor: scale });
        t.after(() => page.close());
        await page.goto(session.origins.http());
        await page.waitForFunction(() => document.body.dataset.state === 'idle');
        for (const { name, stages } of sequences) {
            assert.deepEqual(await page.evaluate(drawnApart, stages), [], name);
        }
    });
}
