// The sort watch (sorts.js), which follows the sorts a run fits as it is
// read, held to a straightforward full replay of every pass; and a report's
// stages (stages.js) when a run makes more passes than any sort the page
// knows.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');

const support = require('./support.js');
const RunParser = require('../logic/run-parser.js');
const Sorts = require('../logic/sorts.js');
const Stages = require('../logic/stages.js');

// Fails the whole file at once, with the reason, when BUBBLESORT is missing.
support.programPath();

const TITLES = ['worst Case:', 'Random Case:', 'Best Case:'];

// The watch with its replay as first written: every pass of every kind
// replayed in full on a fresh copy of the list before it, the pass that
// exchanges equal neighbours too replayed on its own, and the printed list
// compared place by place.
class FullReplayWatch extends Sorts.SortWatch {
    replay(kind, before, printed) {
        const made = Int32Array.from(before);
        const seen = {};
        const exchanges = Sorts.replayPass(made, kind, this.passes, 0, seen);
        return { exchanges, putRight: seen.putRight, made, differsAt: made.findIndex((value, k) => value !== printed[k]) };
    }
}

// Reads `text` with `Watch` as the parser's sort watch. Returns the outcome,
// and what the watch told after every pass (the pairs put right, the sorts
// still fitted) and where each sort stopped fitting.
function readWith(Watch, text) {
    const original = Sorts.SortWatch;
    const watches = [];
    Sorts.SortWatch = class extends Watch {
        constructor(count) {
            super(count);
            this.trail = [];
            watches.push(this);
        }

        pass(...args) {
            const putRight = super.pass(...args);
            this.trail.push({ putRight, fits: this.fits.slice() });
            return putRight;
        }
    };
    try {
        const outcome = RunParser.parseRun(text);
        const watch = watches[0];
        return { outcome, trail: watch ? watch.trail : [], left: watch ? [...watch.left] : [] };
    } finally {
        Sorts.SortWatch = original;
    }
}

// What the page is told of a run: its sort, departure and notes, the
// refusal, and what each report learnt from the watch.
function told(outcome) {
    const run = outcome.run;
    return {
        ok: outcome.ok,
        error: outcome.ok ? null : outcome.error,
        sort: run && run.sort,
        departure: run && run.departure,
        notes: run && run.notes,
        reports: run ? run.reports.map((r) => ({ stages: r.stageCount, pairsLeft: r.pairsLeft, farExchange: r.farExchange })) : [],
    };
}

function assertSameAsFullReplay(text, what) {
    const now = readWith(Sorts.SortWatch, text);
    const full = readWith(FullReplayWatch, text);
    assert.deepEqual(told(now.outcome), told(full.outcome), what);
    assert.deepEqual(now.trail, full.trail, what + ': after each pass');
    assert.deepEqual(now.left, full.left, what + ': where each sort stopped fitting');
    return now.outcome;
}

// ---- Runs made here: a report's lines from its passes.

const heads = new Map();
// The banner and reference block of a run of N, as the program prints them.
function head(n) {
    if (!heads.has(n)) {
        heads.set(n, support.runProgram(n).text.split('\n').slice(0, 9));
    }
    return heads.get(n);
}

const listLine = (values) => values.map((v) => v + ', ').join('');

// `passes`: { values, compares, swaps } after each; the sorted list is the
// last pass's list.
function reportText(title, incoming, passes) {
    const n = incoming.length;
    const last = passes[passes.length - 1];
    return [title, '*'.repeat(34), 'Our original list of ' + n + ' numbers (unsorted):', listLine(incoming),
        ...passes.map((p, k) => 'End of Pass #' + k + ': ' + listLine(p.values) + 'compares =' + p.compares + ', swaps = ' + p.swaps),
        '', 'Our Bubblesort of ' + n + ' numbers:', listLine(last.values), '',
        'Number of elements (N) = ' + n, 'Number of compares = ' + last.compares, 'Number of swaps = ' + last.swaps,
        'What behavior in terms of N does your # of compares imply????',
        'What behavior in terms of N does your # of swaps imply????'];
}

function runText(n, reports) {
    const lines = head(n).slice();
    reports.forEach((passes, k) => lines.push('', ...reportText(TITLES[k], passes.incoming, passes.passes)));
    return lines.join('\n') + '\n';
}

