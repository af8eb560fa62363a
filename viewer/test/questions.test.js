// Predict mode's questions under node: runs of the program and of the
// learner's copies, read as the page reads them, answered right, wrong and
// with Show me by a student whose answers come from the tests' own model of
// each sort (support.modelSort) and from the printed lines read with string
// splits; the shown rule, the score and the mistakes.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');

const support = require('./support.js');
const Questions = require('../logic/questions.js');
const RunParser = require('../logic/run-parser.js');
const Sorts = require('../logic/sorts.js');
const Stages = require('../logic/stages.js');
const PassCode = require('../logic/pass-code.js');

// Fails the whole file at once, with the reason, when one is missing.
support.programPath();
support.copiesDir();
support.fixedClockLibrary();

// The code panel's own line numbers for a sort's if, ++swapCount and exchange.
function linesOf(sort) {
    const lineOf = (role) => PassCode[sort].lines.find((entry) => entry.role === role).line;
    return { test: lineOf('test'), swapCount: lineOf('swapCount'), swap: lineOf('swap') };
}

const TITLES = ['worst Case:', 'Random Case:', 'Best Case:'];

function parsed(text) {
    const result = RunParser.parseRun(text);
    assert.ok(result.ok, result.ok ? '' : result.error.message);
    return result.run;
}

// What the page hands the quiz, as plain data.
function quizInput(run) {
    return {
        reports: run.reports.map((report) => ({
            key: report.key,
            title: report.title,
            count: report.count,
            stages: Array.from({ length: report.stageCount }, (_, k) => ({ ...Stages.stageInfo(report, k),
                compares: report.compares[k], swaps: report.swaps[k] })),
            summary: report.summary,
        })),
        code: run.sort === 'other' ? null : { ...PassCode[run.sort], lines: linesOf(run.sort) },
        cut: Boolean(run.stop),
    };
}

// Compare stage k of a report as the page replays it to draw it (app.js).
function pageReplay(report, sort, k) {
    let s = 0;
    while (report.compares[s + 1] < k) {
        s++;
    }
    const kind = Sorts.about(sort).pass;
    const list = Int32Array.from(Stages.stageValues(report, s));
    const t = k - report.compares[s] - 1;
    const j = Sorts.pairAt(sort, report.count, t);
    Sorts.replayPass(list, kind, t);
    const left = list[j];
    const right = list[j + 1];
    const exchanged = Sorts.replayPass(list, kind, t + 1, t) === 1;
    return { pass: s, j, left, right, exchanged };
}

// The model's compares of a report: the pair, its values before the
// compare, and whether it exchanged them.
function modelCompares(incoming, sort) {
    const model = support.modelSort(incoming, sort);
    return model.steps.map((step, k) => {
        const before = k === 0 ? incoming : model.steps[k - 1].values;
        return { pass: step.pass, j: step.j, left: before[step.j], right: before[step.j + 1], exchanged: step.exchanged };
    });
}

// A report's printed lines, whole lines only (a run may be cut short), read
// with nothing but string splits: its incoming list, the counts of each
// trace line, and its summary's totals (null where it has none).
function printed(text, title) {
    const all = text.split('\n');
    if (!text.endsWith('\n')) {
        all.pop(); // a line cut short
    }
    const start = all.indexOf(title);
    const next = TITLES.map((other) => all.indexOf(other, start + 1)).filter((at) => at > start);
    const lines = all.slice(start, next.length ? Math.min(...next) : all.length);
    const listOf = (line) => line.split(', ').filter((v) => v !== '').map(Number);
    const passes = lines.filter((line) => line.startsWith('End of Pass #')).map((line) => {
        const counts = line.split('compares =')[1];
        return { compares: Number(counts.split(', swaps = ')[0]), swaps: Number(counts.split(', swaps = ')[1]) };
    });
    const total = (name) => {
        const line = lines.find((l) => l.startsWith('Number of ' + name + ' = '));
        return line === undefined ? null : Number(line.split(' = ')[1]);
    };
    return { incoming: listOf(lines[3]), passes, compares: total('compares'), swaps: total('swaps') };
}

