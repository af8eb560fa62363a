// The students of the class under node: their states at the server's now,
// at the edges of each rule, the stuck first, their names, where they are,
// and their scores with shown apart.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const S = require('../logic/room-students.js');
const { open, answer, heartbeat, end, growthRow } = require('./room-items.js');

// A clock far from the machine's, so that a state worked out at the
// browser's clock shows.
const T = Date.UTC(2001, 0, 1);
const s = (seconds) => T + seconds * 1000;

function studentsOf(items) {
    const students = S.createStudents();
    for (const item of items) {
        students.add(item);
    }
    return students;
}

test('the state of a student: the first of finished, away, stuck, answering that holds, at the edges', () => {
    const ends = [end('a', s(10), 'worst'), end('a', s(20), 'random'), end('a', s(30), 'best')];
    const cases = [
        // [what, items, now in seconds, stuck seconds, state]
        ['an event 59 s ago', [answer('a', s(0), 'right', 4)], 59, 60, 'answering'],
        ['no event for 60 s', [answer('a', s(0), 'right', 4)], 60, 60, 'away'],
        ['a question open 59 s, a heartbeat since', [open('a', s(0)), heartbeat('a', s(40))], 59, 60, 'answering'],
        ['a question open 60 s, a heartbeat since', [open('a', s(0)), heartbeat('a', s(40))], 60, 60, 'stuck'],
        ['the server\'s threshold, not a fixed one', [open('a', s(0)), heartbeat('a', s(20))], 30, 30, 'stuck'],
        ['just under the server\'s threshold', [open('a', s(0)), heartbeat('a', s(20))], 29, 30, 'answering'],
        ['away before stuck: open, no heartbeat', [open('a', s(0))], 60, 60, 'away'],
        ['answered: no question open', [open('a', s(0)), answer('a', s(50), 'wrong', 2)], 109, 60, 'answering'],
        ['open again after an answer', [open('a', s(0)), answer('a', s(5), 'right', 2), open('a', s(6)),
            heartbeat('a', s(46))], 66, 60, 'stuck'],
        ['the latest question opened counts', [open('a', s(0)), open('a', s(40)), heartbeat('a', s(80))], 99, 60,
            'answering'],
        ['an opening lost by a restart: open since the first heartbeat', [answer('a', s(0), 'right', 4),
            heartbeat('a', s(10)), heartbeat('a', s(30)), heartbeat('a', s(50))], 70, 60, 'stuck'],
        ['the same, a second before', [answer('a', s(0), 'right', 4), heartbeat('a', s(10)), heartbeat('a', s(30)),
            heartbeat('a', s(50))], 69, 60, 'answering'],
        ['a growth answer closes no question', [open('a', s(0)), growthRow('a', s(50), 'worst', 'compares', '(N-1)²', 'right')],
            60, 60, 'stuck'],
        ['an end closes the question', [open('a', s(0)), end('a', s(1), 'worst'), heartbeat('a', s(50))], 60, 60,
            'answering'],
        ['finished: an end for each of the run\'s reports', ends, 31, 60, 'finished'],
        ['finished beats away', ends, 3600, 60, 'finished'],
        ['finished beats stuck', [...ends, open('a', s(31)), heartbeat('a', s(80))], 100, 60, 'finished'],
        ['two reports of three ended', ends.slice(0, 2), 31, 60, 'answering'],
        ['one report ended twice is one report', [ends[0], ends[0], ends[1]], 31, 60, 'answering'],
        ['a run of one report', [end('a', s(0), 'random', 1)], 1, 60, 'finished'],
        ['a new run after the ends', [...ends, open('a', s(31), { clock: 5 })], 32, 60, 'answering'],
        ['a new sort is a new run', [...ends, open('a', s(31), { sort: 'shrinking' })], 32, 60, 'answering'],
        ['ends of two runs do not add up', [ends[0], ends[1], end('a', s(35), 'best', 3, { n: 16 })], 36, 60,
            'answering'],
    ];
    for (const [what, items, now, stuck, state] of cases) {
        assert.equal(studentsOf(items).list(s(now), stuck)[0].state, state, what);
    }
});

