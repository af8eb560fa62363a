// What a student answering predict mode's questions expects, worked out
// apart from the page from the run's printed lines and the tests' own model
// of each sort (support.modelSort): the questions of a report in the order a
// student stepping on meets them, with their answers, what is shown before
// and after each, and the feedback's reason. predict.test.js checks the page
// against it in Chromium, session.test.js the session under node.
'use strict';

const assert = require('node:assert/strict');
const support = require('./support.js');
const PassCode = require('../logic/pass-code.js');
const Misconceptions = require('../logic/misconceptions.js');

const REPORTS = [
    { key: 'worst', title: 'worst Case:', phrase: 'worst-case' },
    { key: 'random', title: 'Random Case:', phrase: 'random-case' },
    { key: 'best', title: 'Best Case:', phrase: 'best-case' },
];

// The code panel's own line numbers of a sort's if, ++swapCount and exchange.
function linesOf(sort) {
    const code = PassCode[sort] || PassCode.plain;
    const lineOf = (role) => code.lines.find((entry) => entry.role === role).line;
    return { test: lineOf('test'), swapCount: lineOf('swapCount'), swap: lineOf('swap') };
}

// A report's whole printed lines: the incoming list, each trace line's list
// and counts, the summary's totals (null where there is none).
function printed(text, title) {
    const all = text.split('\n');
    if (!text.endsWith('\n')) {
        all.pop(); // a line cut short
    }
    const start = all.indexOf(title);
    const ends = REPORTS.map((r) => all.indexOf(r.title, start + 1)).filter((at) => at > start);
    const lines = all.slice(start, ends.length ? Math.min(...ends) : all.length);
    const listOf = (line) => line.split(', ').filter((v) => v !== '').map(Number);
    const passes = lines.filter((line) => line.startsWith('End of Pass #')).map((line) => {
        const [list, counts] = line.slice(line.indexOf(': ') + 2).split('compares =');
        const [compares, swaps] = counts.split(', swaps = ').map(Number);
        return { values: listOf(list), compares, swaps };
    });
    const total = (name) => {
        const line = lines.find((l) => l.startsWith('Number of ' + name + ' = '));
        return line === undefined ? null : Number(line.split(' = ')[1]);
    };
    return { incoming: listOf(lines[3]), passes, compares: total('compares'), swaps: total('swaps') };
}

function exchangeText(sort, compare) {
    const back = sort.startsWith('from-back');
    const [left, right] = back ? ['a[j - 1]', 'a[j]'] : ['a[j]', 'a[j + 1]'];
    const lines = linesOf(sort);
    return {
        text: 'Will lines ' + lines.test + '–' + lines.swap + ' exchange ' + left + ' and ' + right + '?',
        detail: 'j = ' + (compare.j + (back ? 1 : 0)) + ', ' + left + ' = ' + compare.left + ', ' + right + ' = ' + compare.right,
    };
}

const TEST = { plain: '>', shrinking: '>', 'early-exit': '>', 'from-back': '>' };

function exchangeReason(sort, c) {
    const lines = linesOf(sort);
    return c.exchanged
        ? 'a[' + c.j + '] = ' + c.left + ' ' + TEST[sort] + ' a[' + (c.j + 1) + '] = ' + c.right + ', so lines ' + lines.swapCount + ' and ' +
            lines.swap + ' count the exchange and make it.'
        : c.left + ' ' + TEST[sort] + ' ' + c.right + ' is false, so the if\'s body is skipped.';
}

const plural = (count, word) => count + ' ' + word + (count === 1 ? '' : 's');

