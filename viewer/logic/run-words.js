// What the page says of a run: the message a load ends with, what it knows
// of the run's sort, and a report's figures (its totals, the reference and
// the optimised sorts' compares), or, held back in predict mode, nothing
// that tells its totals. No DOM: the session (session.js) gives these in its
// view, run-view.js draws them, and node tests them.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const Sorts = globalThis.Sorts || require('./sorts.js');
    const { plural } = Shared;

    // The notes on a run of no sort the page knows listed beside it; each
    // is also shown at its own stage.
    const NOTES_SHOWN = 8;
    const HELD = 'held back until this report\'s questions are answered';
    const NO_COMPARES = 'Compare steps are only for a sort the page knows: it cannot replay this run\'s compares one by one.';

    // Whether the page may show a compare of this run: only where it replays
    // the compare and its pass's printed list is checked against the replay,
    // which it does for the passes of a sort it knows.
    function comparesReplayed(run) {
        return Boolean(run) && run.sort !== 'other' && Sorts.about(run.sort).pass !== undefined;
    }

    function size(bytes) {
        if (bytes < 1e6) {
            return (bytes / 1e3).toFixed(1) + ' kB';
        }
        return (bytes / 1e6).toFixed(1) + ' MB';
    }

    function formatTime(ms) {
        return ms < 1000 ? ms.toFixed(0) + ' ms' : (ms / 1000).toFixed(2) + ' s';
    }

    function describePasses(report) {
        const done = report.passesDone;
        if (report.traceDone) {
            return done === 1 ? 'its one pass' : 'all ' + done + ' passes';
        }
        if (done === 0) {
            return 'only the incoming list';
        }
        return done === 1 ? 'pass 0' : 'passes 0 to ' + (done - 1);
    }

    // What the page says of a load's outcome in #message.
    function outcomeMessage(result, name, bytes, elapsed, stopped) {
        if (!result.ok) {
            const error = result.error;
            let text = name + ': ' + error.message;
            if (result.run) {
                text += '. ' + (result.run.departure ? result.run.departure.message + '. ' : '') + 'Shown are the stages before line ' +
                    error.line + '.';
            }
            return { text, kind: 'error', refusal: error.refusal || '', line: error.line };
        }
        const run = result.run;
        if (run.reports.length === 0) {
            return { text: name + ': ' + run.stop.message + '. It stops before any list, so there is nothing to show.', kind: 'error', refusal: '', line: null };
        }
        let text = name + ': N = ' + run.n + ', ' + size(bytes) + ', read in ' + formatTime(elapsed) + '.';
        if (run.sort !== 'plain') {
            text += ' Made by ' + Sorts.about(run.sort).name + '.';
        }
        if (run.departure) {
            text += ' ' + run.departure.message + '.';
        }
        if (run.stop) {
            text += (stopped ? ' The run was stopped. ' : ' ') + run.stop.message + '. Shown are the complete passes: ' +
                run.reports.map((r) => r.title + ' ' + describePasses(r)).join('; ') + '.';
        }
        return { text, kind: run.stop ? 'warning' : 'info', refusal: '', line: run.stop ? run.stop.line : null };
    }

    // What each refusal is, in words, for the one line predict mode gives a
    // refused run.
    const REFUSED = {
        'values-lost': 'its sorted list does not hold the incoming values',
        unsorted: 'its sorted list is out of order',
        'swaps-uncounted': 'it made exchanges that it did not count',
        'compares-below-swaps': 'it counts fewer compares than swaps',
        'compares-below-n-1': 'it counts fewer compares than N-1',
        'pass-unprinted': 'it made a pass that it did not print',
        'pass-numbering': 'its trace lines are not numbered 0, 1, 2, … in order',
        'foreign-line': 'it prints a line that the program does not print',
    };

    // Predict mode's one line on a refused run: what was refused, and what
    // that tells of the copy where the page can tell.
    function refusedNote(error) {
        const what = REFUSED[error.refusal] || 'its lines are not those of a sort';
        return 'The page asks nothing about a run it refuses, at line ' + error.line + ': ' + what + (error.hint ? '; ' + error.hint : '') + '.';
    }

    // What the page knows of the run's sort: its name, where a run of no sort
    // it knows departs and what its lines are told, the settled part the
    // legend names, and whether compare steps are offered.
    function sortView(run) {
        const sort = run.sort;
        const notes = (run.departure ? [run.departure.message] : []).concat(run.notes.map((note) => note.message));
        const listed = notes.slice(0, NOTES_SHOWN).map((text) => text + '.');
        if (notes.length > NOTES_SHOWN) {
            listed.push('and ' + plural(notes.length - NOTES_SHOWN, 'note') + ' more, each shown at its stage.');
        }
        const settles = Sorts.about(sort).settles;
        const replayed = comparesReplayed(run);
        return {
            key: sort,
            name: 'This run: ' + Sorts.about(sort).name + '.',
            departs: run.departure ? String(run.departure.pass) : null,
            notes: listed,
            legend: settles === 'tail'
                ? 'settled tail: after pass i the last i+1 places hold the largest values, in order'
                : settles === 'front'
                    ? 'settled front: after pass i the first i+1 places hold the smallest values, in order'
                    : 'settled: the sorted list, every place; the passes of this run settle no part the page knows of',
            compares: replayed,
            comparesLabel: replayed ? 'compares' : 'compares (only for a sort the page knows)',
            stepsNote: replayed ? '' : NO_COMPARES,
        };
    }

    // The reference figures for the run's own sort: the compares it makes in
    // all (at most, for one that may stop early), and the most swaps.
    function referenceView(run) {
        const { reference, sort } = run;
        const facts = Sorts.about(sort);
        const stops = facts.stopsQuiet ? ', and the sort stops after the first pass without exchange' : '';
        let formula = '(N-1)²';
        let compares = reference.minusOneSquared;
        let words = 'every pass makes N-1';
        if (!facts.capped && sort !== 'other') {
            formula = 'N(N-1)';
            compares = String(BigInt(reference.half) * 2n);
            words = 'every pass makes N-1, and the sort makes passes until one makes no exchange, N at most';
        } else if (facts.shrinks) {
            formula = 'N(N-1)/2';
            compares = reference.half;
            words = 'pass i makes N-1-i' + stops;
        } else {
            words += stops;
        }
        return {
            comparesFormula: formula,
            compares,
            comparesWords: sort === 'other'
                ? 'the plain sort\'s compares after its last pass, every pass making N-1; this run\'s sort is another'
                : (facts.stopsQuiet ? 'the most compares: ' : 'the compares after the last pass: ') + words,
            swapsFormula: 'N(N-1)/2',
            swaps: reference.half,
            swapsWords: sort === 'equal'
                ? 'the most swaps the plain sort can need, which the descending list takes; this run\'s sort exchanges equal neighbours too, and makes more where two equal values meet'
                : sort === 'other'
                    ? 'the most swaps the plain sort can need, which the descending list takes'
                    : 'the most swaps a list can need, which the descending list takes',
        };
    }

    // How the run's own sort stands to the four optimised ones, in words true of it.
    function sortRelation(report, sort, totals) {
        if (sort === 'until-quiet') {
            return 'This run\'s sort makes the same exchanges and the same lists, and passes until a pass makes no exchange: ' +
                (totals.untilQuiet === null ? 'how many compares is not known, as the run stops before that pass'
                    : plural(totals.untilQuiet, 'compare') + ' on this list') + '.';
        }
        if (sort === 'equal') {
            const swaps = report.summary ? report.summary.swaps : null;
            const more = swaps === null ? 'more exchanges than these where two equal values meet'
                : swaps === report.pairsWrong ? 'no more exchanges than these on this list, where no two equal values met'
                    : plural(swaps, 'exchange') + ' on this list where these make ' + report.pairsWrong + ', and other lists';
            return 'This run\'s sort exchanges equal neighbours too: the same compares as the plain sort, ' + more + '.';
        }
        if (sort === 'from-back') {
            return 'This run\'s sort passes from the back: the same compares and swaps in all as the plain sort, but other ' +
                'lists, as the smallest values travel to the front.';
        }
        if (Sorts.about(sort).pass === 'from-back') {
            return 'This run\'s sort passes from the back, so the smallest values travel to the front: the figures here are ' +
                'those of the forward passes on the same incoming list, which make the same swaps in all but other lists.';
        }
        if (sort === 'other') {
            return 'This run\'s sort is none of these: its lists and counts are shown as printed.';
        }
        return '';
    }

    function optimisedView(report, sort) {
        const totals = Sorts.optimisedCompares(report, sort);
        const known = (value) => (value === null ? '' : String(value));
        const fewer = (value) => (value === null
            ? 'not known: the run stops before a pass without exchange or the last pass'
            : value + ' compares' + (value < totals.plain ? ', ' + (totals.plain - value) + ' fewer' : ''));
        const where = totals.lastPass === null || totals.lastPass < 0 ? '' : ' (it ends after pass ' + totals.lastPass + ')';
        const data = { plain: String(totals.plain), shrinking: String(totals.shrinking), earlyExit: known(totals.earlyExit), both: known(totals.both) };
        const rows = [
            'every pass compares all N-1 pairs: (N-1)² = ' + totals.plain + ' compares',
            'each pass stops before the settled tail: N(N-1)/2 = ' + fewer(totals.shrinking),
            'it stops after the first pass without exchange' + where + ': ' + fewer(totals.earlyExit),
            'both: ' + fewer(totals.both),
        ];
        return { relation: sortRelation(report, sort, totals), optimised: { data, rows } };
    }

    // A report's figures: its totals, the reference and what the optimised
    // sorts would make, or, held, nothing that tells its totals.
    function figuresView(run, report, held) {
        if (held) {
            return {
                title: report.title + ' N = ' + report.n,
                totals: HELD,
                // The formulas and their words tell the plain sort's totals as well.
                reference: { comparesFormula: '?', compares: '?', comparesWords: HELD, swapsFormula: '?', swaps: '?', swapsWords: HELD },
                relation: '',
                optimised: { data: { plain: '', shrinking: '', earlyExit: '', both: '' }, rows: [HELD] },
                held: true,
            };
        }
        return {
            title: report.title + ' N = ' + report.n,
            totals: report.summary
                ? 'compares = ' + report.summary.compares + ', swaps = ' + report.summary.swaps
                : 'not in this run: it stops before the end of this report',
            reference: referenceView(run),
            ...optimisedView(report, run.sort),
            held: false,
        };
    }

    Shared.publish('RunWords', { HELD, comparesReplayed, outcomeMessage, refusedNote, sortView, figuresView },
        typeof module === 'object' ? module : null);
})();
