// The questions the class answered under node: grouped by N, list, sort,
// report, steps, stage and kind, never by clock; each student's latest
// answer there; the most missed, shown apart from wrong; and the spread of
// one question with its right answers.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const Q = require('../logic/room-questions.js');
const { QUESTION, open, answer, heartbeat, growthRow } = require('./room-items.js');

function questionsOf(items) {
    const questions = Q.createQuestions();
    for (const item of items) {
        questions.add(item);
    }
    return questions;
}

function missedCounts(questions, limit = 10) {
    return questions.mostMissed(limit).map((row) => [row.question.stage, row.missed, row.wrong, row.shown, row.answered]);
}

test('two answers are one question when all but the clock is the same', () => {
    const first = answer('a', 0, 'wrong', 4);
    const cases = [
        ['another clock, the same list', { clock: 5 }, 1],
        ['another N', { n: 16 }, 2],
        ['another list', { list: 'fedcba9876543210' }, 2],
        ['another sort', { sort: 'shrinking' }, 2],
        ['another report', { report: 'random' }, 2],
        ['another steps', { steps: 'compares' }, 2],
        ['another stage', { stage: 4 }, 2],
        ['another kind', { kind: 'report-swaps' }, 2],
    ];
    for (const [what, other, groups] of cases) {
        const questions = questionsOf([first, answer('b', 0, 'wrong', 4, other)]);
        assert.equal(questions.size(), groups, what);
        assert.deepEqual(questions.mostMissed(10).map((row) => row.missed), groups === 1 ? [2] : [1, 1], what);
    }
    // The question kept is the first's, without its clock.
    assert.deepEqual(questionsOf([first]).mostMissed(1)[0].question,
        { n: 8, list: QUESTION.list, sort: 'plain', report: 'worst', steps: 'passes', stage: 3, kind: 'pass-swaps', count: null });
});

test('a growth series asks two questions of each report: compares and swaps', () => {
    const questions = questionsOf([
        growthRow('a', 0, 'worst', 'compares', '(N-1)²', 'wrong'),
        growthRow('a', 0, 'worst', 'swaps', 'N²', 'wrong'),
        growthRow('b', 0, 'worst', 'swaps', 'N(N-1)/2', 'right'),
        growthRow('c', 0, 'worst', 'swaps', 'N²', 'wrong', 2048),
    ]);
    assert.deepEqual(questions.mostMissed(10).map((row) => [row.question.n, row.question.count, row.missed, row.answered]),
        [[1024, 'compares', 1, 1], [1024, 'swaps', 1, 2], [2048, 'swaps', 1, 1]]);
    const swaps = questions.mostMissed(10)[1];
    assert.deepEqual(swaps.question, { n: 1024, list: null, sort: null, report: 'worst', steps: null, stage: null,
        kind: 'growth', count: 'swaps' });
    // The count is the question's: an answer is its choice.
    assert.deepEqual(questions.spread(swaps.key).answers, [
        { answer: 'N²', students: 1, right: false }, { answer: 'N(N-1)/2', students: 1, right: true }]);
});

test('each student\'s latest answer there counts, missed being wrong or shown, shown apart', () => {
    const cases = [
        ['wrong, then right', [answer('a', 0, 'wrong', 5), answer('a', 1, 'right', 4)], []],
        ['right, then wrong', [answer('a', 0, 'right', 4), answer('a', 1, 'wrong', 5)], [[3, 1, 1, 0, 1]]],
        ['wrong, then shown', [answer('a', 0, 'wrong', 5), answer('a', 1, 'shown')], [[3, 1, 0, 1, 1]]],
        ['three students', [answer('a', 0, 'wrong', 5), answer('b', 0, 'shown'), answer('c', 0, 'right', 4)],
            [[3, 2, 1, 1, 3]]],
        ['all right', [answer('a', 0, 'right', 4), answer('b', 0, 'right', 4)], []],
        ['openings and heartbeats are no answers', [open('a', 0), heartbeat('a', 1)], []],
    ];
    for (const [what, items, rows] of cases) {
        assert.deepEqual(missedCounts(questionsOf(items)), rows, what);
    }
});

