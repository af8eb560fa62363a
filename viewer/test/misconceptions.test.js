// A wrong answer named (misconceptions.js) under node: each sort's counts
// held to the tests' own model of the sorts (support.modelSort), the keys a
// pass's, a report's and a compare's answer fits, the sentence told, and
// the rules that keep it from guessing.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');

const support = require('./support.js');
const Misconceptions = require('../logic/misconceptions.js');
const ResultRules = require('../logic/result-rules.js');
const Sorts = require('../logic/sorts.js');

const ASCENDING = [1, 2, 3, 4, 5, 6, 7, 8];
const DESCENDING = [8, 7, 6, 5, 4, 3, 2, 1];
const RANDOM = [7, 7, 4, 7, 2, 4, 7, 5]; // run-8.txt's random report: equal values
const FROM_BACK_SORTS = Sorts.KEYS.filter((key) => key.startsWith('from-back'));

test('the keys: the sorts\' own, in their order, then one-exchange; the same list the server takes', () => {
    assert.deepEqual(Misconceptions.KEYS, [...Sorts.KEYS, 'one-exchange']);
    assert.deepEqual(ResultRules.MISCONCEPTIONS, Misconceptions.KEYS);
});

test('a report\'s totals: every sort run whole on its incoming list makes what the tests\' model of it makes', () => {
    for (const incoming of [ASCENDING, DESCENDING, RANDOM, [2, 1], [1, 1], [3, 1, 2], [2, 2, 1, 1, 3]]) {
        const counts = Misconceptions.reportCounts(incoming);
        for (const sort of Sorts.KEYS) {
            const model = support.modelSort(incoming, sort);
            assert.deepEqual(counts[sort], { compares: model.compares, swaps: model.swaps }, sort + ' on ' + incoming);
        }
    }
});

test('one exchange a pass: the largest value of the part not yet settled moved to its end, when it is not there', () => {
    for (const [incoming, swaps] of [[ASCENDING, 0], [DESCENDING, 4], [RANDOM, 4], [[2, 1], 1], [[1, 1], 0]]) {
        assert.deepEqual(Misconceptions.reportCounts(incoming)['one-exchange'], { compares: null, swaps }, String(incoming));
    }
});

test('at N = 8 on the ascending list, a report\'s compares: 28 is the pass that shrinks, 7 the early stop and both, 0 and 50 nothing', () => {
    const counts = Misconceptions.reportCounts(ASCENDING);
    const fits = (said) => Misconceptions.reportFits(counts, 'compares', said);
    assert.deepEqual(fits(28), ['shrinking', 'from-back-shrinking']);
    assert.deepEqual(fits(7), ['early-exit', 'both', 'until-quiet', 'from-back-early-exit', 'from-back-both', 'from-back-until-quiet']);
    assert.deepEqual(fits(0), []);
    assert.deepEqual(fits(50), []);
});

test('a pass: each sort\'s pass #i on the list before it as printed, in the keys\' order', () => {
    const cases = [
        // The pass from the back exchanges only 3 and 1; one exchange moves 3 to the end.
        { before: [3, 1, 2], pass: 0, said: 1, keys: [...FROM_BACK_SORTS, 'one-exchange'] },
        { before: [3, 1, 2], pass: 0, said: 2, keys: ['plain', 'shrinking', 'early-exit', 'both', 'equal', 'until-quiet'] },
        // Pass #1 of a run from the back: the forward pass that shrinks
        // leaves out the 3 and 1 it has not settled.
        { before: [0, 2, 3, 1], pass: 1, said: 1, keys: ['plain', 'early-exit', 'equal', 'until-quiet'] },
        { before: [0, 2, 3, 1], pass: 1, said: 0, keys: ['shrinking', 'both', 'one-exchange'] },
        // Equal neighbours: >= exchanges the two 2s as well (the pass from
        // the back carries the 1 past both).
        { before: [2, 2, 1], pass: 0, said: 2, keys: ['equal', ...FROM_BACK_SORTS] },
        { before: [4, 4, 4], pass: 1, said: 2, keys: ['equal'] },
        { before: [4, 4, 4], pass: 1, said: 1, keys: [] },
    ];
    for (const { before, pass, said, keys } of cases) {
        assert.deepEqual(Misconceptions.passFits(before, pass, said), keys, before + ' pass #' + pass + ', ' + said);
    }
});

