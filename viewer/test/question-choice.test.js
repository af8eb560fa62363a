// Which question's spread the teacher's view shows, under node: the most
// missed until one is chosen, kept once its right answer is shown, the right
// answer hidden when another is chosen.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { createChoice } = require('../logic/question-choice.js');

test('the question shown and its right answer, step by step', () => {
    const choice = createChoice();
    // [what is done, the most missed then, the question shown, revealed]
    const steps = [
        ['nothing missed yet', () => {}, null, null, false],
        ['the most missed, by default', () => {}, 'A', 'A', false],
        ['it follows the most missed', () => {}, 'B', 'B', false],
        ['shown: the question stays', (top) => choice.toggleReveal(top), 'B', 'B', true],
        ['another most missed changes nothing', () => {}, 'C', 'B', true],
        ['the same chosen again: still shown', (top) => choice.choose('B', top), 'C', 'B', true],
        ['another chosen: hidden again', (top) => choice.choose('A', top), 'C', 'A', false],
        ['shown', (top) => choice.toggleReveal(top), 'C', 'A', true],
        ['hidden by pressing again', (top) => choice.toggleReveal(top), 'C', 'A', false],
        ['a new class: the most missed again', () => choice.reset(), 'D', 'D', false],
        ['nothing to show: nothing revealed', (top) => {
            choice.reset();
            choice.toggleReveal(top);
        }, null, null, false],
    ];
    for (const [what, act, top, shown, revealed] of steps) {
        act(top);
        assert.deepEqual([choice.current(top), choice.revealed()], [shown, revealed], what);
    }
});
