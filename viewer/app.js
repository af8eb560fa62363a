// The page: loads a run, then shows one stage of one report at a time, a stage
// being either a pass or a single compare.
(function () {
    'use strict';

    const { RunParser, Stages, Sorts, Chart, Replay, Questions, QuestionView } = globalThis;
    const { plural, yieldToPage, REPORTS } = globalThis.Shared;
    const $ = (id) => document.getElementById(id);
    // The notes on a run of no sort the page knows listed beside it; each
    // is also shown at its own stage.
    const NOTES_SHOWN = 8;

    const ui = {
        file: $('file'),
        drop: $('drop'),
        paste: $('paste'),
        pasteLoad: $('paste-load'),
        example: $('example'),
        progressBox: $('progress-box'),
        progress: $('progress'),
        progressText: $('progress-text'),
        cancel: $('cancel'),
        message: $('message'),
        view: $('view'),
        report: $('report'),
        steps: $('steps'),
        stage: $('stage'),
        stageName: $('stage-name'),
        first: $('first'),
        prevPass: $('prev-pass'),
        prev: $('prev'),
        play: $('play'),
        next: $('next'),
        nextPass: $('next-pass'),
        last: $('last'),
        speed: $('speed'),
        chart: $('chart'),
        figuresTitle: $('figures-title'),
        counts: $('counts'),
        addedTitle: $('added-title'),
        added: $('added'),
        refComparesFormula: $('ref-compares-formula'),
        refCompares: $('ref-compares'),
        refComparesWords: $('ref-compares-words'),
        refSwaps: $('ref-swaps'),
        refSwapsFormula: $('ref-swaps-formula'),
        refSwapsWords: $('ref-swaps-words'),
        totals: $('totals'),
        optimised: $('optimised'),
        optimisedList: $('optimised-list'),
        optimisedNote: $('optimised-note'),
        sortName: $('sort-name'),
        sortRelation: $('sort-relation'),
        runNotes: $('run-notes'),
        legendSettled: $('legend-settled'),
        comparesOption: document.querySelector('#steps option[value="compares"]'),
        stageText: $('stage-text'),
        listText: $('list-text'),
        mode: $('mode'),
        predict: $('predict'),
        predictNote: $('predict-note'),
        predictScore: $('predict-score'),
        runLink: $('run-link'),
    };

    const state = {
        run: null,
        report: null,
        range: { low: 0, high: 0 },
        steps: 'passes', // or 'compares'
        stage: 0,
        scratch: new Int32Array(0), // the list replayed up to a compare
        playing: false,
        frame: 0,
        lastTime: 0,
        carry: 0,
        load: 0, // bumped by every new load, so a stale one stops
        stream: null, // the load being read
        replay: null, // the compare stage shown, replayed (Replay.replayCompare)
        clock: null, // the run's clock value, where the page made it
        mode: 'watch', // or 'predict'
        quiz: null, // predict mode's questions on the run shown (questions.js)
        kept: null, // { run, quiz }: the score kept while predict mode is off
        waiting: false, // Play stopped at a question, going on once it is answered
        figuresShown: null, // which report's figures are drawn, and whether held
        refused: false, // the run shown breaks a rule, and is shown up to it
        reading: false, // the run shown is still being read: its first reports only
    };

    function setState(name) {
        document.body.dataset.state = name;
    }

    // `refusal`: what no sort by exchanges of neighbours prints, named as
    // the parser names it, in #message's data-refusal.
    // `line`: the number of the line a refusal or error names.
    function say(text, kind, refusal, line) {
        ui.message.textContent = text;
        ui.message.className = kind || '';
        ui.message.dataset.refusal = refusal || '';
        ui.message.dataset.line = line ? String(line) : '';
    }

    function size(bytes) {
        if (bytes < 1e6) {
            return (bytes / 1e3).toFixed(1) + ' kB';
        }
        return (bytes / 1e6).toFixed(1) + ' MB';
    }

    // Every load begins here: a file read, or a stream of text pushed in
    // pieces. A new load abandons the one before it.
    function beginLoad() {
        const token = ++state.load;
        pause();
        endPredictions();
        state.quiz = null;
        state.kept = null;
        state.clock = null;
        closeQuestion();
        state.run = null;
        state.report = null;
        state.stream = null;
        state.reading = false;
        ui.view.hidden = true;
        delete ui.view.dataset.complete;
        ui.chart.dataset.values = '';
        ui.chart.dataset.stage = '';
        say('');
        setState('loading');
        return token;
    }

    function finishLoad(result, name, bytes, start, stopped) {
        const elapsed = performance.now() - start;
        ui.progressBox.hidden = true;
        document.documentElement.dataset.loadMs = elapsed.toFixed(0);
        show(result, name, bytes, elapsed, stopped);
    }

    // A streamed load: begin with a name, push text in pieces of any size,
    // end it. A run made in the page comes this way.
    // A run made in the page names its clock value, which predict mode's
    // results carry.
    function beginStream(name) {
        const token = beginLoad();
        const clock = /\(clock value (\d+)\)$/.exec(name);
        state.clock = clock ? Number(clock[1]) : null;
        const onReport = (report, run) => showEarly(token, run);
        state.stream = { token, name, parser: RunParser.createParser({ onReport }), start: performance.now(), characters: 0 };
        return token;
    }

    // Returns false once more text cannot change the outcome.
    function pushText(text) {
        const stream = state.stream;
        if (!stream || stream.parser.done) {
            return false;
        }
        stream.characters += text.length;
        stream.parser.push(text);
        return !stream.parser.done;
    }

    // `outcome` is 'complete', or 'stopped' for a run ended before its end.
    function endStream(outcome) {
        const stream = state.stream;
        if (!stream) {
            return null;
        }
        state.stream = null;
        const result = stream.parser.end();
        finishLoad(result, stream.name, stream.characters, stream.start, outcome === 'stopped');
        return result;
    }

    // The same as a handle that stops working once another load begins.
    function startStream(name) {
        const token = beginStream(name);
        const current = () => state.stream && state.stream.token === token;
        return {
            push: (text) => current() && pushText(text instanceof Uint8Array ? text : String(text)),
            end: (outcome) => (current() ? endStream(outcome) : null),
        };
    }

    // A file, read through RunParser.parseStream. The page yields to
    // painting and input every 16 ms meanwhile, and a new load drops this one.
    // The progress of a stream is its source's to show (a run made in the
    // page shows its own); a file's is shown here, with a Stop.
    async function load(blob, name) {
        const token = beginLoad();
        ui.progress.value = 0;
        ui.progressText.textContent = 'Reading ' + name + ' …';
        ui.progressBox.hidden = false;
        const start = performance.now();
        const total = blob.size;
        let lastYield = start;
        const between = async (bytes) => {
            if (performance.now() - lastYield < 16) {
                return true;
            }
            ui.progress.value = total > 0 ? bytes / total : 0;
            ui.progressText.textContent = 'Reading ' + name + ': ' + size(bytes) + ' of ' + size(total);
            await yieldToPage();
            lastYield = performance.now();
            return token === state.load;
        };
        const onReport = (report, run) => showEarly(token, run);
        const result = await RunParser.parseStream(blob.stream(), between, { onReport });
        if (result !== null && token === state.load) {
            finishLoad(result, name, total, start, false);
        }
    }

    // A report read whole while the rest of the load is still to come: the
    // first is shown at once, with the sort it fits so far; a later one is
    // offered, the place shown kept.
    function showEarly(token, run) {
        if (token !== state.load) {
            return;
        }
        ui.view.dataset.complete = 'false';
        if (!state.reading) {
            state.reading = true;
            showRun(run);
            ui.chart.scrollIntoView({ block: 'nearest' });
            return;
        }
        bringUpToDate(run);
    }

    // The run read further, shown where the student is: what a later report
    // changes (the sort, its notes, compare steps, the legend, #optimised)
    // drawn again. Where it changes none of it, only the reports offered
    // change: drawing the stage again cost a tenth of a run of N = 1000.
    function bringUpToDate(run) {
        const key = state.report.key;
        const same = sortFacts(run) === sortFacts(state.run);
        state.run = run;
        if (same && (state.mode !== 'predict' || state.reading)) {
            listReports(run);
            ui.report.value = key;
            return;
        }
        state.figuresShown = null;
        startQuiz();
        listReports(run);
        showReference(run);
        showSort(run);
        chooseReport(key, state.stage, 'open');
    }

    // What the page shows of a run's sort, which a later report may change.
    function sortFacts(run) {
        return JSON.stringify([run.sort, run.departure, run.notes.length]);
    }

    function show(result, name, bytes, elapsed, stopped) {
        const shownEarly = state.reading;
        state.reading = false;
        ui.view.dataset.complete = 'true';
        if (!result.ok) {
            // A refused run is still shown up to the line it breaks, at the
            // last stage before it.
            const error = result.error;
            let text = name + ': ' + error.message;
            if (result.run) {
                showRun(result.run, error.report, Infinity, true);
                text += '. ' + (result.run.departure ? result.run.departure.message + '. ' : '') + 'Shown are the stages before line ' +
                    error.line + '.';
            }
            if (!result.run) {
                ui.view.hidden = true; // nothing of it is shown, early or not
            }
            say(text, 'error', error.refusal, error.line);
            setState('error');
            return;
        }
        const run = result.run;
        if (run.reports.length === 0) {
            say(name + ': ' + run.stop.message + '. It stops before any list, so there is nothing to show.', 'error');
            setState('error');
            return;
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
        say(text, run.stop ? 'warning' : 'info', '', run.stop ? run.stop.line : null);
        if (shownEarly) {
            bringUpToDate(run);
            setState('ready');
            return;
        }
        showRun(run);
        setState('ready');
        // The whole chart in view, where the window is too short for it
        // under what comes before.
        ui.chart.scrollIntoView({ block: 'nearest' });
    }

    // Shows `run` at report `key` (the first when not given), `stage`; a
    // `refused` run asks nothing in predict mode.
    function showRun(run, key, stage, refused) {
        state.run = run;
        state.scratch = new Int32Array(run.count);
        state.figuresShown = null;
        state.refused = Boolean(refused);
        startQuiz();
        listReports(run);
        showReference(run);
        showSort(run);
        ui.view.hidden = false;
        chooseReport(key || run.reports[0].key, stage || 0);
    }

    // The reports to choose from: those of the run; while it is read, every
    // report, those not yet read disabled.
    function listReports(run) {
        const options = Array.from(ui.report.options);
        if (state.reading && options.length === REPORTS.length) {
            // Enabled in place: the choices rebuilt laid the page out again.
            for (const option of options) {
                option.disabled = !run.reports.some((report) => report.key === option.value);
            }
            return;
        }
        ui.report.textContent = '';
        for (const about of REPORTS) {
            const read = run.reports.some((report) => report.key === about.key);
            if (read || state.reading) {
                const option = document.createElement('option');
                option.value = about.key;
                option.textContent = about.title;
                option.disabled = !read;
                ui.report.append(option);
            }
        }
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

    // `how` the report is reached, as predict mode counts it: 'open', or a
    // mistake's button.
    function chooseReport(key, stage, how = 'open') {
        const report = state.run.reports.find((r) => r.key === key) || state.run.reports[0];
        if (state.report && state.report !== report) {
            endPredictions();
        }
        state.report = report;
        ui.report.value = report.key;
        // One scale for every stage of the report.
        state.range = Stages.chartRange(report);
        ui.figuresTitle.textContent = report.title + ' N = ' + report.n;
        ui.stage.max = String(lastStage());
        // In predict mode another report opens at its incoming list, where
        // its questions start, unless the same stage of it has been shown.
        let k = Math.max(0, Math.min(lastStage(), Math.round(stage) || 0));
        if (state.quiz && how === 'open' && !state.quiz.isShown(placeAt(k))) {
            k = 0;
        }
        goTo(k, how);
    }

    // The report's totals and what the optimised sorts would make, drawn
    // again only when the report, or whether predict mode holds them back,
    // changes.
    function showReportFigures() {
        const report = state.report;
        // While the run is read, predict mode has no questions yet: the first
        // report's are still to come.
        const held = heldAtStart() || (state.quiz !== null && state.quiz.reportHeld(report.key));
        const key = report.key + (held ? ' held' : '');
        if (state.figuresShown === key) {
            return;
        }
        state.figuresShown = key;
        showReference(state.run);
        ui.totals.textContent = report.summary
            ? 'compares = ' + report.summary.compares + ', swaps = ' + report.summary.swaps
            : 'not in this run: it stops before the end of this report';
        showOptimised(report);
        if (held) {
            holdFigures();
        }
    }

    // Until its questions are answered, nothing tells a report's totals.
    function holdFigures() {
        const words = 'held back until this report\'s questions are answered';
        ui.totals.textContent = words;
        // The formulas and their words tell the plain sort's totals as well.
        for (const formula of [ui.refComparesFormula, ui.refCompares, ui.refSwapsFormula, ui.refSwaps]) {
            formula.textContent = '?';
        }
        ui.refComparesWords.textContent = words;
        ui.refSwapsWords.textContent = words;
        ui.sortRelation.textContent = '';
        for (const name of ['plain', 'shrinking', 'earlyExit', 'both']) {
            ui.optimised.dataset[name] = '';
        }
        const item = document.createElement('li');
        item.textContent = words;
        ui.optimisedList.replaceChildren(item);
    }

    // The pass stage of the report's last pass: the sorted list, if the
    // report has one, is the stage after it.
    function lastPassStage(report) {
        return report.hasSorted ? report.stageCount - 2 : report.stageCount - 1;
    }

    function comparesInAll(report) {
        return report.compares[lastPassStage(report)];
    }

    // In compare steps stage 0 is the incoming list and stage k the list
    // after the report's k-th compare: pass stage s ends at compare stage
    // compares[s].
    function lastStage() {
        const report = state.report;
        return state.steps === 'passes' ? report.stageCount - 1 : comparesInAll(report);
    }

    // The pass stage after the last pass a compare stage completes.
    function passStageOf(report, k) {
        let s = lastPassStage(report);
        while (s > 0 && report.compares[s] > k) {
            s--;
        }
        return s;
    }

    function compareStageOf(report, s) {
        return report.compares[s];
    }

    function setSteps(kind) {
        const report = state.report;
        const changed = kind !== state.steps;
        let stage = state.stage;
        if (report && changed) {
            stage = kind === 'compares' ? compareStageOf(report, state.stage) : passStageOf(report, state.stage);
            if (state.quiz && state.quiz.place) {
                stage = state.quiz.placeAfterSwitch(state.quiz.place, kind).stage;
            }
        }
        applySteps(kind);
        if (report) {
            goTo(stage, 'switch');
        }
    }

    function applySteps(kind) {
        state.steps = kind;
        ui.steps.value = kind;
        document.body.dataset.steps = kind;
        nameSpeeds();
        markLink();
        if (state.report) {
            ui.stage.max = String(lastStage());
        }
    }

    function nameSpeeds() {
        const unit = state.steps === 'compares' ? 'compare' : 'stage';
        for (const option of ui.speed.options) {
            option.textContent = plural(Number(option.value), unit) + ' a second';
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
            arriveHere(how);
        }
        render();
        endIfLast();
    }

    // Predict mode keeps a run still being read at its incoming list.
    function heldAtStart() {
        return state.reading && state.mode === 'predict';
    }

    // A pass stage's name in #chart's data-stage: "incoming", the pass's
    // number or "sorted".
    function stageName(info) {
        return info.kind === 'pass' ? String(info.pass) : info.kind;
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

    function render() {
        const asked = askedHere();
        if (state.steps === 'compares' && state.stage > 0) {
            renderCompare(asked);
        } else {
            renderPass(asked);
        }
        showReportFigures();
        const k = state.stage;
        // An open report question's answer is the slider's length: the
        // report's compares in compare steps, near enough its passes in pass
        // steps.
        const lengthHeld = heldAtStart() || reportQuestionOpen() || passesHeld();
        ui.stage.max = lengthHeld ? '0' : String(lastStage());
        ui.stage.value = String(k);
        const atStart = k === 0;
        const atEnd = k === lastStage() || heldAtStart();
        ui.stage.disabled = heldAtStart() || lengthHeld;
        ui.play.disabled = heldAtStart();
        ui.first.disabled = atStart;
        ui.prev.disabled = atStart;
        ui.prevPass.disabled = atStart;
        ui.next.disabled = atEnd;
        ui.nextPass.disabled = atEnd;
        ui.last.disabled = atEnd;
    }

    // A pass stage, or stage 0 of compare steps, which is the incoming list.
    // A pass `asked` about in predict mode is drawn as the list before it.
    function renderPass(asked) {
        const report = state.report;
        const k = state.steps === 'passes' ? state.stage : 0;
        if (asked) {
            renderPassAsked(report, k);
            return;
        }
        const count = report.count;
        const values = Stages.stageValues(report, k);
        const previous = k > 0 ? Stages.stageValues(report, k - 1) : null;
        const info = Stages.stageInfo(report, k);
        Chart.drawStage(ui.chart, values, previous, settledAt(report, k), state.range.low, state.range.high, null);

        const words = state.steps === 'passes' ? passWords(report, info) : 'stage 0, the incoming list';
        ui.chart.dataset.values = values.join(',');
        ui.chart.dataset.stage = state.steps === 'passes' ? stageName(info) : '0';
        ui.chart.dataset.compare = '';
        ui.chart.dataset.exchanged = '';
        ui.chart.dataset.skipped = '';
        ui.chart.setAttribute('aria-label', report.title + ' ' + words + ': ' + (count === 0 ? 'no values' : count + ' bars'));

        const compares = report.compares[k];
        const swaps = report.swaps[k];
        showCounts(compares, swaps);
        ui.addedTitle.textContent = 'This pass added';
        if (info.kind === 'incoming') {
            ui.added.textContent = 'nothing yet: the list before the first pass';
        } else if (info.kind === 'sorted') {
            ui.added.textContent = 'nothing: the sorted list is the list after the last pass';
        } else {
            const made = compares - report.compares[k - 1];
            const exchanges = swaps - report.swaps[k - 1];
            const formula = made === count - 1 ? 'N-1 = ' : made === count - 1 - info.pass ? 'N-1-' + info.pass + ' = ' : '';
            ui.added.textContent = formula + plural(made, 'compare') + ' and ' + plural(exchanges, 'exchange');
        }
        const notes = state.run.notes.filter((note) => note.report === report.key && note.stage === k).map((note) => note.message + '.');
        if (info.kind === 'pass') {
            notes.push(Replay.earlyStopNote(report, state.run.sort, info.pass));
        }
        ui.optimisedNote.textContent = notes.join(' ').trim();

        ui.stageName.textContent = words;
        ui.stageText.textContent = report.title + ' ' + words + ': compares = ' + compares + ', swaps = ' + swaps;
        ui.listText.value = values.join(', ');
        showLesson({ kind: info.kind, pass: info.pass, compares, swaps, count, exchanges: k > 0 ? swaps - report.swaps[k - 1] : 0 });
    }

    // The places pass stage k has settled, as Chart.drawStage takes them.
    function settledAt(report, k) {
        const info = Stages.stageInfo(report, k);
        if (info.kind === 'sorted') {
            return { from: 0, to: report.count };
        }
        return info.kind === 'pass' ? Sorts.settledAfterPass(state.run.sort, report.count, info.pass) : null;
    }

    // Pass stage k asked about: the list before the pass, and nothing of
    // what the pass does.
    function renderPassAsked(report, k) {
        const values = Stages.stageValues(report, k - 1);
        const info = Stages.stageInfo(report, k);
        Chart.drawStage(ui.chart, values, null, settledAt(report, k - 1), state.range.low, state.range.high, null);
        ui.chart.dataset.values = values.join(',');
        ui.chart.dataset.stage = stageName(info);
        ui.chart.dataset.compare = '';
        ui.chart.dataset.exchanged = '';
        ui.chart.dataset.skipped = '';
        ui.chart.setAttribute('aria-label', report.title + ' before pass ' + info.pass + ': ' + report.count + ' bars');
        showAsked(report.compares[k - 1], values);
        showLesson({ kind: 'pass', pass: info.pass, compares: report.compares[k - 1], swaps: 0, count: report.count, exchanges: 0, asked: true });
    }

    // What every stage asked about leaves blank: the words that would tell
    // how it went, and the swaps.
    function showAsked(compares, values) {
        showCounts(compares, null);
        ui.addedTitle.textContent = state.steps === 'passes' ? 'This pass added' : 'This compare';
        ui.added.textContent = '';
        ui.optimisedNote.textContent = '';
        ui.stageName.textContent = '';
        ui.stageText.textContent = '';
        ui.listText.value = values.join(', ');
    }

    function renderCompare(asked) {
        const report = state.report;
        const k = state.stage;
        const count = report.count;
        const step = state.replay;
        const values = asked ? Replay.listBefore(step, state.scratch) : state.scratch;
        // The sort that stops at the settled tail compares only j < N-1-i,
        // where this run's passes compare them all.
        const sort = state.run.sort;
        const skipped = Sorts.about(sort).pass === 'plain' && !Sorts.about(sort).shrinks && step.j >= count - 1 - step.pass;
        // The pair under the names the sort's code gives it.
        const code = globalThis.CodePanel.codeOf(sort);
        const names = [code.left, code.right].map((name) => name.slice(2, -1));
        Chart.drawStage(ui.chart, values, null, step.settled, state.range.low, state.range.high, { at: step.j, names });

        const places = 'a[' + step.j + '] and a[' + (step.j + 1) + ']';
        const compared = 'compare ' + step.left + ' and ' + step.right + ' at ' + places;
        const greater = step.left > step.right ? ' > ' : ' >= ';
        const what = compared + ': ' + (step.exchanged ? step.left + greater + step.right + ', exchanged' : 'not greater: left as they are');
        const words = 'pass ' + step.pass + ', compare ' + (step.t + 1) + ' of ' + step.inPass;
        ui.chart.dataset.values = values.join(',');
        ui.chart.dataset.stage = String(k);
        ui.chart.dataset.compare = String(step.j);
        ui.chart.dataset.exchanged = asked ? '' : String(step.exchanged);
        ui.chart.dataset.skipped = String(skipped);
        ui.chart.setAttribute('aria-label', report.title + ' ' + words + ', ' + (asked ? compared : what));
        const stage = { kind: 'compare', pass: step.pass, j: step.j, left: step.left, right: step.right, exchanged: step.exchanged, compares: k, swaps: step.swaps };
        if (asked) {
            showAsked(k, values);
            showLesson({ ...stage, exchanged: false, swaps: 0, asked: true });
            return;
        }

        showCounts(k, step.swaps);
        ui.addedTitle.textContent = 'This compare';
        ui.added.textContent = what;
        const notes = [];
        if (skipped) {
            notes.push('The sort that stops each pass before the settled tail skips this compare: ' + places + ' are already settled.');
        }
        const quiet = Replay.earlyStopNote(report, sort, step.pass);
        if (quiet) {
            notes.push(quiet);
        }
        ui.optimisedNote.textContent = notes.join(' ');

        ui.stageName.textContent = words;
        ui.stageText.textContent = report.title + ' ' + words + ': ' + what + '; compares = ' + k + ', swaps = ' + step.swaps;
        ui.listText.value = values.join(', ');
        showLesson(stage);
    }

    // The code beside the bars and the sound follow the stage shown; a
    // stage asked about sounds again once answered.
    function showLesson(stage) {
        globalThis.CodePanel.show(stage, state.run.sort);
        globalThis.Sound.show(stage, state.range, state.report.key + ' ' + state.steps + ' ' + state.stage + (stage.asked ? ' asked' : ''));
    }

    // `swaps` null while the stage is asked about.
    function showCounts(compares, swaps) {
        ui.counts.textContent = 'compares = ' + compares + (swaps === null ? '' : ', swaps = ' + swaps);
        ui.counts.dataset.compares = String(compares);
        ui.counts.dataset.swaps = swaps === null ? '' : String(swaps);
    }

    // What the page knows of the run's sort: its name, where a run of no sort
    // it knows departs and what its lines are told, the settled part the
    // legend names, and compare steps only for a sort it can replay.
    function showSort(run) {
        const sort = run.sort;
        ui.sortName.textContent = 'This run: ' + Sorts.about(sort).name + '.';
        ui.optimised.dataset.sort = sort;
        if (run.departure) {
            ui.optimised.dataset.departs = String(run.departure.pass);
        } else {
            delete ui.optimised.dataset.departs;
        }
        ui.runNotes.textContent = '';
        const notes = (run.departure ? [run.departure.message] : []).concat(run.notes.map((note) => note.message));
        for (const text of notes.slice(0, NOTES_SHOWN)) {
            const item = document.createElement('li');
            item.textContent = text + '.';
            ui.runNotes.append(item);
        }
        if (notes.length > NOTES_SHOWN) {
            const item = document.createElement('li');
            item.textContent = 'and ' + plural(notes.length - NOTES_SHOWN, 'note') + ' more, each shown at its stage.';
            ui.runNotes.append(item);
        }
        const settles = Sorts.about(sort).settles;
        ui.legendSettled.textContent = settles === 'tail'
            ? 'settled tail: after pass i the last i+1 places hold the largest values, in order'
            : settles === 'front'
                ? 'settled front: after pass i the first i+1 places hold the smallest values, in order'
                : 'settled: the sorted list, every place; the passes of this run settle no part the page knows of';
        const replayable = sort !== 'other';
        ui.comparesOption.disabled = !replayable;
        ui.comparesOption.textContent = replayable ? 'compares' : 'compares (only for a sort the page knows)';
        if (!replayable && state.steps === 'compares') {
            setSteps('passes');
        }
    }

    // The reference figures for the run's own sort: the compares it makes in
    // all (at most, for one that may stop early), and the most swaps.
    function showReference(run) {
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
        ui.refComparesFormula.textContent = formula;
        ui.refCompares.textContent = compares;
        ui.refComparesWords.textContent = sort === 'other'
            ? 'the plain sort\'s compares after its last pass, every pass making N-1; this run\'s sort is another'
            : (facts.stopsQuiet ? 'the most compares: ' : 'the compares after the last pass: ') + words;
        ui.refSwapsFormula.textContent = 'N(N-1)/2';
        ui.refSwaps.textContent = reference.half;
        ui.refSwapsWords.textContent = sort === 'equal'
            ? 'the most swaps the plain sort can need, which the descending list takes; this run\'s sort exchanges equal neighbours too, and makes more where two equal values meet'
            : sort === 'other'
                ? 'the most swaps the plain sort can need, which the descending list takes'
                : 'the most swaps a list can need, which the descending list takes';
    }

    // How the run's own sort stands to the four below, in words true of it.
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

    function showOptimised(report) {
        const sort = state.run.sort;
        const totals = Sorts.optimisedCompares(report, sort);
        ui.sortRelation.textContent = sortRelation(report, sort, totals);
        const known = (value) => (value === null ? '' : String(value));
        ui.optimised.dataset.plain = String(totals.plain);
        ui.optimised.dataset.shrinking = String(totals.shrinking);
        ui.optimised.dataset.earlyExit = known(totals.earlyExit);
        ui.optimised.dataset.both = known(totals.both);
        const fewer = (value) => (value === null
            ? 'not known: the run stops before a pass without exchange or the last pass'
            : value + ' compares' + (value < totals.plain ? ', ' + (totals.plain - value) + ' fewer' : ''));
        const where = totals.lastPass === null || totals.lastPass < 0 ? '' : ' (it ends after pass ' + totals.lastPass + ')';
        const rows = [
            ['every pass compares all N-1 pairs: (N-1)² = ', totals.plain + ' compares'],
            ['each pass stops before the settled tail: N(N-1)/2 = ', fewer(totals.shrinking)],
            ['it stops after the first pass without exchange' + where + ': ', fewer(totals.earlyExit)],
            ['both: ', fewer(totals.both)],
        ];
        ui.optimisedList.textContent = '';
        for (const [label, value] of rows) {
            const item = document.createElement('li');
            item.textContent = label + value;
            ui.optimisedList.append(item);
        }
    }

    // One stage on (a step, which may ask) or back. With a question open,
    // a step only goes back to it.
    function step(by) {
        pause();
        if (by > 0 && questionOpen()) {
            QuestionView.focus();
            return;
        }
        goTo(state.stage + by, by > 0 ? 'step' : 'back');
    }

    function jumpTo(stage) {
        pause();
        goTo(stage, stage > state.stage ? 'jump' : 'back');
    }

    // A whole pass on or back in compare steps: to the end of the pass the
    // stage is in, or back to the end of the pass before. One stage in pass
    // steps.
    function jumpPass(direction) {
        pause();
        const report = state.report;
        if (!report) {
            return;
        }
        if (state.steps === 'passes') {
            step(direction);
            return;
        }
        const s = passStageOf(report, state.stage);
        if (direction > 0) {
            goTo(compareStageOf(report, Math.min(s + 1, lastPassStage(report))), 'jump');
        } else {
            const atEnd = compareStageOf(report, s) === state.stage;
            goTo(compareStageOf(report, atEnd ? Math.max(s - 1, 0) : s), 'back');
        }
    }

    function play() {
        const report = state.report;
        if (!report || lastStage() < 1 || heldAtStart()) {
            return;
        }
        if (questionOpen()) {
            QuestionView.focus();
            return;
        }
        if (state.stage >= lastStage()) {
            goTo(0, 'back');
        }
        state.playing = true;
        state.lastTime = 0;
        state.carry = 0;
        ui.play.textContent = 'Pause';
        ui.play.setAttribute('aria-pressed', 'true');
        // Reading out every stage while playing would drown the reader.
        ui.stageText.setAttribute('aria-live', 'off');
        state.frame = requestAnimationFrame(tick);
    }

    function pause() {
        if (state.frame) {
            cancelAnimationFrame(state.frame);
            state.frame = 0;
        }
        state.playing = false;
        state.waiting = false;
        ui.play.textContent = 'Play';
        ui.play.setAttribute('aria-pressed', 'false');
        ui.stageText.setAttribute('aria-live', 'polite');
    }

    function tick(time) {
        state.frame = 0;
        if (!state.playing || !state.report) {
            return;
        }
        if (state.lastTime) {
            // Elapsed time, not frames, sets the pace; a long frame skips
            // stages rather than slowing down.
            state.carry += ((time - state.lastTime) / 1000) * Number(ui.speed.value);
        } else {
            state.carry = 1;
        }
        state.lastTime = time;
        const steps = Math.floor(state.carry);
        if (steps > 0) {
            state.carry -= steps;
            // In predict mode Play stops at the first stage that asks.
            let target = Math.min(state.stage + steps, lastStage());
            const asked = state.quiz ? state.quiz.nextAsked(placeAt(state.stage), target) : null;
            target = asked === null ? target : asked;
            goTo(target, 'step');
            if (questionOpen()) {
                state.waiting = true;
                return;
            }
        }
        if (state.stage >= lastStage()) {
            pause();
            return;
        }
        state.frame = requestAnimationFrame(tick);
    }

    // Play goes on after the question it stopped at, a stage's time later.
    function resumePlay() {
        if (!state.playing || !state.waiting || questionOpen()) {
            return;
        }
        state.waiting = false;
        state.lastTime = performance.now();
        state.carry = 0;
        state.frame = requestAnimationFrame(tick);
    }

    function togglePlay() {
        if (state.playing) {
            pause();
        } else {
            play();
        }
    }

    // Keys for the whole page when the focus is on nothing or on a button; a
    // text field, a select and the slider keep their keys for themselves.
    // While a question is open, space only goes back to it, and Y and N
    // answer an exchange wherever the focus is.
    function onKey(event) {
        if (!state.report || event.altKey || event.ctrlKey || event.metaKey) {
            return;
        }
        const target = event.target;
        const tag = target && target.tagName;
        if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || (target && target.isContentEditable)) {
            return;
        }
        if (questionOpen() && event.key === ' ') {
            event.preventDefault();
            QuestionView.focus();
            return;
        }
        const said = questionOpen() && state.quiz.question.kind === 'exchange' ? QuestionView.keyAnswer(event.key) : null;
        if (said) {
            if (!event.defaultPrevented) {
                event.preventDefault();
                answer(said);
            }
            return;
        }
        const moves = {
            ArrowRight: () => step(1),
            ArrowLeft: () => step(-1),
            PageDown: () => jumpPass(1),
            PageUp: () => jumpPass(-1),
            Home: () => step(-state.stage),
            End: () => jumpTo(lastStage()),
            ' ': togglePlay,
        };
        const move = moves[event.key];
        if (!move) {
            return;
        }
        // On a button, space would also click it.
        event.preventDefault();
        if (event.key === ' ' && event.repeat) {
            return; // a held space would toggle on and off
        }
        move();
    }

    // ---- Predict mode: questions.js decides, question-view.js shows ----

    function placeAt(stage) {
        return { report: state.report.key, steps: state.steps, stage };
    }

    function questionOpen() {
        return state.quiz !== null && state.quiz.question !== null;
    }

    // In predict mode, how many passes a report makes is held back, for a
    // sort that stops after a pass without exchange, until its last pass is
    // shown: a pass known to be the last makes no exchange.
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

    // The run as questions.js takes it: plain data of its printed lines, and
    // the code of its sort as the panel shows it.
    function quizInput(run) {
        const code = run.sort === 'other' ? null : globalThis.CodePanel.codeOf(run.sort);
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

    // A new run's questions and score, in predict mode; the same run's,
    // kept, when predict mode comes back on.
    function startQuiz() {
        state.quiz = null;
        closeQuestion();
        if (state.mode !== 'predict' || !state.run) {
            return;
        }
        if (state.refused) {
            ui.predictNote.textContent = 'The page asks nothing about a run it refuses: its lines are not those of a sort.';
            return;
        }
        if (state.reading) {
            // The questions and the sort they ask about are only known once
            // every report is read; until then nothing past the incoming
            // list is shown, so nothing is told before it is asked.
            ui.predictNote.textContent = 'The questions start once the whole run is read.';
            return;
        }
        if (!state.kept || state.kept.run !== state.run) {
            state.kept = { run: state.run, quiz: Questions.createQuiz(quizInput(state.run)) };
        }
        state.quiz = state.kept.quiz;
        ui.predictNote.textContent = state.quiz.note;
        QuestionView.score(state.quiz.score, state.quiz.mistakes);
    }

    function closeQuestion() {
        QuestionView.close();
        QuestionView.feedback(null);
    }

    // Tells the quiz where the page now is; opens what it asks there.
    function arriveHere(how) {
        const question = state.quiz.arrive(placeAt(state.stage), how, state.replay || undefined);
        QuestionView.feedback(null);
        if (question) {
            QuestionView.ask(question);
            keepInView();
        } else {
            QuestionView.close();
        }
    }

    // The question over the bars, the pair's names under them and the
    // code's marked line beside them, in view together.
    function keepInView() {
        // The line under the pair's names: with it, all of them.
        $('chart-said').scrollIntoView({ block: 'nearest' });
    }

    function answer(value) {
        if (!questionOpen()) {
            return;
        }
        const outcome = state.quiz.answer(value);
        if (outcome.problem) {
            QuestionView.problem(outcome.problem);
            return;
        }
        answered(outcome);
    }

    function showAnswer() {
        if (questionOpen()) {
            answered(state.quiz.show());
        }
    }

    // The feedback, the score, and the stage drawn in full; then the next
    // question, or Play going on.
    function answered(outcome) {
        QuestionView.close();
        QuestionView.feedback(outcome.feedback);
        QuestionView.score(state.quiz.score, state.quiz.mistakes);
        render();
        if (outcome.next) {
            QuestionView.ask(outcome.next);
            return;
        }
        if (!ui.next.disabled) {
            ui.next.focus({ preventScroll: true });
        }
        endIfLast();
        resumePlay();
    }

    // A mistake's button: its stage, as answered, with its feedback.
    function goToMistake(entry) {
        pause();
        if (!state.quiz) {
            return;
        }
        if (entry.steps !== state.steps) {
            applySteps(entry.steps);
        }
        chooseReport(entry.report, entry.stage, 'mistake');
        QuestionView.feedback(entry.feedback);
    }

    function setMode(mode) {
        pause();
        if (mode === state.mode) {
            return;
        }
        endPredictions();
        state.mode = mode;
        ui.mode.value = mode;
        document.body.dataset.mode = mode;
        ui.predict.hidden = mode !== 'predict';
        ui.predictScore.hidden = mode !== 'predict';
        markLink();
        startQuiz();
        if (state.report) {
            state.figuresShown = null;
            goTo(state.stage, 'open');
        }
    }

    // A report's predictions end at its last stage, or when another report,
    // another run or watch mode is chosen; when something was asked, the
    // page's hook hears of it once for each step kind asked in:
    //   globalThis.onPredictionsEnded({ n, clock, sort, report, steps,
    //     scores, mistakes })
    // n the run's N; clock its clock value, or null where the page did not
    // make it; sort the key of #optimised's data-sort; report the #report
    // value; steps 'passes' or 'compares'; scores { kind: { right, asked } }
    // for the kinds asked; mistakes [{ stage, kind, answer }] in the order
    // given, answer 'yes', 'no', the number said or 'shown'.
    function endPredictions() {
        if (!state.quiz || !state.report) {
            return;
        }
        for (const taken of state.quiz.takePredictions(state.report.key)) {
            const summary = { n: state.run.n, clock: state.clock, sort: state.run.sort, ...taken };
            try {
                globalThis.onPredictionsEnded?.(summary);
            } catch (caught) {
                console.error(caught);
            }
        }
    }

    function endIfLast() {
        if (state.quiz && !questionOpen() && state.stage === lastStage()) {
            endPredictions();
        }
    }

    // "Link to this run" (runner.js) carries predict mode and the step kind
    // while predict mode is on; runner.js calls this once it sets the link.
    function markLink() {
        const href = ui.runLink ? ui.runLink.getAttribute('href') : '';
        if (!href) {
            return;
        }
        const plain = href.replace(/&(mode|steps)=[^&]*/g, '');
        const wanted = state.mode === 'predict' ? plain + '&mode=predict&steps=' + state.steps : plain;
        if (wanted !== href) {
            ui.runLink.setAttribute('href', wanted);
        }
    }

    // ?mode=predict opens the page in predict mode, in pass steps unless
    // ?steps=compares; a missing or unknown mode is watch.
    function modeFromAddress() {
        const params = new URLSearchParams(location.search);
        const mode = params.get('mode') === 'predict' ? 'predict' : 'watch';
        const steps = params.get('steps');
        ui.mode.value = mode;
        if (steps === 'passes' || steps === 'compares') {
            ui.steps.value = steps;
        } else if (mode === 'predict') {
            ui.steps.value = 'passes';
        }
        return mode;
    }

    // Chromium clicks a button on space unless the press is taken; other
    // browsers click on the release, so that is taken too.
    function onKeyUp(event) {
        const tag = event.target && event.target.tagName;
        if (event.key === ' ' && tag === 'BUTTON' && state.report) {
            event.preventDefault();
        }
    }

    function exampleText() {
        return $('example-run').textContent.replace(/^\r?\n/, '');
    }

    ui.file.addEventListener('change', () => {
        const file = ui.file.files && ui.file.files[0];
        if (file) {
            load(file, file.name);
        }
    });
    // The file picker names only a file it loaded itself.
    ui.pasteLoad.addEventListener('click', () => {
        ui.file.value = '';
        load(new Blob([ui.paste.value]), 'The pasted text');
    });
    ui.example.addEventListener('click', () => {
        ui.file.value = '';
        load(new Blob([exampleText()]), 'The example run');
    });
    // Stop, shown while a file is read: the rest is left unread.
    ui.cancel.addEventListener('click', () => {
        state.load++;
        // What was shown of it early goes too: a stopped read shows nothing.
        state.reading = false;
        state.run = null;
        state.report = null;
        ui.view.hidden = true;
        ui.progressBox.hidden = true;
        say('Stopped reading.', 'info');
        setState('idle');
    });

    // Drops anywhere on the page; the browser would otherwise open the file.
    let dragDepth = 0;
    document.addEventListener('dragenter', (event) => {
        event.preventDefault();
        dragDepth++;
        ui.drop.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => {
        dragDepth = Math.max(0, dragDepth - 1);
        if (dragDepth === 0) {
            ui.drop.classList.remove('dragging');
        }
    });
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', (event) => {
        event.preventDefault();
        dragDepth = 0;
        ui.drop.classList.remove('dragging');
        const file = event.dataTransfer && event.dataTransfer.files[0];
        if (file) {
            ui.file.value = '';
            load(file, file.name);
        }
    });

    ui.report.addEventListener('change', () => {
        pause();
        chooseReport(ui.report.value, state.stage, 'open');
    });
    ui.mode.addEventListener('change', () => setMode(ui.mode.value === 'predict' ? 'predict' : 'watch'));
    ui.steps.addEventListener('change', () => {
        pause();
        setSteps(ui.steps.value === 'compares' ? 'compares' : 'passes');
    });
    ui.stage.addEventListener('input', () => {
        jumpTo(Number(ui.stage.value));
    });
    ui.first.addEventListener('click', () => step(-state.stage));
    ui.prevPass.addEventListener('click', () => jumpPass(-1));
    ui.prev.addEventListener('click', () => step(-1));
    ui.next.addEventListener('click', () => step(1));
    ui.nextPass.addEventListener('click', () => jumpPass(1));
    ui.last.addEventListener('click', () => state.report && jumpTo(lastStage()));
    ui.play.addEventListener('click', togglePlay);
    document.addEventListener('keydown', onKey);
    document.addEventListener('keyup', onKeyUp);

    if (typeof ResizeObserver === 'function') {
        new ResizeObserver(() => {
            if (state.report) {
                render();
            }
        }).observe(ui.chart);
    }

    QuestionView.init({ answer, show: showAnswer, mistake: goToMistake });
    const startMode = modeFromAddress();
    setSteps(ui.steps.value === 'compares' ? 'compares' : 'passes');
    setMode(startMode);
    globalThis.bubblesortViewer = { beginStream, pushText, endStream, startStream, markLink };
    setState('idle');
})();
