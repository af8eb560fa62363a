// The compare replay and the early-stop note under node: every compare of
// every sort the page replays, against the tests' own model of that sort.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');

const support = require('./support.js');
const Replay = require('../logic/replay.js');
const RunParser = require('../logic/run-parser.js');
const Sorts = require('../logic/sorts.js');

const run8 = support.dataRun('run-8.txt');
const TITLES = ['worst Case:', 'Random Case:', 'Best Case:'];

function parsed(text) {
    const result = RunParser.parseRun(text);
    assert.ok(result.ok, result.ok ? '' : result.error.message);
    return result.run;
}

for (const sort of Sorts.KEYS) {
    test('every compare of ' + sort + ' replayed as the model makes it: pair, values before, outcome, swaps, list after', () => {
        const run = parsed(support.remakeRun(run8, sort));
        assert.equal(run.sort, sort);
        run.reports.forEach((report, r) => {
            const incoming = support.incomingList(run8, TITLES[r]);
            const model = support.modelSort(incoming, sort);
            const list = new Int32Array(report.count);
            const last = report.compares[report.hasSorted ? report.stageCount - 2 : report.stageCount - 1];
            assert.equal(last, model.steps.length);
            for (let k = 1; k <= last; k++) {
                const step = Replay.replayCompare(report, sort, k, list);
                const expected = model.steps[k - 1];
                const before = k === 1 ? incoming : model.steps[k - 2].values;
                const where = TITLES[r] + ' compare ' + k;
                assert.deepEqual([step.pass, step.j, step.left, step.right, step.exchanged, step.swaps],
                    [expected.pass, expected.j, before[expected.j], before[expected.j + 1], expected.exchanged, expected.swaps], where);
                assert.deepEqual(Array.from(list), expected.values, where);
                assert.deepEqual(Array.from(Replay.listBefore(step, list)), before, where);
            }
        });
    });
}

test('the early-stop note: at the first pass without exchange of a run with the plain pass\'s lists, and nowhere else', () => {
    const run = parsed(run8);
    const random = run.reports[1];
    const quiet = Sorts.firstQuietPass(random);
    assert.equal(quiet, 4);
    const after = random.passes - 1 - quiet;
    assert.equal(Replay.earlyStopNote(random, 'plain', quiet), 'Pass 4 makes no exchange: the sort that stops after a pass without exchange ' +
        'ends with it. The plain sort still makes ' + after + ' passes and ' + after * 7 + ' compares after it.');
    assert.equal(Replay.earlyStopNote(random, 'plain', quiet - 1), '');
    assert.equal(Replay.earlyStopNote(random, 'from-back', quiet), '', 'a pass from the back makes other lists');
    // The worst case's only pass without exchange would be the one after the last.
    assert.equal(Replay.earlyStopNote(run.reports[0], 'plain', 6), '');
});
