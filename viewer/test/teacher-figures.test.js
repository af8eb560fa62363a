// The teacher's view of the room's answers under node: a row per student, the
// share right of each kind, the stages most often missed, and their texts.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const F = require('../logic/teacher-figures.js');

const RUN = { n: 8, clock: 1700000000, sort: 'plain', report: 'worst', steps: 'passes' };

// A result as /teacher/results.json gives it.
function report(id, name, kind, right, asked, mistakes = [], run = {}) {
    return { id, name, ...RUN, ...run, kind, right, asked, mistakes, unlisted: 0 };
}

function growth(id, name, verdicts) {
    const questions = [];
    for (const r of ['worst', 'random', 'best']) {
        for (const count of ['compares', 'swaps']) {
            questions.push({ report: r, count, choice: 'square', verdict: verdicts.shift() || 'right' });
        }
    }
    return { id, name, n: 1024, clock: 1, sort: '', report: '', steps: '', kind: 'growth',
        right: questions.filter((q) => q.verdict === 'right').length, asked: 6, questions };
}

test('one row per student, in the order of their first result, never by address', () => {
    const results = [
        report('a', '', 'pass-swaps', 2, 7),
        report('b', 'Ada', 'pass-swaps', 5, 7),
        report('c', '', 'report-compares', 0, 1),
        report('a', '', 'pass-swaps', 6, 7),
        report('c', 'Grace', 'pass-swaps', 7, 7),
        growth('b', 'Ada', ['right', 'wrong']),
    ];
    const rows = F.students(results);
    assert.deepEqual(rows.map((row) => [row.id, row.label]), [['a', 'student 1'], ['b', 'Ada'], ['c', 'Grace']]);
    // The latest score of each kind.
    assert.deepEqual(rows[0].latest, { 'pass-swaps': { right: 6, asked: 7 } });
    assert.deepEqual(rows[2].latest, { 'report-compares': { right: 0, asked: 1 }, 'pass-swaps': { right: 7, asked: 7 } });
    assert.equal(F.growthText(rows[1].growth), '5 of 6 right; missed: worst swaps (chose N²)');
    assert.equal(rows[0].growth, null);
    assert.equal(F.growthText(null), '');
});

test('a student who names himself later keeps his place; the unnamed keep their numbers', () => {
    const results = [report('a', '', 'exchange', 1, 2), report('b', '', 'exchange', 1, 2)];
    assert.deepEqual(F.students(results).map((row) => row.label), ['student 1', 'student 2']);
    results.push(report('a', 'Alan', 'exchange', 2, 2));
    assert.deepEqual(F.students(results).map((row) => row.label), ['Alan', 'student 2']);
    // A name left empty later keeps the one given.
    results.push(report('a', '', 'exchange', 1, 2));
    assert.deepEqual(F.students(results).map((row) => row.label), ['Alan', 'student 2']);
});

test('the share right of each kind, over every result', () => {
    const results = [
        report('a', '', 'pass-swaps', 2, 7), report('b', '', 'pass-swaps', 5, 7),
        report('a', '', 'exchange', 3, 4), growth('a', '', ['wrong', 'wrong']),
    ];
    const shares = F.shares(results);
    assert.deepEqual(shares.map((share) => [share.kind, share.right, share.asked]), [
        ['exchange', 3, 4], ['pass-swaps', 7, 14], ['report-compares', 0, 0], ['report-swaps', 0, 0],
        ['growth', 4, 6],
    ]);
    assert.deepEqual(shares.map(F.shareText), ['75 % (3 of 4)', '50 % (7 of 14)', 'none asked', 'none asked',
        '67 % (4 of 6)']);
});