// The N-1 full passes of the plain sort (from the back: `backward`), where
// after pass `damage.pass` the neighbours at `damage.at` and `damage.at` + 1
// are exchanged besides, as one swap more (`damage.swaps`, when given, is
// added to the swaps instead and the list left alone), and the passes after
// it go on from that list.
function damagedPasses(incoming, backward, damage) {
    const list = incoming.slice();
    const n = list.length;
    const passes = [];
    let compares = 0;
    let swaps = 0;
    for (let pass = 0; pass + 1 < n; pass++) {
        for (let t = 0; t + 1 < n; t++) {
            const j = backward ? n - 2 - t : t;
            compares++;
            if (list[j] > list[j + 1]) {
                [list[j], list[j + 1]] = [list[j + 1], list[j]];
                swaps++;
            }
        }
        if (damage && pass === damage.pass) {
            if (damage.swaps) {
                swaps += damage.swaps;
            } else {
                [list[damage.at], list[damage.at + 1]] = [list[damage.at + 1], list[damage.at]];
                swaps++;
            }
        }
        passes.push({ values: list.slice(), compares, swaps });
    }
    return { incoming, passes };
}

// Lists of N values from 1 to `top`, the same every time.
function listOf(n, top, seed) {
    let state = seed;
    const values = [];
    for (let k = 0; k < n; k++) {
        state = (state * 1103515245 + 12345) % 2147483648;
        values.push(1 + (state % top));
    }
    return values;
}

test('the watch tells every copy\'s run as a full replay of each pass does', async (t) => {
    const sorts = new Set();
    for (const name of support.copyNames()) {
        await t.test(name, () => {
            for (const n of [0, 1, 2, 3, 5, 16, 40, 150]) {
                const outcome = assertSameAsFullReplay(support.runCopy(name, n), name + ' at N = ' + n);
                if (outcome.run) {
                    sorts.add(outcome.run.sort);
                }
            }
        });
    }
    // Every sort the page knows was found, and runs of none.
    assert.deepEqual([...sorts].sort(), [...Sorts.KEYS, 'other'].sort());
});

test('the watch tells runs on lists of many equal values as a full replay does', () => {
    // The last list needs all N-1 passes of either kind, its one largest
    // value first and its one smallest last.
    const lists = (n) => [listOf(n, 3, 7), new Array(n).fill(4), [n + 1, ...listOf(n - 2, n, 11).sort((a, b) => b - a), 0]];
    // Values above 65535 as well, which the parser keeps in an Int32Array.
    const shifts = [(values) => values, (values) => values.map((v) => v + 70000)];
    for (const [sort, shift] of Sorts.KEYS.flatMap((key) => shifts.map((s) => [key, s]))) {
        for (const n of [2, 3, 9, 60]) {
            const lines = head(n).slice();
            lists(n).forEach((incoming, k) => lines.push('', ...support.modelReport(TITLES[k], n, shift(incoming), sort)));
            const outcome = assertSameAsFullReplay(lines.join('\n') + '\n', sort + ' at N = ' + n);
            if (n > 3) {
                assert.equal(outcome.run.sort, sort, sort + ' at N = ' + n);
            }
        }
    }
});

test('the watch tells damaged runs as a full replay does: departures in the settled part, counts off, values lost', () => {
    const n = 30;
    // The first list of distinct values, so that an exchange of two
    // neighbours changes it; the second of many equal ones.
    const shuffled = (seed) => listOf(n, 1000, seed).map((key, k) => ({ key, k })).sort((a, b) => a.key - b.key || a.k - b.k).map(({ k }) => k + 1);
    const incoming = [shuffled(3), listOf(n, 6, 5), shuffled(9)];
    const cases = [
        // Two settled neighbours exchanged after a pass: the run departs at
        // the first of them, past the pass's last exchange.
        { name: 'the tail after pass 3', backward: false, damage: { pass: 3, at: n - 3 }, departs: { pass: 3, place: n - 3 } },
        { name: 'the tail after pass 0', backward: false, damage: { pass: 0, at: n - 2 }, departs: { pass: 0, place: n - 2 } },
        { name: 'the front after pass 5', backward: true, damage: { pass: 5, at: 1 }, departs: { pass: 5, place: 1 } },
        { name: 'inside the pass', backward: false, damage: { pass: 2, at: 4 }, departs: { pass: 2, place: null } },
        { name: 'a swap too many', backward: false, damage: { pass: 6, swaps: 1 }, departs: { pass: 6, place: null } },
        { name: 'a swap too many, from the back', backward: true, damage: { pass: 6, swaps: 1 }, departs: { pass: 6, place: null } },
    ];
    for (const { name, backward, damage, departs } of cases) {
        for (const report of [0, 1, 2]) {
            const reports = incoming.map((list, k) => damagedPasses(list, backward, k === report ? damage : null));
            const outcome = assertSameAsFullReplay(runText(n, reports), name + ' in report ' + report);
            assert.equal(outcome.run.sort, 'other', name + ' in report ' + report);
            if (report === 0 && departs.place !== null) {
                assert.equal(outcome.run.departure.pass, departs.pass, name);
                assert.equal(outcome.run.departure.place, departs.place, name);
            }
        }
    }
    // A value of the settled tail changed after a pass: refused at the
    // sorted list, where it departed kept. One above 65535 has the parser
    // keep the values in Int32Arrays from that pass on.
    for (const added of [100, 70000]) {
        const lost = damagedPasses(incoming[0], false, null);
        for (const later of lost.passes.slice(3)) {
            later.values[n - 1] += added;
        }
        const outcome = assertSameAsFullReplay(runText(n, [lost, damagedPasses(incoming[1], false), damagedPasses(incoming[2], false)]), 'a value lost, ' + added);
        assert.equal(outcome.error.refusal, 'values-lost');
        assert.deepEqual([outcome.run.departure.pass, outcome.run.departure.place], [3, n - 1]);
    }
});

