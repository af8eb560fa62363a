// One session of the page: the run as read so far, the report and the stage
// shown, Play, and predict mode's questions. Each event the page hears moves
// the session on; view() then gives a plain view state: what to draw, what to
// hold back, which question is open, which controls are enabled, and the
// link. No DOM here: app.js hands over the events and run-view.js draws the
// view, and node tests the rules in tables of events.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const Stages = globalThis.Stages || require('./stages.js');
    const Sorts = globalThis.Sorts || require('./sorts.js');
    const Replay = globalThis.Replay || require('./replay.js');
    const Questions = globalThis.Questions || require('./questions.js');
    const RunWords = globalThis.RunWords || require('./run-words.js');
    const StageWords = globalThis.StageWords || require('./stage-words.js');
    const ListDigest = globalThis.ListDigest || require('./list-digest.js');
    const Misconceptions = globalThis.Misconceptions || require('./misconceptions.js');
    const { REPORTS } = Shared;
    const { comparesReplayed, outcomeMessage } = RunWords;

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

    // The learner's lines and names for the questions, where the compare, its
    // exchange and its count were all found and the place is named.
    function ownLines(source) {
        const at = (role) => source.lines.filter((entry) => entry.role === role).at(-1);
        if (!source || !source.found || !source.names.place || !['test', 'swapCount', 'swap'].every(at)) {
            return null;
        }
        return {
            lines: { test: at('test').line, swapCount: at('swapCount').line, swap: at('swap').line },
            left: source.left, right: source.right, place: source.names.place,
        };
    }

    // The run as questions.js takes it: plain data of its printed lines, and
    // the code of its sort as the panel shows it, for a sort whose compares
    // are replayed.
    // `kinds`, the kinds asked; `seed`, what shuffles the pass put in order;
    // `source`, the learner's code as LearnerCode.read found it, or null.
    function quizInput(run, kinds, seed, source) {
        const code = comparesReplayed(run) ? StageWords.codeOf(run.sort) : null;
        const line = (role) => code.lines.find((entry) => entry.role === role).line;
        const own = code && ownLines(source);
        return {
            kinds,
            sort: run.sort,
            seed,
            reports: run.reports.map((report) => ({
                key: report.key,
                title: report.title,
                count: report.count,
                summary: report.summary,
                list: (k) => Array.from(Stages.stageValues(report, k)),
                stages: Array.from({ length: report.stageCount }, (_, k) => ({ ...Stages.stageInfo(report, k),
                    compares: report.compares[k], swaps: report.swaps[k] })),
            })),
            code: code && { ...code, lines: { test: line('test'), swapCount: line('swapCount'), swap: line('swap') }, ...own },
            cut: Boolean(run.stop),
            misconception: misconceptionNamer(run),
        };
    }

    // What a wrong answer fits, from the lists the run printed.
    function misconceptionNamer(run) {
        const listOf = (key, stage) => Stages.stageValues(run.reports.find((report) => report.key === key), stage);
        return Misconceptions.createNamer({ sort: run.sort, listOf }).name;
    }

    // A new session. `options.mode`, `options.steps` and `options.questions`
    // (the kinds asked), as a link gives them (see linkOptions);
    // `options.shortcuts` false, as the student left #shortcuts, turns Y, N
    // and space off (see key).
    function create(options) {
        const given = options || {};
        const kinds = knownKinds(given.questions);
        const state = {
            source: null, // the learner's code, for the questions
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
            refused: false, // the error of the run shown when it breaks a rule: it is shown up to it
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
            announced: null, // the question the page last heard was asked, as questionKey gives it
            shortcuts: given.shortcuts !== false, // whether Y, N and space are the page's (see key)
        };
        // What happened that the page hands on: a question asked, a question
        // answered, predictions ended, and where the view wants to scroll.
        let effects = [];
        // Each report's incoming list's digest, made once.
        const digests = new WeakMap();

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

        // A question at a report's incoming list: its totals, or its pass
        // put in order, which comes before them.
        function reportQuestionOpen() {
            return questionOpen() && (state.quiz.question.kind.startsWith('report-') || state.quiz.question.kind === 'order-code');
        }

        // Whether the stage shown is the one a question asks about, which is
        // then drawn as it was before.
        function askedHere() {
            const question = state.quiz && state.quiz.question;
            return Boolean(question) && ['exchange', 'pass-swaps', 'pass-list'].includes(question.kind);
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
                    showRun(result.run, result.error.report, Infinity, result.error);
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
        // run `refused` (its error) asks nothing in predict mode.
        function showRun(run, key, stage, refused) {
            state.run = run;
            state.scratch = new Int32Array(run.count);
            state.refused = refused || false;
            startQuiz();
            takeSort(run);
            state.shown = true;
            chooseReport(key || run.reports[0].key, stage || 0);
        }

        // A run whose compares are not replayed has pass steps alone: a
        // compare stage shown goes to the end of the last pass complete there.
        function takeSort(run) {
            state.runVersion++;
            state.sortShown = RunWords.sortView(run);
            if (!state.sortShown.compares && state.steps === 'compares') {
                state.stage = state.report ? passStageOf(state.report, state.stage) : 0;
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

        function play() {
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
                state.predictNote = RunWords.refusedNote(state.refused);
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
                state.kept = { run: state.run, quiz: Questions.createQuiz(quizInput(state.run, kinds, seedText(state.run), state.source)) };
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
            tellAnswered(outcome.given);
            answered(outcome, now);
        }

        function showAnswer(now) {
            if (questionOpen()) {
                const outcome = state.quiz.show();
                tellAnswered(outcome.given);
                answered(outcome, now);
            }
        }

        // The run's own text that shuffles its pass put in order: its clock
        // value, or for a run the page did not make its first incoming list.
        function seedText(run) {
            return state.clock !== null ? String(state.clock) : ListDigest.listDigest(Stages.stageValues(run.reports[0], 0));
        }

        // A pass made by hand, or put in order: the open question's work
        // changed, the stage drawn as made. `refused`, what is said when
        // the change cannot be made.
        function work(change, refused) {
            if (!questionOpen()) {
                return;
            }
            state.problem = change(state.quiz) ? '' : refused || '';
        }

        // ---- What the page hears of predict mode ----

        // The facts of the run shown that the page's hook needs beside a
        // place: the run's N, clock value (null where the page did not make
        // it), sort, how many reports it has, and the report's incoming
        // list's digest.
        function runFacts(key) {
            const report = state.run.reports.find((r) => r.key === key);
            if (!digests.has(report)) {
                digests.set(report, ListDigest.listDigest(Stages.stageValues(report, 0)));
            }
            return { n: state.run.n, clock: state.clock, sort: state.run.sort, reports: state.run.reports.length, list: digests.get(report) };
        }

        function questionKey(question) {
            return question.kind + ' ' + question.place.report + ' ' + question.place.steps + ' ' + question.place.stage;
        }

        // An answer given, right, wrong or shown.
        function tellAnswered(given) {
            effects.push({ type: 'answered', place: given.place, kind: given.kind, answer: given.answer, result: given.result,
                misconception: given.misconception, run: runFacts(given.place.report) });
        }

        // After each event: a question now open that the page has not yet
        // heard of is asked. One left open across an event (the same
        // report chosen again, a run read further) is the same asking; one
        // closed unanswered (Back, watch mode, another report or run) and
        // opened again, or moved to the other step kind, is asked again.
        function tellAsked() {
            const question = questionOpen() ? state.quiz.question : null;
            const key = question ? questionKey(question) : null;
            if (question && key !== state.announced) {
                effects.push({ type: 'asked', place: { ...question.place }, kind: question.kind, run: runFacts(question.place.report) });
            }
            state.announced = key;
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
        // app.js's lesson hook).
        function endPredictions() {
            if (!state.quiz || !state.report) {
                return;
            }
            for (const taken of state.quiz.takePredictions(state.report.key)) {
                effects.push({ type: 'predictions', summary: { n: state.run.n, clock: state.clock, sort: state.run.sort, ...taken },
                    run: runFacts(state.report.key) });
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
        // A pass made by hand keeps ← and → for its row of buttons
        // (`target` 'pass-bar'); the pass put in order takes Alt+↑ and Alt+↓
        // on a line (`target` 'code-line', `line` its data-line).
        function key(press, now) {
            if (press.target === 'code-line' && press.altKey && !press.ctrlKey && !press.metaKey && questionOpen() &&
                (press.key === 'ArrowUp' || press.key === 'ArrowDown')) {
                work((quiz) => quiz.move(press.line, press.key === 'ArrowUp' ? 'up' : 'down'));
                return true;
            }
            // On the question's own controls space is theirs, and the focus
            // already on the question.
            const made = press.target === 'pass-bar' || press.target === 'code-line';
            if ((press.target === 'pass-bar' && (press.key === 'ArrowLeft' || press.key === 'ArrowRight')) || (made && press.key === ' ')) {
                return false;
            }
            if (!state.report || press.altKey || press.ctrlKey || press.metaKey || press.target === 'field') {
                return false;
            }
            // Y, N and space act from anywhere, so a student may turn them
            // off (a speech user's words would answer): then they are the
            // browser's. The arrows and the paging keys stay the page's.
            if (!state.shortcuts && isShortcut(press.key)) {
                return false;
            }
            if (questionOpen() && press.key === ' ') {
                state.focus = 'question';
                return true;
            }
            const said = questionOpen() && state.quiz.question.kind === 'exchange' ? keyAnswer(press.key) : null;
            if (said) {
                answer(said, now);
                return true;
            }
            const moves = {
                ArrowRight: () => step(1),
                ArrowLeft: () => step(-1),
                PageDown: () => jumpPass(1),
                PageUp: () => jumpPass(-1),
                Home: () => step(-state.stage),
                End: () => jumpTo(lastStage()),
                ' ': () => (state.playing ? pause() : play()),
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
            case 'play': if (hasReport) { if (state.playing) { pause(); } else { play(); } } break;
            case 'tick': if (hasReport) { changed = tick(event.time, event.speed); } else { pause(); } break;
            case 'answer': answer(event.value, now); break;
            case 'show': showAnswer(now); break;
            case 'exchange': work((quiz) => quiz.exchange(event.place), state.quiz && state.quiz.work && state.quiz.work.full ? MOST_EXCHANGES_SAID : ''); break;
            case 'undo': work((quiz) => quiz.undo()); break;
            case 'move': work((quiz) => quiz.move(event.line, event.how)); break;
            case 'mistake': goToMistake(event.entry); break;
            case 'mode': setMode(event.mode === 'predict' ? 'predict' : 'watch'); break;
            case 'key': taken = key(event, now); changed = taken; break;
            case 'source': state.source = event.code || null; state.kept = null; changed = false; break;
            case 'shortcuts': state.shortcuts = event.on !== false; changed = false; break;
            default: throw new Error('no such event: ' + event.type);
            }
            tellAsked();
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
                // The pass put in order stands in the code panel: hidden
                // while it is asked.
                codeHeld: questionOpen() && state.quiz.question.kind === 'order-code',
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
                stage: stageView(asked),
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
                work: quiz ? quiz.work : null,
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
                state.figures = { key, ...RunWords.figuresView(state.run, report, held) };
            }
            return state.figures;
        }

        // The stage shown, as StageWords gives it.
        function stageView(asked) {
            const sound = state.report.key + ' ' + state.steps + ' ' + state.stage;
            const at = { run: state.run, report: state.report, stage: state.stage, asked, sound };
            if (state.steps === 'compares' && state.stage > 0) {
                return StageWords.compareStage({ ...at, step: state.replay, list: state.scratch });
            }
            const stage = StageWords.passStage({ ...at, steps: state.steps, passesHeld: passesHeld() });
            const made = asked && state.quiz.work;
            if (!made || made.kind !== 'pass-list') {
                return stage;
            }
            // The pass made by hand: the list as the student makes it, what
            // changed from the list before marked.
            return { ...stage, values: Int32Array.from(made.values), previous: stage.values,
                label: state.report.title + ' pass ' + stage.name + ' as you make it: ' + state.report.count + ' bars' };
        }

        // The query of "Link to this run": predict mode and the step kind,
        // while predict mode is on.
        // The kinds asked go with them where they are not the default.
        function linkQuery(href) {
            const plain = href.replace(/&(mode|steps|questions)=[^&]*/g, '');
            const asked = kinds.join(',') === Questions.DEFAULT_KINDS.join(',') ? '' : '&questions=' + kinds.join(',');
            return state.mode === 'predict' ? plain + '&mode=predict&steps=' + state.steps + asked : plain;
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

    // Said when a pass made by hand has as many exchanges as an answer takes.
    const MOST_EXCHANGES_SAID = 'That makes more exchanges than the pass can: take some back with Undo, or check.';

    // The answer a key gives to an exchange question, or null: Y and N.
    function keyAnswer(key) {
        return { y: 'yes', Y: 'yes', n: 'no', N: 'no' }[key] || null;
    }

    // The keys a student may turn off, as they act from anywhere on the page.
    function isShortcut(key) {
        return keyAnswer(key) !== null || key === ' ';
    }

    // Play's speed as the page opens, of the speeds `offered` (stages a
    // second): the one `chosen`, or the slowest where the system asks for
    // less motion, bars changing once a second rather than four times.
    function startSpeed(offered, chosen, lessMotion) {
        return lessMotion ? Math.min(...offered) : chosen;
    }

    // The kinds of `list` the page asks, in its order of kinds; unknown ones
    // left out, and the default kinds for none.
    function knownKinds(list) {
        const named = new Set(list || []);
        const known = Questions.KINDS.filter((kind) => named.has(kind));
        return known.length > 0 ? known : Questions.DEFAULT_KINDS.slice();
    }

    // ?mode=predict opens the page in predict mode, in pass steps unless
    // ?steps=compares; a missing or unknown mode is watch. ?questions= names
    // the kinds asked, comma-separated.
    function linkOptions(search) {
        const params = new URLSearchParams(search);
        const mode = params.get('mode') === 'predict' ? 'predict' : 'watch';
        const questions = knownKinds((params.get('questions') || '').split(','));
        return { mode, steps: params.get('steps') === 'compares' ? 'compares' : 'passes', questions };
    }

    Shared.publish('Session', { create, linkOptions, keyAnswer, startSpeed },
        typeof module === 'object' ? module : null);
})();
