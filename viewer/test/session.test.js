// The page's rules under node: the session (session.js) moved on by the
// page's events, in tables of events and the view state they give.
// Stepping, Play, keys, links, predict mode's questions and what it holds
// back, and no compare stage for a run whose compares are not replayed.
// The page's drawing of the same view is predict.test.js's and
// page.test.js's, in Chromium.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');

const support = require('./support.js');
const model = require('./predict-model.js');
const Session = require('../logic/session.js');
const RunWords = require('../logic/run-words.js');
const RunParser = require('../logic/run-parser.js');
const Replay = require('../logic/replay.js');
const CodePanel = require('../views/code-panel.js');
globalThis.PassCode = require('../logic/pass-code.js');

const { REPORTS, HELD, QUIET, POLICY } = model;
const run8 = support.dataRun('run-8.txt');

// A session with `text` loaded whole, as a file opened in the page.
function open(text, options = {}) {
    const session = Session.create({ mode: options.mode || 'watch', steps: options.steps || 'passes', shortcuts: options.shortcuts });
    const heard = [];
    const lesson = []; // what the room's answers hear: asked, answered, predictions
    const send = (event) => {
        const outcome = session.dispatch(event);
        for (const effect of outcome.effects) {
            if (effect.type === 'predictions') {
                heard.push(effect.summary);
            }
            if (['asked', 'answered', 'predictions'].includes(effect.type)) {
                lesson.push(effect);
            }
        }
        return outcome;
    };
    send({ type: 'load', clock: options.clock === undefined ? null : options.clock });
    if (options.stream) {
        // Read in pieces, each report told as it is read.
        const parser = RunParser.createParser({ onReport: (report, run) => send({ type: 'report-read', run }) });
        const pieces = options.stream(text);
        for (const piece of pieces) {
            parser.push(piece);
            options.between?.(session, send);
        }
        send({ type: 'loaded', result: parser.end(), name: 'run.txt', bytes: text.length, elapsed: 1, stopped: false });
    } else {
        send({ type: 'loaded', result: RunParser.parseRun(text), name: 'run.txt', bytes: text.length, elapsed: 1, stopped: false });
    }
    return { session, send, heard, lesson, see: () => see(session.view()) };
}

// Everything in the view that could tell an outcome, and the question and
// its feedback, as predict.test.js reads them off the page.
function see(view) {
    const stage = view.stage;
    const predict = view.predict;
    const sort = view.sort ? view.sort.key : null;
    const figures = view.figures;
    return {
        phase: view.phase,
        steps: view.steps,
        report: view.report,
        question: predict.question ? { kind: predict.question.kind, text: predict.question.text, detail: predict.question.detail } : null,
        feedback: predict.feedback ? { correct: String(predict.feedback.correct), shown: predict.feedback.shown ? 'true' : null, text: predict.feedback.text,
            misconception: predict.feedback.misconception || null } : null,
        chart: stage && { stage: stage.name, values: stage.values.join(','), exchanged: stage.exchanged, label: stage.label, pair: stage.pair },
        hidden: stage && {
            added: stage.added,
            stageName: stage.stageName,
            stageText: stage.stageText,
            listText: stage.values.join(', '),
            swaps: stage.counts.swaps === null ? '' : String(stage.counts.swaps),
            optimisedNote: stage.note,
            running: CodePanel.runningWords(stage.lesson, sort),
            swapCount: CodePanel.variables(stage.lesson, sort)[5].value,
            current: CodePanel.runningRoles(stage.lesson),
        },
        figures: figures && {
            totals: figures.totals,
            refCompares: figures.reference.compares,
            refSwaps: figures.reference.swaps,
            refFormulas: [figures.reference.comparesFormula, figures.reference.swapsFormula],
            refWords: [figures.reference.comparesWords, figures.reference.swapsWords],
            optimisedList: figures.optimised.rows.join(''),
            optimised: ['plain', 'shrinking', 'earlyExit', 'both'].map((name) => figures.optimised.data[name]),
            relation: figures.relation,
        },
        score: predict.score && { right: predict.score.right, asked: predict.score.asked,
            kinds: Object.fromEntries(Object.entries(predict.score.kinds).map(([kind, { right, asked }]) => [kind, right + ' of ' + asked])) },
        mistakes: predict.mistakes,
        note: predict.note,
        playing: view.playing,
        slider: view.slider,
        controls: view.controls,
        stepsNote: view.sort ? view.sort.stepsNote : null,
        focus: view.focus,
    };
}

// Nothing the view shows while `q` is open tells its answer.
function assertHidden(state, q, where) {
    if (q.kind.startsWith('report-')) {
        assert.deepEqual(state.figures, { totals: HELD, refCompares: '?', refSwaps: '?', refFormulas: ['?', '?'], refWords: [HELD, HELD],
            optimisedList: HELD, optimised: ['', '', '', ''], relation: '' }, where);
        // The slider's length is the report's compares in compare steps,
        // and its passes in pass steps.
        assert.deepEqual([state.slider.max, state.slider.disabled], [0, true], where);
        return;
    }
    assert.deepEqual([state.chart.stage, state.chart.values, state.chart.exchanged], [q.chartStage, q.before.join(','), ''], where);
    assert.doesNotMatch(state.chart.label, /exchang|left as|greater|swaps/, where);
    assert.deepEqual(state.hidden, {
        added: '', stageName: '', stageText: '', listText: q.before.join(', '), swaps: '', optimisedNote: '', running: '', swapCount: '',
        current: q.kind === 'exchange' ? ['compare', 'test'] : ['outer'],
    }, where);
}