test('a compare: the sorts whose test says that of the pair', () => {
    const notEqual = Sorts.KEYS.filter((key) => key !== 'equal');
    const cases = [
        { pair: { left: 5, right: 5 }, said: 'yes', keys: ['equal'] },
        { pair: { left: 5, right: 5 }, said: 'no', keys: notEqual },
        { pair: { left: 6, right: 5 }, said: 'yes', keys: Sorts.KEYS },
        { pair: { left: 4, right: 5 }, said: 'yes', keys: [] },
    ];
    for (const { pair, said, keys } of cases) {
        assert.deepEqual(Misconceptions.compareFits(pair, said), keys, pair.left + ' and ' + pair.right + ', ' + said);
    }
});

test('the sentence: the right answer, what the simplest sorts that fit make, and how the run\'s sort differs', () => {
    const cases = [
        { keys: ['early-exit', 'both', 'until-quiet', 'from-back-early-exit'], said: 7, right: 49, sort: 'plain',
            text: '49 is right. 7 is what a sort that stops after a pass without exchange makes: this pass has no such stop.' },
        { keys: ['shrinking', 'from-back-shrinking'], said: 28, right: 49, sort: 'plain',
            text: '49 is right. 28 is what a sort that stops each pass before the settled part makes: this pass compares the settled part too.' },
        { keys: ['from-back-early-exit'], said: 3, right: 5, sort: 'plain',
            text: '5 is right. 3 is what a sort that passes from the back and stops after a pass without exchange makes: ' +
                'this pass goes from the front, and this pass has no such stop.' },
        { keys: ['equal'], said: 'yes', right: 'no', sort: 'plain', kind: 'exchange',
            text: 'No is right. Yes is what a sort that exchanges equal neighbours too does: this pass leaves equal neighbours as they are.' },
        // A compare turns on the test alone, a pass on how it goes.
        { keys: ['equal'], said: 'yes', right: 'no', sort: 'from-back-both', kind: 'exchange',
            text: 'No is right. Yes is what a sort that exchanges equal neighbours too does: this pass leaves equal neighbours as they are.' },
        { keys: ['plain'], said: 'no', right: 'yes', sort: 'equal', kind: 'exchange',
            text: 'Yes is right. No is what the plain sort does: this pass exchanges equal neighbours too.' },
        { keys: ['plain', 'early-exit'], said: 3, right: 2, sort: 'from-back-early-exit', kind: 'pass-swaps',
            text: '2 is right. 3 is what the plain sort makes: this pass goes from the back.' },
        { keys: ['plain', 'shrinking'], said: 49, right: 7, sort: 'early-exit',
            text: '7 is right. 49 is what the plain sort makes: this sort stops after a pass without exchange.' },
        { keys: ['from-back', 'one-exchange'], said: 1, right: 2, sort: 'plain',
            text: '2 is right. 1 is what a sort that passes from the back makes, and what a sort that makes one exchange a pass, ' +
                'moving the largest value to the end at once makes: this pass goes from the front, and this pass exchanges each pair ' +
                'it finds out of order.' },
        { keys: ['until-quiet'], said: 8, right: 7, sort: 'early-exit',
            text: '7 is right. 8 is what a sort that makes passes until one makes no exchange makes: this sort makes N-1 passes at most.' },
        { keys: ['shrinking'], said: 2, right: 3, sort: 'other', text: '3 is right. 2 is what a sort that stops each pass before the settled part makes.' },
    ];
    for (const { keys, said, right, sort, kind = 'report-compares', text } of cases) {
        assert.equal(Misconceptions.sentence(keys, said, right, sort, kind), text, keys.join(' ') + ' in a run of ' + sort);
    }
});

// A namer on run-8's incoming lists, and a report whose pass #0 went from
// the back: its list before pass #1.
function namer(sort = 'plain') {
    const lists = { best: [ASCENDING], worst: [DESCENDING], random: [RANDOM], back: [[2, 3, 1, 0], [0, 2, 3, 1]] };
    return Misconceptions.createNamer({ sort, listOf: (report, stage) => Int32Array.from(lists[report][stage]) });
}

const reportQuestion = (report, kind) => ({ kind, place: { report, steps: 'passes', stage: 0 } });
const passQuestion = (report, stage) => ({ kind: 'pass-swaps', place: { report, steps: 'passes', stage } });
const compareQuestion = (report, stage, left, right) => ({ kind: 'exchange', place: { report, steps: 'compares', stage },
    pair: { at: 0, left, right } });

