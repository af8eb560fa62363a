// A compare stage replayed from the printed list before its pass, as the
// run's sort makes it, and the note said at the first pass without exchange.
// No DOM: app.js draws what these return, and predict mode's questions read
// their answers from the same replay.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const Sorts = globalThis.Sorts || require('./sorts.js');
    const Stages = globalThis.Stages || require('./stages.js');
    const plural = Shared.plural;

    // Compare stage k (k ≥ 1) of `report`, made by `sort`, replayed into
    // `list` (an Int32Array of N values), which then holds the list after
    // it: the pass, the compare's place in its pass `t`, the pair (its left
    // place j) and its values before the compare, whether it was exchanged,
    // the compares in the pass, the places settled and the swaps after it.
    // Only a sort the page knows is replayed: for any other, the run's
    // compares are not known, and none is made up.
    function replayCompare(report, sort, k, list) {
        if (Sorts.about(sort).pass === undefined) {
            throw new Error('the compares of a sort the page does not know are not replayed');
        }
        let s = 0;
        while (report.compares[s + 1] < k) {
            s++;
        }
        const kind = Sorts.about(sort).pass;
        const count = report.count;
        list.set(Stages.stageValues(report, s));
        const t = k - report.compares[s] - 1;
        const j = Sorts.pairAt(sort, count, t);
        // The pass's compares before this one, then this one.
        const before = Sorts.replayPass(list, kind, t);
        const left = list[j];
        const right = list[j + 1];
        const exchanged = Sorts.replayPass(list, kind, t + 1, t) === 1;
        return {
            pass: s,
            t,
            j,
            left,
            right,
            exchanged,
            inPass: report.compares[s + 1] - report.compares[s],
            settled: Sorts.settledInPass(sort, count, s, j),
            swaps: report.swaps[s] + before + (exchanged ? 1 : 0),
        };
    }

    // The list before the compare that `step` replayed into `after`.
    function listBefore(step, after) {
        const list = Int32Array.from(after);
        list[step.j] = step.left;
        list[step.j + 1] = step.right;
        return list;
    }

    // Said at the first pass without exchange, where a sort that stops after
    // such a pass ends: for a run whose lists are the plain pass's.
    function earlyStopNote(report, sort, pass) {
        if (Sorts.about(sort).pass !== 'plain' || pass !== Sorts.firstQuietPass(report) || pass >= report.passes) {
            return '';
        }
        const after = report.passes - 1 - pass;
        const text = 'Pass ' + pass + ' makes no exchange: the sort that stops after a pass without exchange ends with it.';
        if (after === 0) {
            return text + ' It is the last pass anyway.';
        }
        return text + ' The plain sort still makes ' + plural(after, 'pass', 'passes') + ' and ' +
            plural(after * (report.count - 1), 'compare') + ' after it.';
    }

    Shared.publish('Replay', { replayCompare, listBefore, earlyStopNote }, typeof module === 'object' ? module : null);
})();