test('the stages most often missed: the same question of the same run, by students, with their answer', () => {
    const miss = (stage, answer) => ({ stage, answer });
    const results = [
        report('a', '', 'pass-swaps', 4, 7, [miss(3, '4'), miss(5, '1'), miss(6, 'shown')]),
        report('b', '', 'pass-swaps', 4, 7, [miss(3, '2'), miss(5, '1'), miss(1, '0')]),
        report('c', '', 'pass-swaps', 5, 7, [miss(3, '2'), miss(2, '3')]),
        // A student's latest answer there counts once.
        report('a', '', 'pass-swaps', 5, 7, [miss(3, '2'), miss(5, '1')]),
        // Another run, another kind, another clock: other places.
        report('d', '', 'pass-swaps', 6, 7, [miss(3, '9')], { clock: 5 }),
        report('d', '', 'report-swaps', 0, 1, [miss(3, '9')]),
        report('e', '', 'pass-swaps', 6, 7, [miss(3, '9')], { sort: 'shrinking' }),
    ];
    const missed = F.mostMissed(results);
    assert.deepEqual(missed.map((m) => [m.clock, m.sort, m.stage, m.kind, m.students, m.answer]), [
        [1700000000, 'plain', 3, 'pass-swaps', 3, '2'],
        [1700000000, 'plain', 5, 'pass-swaps', 2, '1'],
        [1700000000, 'plain', 6, 'pass-swaps', 1, 'shown'],
        [1700000000, 'plain', 1, 'pass-swaps', 1, '0'],
        [1700000000, 'plain', 2, 'pass-swaps', 1, '3'],
    ]);
    assert.equal(F.mostMissed(results, 10).length, 8);
    assert.equal(F.runText(missed[0]), 'N = 8, clock 1700000000, plain sort, worst report, pass steps');
    assert.equal(F.runText({ ...missed[0], steps: 'compares', report: 'best' }),
        'N = 8, clock 1700000000, plain sort, best report, compare steps');
});

// Each cell of a row of the most-missed table: a result that differs from
// another in one part of its run only is another place.
test('the most-missed rows: each part of the run, the stage, the kind, the students and the answer', async (t) => {
    const first = report('a', '', 'pass-swaps', 4, 7, [{ stage: 3, answer: '2' }]);
    const row = (result, students) => ({ n: result.n, clock: result.clock, sort: result.sort, report: result.report,
        steps: result.steps, stage: 3, kind: result.kind, students, answer: '2' });
    for (const [part, other] of [
        ['n', { n: 16 }], ['clock', { clock: 5 }], ['sort', { sort: 'shrinking' }], ['report', { report: 'random' }],
        ['steps', { steps: 'compares' }],
    ]) {
        await t.test('another ' + part, () => {
            const second = report('b', '', 'pass-swaps', 4, 7, [{ stage: 3, answer: '2' }], other);
            assert.deepEqual(F.mostMissed([first, second]), [row(first, 1), row(second, 1)]);
        });
    }
    await t.test('another kind', () => {
        const second = report('b', '', 'report-swaps', 0, 1, [{ stage: 3, answer: '2' }]);
        assert.deepEqual(F.mostMissed([first, second]), [row(first, 1), row(second, 1)]);
    });
    await t.test('the same place', () => {
        const second = report('b', '', 'pass-swaps', 4, 7, [{ stage: 3, answer: '2' }]);
        assert.deepEqual(F.mostMissed([first, second]), [row(first, 2)]);
    });
});

test('a tie goes to the answer and the stage that came first', () => {
    const results = [
        report('a', '', 'exchange', 0, 2, [{ stage: 4, answer: 'no' }, { stage: 9, answer: 'yes' }], { steps: 'compares' }),
        report('b', '', 'exchange', 0, 2, [{ stage: 9, answer: 'no' }, { stage: 4, answer: 'yes' }], { steps: 'compares' }),
    ];
    assert.deepEqual(F.mostMissed(results).map((m) => [m.stage, m.answer]), [[4, 'no'], [9, 'yes']]);
});

test('nothing yet', () => {
    assert.deepEqual(F.students([]), []);
    assert.deepEqual(F.mostMissed([]), []);
    assert.equal(F.scoreText(undefined), '');
    assert.equal(F.scoreText({ right: 3, asked: 4 }), '3 of 4');
});