// The feedback's sentence, as the test expects it.
const TEST = { plain: '>', shrinking: '>', equal: '>=', 'from-back': '>' };
function reason(sort, compare) {
    const op = TEST[sort];
    const lines = linesOf(sort);
    return compare.exchanged
        ? 'a[' + compare.j + '] = ' + compare.left + ' ' + op + ' a[' + (compare.j + 1) + '] = ' + compare.right + ', so lines ' +
            lines.swapCount + ' and ' + lines.swap + ' count the exchange and make it.'
        : compare.left + ' ' + op + ' ' + compare.right + ' is false, so the if\'s body is skipped.';
}
const PREFIX = { right: 'Right: ', wrong: 'Not this time: ', shown: 'Here is the answer: ' };

function exchangeQuestionText(sort) {
    const names = sort === 'from-back' ? 'a[j - 1] and a[j]' : 'a[j] and a[j + 1]';
    const lines = linesOf(sort);
    return 'Will lines ' + lines.test + '–' + lines.swap + ' exchange ' + names + '?';
}

// The student's answer to question number `asked` (from 0): right, wrong
// and Show me in turn.
const POLICY = ['right', 'wrong', 'shown'];

function respond(quiz, asked, rightAnswer, wrongAnswer) {
    const how = POLICY[asked % POLICY.length];
    const outcome = how === 'shown' ? quiz.show() : quiz.answer(how === 'right' ? rightAnswer : wrongAnswer);
    return { how, outcome };
}

function emptyScore() {
    return { right: 0, asked: 0, kinds: Object.fromEntries(Questions.KINDS.map((kind) => [kind, { right: 0, asked: 0 }])) };
}

function count(score, mistakes, kind, how, place) {
    score.asked++;
    score.kinds[kind].asked++;
    if (how === 'right') {
        score.right++;
        score.kinds[kind].right++;
    } else {
        mistakes.push({ ...place, kind, result: how === 'shown' ? 'shown' : 'wrong' });
    }
}

const plainRun8 = () => support.dataRun('run-8.txt');
function cutShort() {
    const text = plainRun8();
    return text.slice(0, text.indexOf('End of Pass #3', text.indexOf('Random Case:')) + 20);
}

const CASES = [
    { name: 'the plain program at N = 1', text: () => support.runProgram(1).text, sort: 'plain' },
    { name: 'the plain program at N = 2', text: () => support.runProgram(2).text, sort: 'plain' },
    { name: 'the plain program at N = 8, equal values in the random list', text: plainRun8, sort: 'plain', equalPairs: true },
    { name: 'exercise 1, the settled tail, at N = 8', text: () => support.runCopy('tail', 8), sort: 'shrinking', equalPairs: true },
    { name: 'exercise 4, from the back, at N = 8', text: () => support.runCopy('from-back', 8), sort: 'from-back', equalPairs: true },
    { name: 'equal neighbours exchanged, at N = 8', text: () => support.runCopy('equal', 8), sort: 'equal', equalPairs: true },
    { name: 'a sort the page does not know, at N = 8', text: () => support.runCopy('cocktail', 8), sort: 'other' },
    { name: 'a run cut short in its random report', text: cutShort, sort: 'plain', cut: true },
];