// The questions of one report in `steps`, in the order a student stepping
// on meets them, each with its answer, what the page shows before it and
// after it, and the feedback's reason.
function expectedQuestions(runCase, text, report, steps) {
    const lines = printed(text, report.title);
    const n = lines.incoming.length;
    if (n < 2) {
        return [];
    }
    // A known sort's answers from the model, checked against what was printed.
    const model = runCase.sort === 'other' ? null : support.modelSort(lines.incoming, runCase.sort);
    const passes = model ? model.passes.slice(0, lines.passes.length) : lines.passes;
    if (model) {
        assert.deepEqual(passes, lines.passes, report.title + ': the model prints what the run printed');
    }
    const asked = [];
    if (lines.compares !== null) {
        const totals = model ? model : lines;
        for (const [kind, answer, word, name] of [['report-compares', totals.compares, 'compares', 'compares'],
            ['report-swaps', totals.swaps, 'exchanges', 'swaps']]) {
            asked.push({ stage: 0, kind, answer, incoming: lines.incoming, text: 'How many ' + word + ' will this report make in all?',
                reason: 'The ' + report.phrase + ' report made ' + plural(answer, word.slice(0, -1)) + ' in all: its summary says "Number of ' +
                    name + ' = ' + answer + '".' });
        }
    }
    if (steps === 'passes') {
        passes.forEach((pass, s) => {
            const before = s === 0 ? 0 : passes[s - 1].swaps;
            const made = pass.swaps - before;
            asked.push({ stage: s + 1, kind: 'pass-swaps', answer: made, pass: s, text: 'How many exchanges will pass #' + s + ' make?',
                detail: 'swapCount = ' + before + ' before it.', chartStage: String(s),
                before: s === 0 ? lines.incoming : passes[s - 1].values, after: pass.values,
                reason: 'Pass #' + s + ' made ' + plural(made, 'exchange') + ': swapCount went from ' + before + ' to ' + pass.swaps + '.' });
        });
        return asked;
    }
    model.steps.filter((step) => step.pass < passes.length).forEach((step, k) => {
        const before = k === 0 ? lines.incoming : model.steps[k - 1].values;
        const compare = { j: step.j, left: before[step.j], right: before[step.j + 1], exchanged: step.exchanged };
        asked.push({ stage: k + 1, kind: 'exchange', answer: step.exchanged ? 'yes' : 'no', ...exchangeText(runCase.sort, compare), compare,
            chartStage: String(k + 1), before, after: step.values, reason: exchangeReason(runCase.sort, compare) });
    });
    return asked;
}

const HELD = 'held back until this report\'s questions are answered';
// The sorts that stop after a pass without exchange.
const QUIET = ['early-exit', 'both', 'until-quiet', 'from-back-early-exit', 'from-back-both', 'from-back-until-quiet'];

// The student's answer to question number `i` of a run: right, wrong and
// Show me in turn.
const POLICY = ['right', 'wrong', 'shown'];
const PREFIX = { right: 'Right', wrong: 'Not this time', shown: 'Here is the answer' };

// What the student says to `q` answering as `how`: 'yes', 'no' or a number.
function said(q, how) {
    if (q.kind === 'exchange') {
        return how === 'right' ? q.answer : q.answer === 'yes' ? 'no' : 'yes';
    }
    return how === 'right' ? q.answer : q.answer + 2;
}

function feedbackText(q, how) {
    if (q.kind === 'exchange') {
        return PREFIX[how] + ': ' + q.reason;
    }
    return how === 'wrong' ? PREFIX.wrong + ': you said ' + (q.answer + 2) + '. ' + q.reason : PREFIX[how] + '. ' + q.reason;
}

// The exchanges of pass #`pass` of `sort` on `list`, as the copies make
// it; and those of one exchange a pass, moving the largest value of places
// 0 to `end` there at once.
function passSwaps(list, sort, pass) {
    const values = list.slice();
    const back = sort.startsWith('from-back');
    const pairs = sort.includes('shrinking') || sort.endsWith('both') ? values.length - 1 - pass : values.length - 1;
    let swaps = 0;
    for (let t = 0; t < pairs; t++) {
        const j = back ? values.length - 2 - t : t;
        if (values[j] > values[j + 1] || (sort === 'equal' && values[j] === values[j + 1])) {
            [values[j], values[j + 1]] = [values[j + 1], values[j]];
            swaps++;
        }
    }
    return swaps;
}

function oneExchange(values, end) {
    const largest = values.slice(0, end + 1).reduce((at, value, k) => (value > values[at] ? k : at), 0);
    if (values[largest] === values[end]) {
        return 0;
    }
    [values[largest], values[end]] = [values[end], values[largest]];
    return 1;
}

function oneExchangeSwaps(incoming) {
    const values = incoming.slice();
    let swaps = 0;
    for (let end = values.length - 1; end > 0; end--) {
        swaps += oneExchange(values, end);
    }
    return swaps;
}

// The keys a wrong answer `said` to `q` fits, from the model of each sort:
// a compare's yes or no only from the second answer of the report that
// fits the key (`seen` counts them).
function fittingKeys(q, said, seen) {
    const fits = (key) => {
        if (q.kind === 'exchange') {
            const test = key === 'equal' ? q.compare.left >= q.compare.right : q.compare.left > q.compare.right;
            return key !== Misconceptions.ONE_EXCHANGE && (test ? 'yes' : 'no') === said;
        }
        if (q.kind === 'pass-swaps') {
            return (key === Misconceptions.ONE_EXCHANGE ? oneExchange(q.before.slice(), q.before.length - 1 - q.pass) : passSwaps(q.before, key, q.pass)) === said;
        }
        if (key === Misconceptions.ONE_EXCHANGE) {
            return q.kind === 'report-swaps' && oneExchangeSwaps(q.incoming) === said;
        }
        return support.modelSort(q.incoming, key)[q.kind === 'report-compares' ? 'compares' : 'swaps'] === said;
    };
    const keys = Misconceptions.KEYS.filter(fits);
    if (q.kind !== 'exchange') {
        return keys;
    }
    return keys.filter((key) => {
        seen.set(key, (seen.get(key) || 0) + 1);
        return seen.get(key) >= 2;
    });
}