test('never a guess: nothing for a right answer, for 0, or for Show me; a report\'s totals and a pass named at once', () => {
    const cases = [
        { question: reportQuestion('best', 'report-compares'), said: 7, right: 49,
            keys: ['early-exit', 'both', 'until-quiet', 'from-back-early-exit', 'from-back-both', 'from-back-until-quiet'] },
        { question: reportQuestion('best', 'report-compares'), said: 28, right: 49, keys: ['shrinking', 'from-back-shrinking'] },
        { question: reportQuestion('best', 'report-compares'), said: 49, right: 49, keys: null },
        { question: reportQuestion('best', 'report-compares'), said: 50, right: 49, keys: null },
        { question: reportQuestion('best', 'report-swaps'), said: 0, right: 0, keys: null },
        { question: reportQuestion('worst', 'report-swaps'), said: 4, right: 28, keys: ['one-exchange'] },
        { question: passQuestion('worst', 1), said: 1, right: 7, keys: ['one-exchange'] },
        { question: passQuestion('back', 2), said: 1, right: 2, keys: ['plain', 'early-exit', 'equal', 'until-quiet'] },
        // The pass that shrinks makes 0 of it, and 0 is never named.
        { question: passQuestion('back', 2), said: 0, right: 2, keys: null },
        { question: reportQuestion('random', 'report-swaps'), said: 'shown', right: 13, keys: null },
    ];
    for (const { question, said, right, keys } of cases) {
        const named = namer().name(question, said, right);
        assert.deepEqual(named && named.keys, keys, question.kind + ' ' + question.place.report + ', ' + said);
    }
});

test('a compare\'s yes or no is named only once two answers of the same report fit the same key', () => {
    const names = namer();
    const steps = [
        { question: compareQuestion('random', 1, 7, 7), said: 'yes', keys: null },
        { question: compareQuestion('worst', 3, 5, 5), said: 'yes', keys: null }, // another report's first
        { question: compareQuestion('random', 4, 6, 2), said: 'no', keys: null }, // fits no sort
        { question: compareQuestion('random', 9, 4, 4), said: 'yes', keys: ['equal'] },
        { question: compareQuestion('random', 12, 7, 7), said: 'yes', keys: ['equal'] },
    ];
    for (const { question, said, keys } of steps) {
        const named = names.name(question, said, said === 'yes' ? 'no' : 'yes');
        assert.deepEqual(named && named.keys, keys, question.place.report + ' compare ' + question.place.stage);
    }
});

test('the feedback\'s sentence of a named answer', () => {
    const named = namer().name(reportQuestion('best', 'report-compares'), 7, 49);
    assert.equal(named.text, '49 is right. 7 is what a sort that stops after a pass without exchange makes: this pass has no such stop.');
});

test('a pass made by hand: the sorts whose pass makes the same exchanges, in the run\'s buttons; nothing for none made', () => {
    const FORWARD_SORTS = Sorts.KEYS.filter((key) => !key.startsWith('from-back'));
    const made = (before, stage, sort, said, right) => {
        const lists = { worst: [before, before] };
        const named = Misconceptions.createNamer({ sort, listOf: (report, k) => Int32Array.from(lists[report][k]) })
            .name({ kind: 'pass-list', place: { report: 'worst', steps: 'passes', stage } }, said, right);
        return named && named.keys;
    };
    const cases = [
        // The descending list made from the back in a run whose pass goes from the front.
        ['from the back', DESCENDING, 1, 'plain', '6 5 4 3 2 1 0', '0 1 2 3 4 5 6', FROM_BACK_SORTS],
        // From the front where the pass goes from the back: its buttons are the right places.
        ['from the front in a run from the back', DESCENDING, 1, 'from-back', '1 2 3 4 5 6 7', '7 6 5 4 3 2 1', FORWARD_SORTS],
        ['equal neighbours exchanged', [2, 2, 1], 1, 'plain', '0 1', '1', ['equal']],
        // Pass #1 of four: the shrinking pass leaves the last compare out.
        ['the settled part left out', [2, 1, 3, 0], 2, 'plain', '0', '0 2', ['shrinking', 'both']],
        ['no exchange made', DESCENDING, 1, 'plain', '', '0 1 2 3 4 5 6', null],
        ['the right exchanges', DESCENDING, 1, 'plain', '0 1 2 3 4 5 6', '0 1 2 3 4 5 6', null],
        ['a run of a sort the page does not know', DESCENDING, 1, 'other', '6 5 4 3 2 1 0', null, null],
    ];
    for (const [why, before, stage, sort, said, right, keys] of cases) {
        assert.deepEqual(made(before, stage, sort, said, right), keys, why);
    }
    const named = Misconceptions.createNamer({ sort: 'plain', listOf: () => Int32Array.from(DESCENDING) })
        .name({ kind: 'pass-list', place: { report: 'worst', steps: 'passes', stage: 1 } }, '6 5 4 3 2 1 0', '0 1 2 3 4 5 6');
    assert.equal(named.text, 'Your exchanges are what a sort that passes from the back makes: this pass goes from the front.');
});