test('the most missed first; of as many, the one that came to it first; as many as asked', () => {
    const at = (stage) => ({ stage });
    const questions = questionsOf([
        answer('a', 0, 'wrong', 9, at(1)),
        answer('a', 0, 'wrong', 9, at(2)),
        answer('b', 0, 'shown', null, at(2)),
        answer('a', 0, 'wrong', 9, at(3)),
        answer('b', 0, 'wrong', 9, at(1)),
        answer('c', 0, 'wrong', 9, at(4)),
    ]);
    // Stage 2 came to two before stage 1 did.
    assert.deepEqual(missedCounts(questions), [[2, 2, 1, 1, 2], [1, 2, 2, 0, 2], [3, 1, 1, 0, 1], [4, 1, 1, 0, 1]]);
    assert.deepEqual(missedCounts(questions, 3).map((row) => row[0]), [2, 1, 3]);
    // One missed less: stage 2 goes behind those it now equals.
    questions.add(answer('b', 0, 'right', 3, at(2)));
    assert.deepEqual(missedCounts(questions).map((row) => row[0]), [1, 3, 4, 2]);
    assert.deepEqual(Q.createQuestions().mostMissed(5), []);
});

test('the spread: how many gave each answer, most first, the shown apart, and which are right', () => {
    const questions = questionsOf([
        answer('a', 0, 'wrong', 5),
        answer('b', 0, 'right', 4),
        answer('c', 0, 'wrong', 6),
        answer('d', 0, 'shown'),
        answer('e', 0, 'wrong', 6),
        // A's latest is 4, right.
        answer('a', 0, 'right', 4),
        answer('f', 0, 'wrong', 5),
    ]);
    const key = questions.mostMissed(1)[0].key;
    const spread = questions.spread(key);
    // 4 and 6 were each given by two, 4 first (a gave 5 first, then 4).
    assert.deepEqual(spread.answers, [
        { answer: '4', students: 2, right: true },
        { answer: '6', students: 2, right: false },
        { answer: '5', students: 1, right: false },
    ]);
    assert.deepEqual([spread.answered, spread.missed, spread.wrong, spread.shown], [6, 4, 3, 1]);
    assert.equal(questions.spread('["nothing"]'), null);
});

test('the spread: how many students\' latest answers fit each misconception, in the keys\' order', () => {
    const named = (misconception) => ({ misconception });
    const questions = questionsOf([
        // The first given is the last key.
        answer('e', 0, 'wrong', 1, named('one-exchange')),
        answer('a', 0, 'wrong', 7, named('early-exit both until-quiet')),
        answer('b', 0, 'wrong', 28, named('shrinking')),
        answer('c', 0, 'wrong', 7, named('early-exit both')),
        answer('d', 0, 'wrong', 50),
        // B's latest is right: its misconception no longer counts.
        answer('b', 0, 'right', 49),
        answer('f', 0, 'shown'),
    ]);
    const spread = questions.spread(questions.mostMissed(1)[0].key);
    assert.deepEqual(spread.misconceptions, [
        { key: 'early-exit', students: 2 }, { key: 'both', students: 2 }, { key: 'until-quiet', students: 1 },
        { key: 'one-exchange', students: 1 },
    ]);
    const none = questionsOf([answer('a', 0, 'wrong', 5)]);
    assert.deepEqual(none.spread(none.mostMissed(1)[0].key).misconceptions, []);
});

test('a spread whose question nobody got right marks no answer right', () => {
    const questions = questionsOf([answer('a', 0, 'wrong', 'no', { kind: 'exchange', steps: 'compares' }),
        answer('b', 0, 'shown', null, { kind: 'exchange', steps: 'compares' })]);
    const spread = questions.spread(questions.mostMissed(1)[0].key);
    assert.deepEqual(spread.answers, [{ answer: 'no', students: 1, right: false }]);
    assert.equal(spread.shown, 1);
});