// The feedback on `q` answered as `how`: its text, with the sentence of
// what a wrong answer fits (misconceptions.js's words, its table's), and the
// keys (null for none). `questions`, the report's, keeps what its compares'
// answers fit. Worked out once an answer, and kept on `q` for count().
function told(q, how, questions, runCase) {
    if (!q.told) {
        const given = said(q, how);
        questions.seen = questions.seen || new Map();
        const keys = how === 'wrong' ? fittingKeys(q, given, questions.seen) : [];
        const sentence = keys.length > 0 ? ' ' + Misconceptions.sentence(keys, given, q.answer, runCase.sort, q.kind) : '';
        q.told = { text: feedbackText(q, how) + sentence, misconception: keys.length > 0 ? keys.join(' ') : null };
    }
    return q.told;
}

function emptyKinds() {
    return { exchange: '0 of 0', 'pass-swaps': '0 of 0', 'report-compares': '0 of 0', 'report-swaps': '0 of 0', 'pass-list': '0 of 0', 'order-code': '0 of 0' };
}

const run8 = support.dataRun('run-8.txt');

// The runs every question of which is answered, each in both step kinds but
// where compare steps are not offered.
const CASES = [
    { name: 'the plain program at N = 1', text: () => support.runProgram(1).text, sort: 'plain', note: /nothing to predict/ },
    { name: 'the plain program at N = 2', text: () => support.runProgram(2).text, sort: 'plain' },
    { name: 'the plain program at N = 8, equal values in the random list', text: () => run8, sort: 'plain', equal: true },
    { name: 'exercise 1, the settled tail, at N = 8', text: () => support.runCopy('tail', 8), sort: 'shrinking', equal: true },
    { name: 'exercise 2, the sort that stops after a pass without exchange, at N = 8', text: () => support.runCopy('early', 8), sort: 'early-exit', equal: true },
    { name: 'exercise 4, from the back, at N = 8', text: () => support.runCopy('from-back', 8), sort: 'from-back', equal: true },
    { name: 'a sort the page does not know, at N = 8', text: () => support.runCopy('cocktail', 8), sort: 'other', note: /cannot replay this run's compares/ },
    { name: 'a run cut short in its random report', sort: 'plain', note: /stops early/,
        text: () => run8.slice(0, run8.indexOf('End of Pass #3', run8.indexOf('Random Case:')) + 20) },
];

// What the student sees once `q` is answered as `how`: the feedback, the
// stage drawn in full, and for a sort that stops when quiet how many passes
// there are only once the last is shown. `after` is the page's or the
// session's state, read the same way.
function assertAnswered(after, q, how, questions, runCase, where) {
    if (QUIET.includes(runCase.sort) && q.kind === 'pass-swaps') {
        const lastPass = Math.max(...questions.filter((p) => p.kind === 'pass-swaps').map((p) => p.stage));
        (q.stage < lastPass ? assert.doesNotMatch : assert.match)(after.hidden.stageName, /of passes/, where);
    }
    const feedback = told(q, how, questions, runCase);
    assert.deepEqual(after.feedback, { correct: String(how === 'right'), shown: how === 'shown' ? 'true' : null, ...feedback }, where);
    if (q.after) {
        assert.deepEqual([after.chart.stage, after.chart.values], [q.chartStage, q.after.join(',')], where + ': drawn in full');
        if (q.kind === 'exchange') {
            assert.equal(after.chart.exchanged, String(q.compare.exchanged), where);
        }
    }
}

// A new tally of a run's answers: the score and the mistakes expected.
function newTally() {
    return { right: 0, asked: 0, kinds: { exchange: [0, 0], 'pass-swaps': [0, 0], 'report-compares': [0, 0], 'report-swaps': [0, 0], 'pass-list': [0, 0],
        'order-code': [0, 0] }, mistakes: [] };
}

// `q` answered as `how` at `place` ({ report, steps, stage }), counted,
// once assertAnswered has worked out its feedback.
function count(tally, q, how, place) {
    tally.asked++;
    tally.kinds[q.kind][1]++;
    if (how === 'right') {
        tally.right++;
        tally.kinds[q.kind][0]++;
    } else {
        const named = q.told.misconception ? { misconception: q.told.misconception } : {};
        tally.mistakes.push({ ...place, kind: q.kind, result: how === 'shown' ? 'shown' : 'wrong', ...named, feedback: q.told.text });
    }
}

module.exports = { assertAnswered, newTally, count, REPORTS, HELD, QUIET, POLICY, PREFIX, CASES, linesOf, printed, expectedQuestions, said, feedbackText, emptyKinds };
