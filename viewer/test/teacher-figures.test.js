// The words of the teacher's view under node: scores with shown apart,
// where a student is, a question, how many missed it, a spread's lines.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const F = require('../logic/teacher-figures.js');

test('a score tells right, wrong and shown apart, in words', () => {
    const cases = [
        [{ right: 3, wrong: 1, shown: 2 }, '3 right, 1 wrong, 2 shown'],
        [{ right: 0, wrong: 0, shown: 1 }, '0 right, 0 wrong, 1 shown'],
        [{ right: 0, wrong: 0, shown: 0 }, 'none yet'],
        [undefined, 'none yet'],
    ];
    for (const [score, text] of cases) {
        assert.equal(F.scoreText(score), text);
    }
});

test('where a student is', () => {
    const cases = [
        [{ report: 'worst', steps: 'passes', stage: 3 }, 'worst report, pass steps, stage 3'],
        [{ report: 'random', steps: 'compares', stage: 0 }, 'random report, compare steps, stage 0'],
        [{ report: 'best', steps: 'passes', stage: null }, 'best report, pass steps, predictions ended'],
        [null, 'no question yet'],
    ];
    for (const [where, text] of cases) {
        assert.equal(F.whereText(where), text);
    }
});

test('a question, its row of the most missed, and the lines of its spread', () => {
    const question = { n: 8, list: '0123456789abcdef', sort: 'plain', report: 'worst', steps: 'passes', stage: 3,
        kind: 'pass-swaps', count: null };
    const cases = [
        [question, 'N = 8, worst report, plain sort, pass steps, stage 3: Exchanges of a pass'],
        [{ ...question, report: 'random', steps: 'compares', kind: 'exchange' },
            'N = 8, random report (list 012345), plain sort, compare steps, stage 3: Exchange or not (compare steps)'],
        [{ n: 1024, list: null, sort: null, report: 'best', steps: null, stage: null, kind: 'growth', count: 'swaps' },
            'N up to 1024, best report, swaps: How the counts grow'],
    ];
    for (const [asked, text] of cases) {
        assert.equal(F.questionText(asked), text);
    }
    assert.equal(F.missedText({ missed: 7, answered: 12, wrong: 4, shown: 3 }), '7 of 12 missed: 4 wrong, 3 shown');
    assert.equal(F.answerText({ answer: '12', students: 1 }), '12: 1 student');
    assert.equal(F.answerText({ answer: 'yes', students: 4 }), 'yes: 4 students');
    assert.equal(F.shownText(2), 'Shown the answer (Show me): 2 students');
    assert.equal(F.misconceptionText({ key: 'early-exit', students: 1 }), 'Fit early-exit: 1 student');
    assert.equal(F.countText('stuck', 3), '3 stuck');
    assert.equal(F.answerText({ answer: '', students: 2 }), 'no exchange: 2 students');
    assert.deepEqual(F.KINDS.map((kind) => kind.key), ['exchange', 'pass-swaps', 'report-compares', 'report-swaps', 'pass-list', 'order-code', 'growth']);
    assert.ok(F.KINDS.every((kind) => kind.title), 'each kind has its title');
});