for (const [runCase, steps] of CASES.flatMap((c) => (c.sort === 'other' ? [[c, 'passes']] : [[c, 'compares'], [c, 'passes']]))) {
    test('each report asked in ' + steps + ' steps, answered right, wrong and shown: ' + runCase.name, () => {
        const text = runCase.text();
        const run = parsed(text);
        assert.equal(run.sort, runCase.sort);
        const quiz = Questions.createQuiz(quizInput(run));
        const expected = emptyScore();
        const mistakes = [];
        let asked = 0;
        let equalMet = 0;
        const predictable = run.count >= 2;
        assert.equal(quiz.predictable, predictable);
        for (const report of run.reports) {
            const title = report.title;
            const lines = printed(text, title);
            const at = (stage) => ({ report: report.key, steps, stage });

            // The report questions at its incoming list, only with a summary.
            let question = quiz.arrive(at(0), 'open');
            const totals = lines.compares !== null && predictable ? lines : null;
            assert.equal(quiz.reportHeld(report.key), totals !== null, title + ' held');
            for (const [kind, total, word] of [['report-compares', totals && totals.compares, 'compares'],
                ['report-swaps', totals && totals.swaps, 'exchanges']]) {
                if (!totals) {
                    assert.equal(question, null, title + ': no totals to ask');
                    break;
                }
                assert.deepEqual({ kind: question.kind, text: question.text, place: question.place },
                    { kind, text: 'How many ' + word + ' will this report make in all?', place: at(0) });
                const { how, outcome } = respond(quiz, asked++, String(total), String(total + 1));
                count(expected, mistakes, kind, how, at(0));
                assert.equal(outcome.feedback.correct, how === 'right');
                assert.equal(outcome.feedback.shown, how === 'shown');
                const phrase = { 'worst Case:': 'worst-case', 'Random Case:': 'random-case', 'Best Case:': 'best-case' }[title];
                const sentence = 'The ' + phrase + ' report made ' + total + ' ' + (total === 1 ? word.slice(0, -1) : word) +
                    ' in all: its summary says "Number of ' +
                    (word === 'compares' ? 'compares' : 'swaps') + ' = ' + total + '".';
                assert.equal(outcome.feedback.text, { right: 'Right. ', wrong: 'Not this time: you said ' + (total + 1) + '. ',
                    shown: 'Here is the answer. ' }[how] + sentence);
                question = outcome.next;
            }
            assert.equal(question, null);
            assert.equal(quiz.reportHeld(report.key), false, title + ' answered');

            if (steps === 'compares') {
                // Every compare asked, its pair and outcome the model's.
                const model = modelCompares(lines.incoming, runCase.sort);
                const last = report.compares[report.hasSorted ? report.stageCount - 2 : report.stageCount - 1];
                assert.ok(last <= model.length);
                for (let k = 1; k <= last; k++) {
                    const compare = model[k - 1];
                    question = quiz.arrive(at(k), 'step', pageReplay(report, run.sort, k));
                    assert.ok(question, title + ' compare ' + k + ' asked');
                    assert.deepEqual({ kind: question.kind, text: question.text, pair: question.pair },
                        { kind: 'exchange', text: exchangeQuestionText(runCase.sort), pair: { at: compare.j, left: compare.left, right: compare.right } });
                    if (compare.left === compare.right) {
                        equalMet++;
                        assert.equal(compare.exchanged, runCase.sort === 'equal', 'an equal pair is exchanged only by equal');
                    }
                    const right = compare.exchanged ? 'yes' : 'no';
                    const { how, outcome } = respond(quiz, asked++, right, compare.exchanged ? 'no' : 'yes');
                    count(expected, mistakes, 'exchange', how, at(k));
                    assert.deepEqual({ correct: outcome.feedback.correct, shown: outcome.feedback.shown, text: outcome.feedback.text, next: outcome.next },
                        { correct: how === 'right', shown: how === 'shown', text: PREFIX[how] + reason(runCase.sort, compare), next: null },
                        title + ' compare ' + k);
                    assert.equal(quiz.question, null);
                }
                // Nothing left to ask in either step kind.
                assert.equal(quiz.nextAsked(at(0), last), null);
                for (let s = 1; s < report.stageCount; s++) {
                    assert.equal(quiz.isShown({ report: report.key, steps: 'passes', stage: s }), true, title + ' pass stage ' + s);
                }
            } else {
                // Pass steps: each complete pass, its exchanges the difference of two printed swap counts.
                const passes = lines.passes;
                for (let s = 1; s < report.stageCount; s++) {
                    question = quiz.arrive(at(s), 'step');
                    const info = Stages.stageInfo(report, s);
                    if (info.kind === 'sorted' || !predictable) {
                        assert.equal(question, null, title + ': the sorted list asks nothing');
                        continue;
                    }
                    const before = s === 1 ? 0 : passes[s - 2].swaps;
                    const after = passes[s - 1].swaps;
                    assert.equal(question.text, 'How many exchanges will pass #' + (s - 1) + ' make?');
                    const { how, outcome } = respond(quiz, asked++, ' ' + (after - before) + ' ', String(after - before + 2));
                    count(expected, mistakes, 'pass-swaps', how, at(s));
                    const made = after - before;
                    assert.equal(outcome.feedback.text, { right: 'Right. ', wrong: 'Not this time: you said ' + (made + 2) + '. ',
                        shown: 'Here is the answer. ' }[how] + 'Pass #' + (s - 1) + ' made ' + made + ' exchange' + (made === 1 ? '' : 's') +
                        ': swapCount went from ' + before + ' to ' + after + '.');
                }
            }
        }
        if (runCase.sort === 'other') {
            const compare = { report: run.reports[0].key, steps: 'compares', stage: 1 };
            assert.equal(quiz.arrive(compare, 'step', pageReplay(run.reports[0], 'plain', 1)), null, 'no compare asked');
        }
        if (runCase.equalPairs && steps === 'compares') {
            assert.ok(equalMet > 0, 'the run compares equal values');
        }
        assert.deepEqual(quiz.score, expected);
        assert.equal(Questions.scoreText(quiz.score), expected.right + ' of ' + expected.asked + ' right');
        assert.deepEqual(quiz.mistakes.map(({ report, steps: kind, stage, kind: asked, result }) => ({ report, steps: kind, stage, kind: asked, result })),
            mistakes);
        for (const mistake of quiz.mistakes) {
            assert.equal(mistake.feedback.correct, false);
            assert.equal(mistake.feedback.shown, mistake.result === 'shown');
        }
        if (!predictable) {
            assert.deepEqual(expected, emptyScore());
            assert.match(quiz.note, /nothing to predict/);
        }
        if (runCase.sort === 'other') {
            assert.match(quiz.note, /cannot replay this run's compares/);
        }
        if (runCase.cut) {
            assert.match(quiz.note, /stops early/);
        }
    });
}

// ---- The shown rule, on the plain program at N = 8 ----

function plainQuiz() {
    const run = parsed(plainRun8());
    return { run, quiz: Questions.createQuiz(quizInput(run)) };
}

function compareStep(run, key, k) {
    return pageReplay(run.reports.find((r) => r.key === key), run.sort, k);
}

const passes = (stage) => ({ report: 'worst', steps: 'passes', stage });
const compares = (stage) => ({ report: 'worst', steps: 'compares', stage });

test('a jump shows the stages it passes and counts none of them; going back asks nothing', () => {
    const { run, quiz } = plainQuiz();
    assert.equal(quiz.arrive(passes(0), 'open').kind, 'report-compares');
    quiz.answer('49');
    quiz.answer('28');
    const answered = quiz.score;
    // The Stage slider from 0 to 4: passes #0 to #3 shown, and not counted.
    assert.equal(quiz.arrive(passes(4), 'jump'), null);
    assert.deepEqual(quiz.score, answered);
    for (let s = 1; s <= 4; s++) {
        assert.equal(quiz.isShown(passes(s)), true, 'stage ' + s);
    }
    assert.equal(quiz.isShown(passes(5)), false);
    assert.equal(quiz.nextAsked(passes(0), 8), 5, 'Play stops at the first stage not shown');
    assert.equal(quiz.arrive(passes(5), 'step').text, 'How many exchanges will pass #4 make?');
    // Back while it is open: it closes uncounted, and stepping on asks it again.
    assert.equal(quiz.arrive(passes(4), 'back'), null);
    assert.equal(quiz.question, null);
    assert.deepEqual(quiz.score, answered);
    assert.equal(quiz.arrive(passes(5), 'step').kind, 'pass-swaps');
    assert.equal(quiz.answer('3').feedback.correct, true);
    // Back and First ask nothing; the answered stage is not asked again.
    assert.equal(quiz.arrive(passes(4), 'back'), null);
    assert.equal(quiz.arrive(passes(0), 'back'), null, 'First asks no report question again');
    assert.equal(quiz.arrive(passes(1), 'step'), null);
    assert.equal(quiz.arrive(passes(5), 'jump'), null);
    assert.equal(quiz.arrive(passes(6), 'step').kind, 'pass-swaps');
    const before = quiz.score;
    // Last » from an open question: it and all after it shown, none counted.
    assert.equal(quiz.arrive(passes(8), 'jump'), null);
    assert.deepEqual(quiz.score, before);
    assert.equal(quiz.nextAsked(passes(0), 8), null);
    // Switching to compare steps at the sorted list: the end of the last pass, shown.
    const place = quiz.placeAfterSwitch(passes(8), 'compares');
    assert.deepEqual(place, compares(49));
    assert.equal(quiz.arrive(place, 'switch'), null);
    // The compares of the passes seen only in pass steps are still asked
    // once First goes back; the Stage slider back to 1 would pass them.
    assert.equal(quiz.arrive(compares(0), 'back'), null);
    assert.equal(quiz.arrive(compares(1), 'step', compareStep(run, 'worst', 1)).kind, 'exchange');
    assert.equal(quiz.arrive(compares(49), 'jump'), null);
    assert.equal(quiz.arrive(compares(2), 'jump'), null);
    assert.equal(quiz.arrive(compares(3), 'step', compareStep(run, 'worst', 3)), null);
    assert.deepEqual(quiz.score, before);
});

test('a pass shown in pass steps shows the compare that ends it, and only that one', () => {
    const { run, quiz } = plainQuiz();
    const worst = run.reports[0];
    quiz.arrive(passes(0), 'open');
    assert.equal(quiz.arrive(passes(8), 'jump'), null);
    // Pass stage s ends at compare stage compares[s]: 7, 14, ... 49 at N = 8.
    for (let s = 1; s <= worst.passesDone; s++) {
        const end = worst.compares[s];
        assert.equal(quiz.isShown(compares(end)), true, 'the end of pass stage ' + s);
        assert.equal(quiz.isShown(compares(end - 1)), false, 'the compare before the end of pass stage ' + s);
    }
});

// The stages shown are kept as ranges: two with one stage between stay two,
// whichever is shown first.
test('stages shown apart leave the stage between them to be asked', async (t) => {
    for (const order of [[1, 3], [3, 1]]) {
        await t.test('pass stage ' + order[0] + ', then ' + order[1], () => {
            const { quiz } = plainQuiz();
            for (const stage of order) {
                // Opened from another report, a stage is shown alone.
                quiz.arrive({ report: 'random', steps: 'passes', stage: 0 }, 'open');
                assert.equal(quiz.arrive(passes(stage), 'open'), null);
            }
            assert.deepEqual([1, 2, 3].map((s) => quiz.isShown(passes(s))), [true, false, true]);
            assert.equal(quiz.nextAsked(passes(1), 8), 2);
            // Shown next to one another, they are one: nothing between to ask.
            quiz.arrive(passes(2), 'back');
            assert.equal(quiz.nextAsked(passes(0), 8), 4);
        });
    }
});

// Play asks nextAsked(where, to) for the first stage after `where`, up to
// and with `to`, where a step would ask.
test('where Play stops: after the place it starts from, up to and with the stage it is bound for', () => {
    const { quiz } = plainQuiz();
    quiz.arrive(passes(0), 'open');
    assert.equal(quiz.nextAsked(passes(0), 1), 1, 'the stage it is bound for');
    assert.equal(quiz.nextAsked(passes(0), 0), null);
    // A question open at pass stage 3: Play from there stops after it.
    assert.equal(quiz.arrive(passes(3), 'step').kind, 'pass-swaps');
    assert.equal(quiz.nextAsked(passes(3), 8), 4);
});

test('switching the step kind keeps the place, and from compares shows the end of the pass', () => {
    const { run, quiz } = plainQuiz();
    quiz.arrive(compares(0), 'open');
    quiz.show();
    quiz.show();
    // Through pass #0 and into pass #1, answering each compare.
    for (let k = 1; k <= 9; k++) {
        assert.equal(quiz.arrive(compares(k), 'step', compareStep(run, 'worst', k)).kind, 'exchange');
        quiz.answer('yes');
    }
    // In compare steps pass #0 ends at compare 7: pass stage 1, shown.
    assert.deepEqual(quiz.placeAfterSwitch(compares(9), 'passes'), passes(1));
    assert.equal(quiz.isShown(passes(1)), true, 'its compares were answered');
    assert.equal(quiz.arrive(passes(1), 'switch'), null);
    assert.equal(quiz.arrive(passes(2), 'step').text, 'How many exchanges will pass #1 make?');
    // With that question open the page shows pass stage 1: switching back
    // lands at its end in compare steps, and asks the next compare.
    assert.deepEqual(quiz.placeAfterSwitch(passes(2), 'compares'), compares(7));
    assert.equal(quiz.arrive(compares(7), 'switch'), null);
    assert.equal(quiz.arrive(compares(8), 'step', compareStep(run, 'worst', 8)), null, 'answered before');
    assert.equal(quiz.arrive(compares(10), 'step', compareStep(run, 'worst', 10)).kind, 'exchange');
    // A pass answered in pass steps shows its end in compare steps.
    quiz.arrive(passes(2), 'switch');
    assert.equal(quiz.arrive(passes(3), 'step').kind, 'pass-swaps');
    quiz.answer('4');
    assert.equal(quiz.isShown(compares(21)), true, 'the end of pass #2');
    assert.equal(quiz.isShown(compares(20)), false, 'a compare inside it');
});

test('a report question is never asked twice; its totals are held until it is answered or the report\'s end is shown', () => {
    const { quiz } = plainQuiz();
    const random = (stage) => ({ report: 'random', steps: 'passes', stage });
    assert.equal(quiz.arrive(passes(0), 'open').kind, 'report-compares');
    const first = quiz.answer('10');
    assert.equal(first.feedback.correct, false);
    assert.equal(first.next.kind, 'report-swaps');
    // Another report chosen while the second is open: it closes uncounted.
    assert.equal(quiz.arrive(random(0), 'open').kind, 'report-compares');
    assert.deepEqual([quiz.score.asked, quiz.score.kinds['report-swaps'].asked], [1, 0]);
    assert.equal(quiz.reportHeld('worst'), true);
    // Back at the worst report: only the question not yet answered.
    assert.equal(quiz.arrive(passes(0), 'open').kind, 'report-swaps');
    assert.equal(quiz.answer('28').next, null);
    assert.equal(quiz.reportHeld('worst'), false);
    assert.equal(quiz.arrive(random(0), 'open').kind, 'report-compares');
    assert.equal(quiz.arrive(passes(0), 'open'), null, 'both answered: none asked again');
    // A switch of step kind at the incoming list keeps an open report question.
    assert.equal(quiz.arrive(random(0), 'open').kind, 'report-compares');
    assert.equal(quiz.arrive({ report: 'random', steps: 'compares', stage: 0 }, 'switch').kind, 'report-compares');
    // Last » shows the report's end: its totals are shown, and never asked.
    assert.equal(quiz.arrive(random(8), 'jump'), null);
    assert.equal(quiz.reportHeld('random'), false);
    assert.equal(quiz.arrive(random(0), 'open'), null);
    assert.deepEqual(quiz.score.kinds['report-compares'], { right: 0, asked: 1 });
    assert.deepEqual(quiz.score.kinds['report-swaps'], { right: 1, asked: 1 });
});

// The sort that stops when quiet makes one pass of a single value: a report
// with a pass and a summary, yet nothing to predict, so nothing held back.
test('a run of N = 1 with a pass holds back no totals and asks nothing', () => {
    const run = parsed(support.remakeRun(support.runProgram(1).text, 'until-quiet'));
    assert.deepEqual(run.reports.map((report) => report.passesDone), [1, 1, 1]);
    const quiz = Questions.createQuiz(quizInput(run));
    assert.equal(quiz.predictable, false);
    for (const report of run.reports) {
        for (const steps of ['passes', 'compares']) {
            assert.equal(quiz.arrive({ report: report.key, steps, stage: 0 }, 'open'), null, report.title);
            assert.equal(quiz.reportHeld(report.key), false, report.title + ' held in ' + steps + ' steps');
            assert.equal(quiz.nextAsked({ report: report.key, steps, stage: 0 }, report.stageCount - 1), null, report.title);
        }
    }
});

test('Show me counts as asked, not right, and lists a mistake whose stage a jump shows again', () => {
    const { run, quiz } = plainQuiz();
    quiz.arrive(compares(0), 'open');
    quiz.answer('49');
    quiz.answer('28');
    assert.equal(quiz.arrive(compares(1), 'step', compareStep(run, 'worst', 1)).kind, 'exchange');
    const shown = quiz.show();
    assert.deepEqual({ correct: shown.feedback.correct, shown: shown.feedback.shown }, { correct: false, shown: true });
    assert.equal(quiz.arrive(compares(2), 'step', compareStep(run, 'worst', 2)).kind, 'exchange');
    quiz.answer('no'); // 8 > 6: it exchanges
    assert.deepEqual(quiz.score, { right: 2, asked: 4, kinds: { exchange: { right: 0, asked: 2 }, 'pass-swaps': { right: 0, asked: 0 },
        'report-compares': { right: 1, asked: 1 }, 'report-swaps': { right: 1, asked: 1 }, 'pass-list': { right: 0, asked: 0 },
        'order-code': { right: 0, asked: 0 } } });
    const [first, second] = quiz.mistakes;
    assert.deepEqual([first.report, first.steps, first.stage, first.kind, first.result], ['worst', 'compares', 1, 'exchange', 'shown']);
    assert.deepEqual([second.stage, second.result], [2, 'wrong']);
    assert.equal(second.label, 'worst Case: compare steps, stage 2: ' + exchangeQuestionText('plain'));
    assert.match(second.feedback.text, /^Not this time: a\[1\] = \d+ > a\[2\] = \d+, so lines/);
    // Its button goes there as answered, and asks nothing.
    assert.equal(quiz.arrive(compares(6), 'jump'), null);
    assert.equal(quiz.arrive(first, 'mistake'), null);
    assert.equal(quiz.arrive(compares(2), 'step', compareStep(run, 'worst', 2)), null, 'answered');
    assert.equal(quiz.arrive(compares(3), 'step', compareStep(run, 'worst', 3)), null, 'passed by the jump to 6');
    assert.equal(quiz.arrive(compares(7), 'jump'), null);
    assert.equal(quiz.arrive(compares(8), 'step', compareStep(run, 'worst', 8)).kind, 'exchange');
    assert.equal(quiz.score.asked, 4);
});

test('an answer that is not one counts nothing, and a question needs its replay', () => {
    const { run, quiz } = plainQuiz();
    quiz.arrive(passes(0), 'open');
    for (const text of ['', 'abc', '-1', '2.5', '1e3']) {
        assert.deepEqual(quiz.answer(text), { problem: 'Type a whole number, 0 or more.' }, JSON.stringify(text));
    }
    assert.equal(quiz.question.kind, 'report-compares');
    quiz.answer('49');
    quiz.answer('28');
    quiz.arrive(compares(0), 'switch');
    assert.throws(() => quiz.arrive(compares(1), 'step'), /with its replay/);
    quiz.arrive(compares(1), 'step', compareStep(run, 'worst', 1));
    assert.deepEqual(quiz.answer('maybe'), { problem: 'Answer yes or no.' });
    assert.equal(quiz.score.kinds.exchange.asked, 0);
    assert.equal(quiz.answer('yes').feedback.correct, true);
    assert.equal(quiz.answer('yes'), null, 'no question open');
    assert.equal(quiz.show(), null);
});

test('a report\'s predictions, taken when they end: each step kind asked in, its kinds asked, its mistakes with the answer given; then afresh', () => {
    const { run, quiz } = plainQuiz();
    assert.deepEqual(quiz.takePredictions('worst'), [], 'nothing asked');
    quiz.arrive(passes(0), 'open');
    quiz.answer('48');
    quiz.show();
    quiz.arrive(passes(1), 'step');
    quiz.answer('7');
    quiz.arrive(compares(7), 'switch');
    quiz.arrive(compares(1), 'step', compareStep(run, 'worst', 1));
    quiz.answer('no');
    assert.deepEqual(quiz.mistakes.map((m) => m.answer), [48, 'shown', 'no']);
    assert.deepEqual(quiz.takePredictions('random'), []);
    assert.deepEqual(quiz.takePredictions('worst'), [
        { report: 'worst', steps: 'passes', scores: { 'pass-swaps': { right: 1, asked: 1 }, 'report-compares': { right: 0, asked: 1 },
            'report-swaps': { right: 0, asked: 1 } }, mistakes: [{ stage: 0, kind: 'report-compares', answer: 48 }, { stage: 0, kind: 'report-swaps', answer: 'shown' }] },
        { report: 'worst', steps: 'compares', scores: { exchange: { right: 0, asked: 1 } }, mistakes: [{ stage: 1, kind: 'exchange', answer: 'no' }] },
    ]);
    assert.deepEqual(quiz.takePredictions('worst'), [], 'taken once');
    assert.equal(quiz.score.asked, 4, 'the run\'s score stays');
});