// Answers every question of every report of a run in `steps`, as a student
// stepping on with Step ▶ would, checking the view before and after each;
// returns the tally expected (model.newTally).
function answerRun(page, runCase, text, steps) {
    const tally = model.newTally();
    let i = 0;
    for (const { key } of page.session.view().reports) {
        const report = REPORTS.find((r) => r.key === key);
        if (key !== page.session.view().report) {
            page.send({ type: 'report', key });
        }
        const questions = model.expectedQuestions(runCase, text, report, steps);
        // Another report opens at its incoming list, where its questions start.
        if (page.session.view().slider.value !== 0) {
            assert.equal(questions.length, 0, key + ' opens at stage 0');
            page.send({ type: 'first' });
        }
        // The slider tells its length once the report's questions are answered.
        let last = 0;
        let next = 0;
        for (let stage = 0; stage <= last; stage++) {
            if (stage > 0) {
                page.send({ type: 'step', by: 1 });
            }
            for (; next < questions.length && questions[next].stage === stage; next++) {
                const q = questions[next];
                const where = runCase.name + ', ' + key + ' ' + steps + ' stage ' + stage + ', ' + q.kind;
                const before = page.see();
                assert.deepEqual(before.question, { kind: q.kind, text: q.text, detail: q.detail || before.question.detail }, where);
                assertHidden(before, q, where);
                if (QUIET.includes(runCase.sort) && !q.kind.startsWith('report-')) {
                    // How many passes the report makes would tell which is
                    // the last, and the last makes no exchange.
                    assert.deepEqual([before.slider.max, before.slider.disabled], [0, true], where);
                }
                const how = POLICY[i % POLICY.length];
                if (how === 'shown') {
                    page.send({ type: 'show' });
                } else if (q.kind === 'exchange' && i % 2 === 0) {
                    page.send({ type: 'key', key: model.said(q, how) === 'yes' ? 'y' : 'N', target: 'button' });
                } else {
                    page.send({ type: 'answer', value: String(model.said(q, how)) });
                }
                i++;
                const after = page.see();
                model.assertAnswered(after, q, how, questions, runCase, where);
                model.count(tally, q, how, { report: key, steps, stage: stage });
                assert.equal(after.score.asked, tally.asked, where);
            }
            const state = page.see();
            assert.equal(state.question, null, runCase.name + ' ' + key + ' stage ' + stage + ': nothing more asked');
            if (stage === 0) {
                // Held back longer for a sort that stops when quiet: the
                // questions' own stages tell how far to go.
                last = Math.max(state.slider.max, ...questions.map((q) => q.stage));
            }
        }
        assert.equal(next, questions.length, key + ': every question asked');
    }
    return tally;
}

for (const [runCase, steps] of model.CASES.flatMap((c) => (c.sort === 'other' ? [[c, 'passes']] : [[c, 'compares'], [c, 'passes']]))) {
    test('every question in ' + steps + ' steps answered right, wrong and shown, nothing told before its answer: ' + runCase.name, () => {
        const text = runCase.text();
        const page = open(text, { mode: 'predict', steps });
        let state = page.see();
        assert.deepEqual([state.phase, page.session.view().sort.key, state.steps], [runCase.sort === 'other' || !text.includes('Best Case:\n') ? state.phase : 'ready', runCase.sort, steps]);
        assert.equal(Boolean(state.note), Boolean(runCase.note));
        if (runCase.note) {
            assert.match(state.note, runCase.note);
        }
        const tally = answerRun(page, runCase, text, steps);
        state = page.see();
        const kinds = Object.fromEntries(Object.entries(tally.kinds).map(([kind, [right, asked]]) => [kind, right + ' of ' + asked]));
        assert.deepEqual(state.score, { right: tally.right, asked: tally.asked, kinds });
        assert.deepEqual(state.mistakes.map(({ report, steps: kind, stage, kind: asked, result, feedback: { misconception } }) =>
            ({ report, steps: kind, stage, kind: asked, result, ...(misconception ? { misconception } : {}) })),
            tally.mistakes.map(({ feedback, ...entry }) => entry));
        // Each mistake's button: its stage as answered, with its feedback,
        // in predict mode still, asking nothing; the first and the last.
        for (const k of tally.mistakes.length ? [...new Set([0, tally.mistakes.length - 1])] : []) {
            const mistake = tally.mistakes[k];
            page.send({ type: 'mistake', entry: state.mistakes[k] });
            const at = page.see();
            assert.deepEqual([at.report, at.steps, at.slider.value], [mistake.report, mistake.steps, mistake.stage]);
            assert.deepEqual([at.question, at.feedback.text, at.feedback.correct], [null, mistake.feedback, 'false']);
            assert.equal(at.score.asked, tally.asked, 'nothing more counted');
            if (mistake.kind === 'exchange') {
                assert.notEqual(at.chart.exchanged, '', 'the outcome shown');
            }
        }
    });
}

// Refused runs of the learner's copies at N = 8, the refusal each gets and
// the one line predict mode says of it.
const EARLY_EXIT_HINT = 'often an early exit that looks at the pass\'s last compare only, instead of at all of them (its flag reset inside the inner loop)';
const REFUSED_RUNS = [
    ['descending', 'unsorted', 'at line 24: its sorted list is out of order; this run sorts into descending order, or makes no exchange.'],
    ['unsorted', 'unsorted', 'at line 19: its sorted list is out of order; the run stops after pass #1, which still made exchanges: ' + EARLY_EXIT_HINT + '.'],
    ['late-start', 'unsorted', 'at line 24: its sorted list is out of order.'],
    ['no-swap-count', 'swaps-uncounted', 'at line 15: it made exchanges that it did not count.'],
    ['loses', 'values-lost', 'at line 24: its sorted list does not hold the incoming values.'],
    ['quiet-unprinted', 'pass-unprinted', 'at line 45: it made a pass that it did not print.'],
    ['compare-on-exchange', 'compares-below-n-1', 'at line 69: it counts fewer compares than N-1.'],
    ['trace-twice', 'pass-numbering', 'at line 16: its trace lines are not numbered 0, 1, 2, … in order.'],
    ['debug-cout', 'foreign-line', 'at line 73: it prints a line that the program does not print.'],
];

test('predict mode on a refused run says in one line what was refused', async (t) => {
    for (const [name, refusal, said] of REFUSED_RUNS) {
        await t.test(name, () => {
            const page = open(support.runCopy(name, 8), { mode: 'predict' });
            assert.equal(page.session.view().message.refusal, refusal);
            assert.equal(page.see().note, 'The page asks nothing about a run it refuses, ' + said);
        });
    }
});

