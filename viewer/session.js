// One session of the page: the run as read so far, the report and the stage
// shown, Play, and predict mode's questions. Each event the page hears moves
// the session on; view() then gives a plain view state: what to draw, what to
// hold back, which question is open, which controls are enabled, and the
// link. No DOM here: app.js hands over the events and run-view.js draws the
// view, and node tests the rules in tables of events.
// A classic script (shared.js says why): the page gets the global Session,
// node gets module.exports.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const Stages = globalThis.Stages || require('./stages.js');
    const Sorts = globalThis.Sorts || require('./sorts.js');
    const Replay = globalThis.Replay || require('./replay.js');
    const Questions = globalThis.Questions || require('./questions.js');
    const PassCode = globalThis.PassCode || require('./pass-code.js');
    const { plural, REPORTS } = Shared;

    // The notes on a run of no sort the page knows listed beside it; each
    // is also shown at its own stage.
    const NOTES_SHOWN = 8;
    const HELD = 'held back until this report\'s questions are answered';
    const NO_COMPARES = 'Compare steps are only for a sort the page knows: it cannot replay this run\'s compares one by one.';

    // The code of a run's sort, as its copy holds it; a sort the page does
    // not know gets main.cpp's own pass.
    function codeOf(sort) {
        return PassCode[sort] || PassCode.plain;
    }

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

    // The pass stage of the report's last pass: the sorted list, if the
    // report has one, is the stage after it.
    function lastPassStage(report) {
        return report.hasSorted ? report.stageCount - 2 : report.stageCount - 1;
    }

    // The pass stage after the last pass a compare stage completes.
    function passStageOf(report, k) {
        let s = lastPassStage(report);
        while (s > 0 && report.compares[s] > k) {
            s--;
        }
        return s;
    }

    // The run as questions.js takes it: plain data of its printed lines, and
    // the code of its sort as the panel shows it, for a sort whose compares
    // are replayed.
    function quizInput(run) {
        const code = comparesReplayed(run) ? codeOf(run.sort) : null;
        const line = (role) => code.lines.find((entry) => entry.role === role).line;
        return {
            reports: run.reports.map((report) => ({
                key: report.key,
                title: report.title,
                count: report.count,
                summary: report.summary,
                stages: Array.from({ length: report.stageCount }, (_, k) => ({ ...Stages.stageInfo(report, k),
                    compares: report.compares[k], swaps: report.swaps[k] })),
            })),
            code: code && { ...code, lines: { test: line('test'), swapCount: line('swapCount'), swap: line('swap') } },
            cut: Boolean(run.stop),
        };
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

    // A new session. `options.mode` and `options.steps`, as a link gives
    // them (see linkOptions).
    function create(options) {
        const given = options || {};
        const state = {
            run: null,
            report: null,
            steps: 'passes',
            stage: 0,
            scratch: new Int32Array(0), // the list replayed up to a compare
            replay: null, // the compare stage shown, replayed
            clock: null, // the run's clock value, where the page made it
            mode: 'watch',
            quiz: null, // predict mode's questions on the run shown
            kept: null, // { run, quiz }: the score kept while predict mode is off
            playing: false,
            waiting: false, // Play stopped at a question, going on once it is answered
            lastTime: 0,
            carry: 0,
            refused: false, // the run shown breaks a rule, and is shown up to it
            reading: false, // the run is still being read: its first reports only
            phase: 'idle',
            message: { text: '', kind: '', refusal: '', line: null },
            shown: false, // whether the run is drawn
            complete: null, // 'true' or 'false' once a run is shown
            predictNote: '',
            feedback: null,
            problem: '',
            focus: null, // 'question' or 'next', once, after an answer or a step held back
            sortShown: null,
            figures: null,
            figuresKey: null,
            runVersion: 0,
        };
        // What happened that the page hands on: predictions ended, and
        // where the view wants to scroll.
        let effects = [];

        function lastStage() {
            const report = state.report;
            return state.steps === 'passes' ? report.stageCount - 1 : report.compares[lastPassStage(report)];
        }

        function placeAt(stage) {
            return { report: state.report.key, steps: state.steps, stage };
        }

        function questionOpen() {
            return state.quiz !== null && state.quiz.question !== null;
        }

        // Predict mode keeps a run still being read at its incoming list.
        function heldAtStart() {
            return state.reading && state.mode === 'predict';
        }

        // In predict mode, how many passes a report makes is held back, for a
        // sort that stops after a pass without exchange, until its last pass
        // is shown: a pass known to be the last makes no exchange.
        function passesHeld() {
            const report = state.report;
            return state.quiz !== null && state.quiz.predictable && Sorts.about(state.run.sort).stopsQuiet === true &&
                !state.quiz.isShown({ report: report.key, steps: 'passes', stage: lastPassStage(report) });
        }

        function reportQuestionOpen() {
            return questionOpen() && state.quiz.question.kind.startsWith('report-');
        }

        // Whether the stage shown is the one a question asks about, which is
        // then drawn as it was before.
        function askedHere() {
            const question = state.quiz && state.quiz.question;
            return Boolean(question) && (question.kind === 'exchange' || question.kind === 'pass-swaps');
        }

        // A step kind the run allows: compare steps only where its compares
        // are replayed.
        function allowedSteps(kind) {
            return kind === 'compares' && (state.run === null || comparesReplayed(state.run)) ? 'compares' : 'passes';
        }

        // ---- Loading ----

        function pause() {
            state.playing = false;
            state.waiting = false;
        }

        function beginLoad(clock) {
            pause();
            endPredictions();
            state.quiz = null;
            state.kept = null;
            state.clock = clock === undefined ? null : clock;
            state.feedback = null;
            state.problem = '';
            state.run = null;
            state.report = null;
            state.reading = false;
            state.shown = false;
            state.complete = null;
            state.message = { text: '', kind: '', refusal: '', line: null };
            state.phase = 'loading';
        }

        // A report read whole while the rest of the load is still to come:
        // the first is shown at once, with the sort it fits so far; a later
        // one is offered, the place shown kept.
        function reportRead(run) {
            state.complete = 'false';
            if (!state.reading) {
                state.reading = true;
                showRun(run);
                effects.push({ type: 'scroll-chart' });
                return;
            }
            bringUpToDate(run);
        }

        // The run read further, shown where the student is: what a later
        // report changes (the sort, its notes, compare steps, the legend,
        // the figures) drawn again.
        function bringUpToDate(run) {
            const key = state.report.key;
            const same = sortFacts(run) === sortFacts(state.run);
            state.run = run;
            if (same && (state.mode !== 'predict' || state.reading)) {
                return;
            }
            startQuiz();
            takeSort(run);
            chooseReport(key, state.stage, 'open');
        }

        // What the page shows of a run's sort, which a later report may change.
        function sortFacts(run) {
            return JSON.stringify([run.sort, run.departure, run.notes.length]);
        }

        function loaded(result, name, bytes, elapsed, stopped) {
            const shownEarly = state.reading;
            state.reading = false;
            state.complete = 'true';
            state.message = outcomeMessage(result, name, bytes, elapsed, stopped);
            if (!result.ok) {
                // A refused run is still shown up to the line it breaks, at
                // the last stage before it.
                if (result.run) {
                    showRun(result.run, result.error.report, Infinity, true);
                } else {
                    state.shown = false; // nothing of it is shown, early or not
                }
                state.phase = 'error';
                return;
            }
            const run = result.run;
            if (run.reports.length === 0) {
                state.phase = 'error';
                return;
            }
            state.phase = 'ready';
            if (shownEarly) {
                bringUpToDate(run);
                return;
            }
            showRun(run);
            effects.push({ type: 'scroll-chart' });
        }

        // Stop, while a file is read: what was shown of it early goes too.
        function cancelled() {
            pause();
            state.reading = false;
            state.run = null;
            state.report = null;
            state.shown = false;
            state.message = { text: 'Stopped reading.', kind: 'info', refusal: '', line: null };
            state.phase = 'idle';
        }

        // Shows `run` at report `key` (the first when not given), `stage`; a
        // `refused` run asks nothing in predict mode.
        function showRun(run, key, stage, refused) {
            state.run = run;
            state.scratch = new Int32Array(run.count);
            state.refused = Boolean(refused);
            startQuiz();
            takeSort(run);
            state.shown = true;
            chooseReport(key || run.reports[0].key, stage || 0);
        }

        function takeSort(run) {
            state.runVersion++;
            state.sortShown = sortView(run);
            if (!state.sortShown.compares) {
                state.steps = 'passes';
            }
        }

        // ---- Reports and stages ----

        // `how` the report is reached, as predict mode counts it: 'open', or
        // a mistake's button.
        function chooseReport(key, stage, how = 'open') {
            const report = state.run.reports.find((r) => r.key === key) || state.run.reports[0];
            if (state.report && state.report !== report) {
                endPredictions();
            }
            state.report = report;
            // In predict mode another report opens at its incoming list,
            // where its questions start, unless the same stage of it has been
            // shown.
            let k = Math.max(0, Math.min(lastStage(), Math.round(stage) || 0));
            if (state.quiz && how === 'open' && !state.quiz.isShown(placeAt(k))) {
                k = 0;
            }
            goTo(k, how);
        }

        function setSteps(wanted) {
            const kind = allowedSteps(wanted);
            const report = state.report;
            let stage = state.stage;
            if (report && kind !== state.steps) {
                stage = kind === 'compares' ? report.compares[state.stage] : passStageOf(report, state.stage);
                if (state.quiz && state.quiz.place) {
                    stage = state.quiz.placeAfterSwitch(state.quiz.place, kind).stage;
                }
            }
            state.steps = kind;
            if (report) {
                goTo(stage, 'switch');
            }
        }

        // `how` the stage is reached, as predict mode counts it (see
        // Questions.createQuiz's arrive): 'step', 'back', 'jump', 'open',
        // 'switch' or 'mistake'.
        function goTo(stage, how = 'jump') {
            const report = state.report;
            if (!report) {
                return;
            }
            state.stage = heldAtStart() ? 0 : Math.max(0, Math.min(lastStage(), Math.round(stage) || 0));
            state.replay = state.steps === 'compares' && state.stage > 0
                ? Replay.replayCompare(report, state.run.sort, state.stage, state.scratch) : null;
            if (state.quiz) {
                state.feedback = null;
                state.problem = '';
                state.quiz.arrive(placeAt(state.stage), how, state.replay || undefined);
                if (questionOpen()) {
                    state.focus = 'question';
                    effects.push({ type: 'scroll-question' });
                }
            }
            endIfLast();
        }

        // One stage on (a step, which may ask) or back. With a question
        // open, a step only goes back to it.
        function step(by) {
            pause();
            if (by > 0 && questionOpen()) {
                state.focus = 'question';
                return;
            }
            goTo(state.stage + by, by > 0 ? 'step' : 'back');
        }

        function jumpTo(stage) {
            pause();
            goTo(stage, stage > state.stage ? 'jump' : 'back');
        }

        // A whole pass on or back in compare steps: to the end of the pass
        // the stage is in, or back to the end of the pass before. One stage
        // in pass steps.
        function jumpPass(direction) {
            pause();
            const report = state.report;
            if (state.steps === 'passes') {
                step(direction);
                return;
            }
            const s = passStageOf(report, state.stage);
            if (direction > 0) {
                goTo(report.compares[Math.min(s + 1, lastPassStage(report))], 'jump');
            } else {
                const atEnd = report.compares[s] === state.stage;
                goTo(report.compares[atEnd ? Math.max(s - 1, 0) : s], 'back');
            }
        }

        // ---- Play ----

        function play(now) {
            if (lastStage() < 1 || heldAtStart()) {
                return;
            }
            if (questionOpen()) {
                state.focus = 'question';
                return;
            }
            if (state.stage >= lastStage()) {
                goTo(0, 'back');
            }
            state.playing = true;
            state.waiting = false;
            state.lastTime = 0;
            state.carry = 0;
        }

        // A frame of Play at `time` (ms), `speed` stages a second. Elapsed
        // time, not frames, sets the pace; a long frame skips stages rather
        // than slowing down. In predict mode Play stops at the first stage
        // that asks, and waits there.
        // Returns whether anything changed.
        function tick(time, speed) {
            if (!state.playing || state.waiting) {
                return false;
            }
            state.carry = state.lastTime ? state.carry + ((time - state.lastTime) / 1000) * speed : 1;
            state.lastTime = time;
            const steps = Math.floor(state.carry);
            if (steps > 0) {
                state.carry -= steps;
                let target = Math.min(state.stage + steps, lastStage());
                const asked = state.quiz ? state.quiz.nextAsked(placeAt(state.stage), target) : null;
                target = asked === null ? target : asked;
                goTo(target, 'step');
                if (questionOpen()) {
                    state.waiting = true;
                    return true;
                }
            }
            if (state.stage >= lastStage()) {
                pause();
                return true;
            }
            return steps > 0;
        }

        // Play goes on after the question it stopped at, a stage's time later.
        function resumePlay(now) {
            if (!state.playing || !state.waiting || questionOpen()) {
                return;
            }
            state.waiting = false;
            state.lastTime = now;
            state.carry = 0;
        }

        // ---- Predict mode: questions.js decides ----

        // A new run's questions and score, in predict mode; the same run's,
        // kept, when predict mode comes back on.
        function startQuiz() {
            state.quiz = null;
            state.feedback = null;
            state.problem = '';
            if (state.mode !== 'predict' || !state.run) {
                return;
            }
            if (state.refused) {
                state.predictNote = 'The page asks nothing about a run it refuses: its lines are not those of a sort.';
                return;
            }
            if (state.reading) {
                // The questions and the sort they ask about are only known
                // once every report is read; until then nothing past the
                // incoming list is shown, so nothing is told before it is
                // asked.
                state.predictNote = 'The questions start once the whole run is read.';
                return;
            }
            if (!state.kept || state.kept.run !== state.run) {
                state.kept = { run: state.run, quiz: Questions.createQuiz(quizInput(state.run)) };
            }
            state.quiz = state.kept.quiz;
            state.predictNote = state.quiz.note;
        }

        // The feedback, and the stage drawn in full; then the next question,
        // or Play going on.
        function answered(outcome, now) {
            state.feedback = outcome.feedback;
            state.problem = '';
            if (outcome.next) {
                state.focus = 'question';
                return;
            }
            state.focus = 'next';
            endIfLast();
            resumePlay(now);
        }

        function answer(value, now) {
            if (!questionOpen()) {
                return;
            }
            const outcome = state.quiz.answer(value);
            if (outcome.problem) {
                state.problem = outcome.problem;
                state.focus = 'question';
                return;
            }
            answered(outcome, now);
        }

        function showAnswer(now) {
            if (questionOpen()) {
                answered(state.quiz.show(), now);
            }
        }

        // A mistake's button: its stage, as answered, with its feedback.
        function goToMistake(entry) {
            pause();
            if (!state.quiz) {
                return;
            }
            state.steps = allowedSteps(entry.steps);
            chooseReport(entry.report, entry.stage, 'mistake');
            state.feedback = entry.feedback;
        }

        function setMode(mode) {
            pause();
            if (mode === state.mode) {
                return;
            }
            endPredictions();
            state.mode = mode;
            startQuiz();
            if (state.report) {
                goTo(state.stage, 'open');
            }
        }

        // A report's predictions end at its last stage, or when another
        // report, another run or watch mode is chosen; when something was
        // asked, the page hears of it once for each step kind asked in (see
        // app.js's onPredictionsEnded).
        function endPredictions() {
            if (!state.quiz || !state.report) {
                return;
            }
            for (const taken of state.quiz.takePredictions(state.report.key)) {
                effects.push({ type: 'predictions', summary: { n: state.run.n, clock: state.clock, sort: state.run.sort, ...taken } });
            }
        }

        function endIfLast() {
            if (state.quiz && !questionOpen() && state.stage === lastStage()) {
                endPredictions();
            }
        }

        // ---- Keys ----

        // Keys for the whole page when the focus is on nothing or on a
        // button (`target` 'field' for a text field, a select or the slider,
        // which keep their keys for themselves). While a question is open,
        // space only goes back to it, and Y and N answer an exchange wherever
        // the focus is. Returns whether the key was taken.
        function key(press, now) {
            if (!state.report || press.altKey || press.ctrlKey || press.metaKey || press.target === 'field') {
                return false;
            }
            if (questionOpen() && press.key === ' ') {
                state.focus = 'question';
                return true;
            }
            const said = questionOpen() && state.quiz.question.kind === 'exchange' ? keyAnswer(press.key) : null;
            if (said) {
                // The question's own keys may have answered it already.
                if (!press.taken) {
                    answer(said, now);
                }
                return true;
            }
            const moves = {
                ArrowRight: () => step(1),
                ArrowLeft: () => step(-1),
                PageDown: () => jumpPass(1),
                PageUp: () => jumpPass(-1),
                Home: () => step(-state.stage),
                End: () => jumpTo(lastStage()),
                ' ': () => (state.playing ? pause() : play(now)),
            };
            const move = moves[press.key];
            if (!move) {
                return false;
            }
            // A held space would toggle on and off.
            if (!(press.key === ' ' && press.repeat)) {
                move();
            }
            return true;
        }

        // ---- Events ----

        // Moves the session on by one event; returns what the page must do
        // besides drawing the view: a key's `taken`, `effects`, and
        // `changed`, false where the event changed nothing to draw (a key
        // not taken, a frame of Play between two stages).
        function dispatch(event) {
            effects = [];
            state.focus = null;
            const now = event.now || 0;
            let taken = false;
            let changed = true;
            const hasReport = state.report !== null;
            switch (event.type) {
            case 'load': beginLoad(event.clock); break;
            case 'report-read': reportRead(event.run); break;
            case 'loaded': loaded(event.result, event.name, event.bytes, event.elapsed, event.stopped); break;
            case 'cancel': cancelled(); break;
            case 'report': if (hasReport) { pause(); chooseReport(event.key, state.stage, 'open'); } break;
            case 'steps': pause(); setSteps(event.kind); break;
            case 'step': if (hasReport) { step(event.by); } break;
            case 'first': if (hasReport) { step(-state.stage); } break;
            case 'last': if (hasReport) { jumpTo(lastStage()); } break;
            case 'slider': if (hasReport) { jumpTo(Number(event.stage)); } break;
            case 'pass': if (hasReport) { jumpPass(event.direction); } break;
            case 'play': if (hasReport) { if (state.playing) { pause(); } else { play(now); } } break;
            case 'tick': if (hasReport) { changed = tick(event.time, event.speed); } else { pause(); } break;
            case 'answer': answer(event.value, now); break;
            case 'show': showAnswer(now); break;
            case 'mistake': goToMistake(event.entry); break;
            case 'mode': setMode(event.mode === 'predict' ? 'predict' : 'watch'); break;
            case 'key': taken = key(event, now); changed = taken; break;
            default: throw new Error('no such event: ' + event.type);
            }
            return { taken, changed, effects };
        }

        // ---- The view ----

        function view() {
            const base = {
                phase: state.phase,
                message: state.message,
                mode: state.mode,
                steps: state.steps,
                shown: state.shown && state.report !== null,
                complete: state.complete,
                playing: state.playing,
                predict: predictView(),
                focus: state.focus,
            };
            if (!base.shown) {
                return base;
            }
            const report = state.report;
            const asked = askedHere();
            const k = state.stage;
            const atEnd = k === lastStage() || heldAtStart();
            // An open report question's answer is the slider's length: the
            // report's compares in compare steps, near enough its passes in
            // pass steps.
            const lengthHeld = heldAtStart() || reportQuestionOpen() || passesHeld();
            return {
                ...base,
                reports: reportsView(),
                report: report.key,
                sort: state.sortShown,
                figures: currentFigures(),
                stage: state.steps === 'compares' && k > 0 ? compareView(asked) : passView(asked),
                slider: { max: lengthHeld ? 0 : lastStage(), value: k, disabled: lengthHeld },
                controls: {
                    play: heldAtStart(),
                    first: k === 0,
                    prev: k === 0,
                    prevPass: k === 0,
                    next: atEnd,
                    nextPass: atEnd,
                    last: atEnd,
                },
            };
        }

        function predictView() {
            const quiz = state.quiz;
            return {
                on: state.mode === 'predict',
                note: state.mode === 'predict' && state.run ? state.predictNote : null,
                question: quiz ? quiz.question : null,
                feedback: state.feedback,
                problem: state.problem,
                score: quiz ? quiz.score : null,
                mistakes: quiz ? quiz.mistakes : null,
            };
        }

        // The reports to choose from: those of the run; while it is read,
        // every report, those not yet read disabled.
        function reportsView() {
            const offered = [];
            for (const about of REPORTS) {
                const read = state.run.reports.some((report) => report.key === about.key);
                if (read || state.reading) {
                    offered.push({ key: about.key, title: about.title, disabled: !read });
                }
            }
            return offered;
        }

        // The report's figures, made again only when the report, the run or
        // whether predict mode holds them back changes.
        function currentFigures() {
            const report = state.report;
            // While the run is read, predict mode has no questions yet: the
            // first report's are still to come.
            const held = heldAtStart() || (state.quiz !== null && state.quiz.reportHeld(report.key));
            const key = state.runVersion + ' ' + state.mode + ' ' + report.key + (held ? ' held' : '');
            if (state.figuresKey !== key) {
                state.figuresKey = key;
                state.figures = { key, ...figuresView(state.run, report, held) };
            }
            return state.figures;
        }

        function passWords(report, info) {
            if (info.kind === 'incoming') {
                return 'the incoming list';
            }
            if (info.kind === 'sorted') {
                return 'the sorted list';
            }
            return 'after pass ' + info.pass + (passesHeld() ? '' : ' (of passes 0 to ' + (report.passesDone - 1) + ')');
        }

        // The places pass stage k has settled, as Chart.drawStage takes them.
        function settledAt(report, k) {
            const info = Stages.stageInfo(report, k);
            if (info.kind === 'sorted') {
                return { from: 0, to: report.count };
            }
            return info.kind === 'pass' ? Sorts.settledAfterPass(state.run.sort, report.count, info.pass) : null;
        }

        function soundKey(asked) {
            return state.report.key + ' ' + state.steps + ' ' + state.stage + (asked ? ' asked' : '');
        }

        // A pass stage, or stage 0 of compare steps, which is the incoming
        // list. A pass `asked` about in predict mode is drawn as the list
        // before it, and nothing of what the pass does.
        function passView(asked) {
            const report = state.report;
            const k = state.steps === 'passes' ? state.stage : 0;
            const info = Stages.stageInfo(report, k);
            const range = Stages.chartRange(report);
            if (asked) {
                const values = Stages.stageValues(report, k - 1);
                const compares = report.compares[k - 1];
                return {
                    values,
                    previous: null,
                    settled: settledAt(report, k - 1),
                    range,
                    pair: null,
                    name: String(info.pass),
                    compare: '',
                    exchanged: '',
                    skipped: '',
                    label: report.title + ' before pass ' + info.pass + ': ' + report.count + ' bars',
                    ...askedTexts(compares),
                    lesson: { kind: 'pass', pass: info.pass, compares, swaps: 0, count: report.count, exchanges: 0, asked: true },
                    sound: soundKey(true),
                };
            }
            const count = report.count;
            const values = Stages.stageValues(report, k);
            const words = state.steps === 'passes' ? passWords(report, info) : 'stage 0, the incoming list';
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
            const notes = state.run.notes.filter((note) => note.report === report.key && note.stage === k).map((note) => note.message + '.');
            if (info.kind === 'pass') {
                notes.push(Replay.earlyStopNote(report, state.run.sort, info.pass));
            }
            return {
                values,
                previous: k > 0 ? Stages.stageValues(report, k - 1) : null,
                settled: settledAt(report, k),
                range,
                pair: null,
                name: state.steps === 'passes' ? (info.kind === 'pass' ? String(info.pass) : info.kind) : '0',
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
                sound: soundKey(false),
            };
        }

        // What every stage asked about leaves blank: the words that would
        // tell how it went, and the swaps.
        function askedTexts(compares) {
            return {
                counts: { compares, swaps: null },
                addedTitle: state.steps === 'passes' ? 'This pass added' : 'This compare',
                added: '',
                note: '',
                stageName: '',
                stageText: '',
            };
        }

        function compareView(asked) {
            const report = state.report;
            const k = state.stage;
            const count = report.count;
            const step = state.replay;
            const values = asked ? Replay.listBefore(step, state.scratch) : state.scratch;
            // The sort that stops at the settled tail compares only
            // j < N-1-i, where this run's passes compare them all.
            const sort = state.run.sort;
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
                return { ...drawn, ...askedTexts(k), lesson: { ...lesson, exchanged: false, swaps: 0, asked: true }, sound: soundKey(true) };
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
                sound: soundKey(false),
            };
        }

        // The query of "Link to this run": predict mode and the step kind,
        // while predict mode is on.
        function linkQuery(href) {
            const plain = href.replace(/&(mode|steps)=[^&]*/g, '');
            return state.mode === 'predict' ? plain + '&mode=predict&steps=' + state.steps : plain;
        }

        state.steps = given.steps === 'compares' ? 'compares' : 'passes';
        if (given.mode === 'predict') {
            setMode('predict');
        }
        return {
            dispatch,
            view,
            linkQuery,
            // Whether Play wants frames: playing, and not waiting at a question.
            get playing() {
                return state.playing && !state.waiting;
            },
            get shown() {
                return state.shown && state.report !== null;
            },
        };
    }

    // The answer a key gives to an exchange question, or null: Y and N.
    function keyAnswer(key) {
        return { y: 'yes', Y: 'yes', n: 'no', N: 'no' }[key] || null;
    }

    // ?mode=predict opens the page in predict mode, in pass steps unless
    // ?steps=compares; a missing or unknown mode is watch.
    function linkOptions(search) {
        const params = new URLSearchParams(search);
        const mode = params.get('mode') === 'predict' ? 'predict' : 'watch';
        return { mode, steps: params.get('steps') === 'compares' ? 'compares' : 'passes' };
    }

    Shared.publish('Session', { create, linkOptions, keyAnswer, comparesReplayed, outcomeMessage },
        typeof module === 'object' ? module : null);
})();