test('the stuck first, the others in the order of their first event, and the count of each state', () => {
    const students = studentsOf([
        answer('a', s(0), 'right', 4),
        open('b', s(1)), heartbeat('b', s(50)),
        answer('c', s(2), 'right', 4, {}, 'Grace'),
        open('d', s(2)), heartbeat('d', s(55)),
        answer('e', s(30), 'right', 4),
        answer('a', s(40), 'right', 4),
    ]);
    const at = s(62);
    assert.deepEqual(students.list(at, 60).map((row) => [row.label, row.state]), [
        ['student 2', 'stuck'], ['student 4', 'stuck'], ['student 1', 'answering'], ['Grace', 'away'],
        ['student 5', 'answering'],
    ]);
    assert.deepEqual(students.counts(at, 60), { finished: 0, away: 1, stuck: 2, answering: 2 });
    assert.deepEqual(S.createStudents().counts(at, 60), { finished: 0, away: 0, stuck: 0, answering: 0 });
});

test('a student is named by the latest name given, else "student K" by first appearance', () => {
    const cases = [
        ['no name', [answer('a', s(0), 'right', 1), answer('b', s(1), 'right', 1)], ['student 1', 'student 2']],
        ['named later, the place kept', [answer('a', s(0), 'right', 1), answer('b', s(1), 'right', 1),
            heartbeat('a', s(2), 'Alan')], ['Alan', 'student 2']],
        ['the latest name', [open('a', s(0), {}, 'Ada'), open('a', s(1), {}, 'Ada L.')], ['Ada L.']],
        ['an empty name keeps the one given', [open('a', s(0), {}, 'Ada'), open('a', s(1), {}, '')], ['Ada']],
        ['a name of null is none', [open('a', s(0), {}, null), open('b', s(0), {}, 'Bo')], ['student 1', 'Bo']],
        ['the named count in the places', [open('a', s(0), {}, 'Ada'), open('b', s(1))], ['Ada', 'student 2']],
    ];
    for (const [what, items, labels] of cases) {
        assert.deepEqual(studentsOf(items).list(s(2), 60).map((row) => row.label), labels, what);
    }
});

test('where a student is: the report, the steps and the stage of the latest question, or the report ended', () => {
    const cases = [
        ['nothing but a heartbeat', [heartbeat('a', s(0))], null],
        ['a question open', [open('a', s(0), { report: 'random', steps: 'compares', stage: 12 })],
            { report: 'random', steps: 'compares', stage: 12 }],
        ['answered', [open('a', s(0)), answer('a', s(1), 'right', 2, { stage: 4 })],
            { report: 'worst', steps: 'passes', stage: 4 }],
        ['ended', [answer('a', s(1), 'right', 2, { report: 'best' }), end('a', s(2), 'best')],
            { report: 'best', steps: 'passes', stage: null }],
        ['a growth series moves no one', [open('a', s(0)), growthRow('a', s(1), 'best', 'swaps', 'N', 'wrong')],
            { report: 'worst', steps: 'passes', stage: 3 }],
    ];
    for (const [what, items, where] of cases) {
        assert.deepEqual(studentsOf(items).list(s(2), 60)[0].where, where, what);
    }
});

test('the score of each kind, right, wrong and shown apart, growth too', () => {
    const students = studentsOf([
        answer('a', s(0), 'right', 4),
        answer('a', s(1), 'wrong', 5),
        answer('a', s(2), 'shown'),
        answer('a', s(3), 'shown', null, { kind: 'exchange', steps: 'compares' }),
        answer('a', s(4), 'right', 'yes', { kind: 'exchange', steps: 'compares' }),
        answer('a', s(5), 'wrong', 30, { kind: 'report-compares', stage: 7 }),
        growthRow('a', s(6), 'worst', 'compares', '(N-1)²', 'right'),
        growthRow('a', s(6), 'worst', 'swaps', 'N²', 'wrong'),
        open('b', s(6)),
    ]);
    const [a, b] = students.list(s(7), 60);
    assert.deepEqual(a.scores, {
        exchange: { right: 1, wrong: 0, shown: 1 },
        'pass-swaps': { right: 1, wrong: 1, shown: 1 },
        'report-compares': { right: 0, wrong: 1, shown: 0 },
        'report-swaps': { right: 0, wrong: 0, shown: 0 },
        'pass-list': { right: 0, wrong: 0, shown: 0 },
        'order-code': { right: 0, wrong: 0, shown: 0 },
        growth: { right: 1, wrong: 1, shown: 0 },
    });
    assert.deepEqual(Object.values(b.scores), Array(7).fill({ right: 0, wrong: 0, shown: 0 }));
    // What a list gave stays as it was when more comes.
    students.add(answer('a', s(8), 'right', 4));
    assert.deepEqual(a.scores['pass-swaps'], { right: 1, wrong: 1, shown: 1 });
});