test('a run the page refuses is shown up to its broken line, keeps its checked compares, and asks nothing', () => {
    const page = open(support.runCopy('no-swap-count', 8), { mode: 'predict' });
    let state = page.see();
    assert.equal(state.phase, 'error');
    assert.equal(page.session.view().message.refusal, 'swaps-uncounted');
    assert.match(state.note, /asks nothing about a run it refuses/);
    // Its one stage, the incoming list, as in watch mode.
    assert.deepEqual([state.question, state.score, state.chart.stage], [null, null, 'incoming']);
    assert.notEqual(state.figures.totals, HELD);
    // A refusal after passes that fit the plain sort: those passes'
    // compares are replayed and checked, and shown; after a pass that fits
    // no sort, none is.
    const rows = [
        { name: 'pass #4 counts no swap', broken: run8.replace(/(End of Pass #4: [^\n]*swaps = )25/, '$122'), sort: 'plain', steps: 'compares', last: 28 },
        { name: 'pass #3 fits no sort, pass #4 counts too few', broken: run8.replace(/(End of Pass #3: [^\n]*swaps = )22/, '$162'), sort: 'other', steps: 'passes', last: 4 },
    ];
    for (const row of rows) {
        const refused = open(row.broken, { steps: 'compares' });
        refused.send({ type: 'last' });
        state = refused.see();
        assert.deepEqual([state.phase, refused.session.view().sort.key, state.steps, state.slider.value], ['error', row.sort, row.steps, row.last], row.name);
        assert.equal(state.chart.pair === null, row.steps === 'passes', row.name);
    }
});

// ---- The rules, one table of events each ----

// Events by name, as the page's controls and keys send them.
const EVENTS = {
    next: { type: 'step', by: 1 },
    back: { type: 'step', by: -1 },
    first: { type: 'first' },
    last: { type: 'last' },
    play: { type: 'play' },
    passOn: { type: 'pass', direction: 1 },
    passBack: { type: 'pass', direction: -1 },
    show: { type: 'show' },
    compares: { type: 'steps', kind: 'compares' },
    passes: { type: 'steps', kind: 'passes' },
    watch: { type: 'mode', mode: 'watch' },
    predict: { type: 'mode', mode: 'predict' },
    right: { type: 'key', key: 'ArrowRight', target: 'other' },
    left: { type: 'key', key: 'ArrowLeft', target: 'other' },
    space: { type: 'key', key: ' ', target: 'button' },
    y: { type: 'key', key: 'y', target: 'other' },
    n: { type: 'key', key: 'n', target: 'other' },
};

function events(page, list) {
    for (const item of list) {
        page.send(typeof item === 'string' ? EVENTS[item] : item);
    }
}

// Where the view is, in short: the stage shown, the question open (kind
// and stage asked) and the score.
function where(page) {
    const view = page.session.view();
    const question = view.predict.question;
    return {
        steps: view.steps,
        report: view.report,
        stage: view.slider.value,
        chart: view.stage.name,
        question: question ? question.kind + ' ' + question.place.stage : null,
        asked: view.predict.score ? view.predict.score.asked : null,
    };
}

test('stepping and the shown rule: a jump shows and counts nothing, Back and First ask nothing, a step kind switched keeps the place', () => {
    // Run 8 in predict mode, pass steps; the worst report's questions shown
    // at once (stage 0), then each row's events and where they lead.
    const rows = [
        { name: 'the report\'s two questions first', events: [], at: { stage: 0, question: 'report-compares 0', asked: 0 } },
        { name: 'Step ▶ with a question open goes nowhere', events: ['next', 'right', 'passOn'], at: { stage: 0, question: 'report-compares 0', asked: 0 } },
        { name: 'the slider past pass #3: shown, not asked, not counted', events: ['show', 'show', { type: 'slider', stage: 4 }],
            at: { stage: 4, chart: '3', question: null, asked: 2 } },
        { name: 'a step asks about pass #4', events: ['show', 'show', { type: 'slider', stage: 4 }, 'next'], at: { stage: 5, chart: '4', question: 'pass-swaps 5', asked: 2 } },
        { name: 'Back closes it uncounted', events: ['show', 'show', { type: 'slider', stage: 4 }, 'next', 'back'], at: { stage: 4, question: null, asked: 2 } },
        { name: 'First asks no report question again', events: ['show', 'show', 'next', 'first'], at: { stage: 0, question: null, asked: 2 } },
        { name: 'stages passed by a jump are shown: no question on the way back up', events: ['show', 'show', 'last', 'first', 'next', 'next', 'next'],
            at: { stage: 3, question: null, asked: 2 } },
        { name: 'Last » shows the rest', events: ['show', 'show', 'last'], at: { stage: 8, chart: 'sorted', question: null, asked: 2 } },
        { name: 'in compare steps the place is kept: the end of the last pass', events: ['show', 'show', 'last', 'compares'],
            at: { steps: 'compares', stage: 49, chart: '49', question: null, asked: 2 } },
        { name: 'a switch with a pass question open lands before it, asking nothing made up', events: ['show', 'show', 'next', 'compares'],
            at: { steps: 'compares', stage: 0, chart: '0', question: null, asked: 2 } },
        { name: 'a switch with a report question open keeps it open', events: ['show', 'compares'],
            at: { steps: 'compares', stage: 0, question: 'report-swaps 0', asked: 1 } },
        { name: 'from compares to passes inside pass #1: the end of pass #0', events: ['show', 'show', 'compares', 'next', 'show', 'next', 'show', 'passOn', 'passOn', 'passes'],
            at: { steps: 'passes', stage: 2, chart: '1', question: null, asked: 4 } },
        { name: 'Pass ▶▶ over a pass never shown: its end shown, not asked', events: ['show', 'show', 'compares', 'passOn'],
            at: { steps: 'compares', stage: 7, question: null, asked: 2 } },
        { name: 'then a step asks', events: ['show', 'show', 'compares', 'passOn', 'next'], at: { steps: 'compares', stage: 8, question: 'exchange 8', asked: 2 } },
        { name: '◀◀ Pass asks nothing', events: ['show', 'show', 'compares', 'passOn', 'next', 'passBack'], at: { steps: 'compares', stage: 7, question: null, asked: 2 } },
        { name: 'another report opens at its questions; back again, the place is where it was shown', events: ['show', 'show', 'last', { type: 'report', key: 'best' }],
            at: { report: 'best', stage: 0, question: 'report-compares 0', asked: 2 } },
        { name: 'and the first report again, at the stage shown, which it has shown', events: ['show', 'show', 'last', { type: 'report', key: 'best' }, { type: 'report', key: 'worst' }],
            at: { report: 'worst', stage: 0, question: null, asked: 2 } },
        { name: 'another report at the same stage, not shown there: its questions first', events: ['show', 'show', 'next', 'show', { type: 'report', key: 'random' }],
            at: { report: 'random', stage: 0, question: 'report-compares 0', asked: 3 } },
        { name: 'watch mode asks nothing', events: ['watch', 'next', 'next'], at: { stage: 2, question: null, asked: null } },
        { name: 'and predict mode again keeps the score', events: ['show', 'watch', 'next', 'predict'], at: { stage: 1, question: null, asked: 1 } },
    ];
    for (const row of rows) {
        const page = open(run8, { mode: 'predict' });
        events(page, row.events);
        const at = where(page);
        assert.deepEqual(Object.fromEntries(Object.keys(row.at).map((name) => [name, at[name]])), row.at, row.name);
    }
});

test('a mistake\'s button: its stage as answered, past a question left open, which closes uncounted', () => {
    const page = open(run8, { mode: 'predict' });
    events(page, ['show', 'show', 'next', { type: 'answer', value: '0' }, 'next']);
    let view = page.session.view();
    assert.deepEqual([view.predict.question.kind, view.slider.value, view.predict.score.asked], ['pass-swaps', 2, 3]);
    const entry = view.predict.mistakes[2];
    assert.deepEqual([entry.stage, entry.kind], [1, 'pass-swaps']);
    // Back to pass #0's mistake while pass #1's question is open.
    page.send({ type: 'mistake', entry });
    view = page.session.view();
    assert.deepEqual([view.slider.value, view.predict.question, view.predict.feedback, view.predict.score.asked], [1, null, entry.feedback, 3]);
    // Pass #1 was left unanswered: a step there asks it again.
    events(page, ['next']);
    assert.deepEqual(where(page), { steps: 'passes', report: 'worst', stage: 2, chart: '1', question: 'pass-swaps 2', asked: 3 });
    // A mistake further on, in the other step kind, jumps there, and shows
    // what it passes.
    const other = open(run8, { mode: 'predict', steps: 'compares' });
    events(other, ['show', 'show', { type: 'slider', stage: 20 }, 'next', 'show', 'first']);
    const later = other.session.view().predict.mistakes[2];
    events(other, ['passes', { type: 'mistake', entry: later }]);
    assert.deepEqual(where(other), { steps: 'compares', report: 'worst', stage: 21, chart: '21', question: null, asked: 3 });
});

test('the keys: with a question open, → and space only go back to it; Y and N answer an exchange, but not with Ctrl, Alt or Meta, nor in a field', () => {
    const start = ['show', 'show', 'compares', 'next'];
    const rows = [
        { name: '→ goes back to the question', keys: [EVENTS.right], at: { stage: 1, question: 'exchange 1', asked: 2 }, focus: 'question' },
        { name: 'space neither answers nor plays', keys: [EVENTS.space], at: { stage: 1, question: 'exchange 1', asked: 2 }, focus: 'question', playing: false },
        { name: 'Y answers', keys: [EVENTS.y], at: { stage: 1, question: null, asked: 3 }, focus: 'next' },
        { name: 'N answers', keys: [{ ...EVENTS.n, key: 'N' }], at: { stage: 1, question: null, asked: 3 } },
        ...['ctrlKey', 'altKey', 'metaKey'].map((modifier) => ({ name: modifier + ' with Y answers nothing', keys: [{ ...EVENTS.y, [modifier]: true }],
            at: { stage: 1, question: 'exchange 1', asked: 2 }, taken: false })),
        ...['ctrlKey', 'altKey', 'metaKey'].map((modifier) => ({ name: modifier + ' with N answers nothing', keys: [{ ...EVENTS.n, [modifier]: true }],
            at: { stage: 1, question: 'exchange 1', asked: 2 }, taken: false })),
        { name: 'Y in a text field answers nothing', keys: [{ ...EVENTS.y, target: 'field' }], at: { stage: 1, question: 'exchange 1', asked: 2 }, taken: false },
        { name: 'another letter is not taken', keys: [{ ...EVENTS.y, key: 'x' }], at: { stage: 1, question: 'exchange 1', asked: 2 }, taken: false },
        { name: '← goes back, closing the question uncounted', keys: [EVENTS.left], at: { stage: 0, question: null, asked: 2 } },
        { name: 'End shows the rest', keys: [EVENTS.y, { type: 'key', key: 'End', target: 'other' }], at: { stage: 49, question: null, asked: 3 } },
        { name: 'Home goes back to the incoming list', keys: [EVENTS.y, { type: 'key', key: 'Home', target: 'other' }], at: { stage: 0, question: null, asked: 3 } },
        { name: 'Page Down goes to the end of the pass', keys: [EVENTS.y, { type: 'key', key: 'PageDown', target: 'other' }], at: { stage: 7, question: null, asked: 3 } },
        { name: 'space plays once answered', keys: [EVENTS.y, EVENTS.space], at: { stage: 1, question: null, asked: 3 }, playing: true },
        { name: 'a held space does not toggle', keys: [EVENTS.y, EVENTS.space, { ...EVENTS.space, repeat: true }], at: { stage: 1, question: null, asked: 3 }, playing: true },
    ];
    for (const row of rows) {
        const page = open(run8, { mode: 'predict' });
        events(page, start);
        let outcome = null;
        for (const key of row.keys) {
            outcome = page.send(key);
        }
        const at = where(page);
        assert.deepEqual(Object.fromEntries(Object.keys(row.at).map((name) => [name, at[name]])), row.at, row.name);
        if (row.focus) {
            assert.equal(page.session.view().focus, row.focus, row.name);
        }
        if (row.playing !== undefined) {
            assert.equal(page.session.view().playing, row.playing, row.name);
        }
        if (row.taken !== undefined) {
            assert.equal(outcome.taken, row.taken, row.name);
        }
    }
});

test('the shortcuts off (#shortcuts): Y, N and space are the browser\'s, with a question open or not; the arrows, Page Up and Down, Home and End stay the page\'s', () => {
    // Run 8 in predict mode, compare steps, at the exchange question of
    // compare 1 (`asking`), or past it once answered; each key with the
    // shortcuts on and off, turned off as the page opens or later.
    const asking = ['show', 'show', 'compares', 'next'];
    const answered = [...asking, { type: 'answer', value: 'yes' }];
    const key = (name, target = 'other') => ({ type: 'key', key: name, target });
    const rows = [
        { name: 'Y', start: asking, key: key('y'), on: { taken: true, at: { stage: 1, question: null, asked: 3 } } },
        { name: 'shifted Y', start: asking, key: key('Y', 'button'), on: { taken: true, at: { stage: 1, question: null, asked: 3 } } },
        { name: 'N', start: asking, key: key('n', 'button'), on: { taken: true, at: { stage: 1, question: null, asked: 3 } } },
        { name: 'shifted N', start: asking, key: key('N'), on: { taken: true, at: { stage: 1, question: null, asked: 3 } } },
        { name: 'space with a question open', start: asking, key: key(' ', 'button'), on: { taken: true, at: { stage: 1, question: 'exchange 1', asked: 2 } } },
        { name: 'space plays', start: answered, key: key(' ', 'button'), on: { taken: true, at: { stage: 1, question: null, asked: 3 }, playing: true } },
        { name: '→ goes back to the question', start: asking, key: key('ArrowRight'), on: { taken: true, at: { stage: 1, question: 'exchange 1', asked: 2 } }, stays: true },
        { name: '→ steps', start: answered, key: key('ArrowRight', 'button'), on: { taken: true, at: { stage: 2, question: 'exchange 2', asked: 3 } }, stays: true },
        { name: '← steps back', start: asking, key: key('ArrowLeft'), on: { taken: true, at: { stage: 0, question: null, asked: 2 } }, stays: true },
        { name: 'Page Down', start: answered, key: key('PageDown'), on: { taken: true, at: { stage: 7, question: null, asked: 3 } }, stays: true },
        { name: 'Page Up', start: [...answered, key('PageDown')], key: key('PageUp'), on: { taken: true, at: { stage: 0, question: null, asked: 3 } }, stays: true },
        { name: 'End', start: answered, key: key('End'), on: { taken: true, at: { stage: 49, question: null, asked: 3 } }, stays: true },
        { name: 'Home', start: answered, key: key('Home', 'button'), on: { taken: true, at: { stage: 0, question: null, asked: 3 } }, stays: true },
    ];
    const ways = [['on', undefined, [], true], ['off as the page opens', false, [], false],
        ['turned off', true, [{ type: 'shortcuts', on: false }], false], ['turned off and on again', false, [{ type: 'shortcuts', on: true }], true]];
    for (const row of rows) {
        for (const [how, shortcuts, turned, on] of ways) {
            const page = open(run8, { mode: 'predict', shortcuts });
            events(page, [...turned, ...row.start]);
            const before = where(page);
            const outcome = page.send(row.key);
            // Off, the key is not taken and nothing moves.
            const wanted = on || row.stays ? row.on : { taken: false, at: before };
            const at = where(page);
            const name = row.name + ', shortcuts ' + how;
            assert.equal(outcome.taken, wanted.taken, name);
            assert.deepEqual(Object.fromEntries(Object.keys(wanted.at).map((field) => [field, at[field]])), wanted.at, name);
            assert.equal(page.session.view().playing, wanted.playing || false, name);
        }
    }
});

test('Play starts at the speed chosen, or at the slowest offered where the system asks for less motion', () => {
    const offered = [1, 2, 4, 10, 30, 60, 120, 300];
    const rows = [
        { name: 'the speed chosen', offered, chosen: 4, lessMotion: false, speed: 4 },
        { name: 'less motion: the slowest', offered, chosen: 4, lessMotion: true, speed: 1 },
        { name: 'less motion, the slowest not first', offered: [10, 2, 60], chosen: 60, lessMotion: true, speed: 2 },
        { name: 'less motion, one speed', offered: [30], chosen: 30, lessMotion: true, speed: 30 },
    ];
    for (const row of rows) {
        assert.equal(Session.startSpeed(row.offered, row.chosen, row.lessMotion), row.speed, row.name);
    }
});

test('Play: stages a second, not frames; in predict mode it stops at each question and goes on a stage\'s time after it is answered', () => {
    const page = open(run8, { steps: 'compares' });
    page.send({ type: 'play', now: 0 });
    const tick = (time, speed = 10) => page.send({ type: 'tick', time, speed });
    tick(1000);
    assert.equal(page.session.view().slider.value, 1, 'the first frame shows one stage');
    tick(1050);
    assert.equal(page.session.view().slider.value, 1, 'half a stage\'s time: nothing yet');
    assert.equal(tick(1100).changed, true);
    assert.equal(page.session.view().slider.value, 2);
    tick(2100);
    assert.equal(page.session.view().slider.value, 12, 'a long frame skips stages rather than slowing down');
    tick(9000, 300);
    assert.deepEqual([page.session.view().slider.value, page.session.view().playing], [49, false], 'Play stops at the last stage');
    page.send({ type: 'play', now: 9100 });
    assert.deepEqual([page.session.view().slider.value, page.session.playing], [0, true], 'Play at the end starts again from the first');

    const predict = open(run8, { mode: 'predict', steps: 'compares' });
    events(predict, [{ type: 'answer', value: '49' }, { type: 'answer', value: '28' }, 'play']);
    predict.send({ type: 'tick', time: 1000, speed: 300 });
    assert.deepEqual([where(predict).question, predict.session.playing, predict.session.view().playing], ['exchange 1', false, true],
        'at its question, waiting, still playing');
    predict.send({ type: 'tick', time: 2000, speed: 300 });
    assert.equal(where(predict).stage, 1, 'no frames while it waits');
    predict.send({ type: 'answer', value: 'yes', now: 3000 });
    assert.equal(predict.session.playing, true);
    predict.send({ type: 'tick', time: 3001, speed: 300 });
    assert.equal(where(predict).question, null, 'less than a stage\'s time after the answer');
    // Thirty stages' time: it stops at the first that asks.
    predict.send({ type: 'tick', time: 3100, speed: 300 });
    assert.deepEqual([where(predict).question, where(predict).asked], ['exchange 2', 3]);
    predict.send({ type: 'play' });
    assert.equal(predict.session.view().playing, false, 'Pause still pauses');
    events(predict, ['play']);
    assert.deepEqual([predict.session.view().playing, predict.session.view().focus], [false, 'question'], 'Play with a question open goes back to it');
});

test('while a run is still read, predict mode holds back everything past the incoming list, and the first report\'s figures', () => {
    const lines = (text) => text.split(/(?<=\n)/);
    const seen = [];
    const page = open(run8, {
        mode: 'predict',
        stream: lines,
        between: (session) => {
            const view = session.view();
            if (view.shown && view.complete === 'false') {
                seen.push(view);
            }
        },
    });
    assert.ok(seen.length > 10);
    for (const view of seen) {
        assert.deepEqual([view.slider.value, view.slider.max, view.slider.disabled, view.controls.play, view.controls.next, view.controls.last],
            [0, 0, true, true, true, true]);
        assert.equal(view.figures.totals, HELD);
        assert.equal(view.predict.question, null);
        assert.match(view.predict.note, /once the whole run is read/);
    }
    // The reports offered while read, those to come disabled.
    const offered = [...new Set(seen.map((view) => view.reports.map((r) => (r.disabled ? '-' : r.key)).join(' ')))];
    assert.deepEqual(offered, ['worst - -', 'worst random -', 'worst random best']);
    // Events sent meanwhile stay at the incoming list.
    const held = open(run8, { mode: 'predict', stream: lines, between: (session, send) => {
        if (session.view().shown && session.view().complete === 'false') {
            for (const event of ['next', 'last', 'play', 'compares', 'passes']) {
                send(EVENTS[event]);
            }
            send({ type: 'slider', stage: 5 });
            assert.equal(session.view().slider.value, 0);
        }
    } });
    assert.deepEqual(where(held), { steps: 'passes', report: 'worst', stage: 0, chart: 'incoming', question: 'report-compares 0', asked: 0 });
    // In watch mode the first report is stepped through at once.
    const watch = open(run8, { stream: lines, between: (session, send) => {
        if (session.view().shown && session.view().complete === 'false' && session.view().slider.value === 0) {
            send(EVENTS.last);
            assert.equal(session.view().slider.value, 8);
        }
    } });
    assert.equal(where(watch).stage, 8, 'the place kept as the rest is read');
    assert.equal(page.session.view().phase, 'ready');
});

// Run 8 with its best report made by no sort the page knows: an exchange
// in pass #0 that pass #1 takes back.
function departingInBest() {
    const at = run8.indexOf('Best Case:');
    let best = run8.slice(at)
        .replace(/End of Pass #0: [^\n]*/, 'End of Pass #0: 2, 1, 3, 4, 5, 6, 7, 8, compares =7, swaps = 1')
        .replace(/End of Pass #1: [^\n]*/, 'End of Pass #1: 1, 2, 3, 4, 5, 6, 7, 8, compares =14, swaps = 2')
        .replace('Number of swaps = 0', 'Number of swaps = 2');
    for (let pass = 2; pass < 7; pass++) {
        best = best.replace(new RegExp('(End of Pass #' + pass + ': [^\\n]*swaps = )0'), '$12');
    }
    return run8.slice(0, at) + best;
}

test('compare steps taken back when a report read later fits no sort the page knows: the place kept, as the end of its pass', () => {
    let jumped = false;
    const page = open(departingInBest(), { steps: 'compares', stream: (text) => text.split(/(?<=\n)/), between: (session, send) => {
        if (!jumped && session.view().shown) {
            jumped = true;
            send({ type: 'slider', stage: 30 });
            assert.deepEqual([session.view().steps, session.view().slider.value], ['compares', 30]);
        }
    } });
    const view = page.session.view();
    assert.deepEqual([view.sort.key, view.steps, view.sort.stepsNote !== ''], ['other', 'passes', true]);
    // Compare 30 is in pass #4: the end of pass #3, pass stage 4.
    assert.deepEqual([view.slider.value, view.stage.name, view.stage.pair], [4, '3', null]);
});

test('the link: predict mode and the step kind while predict mode is on', () => {
    const rows = [
        { search: '', mode: 'watch', steps: 'passes', link: '?n=8&clock=0' },
        { search: '?mode=predict', mode: 'predict', steps: 'passes', link: '?n=8&clock=0&mode=predict&steps=passes' },
        { search: '?mode=predict&steps=compares', mode: 'predict', steps: 'compares', link: '?n=8&clock=0&mode=predict&steps=compares' },
        { search: '?steps=compares', mode: 'watch', steps: 'compares', link: '?n=8&clock=0' },
        { search: '?mode=quiz&steps=pairs', mode: 'watch', steps: 'passes', link: '?n=8&clock=0' },
    ];
    for (const row of rows) {
        const options = Session.linkOptions(row.search);
        assert.deepEqual([options.mode, options.steps], [row.mode, row.steps], row.search);
        const page = open(run8, options);
        assert.deepEqual([page.session.view().mode, page.session.view().steps], [row.mode, row.steps], row.search);
        assert.equal(page.session.linkQuery('?n=8&clock=0&mode=predict&steps=compares'), row.link, row.search);
    }
});

test('the hook hears each report\'s predictions once they end: at its last stage, at another report, at a new run', () => {
    const page = open(run8, { mode: 'predict', clock: 0 });
    events(page, [{ type: 'answer', value: '48' }, 'show', 'next', { type: 'answer', value: '7' }, 'next', { type: 'answer', value: '7' }]);
    assert.deepEqual(page.heard, [], 'nothing ends before the report\'s last stage');
    events(page, ['last']);
    assert.deepEqual(page.heard.splice(0), [{ n: 8, clock: 0, sort: 'plain', report: 'worst', steps: 'passes',
        scores: { 'pass-swaps': { right: 1, asked: 2 }, 'report-compares': { right: 0, asked: 1 }, 'report-swaps': { right: 0, asked: 1 } },
        mistakes: [{ stage: 0, kind: 'report-compares', answer: 48 }, { stage: 0, kind: 'report-swaps', answer: 'shown' },
            { stage: 2, kind: 'pass-swaps', answer: 7 }] }]);
    events(page, [{ type: 'report', key: 'random' }, 'show', 'show', 'compares', 'next', 'y', { type: 'report', key: 'best' }]);
    assert.deepEqual(page.heard.splice(0).map((s) => [s.report, s.steps, Object.keys(s.scores).join(' ')]),
        [['random', 'passes', 'report-compares report-swaps'], ['random', 'compares', 'exchange']], 'one for each step kind asked in');
    events(page, ['show', 'watch']);
    assert.deepEqual(page.heard.splice(0).map((s) => [s.report, s.steps]), [['best', 'compares']], 'watch mode ends them');
    events(page, ['predict', 'show', { type: 'load', clock: 5 }]);
    assert.deepEqual(page.heard.splice(0).map((s) => [s.report, s.clock]), [['best', 0]], 'a new run ends them');
});

// ---- What the room's answers hear ----

// An effect the room's answers hear, in short.
function said(effect) {
    const at = (place) => place.report + ' ' + place.steps + ' ' + place.stage;
    if (effect.type === 'asked') {
        return 'asked ' + effect.kind + ' ' + at(effect.place);
    }
    if (effect.type === 'answered') {
        return 'answered ' + effect.kind + ' ' + at(effect.place) + ' ' + effect.answer + ' ' + effect.result;
    }
    return 'end ' + effect.summary.report + ' ' + effect.summary.steps;
}

test('predict mode tells each question asked and each answer given: every asking, none twice, and nothing in watch mode', () => {
    const first = 'asked report-compares worst passes 0';
    const reportAnswered = ['answered report-compares worst passes 0 shown shown', 'asked report-swaps worst passes 0',
        'answered report-swaps worst passes 0 shown shown'];
    const rows = [
        { name: 'the run opened asks the report\'s first question', events: [], heard: [first] },
        { name: 'a count answered right, and the next question asked at once', events: [{ type: 'answer', value: '49' }],
            heard: [first, 'answered report-compares worst passes 0 49 right', 'asked report-swaps worst passes 0'] },
        { name: 'a count answered wrong', events: [{ type: 'answer', value: '48' }],
            heard: [first, 'answered report-compares worst passes 0 48 wrong', 'asked report-swaps worst passes 0'] },
        { name: 'Show me', events: ['show'], heard: [first, 'answered report-compares worst passes 0 shown shown', 'asked report-swaps worst passes 0'] },
        { name: 'a step asks about pass #0, answered with the number typed', events: ['show', 'show', 'next', { type: 'answer', value: ' 7 ' }],
            heard: [first, ...reportAnswered, 'asked pass-swaps worst passes 1', 'answered pass-swaps worst passes 1 7 right'] },
        { name: 'what is not an answer tells nothing', events: ['show', 'show', 'next', { type: 'answer', value: 'seven' }],
            heard: [first, ...reportAnswered, 'asked pass-swaps worst passes 1'] },
        { name: 'Step ▶ and → with a question open ask nothing more', events: ['show', 'show', 'next', 'next', 'right', 'play'],
            heard: [first, ...reportAnswered, 'asked pass-swaps worst passes 1'] },
        { name: 'Back closes a question unanswered; a step puts it again', events: ['show', 'show', 'next', 'back', 'next', 'show'],
            heard: [first, ...reportAnswered, 'asked pass-swaps worst passes 1', 'asked pass-swaps worst passes 1',
                'answered pass-swaps worst passes 1 shown shown'] },
        { name: 'the same report chosen again keeps the question open: the same asking', events: [{ type: 'report', key: 'worst' }],
            heard: [first] },
        { name: 'a step kind switched with a report question open asks it in the other', events: ['compares', { type: 'answer', value: '1' }],
            heard: [first, 'asked report-compares worst compares 0', 'answered report-compares worst compares 0 1 wrong',
                'asked report-swaps worst compares 0'] },
        { name: 'switched with a pass question open: it closes, and nothing is asked in its place', events: ['show', 'show', 'next', 'compares'],
            heard: [first, ...reportAnswered, 'asked pass-swaps worst passes 1'] },
        { name: 'an exchange answered by its key', events: ['show', 'show', 'compares', 'next', 'y', 'next', 'n'],
            heard: [first, ...reportAnswered, 'asked exchange worst compares 1', 'answered exchange worst compares 1 yes right',
                'asked exchange worst compares 2', 'answered exchange worst compares 2 no wrong'] },
        { name: 'watch mode closes the question; predict mode again puts it again', events: ['watch', 'next', 'first', 'predict'],
            heard: [first, first] },
        { name: 'the report\'s last stage ends its predictions', events: ['show', { type: 'answer', value: '28' }, 'last'],
            heard: [first, 'answered report-compares worst passes 0 shown shown', 'asked report-swaps worst passes 0',
                'answered report-swaps worst passes 0 28 right', 'end worst passes'] },
        { name: 'another report ends this one\'s and asks its own', events: ['show', { type: 'report', key: 'best' }],
            heard: [first, 'answered report-compares worst passes 0 shown shown', 'asked report-swaps worst passes 0', 'end worst passes',
                'asked report-compares best passes 0'] },
        { name: 'a new run closes the question', events: [{ type: 'load', clock: 3 }], heard: [first] },
    ];
    for (const row of rows) {
        const page = open(run8, { mode: 'predict', clock: 0 });
        events(page, row.events);
        assert.deepEqual(page.lesson.map(said), row.heard, row.name);
    }
    // The same events in watch mode: nothing asked, nothing heard.
    for (const row of rows) {
        const page = open(run8, { clock: 0 });
        events(page, row.events.filter((event) => event !== 'predict'));
        assert.deepEqual(page.lesson, [], row.name + ', in watch mode');
    }
});

test('what the room\'s answers hear carries the run: its N, clock value, sort, reports, and the report\'s incoming list\'s digest', () => {
    const digest = (title) => crypto.createHash('sha256').update(support.incomingList(run8, title).join(' ')).digest('hex').slice(0, 16);
    const worst = { n: 8, clock: 0, sort: 'plain', reports: 3, list: digest('worst Case:') };
    assert.equal(worst.list, crypto.createHash('sha256').update('8 7 6 5 4 3 2 1').digest('hex').slice(0, 16));
    const page = open(run8, { mode: 'predict', clock: 0 });
    events(page, ['show', 'show', { type: 'report', key: 'random' }]);
    assert.deepEqual(page.lesson.map((effect) => [effect.type, effect.run]), [
        ['asked', worst], ['answered', worst], ['asked', worst], ['answered', worst], ['predictions', worst],
        ['asked', { ...worst, list: digest('Random Case:') }],
    ]);
    // A run opened from a file: no clock value; a run cut short: the reports it has.
    const saved = open(run8, { mode: 'predict' });
    assert.deepEqual(saved.lesson.map((effect) => effect.run), [{ ...worst, clock: null }]);
    const cut = open(run8.slice(0, run8.indexOf('Random Case:')), { mode: 'predict', clock: 9 });
    assert.deepEqual(cut.lesson.map((effect) => effect.run), [{ ...worst, clock: 9, reports: 1 }]);
});

test('a wrong answer named for the sorts it fits: on the feedback, its mistake and what the room hears; never for 0 or a right answer', () => {
    const QUIET_KEYS = 'early-exit both until-quiet from-back-early-exit from-back-both from-back-until-quiet';
    const best = 'Not this time: you said %. The best-case report made 49 compares in all: its summary says "Number of compares = 49".';
    const rows = [
        { name: 'at N = 8 on the ascending list, 7 compares: the early stop', steps: 'passes', events: [{ type: 'report', key: 'best' }, { type: 'answer', value: '7' }],
            named: [QUIET_KEYS], text: best.replace('%', '7') + ' 49 is right. 7 is what a sort that stops after a pass without exchange makes: this pass has no such stop.' },
        { name: '28 compares: the pass that shrinks', steps: 'passes', events: [{ type: 'report', key: 'best' }, { type: 'answer', value: '28' }],
            named: ['shrinking from-back-shrinking'],
            text: best.replace('%', '28') + ' 49 is right. 28 is what a sort that stops each pass before the settled part makes: this pass compares the settled part too.' },
        { name: '0 compares', steps: 'passes', events: [{ type: 'report', key: 'best' }, { type: 'answer', value: '0' }], named: [''], text: best.replace('%', '0') },
        { name: '50 compares', steps: 'passes', events: [{ type: 'report', key: 'best' }, { type: 'answer', value: '50' }], named: [''], text: best.replace('%', '50') },
        { name: '49, right', steps: 'passes', events: [{ type: 'report', key: 'best' }, { type: 'answer', value: '49' }], named: [''],
            text: 'Right. The best-case report made 49 compares in all: its summary says "Number of compares = 49".' },
        { name: 'pass #0 of the descending list, 1 exchange', steps: 'passes', events: ['show', 'show', 'next', { type: 'answer', value: '1' }],
            named: ['', '', 'one-exchange'], text: 'Not this time: you said 1. Pass #0 made 7 exchanges: swapCount went from 0 to 7. 7 is right. ' +
                '1 is what a sort that makes one exchange a pass, moving the largest value to the end at once makes: this pass exchanges each pair it finds out of order.' },
        // 7 and 7, 7 and 4, then 7 and 7 again: the second yes to equal
        // neighbours names the test with >=.
        { name: 'a compare\'s yes, named at the second that fits', steps: 'compares',
            events: [{ type: 'report', key: 'random' }, 'show', 'show', 'next', 'y', 'next', 'y', 'next', 'y'], named: ['', '', '', '', 'equal'],
            text: 'Not this time: 7 > 7 is false, so the if\'s body is skipped. No is right. ' +
                'Yes is what a sort that exchanges equal neighbours too does: this pass leaves equal neighbours as they are.' },
    ];
    for (const row of rows) {
        const page = open(run8, { mode: 'predict', steps: row.steps, clock: 0 });
        events(page, row.events);
        const answered = page.lesson.filter((effect) => effect.type === 'answered');
        assert.deepEqual(answered.map((effect) => effect.misconception), row.named, row.name + ': heard');
        const state = page.see();
        const last = row.named[row.named.length - 1];
        assert.deepEqual(state.feedback, { correct: String(row.name.endsWith('right')), shown: null, text: row.text, misconception: last || null }, row.name);
        const mistake = state.mistakes[state.mistakes.length - 1];
        if (last !== '') {
            assert.equal(mistake.feedback.misconception, last, row.name + ': its mistake');
        }
    }
});

test('whatever the student does, each answer is told once, after its question\'s asking, and each question open was told', () => {
    for (const steps of ['passes', 'compares']) {
        for (const seed of [1, 2, 3]) {
            const page = open(run8, { mode: 'predict', steps, clock: 0 });
            let asked = null; // the latest asking told, not yet answered
            let told = 0;
            // The page's events in a random order, an answer tried after
            // every other, the run opened anew every 100.
            const tried = [EVENTS.show, EVENTS.y, { type: 'answer', value: '3' }, EVENTS.n];
            const again = [{ type: 'load', clock: 0 }, { type: 'loaded', result: RunParser.parseRun(run8), name: 'run.txt', bytes: 1, elapsed: 1, stopped: false }];
            const stream = [...randomEvents(3000, seed)].flatMap((event, k) => [...(k % 100 === 99 ? again : []), event,
                ...(k % 2 ? [] : [tried[(k / 2) % tried.length]])]);
            let given = 0; // the answers the runs before counted
            let counted = 0; // and this run, as its score last showed (none in watch mode)
            for (const event of stream) {
                if (event.type === 'load') {
                    given += counted;
                    counted = 0;
                }
                const from = page.lesson.length;
                page.send(event);
                for (const effect of page.lesson.slice(from)) {
                    const key = effect.type === 'predictions' ? null : effect.kind + ' ' + JSON.stringify(effect.place);
                    if (effect.type === 'asked') {
                        asked = key;
                    } else if (effect.type === 'answered') {
                        assert.equal(key, asked, 'an answer to the question asked: ' + JSON.stringify(event));
                        asked = null;
                        told++;
                    }
                }
                const { question, score } = page.session.view().predict;
                counted = score ? score.asked : counted;
                if (question) {
                    assert.equal(asked, question.kind + ' ' + JSON.stringify(question.place), 'the question open was told: ' + JSON.stringify(event));
                }
            }
            given += counted;
            assert.ok(given > 40, 'answers were given: ' + given);
            assert.equal(told, given, steps + ' ' + seed + ': every answer told');
        }
    }
});

// ---- No compare the run did not make ----

// Every event the page can send, in a fixed pseudo-random order.
function* randomEvents(count, seed) {
    let x = seed;
    const next = () => {
        x = (x * 1103515245 + 12345) % 2147483648;
        return x / 2147483648;
    };
    const names = Object.keys(EVENTS);
    for (let k = 0; k < count; k++) {
        const r = next();
        if (r < 0.1) {
            yield { type: 'slider', stage: Math.floor(next() * 60) };
        } else if (r < 0.15) {
            yield { type: 'report', key: REPORTS[Math.floor(next() * 3)].key };
        } else if (r < 0.2) {
            yield { type: 'answer', value: String(Math.floor(next() * 10)) };
        } else if (r < 0.25) {
            yield { type: 'tick', time: k * 100, speed: 30 };
        } else if (r < 0.3) {
            yield { type: 'mistake', entry: { report: 'worst', steps: 'compares', stage: Math.floor(next() * 40) } };
        } else {
            yield EVENTS[names[Math.floor(next() * names.length)]];
        }
    }
}

test('a run whose passes fit no sort the page knows: shown and asked in pass steps only, and no event reaches a compare stage', () => {
    const cocktail = support.runCopy('cocktail', 8);
    const runs = [
        { name: 'forward then back', text: cocktail },
        { name: 'odd-even', text: support.runCopy('even-odd', 8) },
        { name: 'forward then back, cut short', text: cocktail.slice(0, cocktail.indexOf('Random Case:') + 300) },
    ];
    for (const { name, text } of runs) {
        for (const [mode, steps] of [['watch', 'compares'], ['predict', 'compares'], ['watch', 'passes']]) {
            const page = open(text, { mode, steps });
            const first = page.session.view();
            assert.deepEqual([first.sort.key, first.sort.compares, first.steps], ['other', false, 'passes'], name);
            assert.equal(first.sort.stepsNote, 'Compare steps are only for a sort the page knows: it cannot replay this run\'s compares one by one.');
            let stages = 0;
            for (const event of randomEvents(3000, name.length + steps.length)) {
                page.send(event);
                const view = page.session.view();
                assert.equal(view.steps, 'passes', name + ': ' + JSON.stringify(event));
                assert.equal(view.stage.pair, null, name + ': ' + JSON.stringify(event));
                if (view.predict.question) {
                    assert.match(view.predict.question.kind, /^(pass-swaps|report-)/, name);
                }
                stages = Math.max(stages, view.slider.value);
            }
            assert.ok(stages > 5, name + ': the passes were shown');
        }
    }
    // While compare steps are offered the note is empty.
    const plain = open(run8, { steps: 'compares' }).session.view();
    assert.deepEqual([plain.steps, plain.sort.compares, plain.sort.stepsNote], ['compares', true, '']);
    const run = RunParser.parseRun(cocktail).run;
    assert.throws(() => Replay.replayCompare(run.reports[0], run.sort, 1, new Int32Array(8)), /not replayed/);
});

test('the message a load ends with', () => {
    const outcome = (text) => RunWords.outcomeMessage(RunParser.parseRun(text), 'run.txt', 1234, 56, false);
    assert.deepEqual(outcome(run8), { text: 'run.txt: N = 8, 1.2 kB, read in 56 ms.', kind: 'info', refusal: '', line: null });
    assert.match(outcome(support.runCopy('tail', 8)).text, /Made by the sort that stops each pass before the settled tail\.$/);
    const cut = outcome(run8.slice(0, run8.indexOf('Random Case:') + 200));
    assert.equal(cut.kind, 'warning');
    assert.match(cut.text, /Shown are the complete passes: worst Case: all 7 passes; Random Case: /);
    assert.deepEqual([outcome('N? ').kind, outcome('').kind], ['error', 'error']);
});
