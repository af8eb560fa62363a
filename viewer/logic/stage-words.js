// What a stage shows: its bars, the pair compared, its counts and its words,
// for a pass stage or a compare stage, and, for a stage asked about in
// predict mode, only what does not tell the answer. No DOM: the session
// (session.js) gives these in its view, run-view.js draws them, and node
// tests them.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const Stages = globalThis.Stages || require('./stages.js');
    const Sorts = globalThis.Sorts || require('./sorts.js');
    const Replay = globalThis.Replay || require('./replay.js');
    const PassCode = globalThis.PassCode || require('./pass-code.js');
    const { plural } = Shared;

    // The code of a run's sort, as its copy holds it; a sort the page does
    // not know gets main.cpp's own pass.
    function codeOf(sort) {
        return PassCode[sort] || PassCode.plain;
    }

    function passWords(report, info, passesHeld) {
        if (info.kind === 'incoming') {
            return 'the incoming list';
        }
        if (info.kind === 'sorted') {
            return 'the sorted list';
        }
        return 'after pass ' + info.pass + (passesHeld ? '' : ' (of passes 0 to ' + (report.passesDone - 1) + ')');
    }

    // The places pass stage k has settled, as Chart.drawStage takes them.
    function settledAt(sort, report, k) {
        const info = Stages.stageInfo(report, k);
        if (info.kind === 'sorted') {
            return { from: 0, to: report.count };
        }
        return info.kind === 'pass' ? Sorts.settledAfterPass(sort, report.count, info.pass) : null;
    }

    // A pass stage, or stage 0 of compare steps, which is the incoming
    // list. A pass `asked` about in predict mode is drawn as the list
    // before it, and nothing of what the pass does.
    // `at`: { run, report, steps, stage, asked, passesHeld (how many passes
    // the report makes is held back), sound (the stage's name for the
    // sound) }.
    function passStage(at) {
        const { run, report, steps, asked } = at;
        const sort = run.sort;
        const k = steps === 'passes' ? at.stage : 0;
        const info = Stages.stageInfo(report, k);
        const range = Stages.chartRange(report);
        if (asked) {
            const values = Stages.stageValues(report, k - 1);
            const compares = report.compares[k - 1];
            return {
                values,
                previous: null,
                settled: settledAt(sort, report, k - 1),
                range,
                pair: null,
                name: String(info.pass),
                compare: '',
                exchanged: '',
                skipped: '',
                label: report.title + ' before pass ' + info.pass + ': ' + report.count + ' bars',
                ...askedTexts(compares, steps),
                lesson: { kind: 'pass', pass: info.pass, compares, swaps: 0, count: report.count, exchanges: 0, asked: true },
                sound: at.sound + ' asked',
            };
        }
        const count = report.count;
        const values = Stages.stageValues(report, k);
        const words = steps === 'passes' ? passWords(report, info, at.passesHeld) : 'stage 0, the incoming list';
        const compares = report.compares[k];
        const swaps = report.swaps[k];
        let added;
        if (info.kind === 'incoming') {
            added = 'nothing yet: the list before the first pass';
        } else if (info.kind === 'sorted') {
            added = 'nothing: the sorted list is the list after the last pass';
        } else {
            const made = compares - report.compares[k - 1];
            const exchanges = swaps - report.swaps[k - 1];
            const formula = made === count - 1 ? 'N-1 = ' : made === count - 1 - info.pass ? 'N-1-' + info.pass + ' = ' : '';
            added = formula + plural(made, 'compare') + ' and ' + plural(exchanges, 'exchange');
        }
        const notes = run.notes.filter((note) => note.report === report.key && note.stage === k).map((note) => note.message + '.');
        if (info.kind === 'pass') {
            notes.push(Replay.earlyStopNote(report, sort, info.pass));
        }
        return {
            values,
            previous: k > 0 ? Stages.stageValues(report, k - 1) : null,
            settled: settledAt(sort, report, k),
            range,
            pair: null,
            name: steps === 'passes' ? (info.kind === 'pass' ? String(info.pass) : info.kind) : '0',
            compare: '',
            exchanged: '',
            skipped: '',
            label: report.title + ' ' + words + ': ' + (count === 0 ? 'no values' : count + ' bars'),
            counts: { compares, swaps },
            addedTitle: 'This pass added',
            added,
            note: notes.join(' ').trim(),
            stageName: words,
            stageText: report.title + ' ' + words + ': compares = ' + compares + ', swaps = ' + swaps,
            lesson: { kind: info.kind, pass: info.pass, compares, swaps, count, exchanges: k > 0 ? swaps - report.swaps[k - 1] : 0 },
            sound: at.sound,
        };
    }

    // What every stage asked about leaves blank: the words that would
    // tell how it went, and the swaps.
    function askedTexts(compares, steps) {
        return {
            counts: { compares, swaps: null },
            addedTitle: steps === 'passes' ? 'This pass added' : 'This compare',
            added: '',
            note: '',
            stageName: '',
            stageText: '',
        };
    }

    // Compare stage k of a report: `step` its replay (Replay.replayCompare)
    // into `list`, which holds the list after it. A compare `asked` about
    // is drawn as the list before it, with nothing of its outcome.
    // `at`: { run, report, stage, step, list, asked, sound }.
    function compareStage(at) {
        const { report, step, asked } = at;
        const k = at.stage;
        const count = report.count;
        const values = asked ? Replay.listBefore(step, at.list) : at.list;
        // The sort that stops at the settled tail compares only
        // j < N-1-i, where this run's passes compare them all.
        const sort = at.run.sort;
        const facts = Sorts.about(sort);
        const skipped = facts.pass === 'plain' && !facts.shrinks && step.j >= count - 1 - step.pass;
        // The pair under the names the sort's code gives it.
        const code = codeOf(sort);
        const names = [code.left, code.right].map((name) => name.slice(2, -1));
        const places = 'a[' + step.j + '] and a[' + (step.j + 1) + ']';
        const compared = 'compare ' + step.left + ' and ' + step.right + ' at ' + places;
        const greater = step.left > step.right ? ' > ' : ' >= ';
        const what = compared + ': ' + (step.exchanged ? step.left + greater + step.right + ', exchanged' : 'not greater: left as they are');
        const words = 'pass ' + step.pass + ', compare ' + (step.t + 1) + ' of ' + step.inPass;
        const lesson = { kind: 'compare', pass: step.pass, j: step.j, left: step.left, right: step.right, exchanged: step.exchanged, compares: k, swaps: step.swaps };
        const drawn = {
            values,
            previous: null,
            settled: step.settled,
            range: Stages.chartRange(report),
            pair: { at: step.j, names },
            name: String(k),
            compare: String(step.j),
            exchanged: asked ? '' : String(step.exchanged),
            skipped: String(skipped),
            label: report.title + ' ' + words + ', ' + (asked ? compared : what),
        };
        if (asked) {
            return { ...drawn, ...askedTexts(k, 'compares'), lesson: { ...lesson, exchanged: false, swaps: 0, asked: true }, sound: at.sound + ' asked' };
        }
        const notes = [];
        if (skipped) {
            notes.push('The sort that stops each pass before the settled tail skips this compare: ' + places + ' are already settled.');
        }
        const quiet = Replay.earlyStopNote(report, sort, step.pass);
        if (quiet) {
            notes.push(quiet);
        }
        return {
            ...drawn,
            counts: { compares: k, swaps: step.swaps },
            addedTitle: 'This compare',
            added: what,
            note: notes.join(' '),
            stageName: words,
            stageText: report.title + ' ' + words + ': ' + what + '; compares = ' + k + ', swaps = ' + step.swaps,
            lesson,
            sound: at.sound,
        };
    }

    Shared.publish('StageWords', { codeOf, passStage, compareStage }, typeof module === 'object' ? module : null);
})();
