// A report's stages as the parser keeps them: stage 0 the incoming list,
// then a list a pass, then the sorted list, their values one after another
// in one typed array, with the compares and swaps after each. No DOM:
// run-parser.js fills them, app.js, sorts.js and replay.js read them.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');

    // A report of `count` values a list, `about` its entry in
    // Shared.REPORTS; `wide`, whether its values need an Int32Array (a value
    // of the run does not fit a Uint16Array).
    function newReport(about, n, count, wide) {
        // Room for the incoming list, a list a pass and the sorted list of
        // every sort the page knows, until-quiet's N passes included.
        const stages = count + 2;
        return {
            key: about.key,
            title: about.title,
            n,
            count,
            passes: Math.max(count - 1, 0), // the plain sort's
            passesDone: 0,
            traceDone: false,
            values: new (wide ? Int32Array : Uint16Array)(stages * count),
            compares: new Float64Array(stages),
            swaps: new Float64Array(stages),
            stageCount: 0,
            hasSorted: false,
            summary: null,
            // The smallest and largest value of the stages read, 0 while no
            // stage holds one: the chart's scale, kept as they are read.
            low: 0,
            high: 0,
            pairsWrong: 0, // the pairs in the wrong order in the incoming list
            pairsLeft: 0, // and in the list of the last stage read
            farExchange: false, // a pass put right more pairs than its swaps
        };
    }

    // Room for one more stage: a sort the page does not know may make more
    // passes than any it knows, and until-quiet makes its one pass even
    // where N ≤ 0 leaves the lists empty: three stages, in room for two.
    function makeRoom(report) {
        if (report.compares.length > report.stageCount) {
            return;
        }
        const stages = Math.ceil(report.compares.length * 1.5) + 1;
        const grow = (old, Type, size) => {
            const bigger = new Type(size);
            bigger.set(old);
            return bigger;
        };
        report.values = grow(report.values, report.values.constructor, stages * report.count);
        report.compares = grow(report.compares, Float64Array, stages);
        report.swaps = grow(report.swaps, Float64Array, stages);
    }

    // The report's values in an Int32Array from now on.
    function widen(report) {
        if (!(report.values instanceof Int32Array)) {
            report.values = Int32Array.from(report.values);
        }
    }

    function stageValues(report, k) {
        return report.values.subarray(k * report.count, (k + 1) * report.count);
    }

    // Stage k of a report as data: its kind and, for a pass, its number.
    function stageInfo(report, k) {
        if (k === 0) {
            return { kind: 'incoming', pass: null };
        }
        if (report.hasSorted && k === report.stageCount - 1) {
            return { kind: 'sorted', pass: null };
        }
        return { kind: 'pass', pass: k - 1 };
    }

    // The incoming list, stage 0, taken: the range starts from its values.
    function takeFirstStage(report) {
        const values = stageValues(report, 0);
        let low = 0;
        let high = 0;
        if (values.length > 0) {
            low = values[0];
            high = values[0];
        }
        for (let k = 1; k < values.length; k++) {
            const value = values[k];
            if (value < low) {
                low = value;
            } else if (value > high) {
                high = value;
            }
        }
        report.low = low;
        report.high = high;
    }

    // How a stage differs from the one before it: the places changed and
    // the smallest and largest value it holds there. A stage holds no value
    // but the stage before it's and these, so the range needs no more.
    // `same`, when given, the last places known to hold the stage before's
    // values, which are not looked at.
    function changes(before, after, same) {
        let changed = 0;
        let low = Infinity;
        let high = -Infinity;
        const end = before.length - (same || 0);
        for (let k = 0; k < end; k++) {
            const value = after[k];
            if (before[k] !== value) {
                changed++;
                if (value < low) {
                    low = value;
                }
                if (value > high) {
                    high = value;
                }
            }
        }
        return { changed, low, high };
    }

    // A stage taken that differs from the one before it by `changed`, as
    // changes() gave them.
    function takeChanges(report, changed) {
        if (changed.low < report.low) {
            report.low = changed.low;
        }
        if (changed.high > report.high) {
            report.high = changed.high;
        }
    }

    // The chart's scale for every stage of the report: its range, with 0.
    function chartRange(report) {
        return { low: Math.min(0, report.low), high: Math.max(0, report.high) };
    }

    Shared.publish('Stages', {
        newReport,
        makeRoom,
        widen,
        stageValues,
        stageInfo,
        takeFirstStage,
        changes,
        takeChanges,
        chartRange,
    }, typeof module === 'object' ? module : null);
})();