// ---- Stages.

// A pass that stops after its first exchange: a sort the page does not
// know, making a pass for each pair in the wrong order and one more.
function oneExchangePasses(incoming) {
    const list = incoming.slice();
    const passes = [];
    let compares = 0;
    let swaps = 0;
    let exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (let j = 0; j + 1 < list.length && !exchanged; j++) {
            compares++;
            if (list[j] > list[j + 1]) {
                [list[j], list[j + 1]] = [list[j + 1], list[j]];
                swaps++;
                exchanged = true;
            }
        }
        passes.push({ values: list.slice(), compares, swaps });
    }
    return { incoming, passes };
}

// Every stage of every report as the text prints it: the incoming list,
// each trace line's list and counts, the sorted list.
function printedStages(text) {
    return TITLES.map((title) => {
        const lines = support.reportLines(text, title);
        const values = (line) => line.split(', ').filter((v) => v !== '').map(Number);
        const stages = [{ values: values(lines[3]), compares: 0, swaps: 0 }];
        for (const line of lines.filter((l) => l.startsWith('End of Pass #'))) {
            const [list, counts] = line.slice(line.indexOf(': ') + 2).split('compares =');
            const [compares, swaps] = counts.split(', swaps = ').map(Number);
            stages.push({ values: values(list), compares, swaps });
        }
        const sorted = lines[lines.findIndex((l) => l.startsWith('Our Bubblesort of ')) + 1];
        const last = stages[stages.length - 1];
        stages.push({ values: values(sorted), compares: last.compares, swaps: last.swaps });
        return stages;
    });
}

test('a report keeps every stage of a run with more passes than N + 2 stages hold', () => {
    const wide = [70000, 3, 65536, 2, 1, 0];
    const cases = [
        // Until-quiet's copy makes its one pass whatever N: at N = 0 its
        // report has three stages, where N + 2 is two.
        { name: 'until-quiet at N = 0', text: support.runCopy('until-quiet', 0), sort: 'until-quiet' },
        { name: 'until-quiet at N = -2', text: support.runCopy('until-quiet', -2), sort: 'until-quiet' },
        { name: 'a pass to each exchange, N = 7', text: runText(7, [[7, 6, 5, 4, 3, 2, 1], [3, 1, 2, 7, 5, 6, 4], [1, 2, 3, 4, 5, 6, 7]].map(oneExchangePasses)), sort: 'other' },
        // Values above 65535 from the first: the stages in an Int32Array.
        { name: 'the same with wide values', text: runText(6, [wide, wide.slice().reverse(), wide.slice().sort((a, b) => a - b)].map(oneExchangePasses)), sort: 'other' },
    ];
    for (const { name, text, sort } of cases) {
        const outcome = RunParser.parseRun(text);
        assert.equal(outcome.ok, true, name + ': ' + (outcome.ok ? '' : outcome.error.message));
        assert.equal(outcome.run.sort, sort, name);
        assert.ok(outcome.run.reports.some((r) => r.stageCount > r.count + 2), name + ': a report of more stages than N + 2');
        const printed = printedStages(text);
        outcome.run.reports.forEach((report, k) => {
            const expected = printed[k];
            assert.equal(report.stageCount, expected.length, name + ': ' + TITLES[k]);
            const stages = expected.map((_, s) => ({
                values: [...Stages.stageValues(report, s)],
                compares: report.compares[s],
                swaps: report.swaps[s],
            }));
            assert.deepEqual(stages, expected, name + ': ' + TITLES[k]);
        });
    }
});
