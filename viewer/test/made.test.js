// The answers the student makes, under node: the pass made by hand
// (pass-list) and the pass put in order (order-code), through the session
// (session.js) moved on by the page's events, in tables of cases; and the
// rules of pass-by-hand.js and code-order.js the session's view does not
// show whole. What needs a browser is made-answers.test.js's.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');

const support = require('./support.js');
const model = require('./predict-model.js');
const Session = require('../logic/session.js');
const RunParser = require('../logic/run-parser.js');
const CodeOrder = require('../logic/code-order.js');
const PassByHand = require('../logic/pass-by-hand.js');
const Sorts = require('../logic/sorts.js');
const PassCode = require('../logic/pass-code.js');

const run8 = support.dataRun('run-8.txt');

// A session with `text` loaded whole in predict mode, asking `questions`;
// `lesson`, what the room's answers hear.
function open(text, questions, options = {}) {
    const session = Session.create({ mode: 'predict', steps: options.steps || 'passes', questions });
    const lesson = [];
    const send = (event) => {
        const outcome = session.dispatch(event);
        lesson.push(...outcome.effects.filter((effect) => effect.type === 'asked' || effect.type === 'answered'));
        return outcome;
    };
    send({ type: 'load', clock: options.clock === undefined ? 1700000000 : options.clock });
    send({ type: 'loaded', result: RunParser.parseRun(text), name: 'run.txt', bytes: text.length, elapsed: 1, stopped: false });
    return { session, send, lesson, view: () => session.view() };
}

const exchanges = (places) => places.map((place) => ({ type: 'exchange', place }));
const CHECK = { type: 'answer' };

// The button presses that make `to` from `from` by exchanges of
// neighbours, left to right: each value brought down to its place.
function pressesToMake(from, to, backward) {
    const list = from.slice();
    const presses = [];
    for (let k = 0; k < to.length; k++) {
        let m = list.indexOf(to[k], k);
        for (; m > k; m--) {
            [list[m - 1], list[m]] = [list[m], list[m - 1]];
            presses.push(backward ? m : m - 1);
        }
    }
    return presses;
}

// ---- The pass made by hand ----

const PASS0 = 'Pass #0 made 7 exchanges: swapCount went from 0 to 7.';
const fromBack8 = () => support.runCopy('from-back', 8);
const cocktail8 = () => support.runCopy('cocktail', 8);

test('a pass made by hand: graded on its exchanges in order where the compares are replayed, else on the list made', () => {
    const cocktail = cocktail8();
    const cocktailAfter = model.printed(cocktail, 'worst Case:').passes[0].values;
    const rows = [
        { name: 'the worst report\'s pass #0, right', events: exchanges([0, 1, 2, 3, 4, 5, 6]), correct: true, answer: '0 1 2 3 4 5 6',
            feedback: 'Right. ' + PASS0 },
        { name: 'one exchange too many, named', events: exchanges([0, 1, 2, 3, 4, 5, 6, 0]), answer: '0 1 2 3 4 5 6 0',
            feedback: 'Not this time. You exchanged a[0] and a[1] (7 and 6); the pass makes only 7 exchanges. ' + PASS0 },
        { name: 'the one too many taken back', events: [...exchanges([0, 1, 2, 3, 4, 5, 6, 0]), { type: 'undo' }], correct: true, answer: '0 1 2 3 4 5 6' },
        { name: 'undo with nothing to take back changes nothing', events: [{ type: 'undo' }, ...exchanges([0, 1, 2, 3, 4, 5, 6])], correct: true },
        { name: 'the printed list, by other exchanges', events: exchanges([0, 0, 0, 1, 2, 3, 4, 5, 6]),
            feedback: 'Not this time. You exchanged a[0] and a[1] (7 and 8); the pass exchanges a[1] and a[2] (8 and 6) next, as 8 > 6. ' + PASS0 },
        { name: 'stopped short', events: exchanges([0, 1, 2, 3, 4, 5]),
            feedback: 'Not this time. You stopped after 6 exchanges; the pass exchanges a[6] and a[7] (8 and 1) next, as 8 > 1. ' + PASS0 },
        { name: 'nothing made', events: [], answer: '',
            feedback: 'Not this time. You made no exchange; the pass exchanges a[0] and a[1] (8 and 7) first, as 8 > 7. ' + PASS0 },
        { name: 'an exchange out of the pass\'s order', events: exchanges([3]),
            feedback: 'Not this time. You exchanged a[3] and a[4] (5 and 4); the pass exchanges a[0] and a[1] (8 and 7) first, as 8 > 7. ' + PASS0 },
        { name: 'equal neighbours the pass leaves', report: 'random', events: exchanges([0]), answer: '0',
            feedback: 'Not this time. You exchanged a[0] and a[1] (7 and 7); the pass leaves them, as 7 > 7 is false. Pass #0 made 4 exchanges: swapCount went from 0 to 4.' },
        { name: 'equal neighbours the pass leaves, after an exchange', report: 'random', events: exchanges([1, 2]),
            feedback: /^Not this time\. You exchanged a\[2\] and a\[3\] \(7 and 7\); the pass leaves them, as 7 > 7 is false\./ },
        { name: 'one too many past the pass\'s last exchange', report: 'random', events: exchanges([1, 3, 4, 6, 2]),
            feedback: /^Not this time\. You exchanged a\[2\] and a\[3\] \(7 and 2\); the pass makes only 4 exchanges\./ },
        { name: 'the button with no neighbour exchanges nothing', events: exchanges([7, 0, 1, 2, 3, 4, 5, 6]), correct: true, answer: '0 1 2 3 4 5 6' },
        { name: 'from the back, each button j exchanges a[j - 1] and a[j]', text: fromBack8, events: exchanges([7, 6, 5, 4, 3, 2, 1]), correct: true,
            answer: '7 6 5 4 3 2 1' },
        { name: 'from the back, its first button has no neighbour', text: fromBack8, events: exchanges([0, 7, 6, 5, 4, 3, 2, 1]), correct: true },
        { name: 'from the back, a pair named by its places', text: fromBack8, events: exchanges([7, 5]),
            feedback: 'Not this time. You exchanged a[4] and a[5] (4 and 3); the pass exchanges a[5] and a[6] (3 and 1) next, as 3 > 1. ' + PASS0 },
        { name: 'a sort the page does not know: the list made, right by any exchanges', text: () => cocktail,
            events: exchanges(pressesToMake([8, 7, 6, 5, 4, 3, 2, 1], cocktailAfter)), correct: true },
        { name: 'a sort the page does not know: the first place that differs', text: () => cocktail, events: exchanges([0]),
            feedback: new RegExp('^Not this time\\. In your list a\\[0\\] holds 7; after the pass it holds ' + cocktailAfter[0] + '\\.') },
    ];
    for (const row of rows) {
        const page = open(row.text ? row.text() : run8, ['pass-list']);
        if (row.report) {
            page.send({ type: 'report', key: row.report });
        }
        assert.equal(page.view().predict.question, null, row.name + ': no report question named');
        page.send({ type: 'step', by: 1 });
        const question = page.view().predict.question;
        assert.deepEqual([question.kind, question.text], ['pass-list', 'Make pass #0: exchange the neighbours the pass exchanges.'], row.name);
        row.events.forEach(page.send);
        page.send(CHECK);
        const feedback = page.view().predict.feedback;
        assert.equal(feedback.correct, Boolean(row.correct), row.name + ': ' + feedback.text);
        if (typeof row.feedback === 'string') {
            assert.equal(feedback.text, row.feedback, row.name);
        } else if (row.feedback) {
            assert.match(feedback.text, row.feedback, row.name);
        }
        const answered = page.lesson.filter((effect) => effect.type === 'answered');
        assert.equal(answered.length, 1, row.name);
        assert.equal(answered[0].kind, 'pass-list', row.name);
        if (row.answer !== undefined) {
            assert.equal(answered[0].answer, row.answer, row.name);
        }
        assert.equal(answered[0].result, row.correct ? 'right' : 'wrong', row.name);
    }
});

test('while a pass is made by hand the chart draws the list made, and nothing tells how the pass went; Show me then draws it', () => {
    const page = open(run8, ['pass-list'], { clock: 0 });
    page.send({ type: 'step', by: 1 });
    let view = page.view();
    const held = (stage) => [stage.name, stage.counts.swaps, stage.added, stage.stageText, stage.stageName, stage.note];
    assert.deepEqual(held(view.stage), ['0', null, '', '', '', '']);
    assert.deepEqual(Array.from(view.stage.values), [8, 7, 6, 5, 4, 3, 2, 1], 'the list before the pass');
    assert.deepEqual(view.predict.work.buttons.map((b) => [b.place, b.value, b.disabled]),
        [[0, 8, false], [1, 7, false], [2, 6, false], [3, 5, false], [4, 4, false], [5, 3, false], [6, 2, false], [7, 1, true]]);
    events(page, exchanges([0, 1]));
    view = page.view();
    assert.deepEqual(held(view.stage), ['0', null, '', '', '', '']);
    assert.deepEqual(Array.from(view.stage.values), [7, 6, 8, 5, 4, 3, 2, 1], 'the list as made');
    assert.deepEqual(view.predict.work.buttons.map((b) => b.value), [7, 6, 8, 5, 4, 3, 2, 1]);
    assert.equal(view.stage.label, 'worst Case: pass 0 as you make it: 8 bars');
    page.send({ type: 'undo' });
    assert.deepEqual(Array.from(page.view().stage.values), [7, 8, 6, 5, 4, 3, 2, 1]);
    page.send({ type: 'show' });
    view = page.view();
    assert.deepEqual([view.predict.question, view.predict.work, view.predict.feedback.text, view.stage.counts.swaps],
        [null, null, 'Here is the answer. ' + PASS0, 7]);
    assert.deepEqual(Array.from(view.stage.values), [7, 6, 5, 4, 3, 2, 1, 8], 'the pass as printed');
    assert.equal(page.lesson.at(-1).answer, 'shown');
    // The next pass starts again from the printed list.
    page.send({ type: 'step', by: 1 });
    assert.deepEqual(Array.from(page.view().stage.values), [7, 6, 5, 4, 3, 2, 1, 8]);
});

function events(page, list) {
    list.forEach(page.send);
}

test('the keys of a pass made by hand: ← and → on its buttons leave the run where it is, and elsewhere go back to the question', () => {
    const rows = [
        { name: '→ on a pass\'s button', key: { key: 'ArrowRight', target: 'pass-bar' }, taken: false, focus: null },
        { name: '← on a pass\'s button', key: { key: 'ArrowLeft', target: 'pass-bar' }, taken: false, focus: null },
        { name: 'space on a pass\'s button is the button\'s', key: { key: ' ', target: 'pass-bar' }, taken: false, focus: null },
        { name: '→ elsewhere goes back to the question', key: { key: 'ArrowRight', target: 'button' }, taken: true, focus: 'question' },
        { name: '← elsewhere goes back a stage', key: { key: 'ArrowLeft', target: 'other' }, taken: true, stage: 0 },
    ];
    for (const row of rows) {
        const page = open(run8, ['pass-list']);
        page.send({ type: 'step', by: 1 });
        page.send({ type: 'exchange', place: 0 });
        const outcome = page.send({ type: 'key', ...row.key });
        const view = page.view();
        assert.equal(outcome.taken, row.taken, row.name);
        assert.equal(view.slider.value, row.stage === undefined ? 1 : row.stage, row.name);
        if (row.stage === undefined) {
            assert.deepEqual([view.predict.question.kind, view.predict.work.exchanges, view.focus], ['pass-list', 1, row.focus], row.name);
        }
    }
    // ← and → between the buttons pass over the one with no neighbour.
    const back = PassByHand.buttons(PassByHand.start([3, 1, 2], true));
    assert.deepEqual(back.map((button) => button.pair), [null, [0, 1], [1, 2]]);
    assert.deepEqual([PassByHand.nextButton(back, 1, -1), PassByHand.nextButton(back, 1, 1), PassByHand.nextButton(back, 2, 1)], [1, 2, 2]);
    const on = PassByHand.buttons(PassByHand.start([3, 1, 2], false));
    assert.deepEqual(on.map((button) => button.pair), [[0, 1], [1, 2], null]);
    assert.deepEqual([PassByHand.nextButton(on, 0, 1), PassByHand.nextButton(on, 1, 1), PassByHand.nextButton(on, 1, -1)], [1, 1, 0]);
});

test('a pass made by hand takes at most 32 exchanges, and is asked up to N = 32: past it, the pass\'s exchanges are counted', () => {
    const page = open(run8, ['pass-list']);
    page.send({ type: 'step', by: 1 });
    events(page, exchanges(Array.from({ length: 33 }, () => 0)));
    let view = page.view();
    assert.deepEqual([view.predict.work.exchanges, Array.from(view.stage.values).slice(0, 2)], [32, [8, 7]]);
    assert.match(view.predict.problem, /^That makes more exchanges than the pass can/);
    page.send({ type: 'undo' });
    assert.equal(page.view().predict.problem, '');
    page.send(CHECK);
    assert.equal(page.lesson.at(-1).answer.split(' ').length, 31);
    for (const [n, asked] of [[32, 'pass-list'], [33, 'pass-swaps']]) {
        const big = open(support.runProgram(n).text, ['pass-list', 'pass-swaps']);
        big.send({ type: 'step', by: 1 });
        view = big.view();
        assert.equal(view.predict.question.kind, asked, 'N = ' + n);
        if (n === 32) {
            assert.equal(view.predict.work.buttons.length, 32);
        }
    }
    // Named alone past N = 32, a pass step asks nothing.
    const quiet = open(support.runProgram(33).text, ['pass-list']);
    quiet.send({ type: 'step', by: 1 });
    assert.equal(quiet.view().predict.question, null);
});

// ---- The pass put in order ----

// The moves that put the lines of `work` as the pass of `sort` has them,
// each line of another sort set aside, but `keep` ones; by Alt+↑ on a
// line where `byKeys`.
function movesToOrder(lines, sort, { keep = [], byKeys = false } = {}) {
    const order = lines.map((line) => ({ ...line }));
    const pass = CodeOrder.passTexts(sort);
    const moves = [];
    const up = (line) => moves.push(byKeys ? { type: 'key', key: 'ArrowUp', altKey: true, target: 'code-line', line } : { type: 'move', line, how: 'up' });
    const used = new Set();
    pass.forEach((text, k) => {
        let at = order.findIndex((line, place) => place >= k && line.text === text && !used.has(line.line));
        used.add(order[at].line);
        for (; at > k; at--) {
            up(order[at].line);
            [order[at - 1], order[at]] = [order[at], order[at - 1]];
        }
    });
    for (const line of order.slice(pass.length)) {
        if (!keep.includes(line.text)) {
            moves.push({ type: 'move', line: line.line, how: 'aside' });
        }
    }
    return moves;
}

function orderPage(text, options) {
    const page = open(text, ['order-code', 'report-compares'], options);
    return { ...page, lines: () => page.view().predict.work.lines };
}

test('the pass put in order: asked once a run, before the first report\'s questions, the code panel and the report\'s length held back meanwhile', () => {
    const page = orderPage(run8, { steps: 'compares' });
    let view = page.view();
    assert.deepEqual([view.predict.question.kind, view.predict.question.place], ['order-code', { report: 'worst', steps: 'compares', stage: 0 }]);
    assert.deepEqual([view.codeHeld, view.slider.max, view.slider.disabled, view.figures.totals], [true, 0, true, model.HELD]);
    const lines = page.lines();
    assert.deepEqual(lines.map((line) => line.line), lines.map((_, k) => k), 'data-line is the place in the shuffled list');
    assert.deepEqual(lines.map((line) => line.aside), lines.map(() => false));
    // A change of step kind keeps it open, as it was made.
    page.send({ type: 'move', line: lines[1].line, how: 'up' });
    page.send({ type: 'steps', kind: 'passes' });
    view = page.view();
    assert.deepEqual([view.predict.question.kind, view.predict.question.place.steps, view.predict.work.lines[0].line], ['order-code', 'passes', 1]);
    page.send({ type: 'show' });
    view = page.view();
    assert.deepEqual([view.predict.question.kind, view.codeHeld, view.predict.feedback.shown], ['report-compares', false, true]);
    assert.match(view.predict.feedback.text, /^Here is the answer\. The pass stands in order in the code beside the bars; "[^"]+" is of the [^"]+, and "[^"]+" is of the /);
    // Not asked again: another report opens at its own questions.
    events(page, [{ type: 'answer', value: '49' }, { type: 'report', key: 'random' }]);
    assert.equal(page.view().predict.question.kind, 'report-compares');
    events(page, [{ type: 'report', key: 'worst' }, { type: 'first' }]);
    assert.notEqual(page.view().predict.question && page.view().predict.question.kind, 'order-code');
    assert.deepEqual(page.lesson.filter((effect) => effect.kind === 'order-code').map((effect) => effect.type + ' ' + effect.place.steps),
        ['asked compares', 'asked passes', 'answered passes']);
});

test('the pass put in order, checked against the run\'s sort\'s pass: the order, a line of another sort kept, equal lines either way', () => {
    const sortName = (sort) => Sorts.about(sort).name.split(':')[0];
    const rows = [
        { name: 'the plain pass in order', correct: true },
        { name: 'by Alt+↑', byKeys: true, correct: true },
        { name: 'a line of another sort kept', keep: true, feedback: (line) => '"' + line.text + '" belongs to the pass of ' + sortName(line.from) + ', not to this one.' },
        { name: 'two closing braces the other way round', swapBraces: true, correct: true },
        { name: 'two lines out of place', swapFirst: true, feedback: () => 'Line 1 of the pass is "for (std::size_t i = 0; i + 1 < count; ++i) {"; you put "for (std::size_t j = 0; j + 1 < count; ++j) {" there.' },
        { name: 'a line of the pass set aside', asideLast: true, feedback: () => 'Line 10 of the pass is "}"; you set it aside.' },
        { name: 'from the back', text: fromBack8, sort: 'from-back', correct: true },
        { name: 'from the back, a line of another sort kept', text: fromBack8, sort: 'from-back', keep: true,
            feedback: (line) => '"' + line.text + '" belongs to the pass of ' + sortName(line.from) + ', not to this one.' },
        { name: 'a sort the page does not know: the plain pass', text: cocktail8, sort: 'plain', correct: true },
    ];
    for (const row of rows) {
        const page = orderPage(row.text ? row.text() : run8);
        const sort = row.sort || 'plain';
        const lines = page.lines();
        const foreign = lines.filter((line) => !CodeOrder.passTexts(sort).includes(line.text));
        assert.equal(foreign.length, 2, row.name);
        events(page, movesToOrder(lines, sort, { byKeys: row.byKeys, keep: row.keep ? [foreign[0].text] : [] }));
        const pass = PassCode[sort].lines.length;
        if (row.swapBraces) {
            const braces = page.lines().slice(0, pass).map((line, k) => ({ ...line, k })).filter((line) => line.text === '}');
            events(page, Array.from({ length: braces[1].k - braces[0].k }, () => ({ type: 'move', line: braces[0].line, how: 'down' })));
            assert.notEqual(page.lines()[braces[0].k].line, braces[0].line, row.name + ': moved');
        }
        if (row.swapFirst) {
            page.send({ type: 'move', line: page.lines()[0].line, how: 'down' });
        }
        if (row.asideLast) {
            page.send({ type: 'move', line: page.lines()[pass - 1].line, how: 'aside' });
        }
        const made = page.lines();
        const expected = made.filter((line) => !line.aside).map((line) => line.line).join(' ') + ' | ' +
            made.filter((line) => line.aside).map((line) => line.line).join(' ');
        page.send(CHECK);
        const feedback = page.view().predict.feedback;
        assert.equal(feedback.correct, Boolean(row.correct), row.name + ': ' + feedback.text);
        if (row.feedback) {
            const kept = { text: foreign[0].text, from: sortOf(foreign[0].text, sort) };
            assert.ok(feedback.text.startsWith('Not this time. ' + row.feedback(kept) + ' The pass stands in order'), row.name + ': ' + feedback.text);
        }
        const answered = page.lesson.find((effect) => effect.type === 'answered');
        assert.deepEqual([answered.kind, answered.answer, answered.result], ['order-code', expected.trim(), row.correct ? 'right' : 'wrong'], row.name);
    }
});

// The first known sort whose pass has the line `text`, and not `sort`'s.
function sortOf(text, sort) {
    return Sorts.KEYS.find((key) => key !== sort && PassCode[key].lines.some((line) => line.text.trim() === text));
}

test('the lines of another sort: two of them, never this pass\'s, each named for a sort whose pass has it; for every sort the page knows', () => {
    for (const sort of [...Sorts.KEYS, 'other']) {
        for (const seed of [0, 1, 1700000000]) {
            const lines = CodeOrder.lines(sort, seed);
            const own = CodeOrder.passTexts(sort);
            const foreign = lines.filter((line) => line.from !== null);
            assert.equal(foreign.length, 2, sort);
            assert.equal(lines.length, own.length + 2, sort);
            for (const line of foreign) {
                assert.ok(!own.includes(line.text), sort + ': ' + line.text);
                assert.ok(PassCode[line.from].lines.some((entry) => entry.text.trim() === line.text), sort + ': ' + line.text + ' is ' + line.from + '\'s');
                assert.equal(line.from, sortOf(line.text, sort), sort + ': named for the first sort that has it');
            }
            // One tells the loop apart, one the test.
            assert.deepEqual(foreign.map((line) => /^for|^if/.exec(line.text)[0]).sort(), ['for', 'if'], sort);
        }
    }
});

test('the shuffle: the same for the same run, opened again or made again; another for another clock value; never the pass in order', () => {
    const orderOf = (page) => page.lines().map((line) => line.text).join('\n');
    assert.equal(orderOf(orderPage(run8)), orderOf(orderPage(run8)), 'the same clock value');
    assert.equal(orderOf(orderPage(run8, { clock: null })), orderOf(orderPage(run8, { clock: null })), 'a saved run: its incoming list');
    const shuffles = new Set([0, 1, 2, 3, 1700000000].map((clock) => orderOf(orderPage(run8, { clock }))));
    assert.equal(shuffles.size, 5);
    // data-line tells nothing: the places of the pass's lines in the
    // shuffled list differ from run to run, and from the code's.
    const places = new Set();
    for (let seed = 0; seed < 200; seed++) {
        const lines = CodeOrder.lines('plain', seed);
        const pass = lines.filter((line) => line.from === null).map((line) => line.text);
        assert.notDeepEqual(pass, CodeOrder.passTexts('plain'), 'seed ' + seed + ': shuffled');
        places.add(lines.find((line) => line.text.startsWith('for (std::size_t i')).line);
    }
    assert.equal(places.size, 12, 'the first line stands anywhere');
});

test('the link: questions= names the kinds asked, unknown ones left out, and goes with predict mode in "Link to this run" where it is not the default', () => {
    const rows = [
        { search: '?mode=predict', questions: ['exchange', 'pass-swaps', 'report-compares', 'report-swaps'], link: '?n=8&clock=0&mode=predict&steps=passes' },
        { search: '?mode=predict&questions=order-code,pass-list', questions: ['pass-list', 'order-code'],
            link: '?n=8&clock=0&mode=predict&steps=passes&questions=pass-list,order-code', first: 'order-code' },
        { search: '?mode=predict&questions=pass-list,sorting,', questions: ['pass-list'], link: '?n=8&clock=0&mode=predict&steps=passes&questions=pass-list', first: null },
        { search: '?mode=predict&questions=sorting', questions: ['exchange', 'pass-swaps', 'report-compares', 'report-swaps'],
            link: '?n=8&clock=0&mode=predict&steps=passes', first: 'report-compares' },
        { search: '?questions=pass-list', questions: ['pass-list'], link: '?n=8&clock=0' },
    ];
    for (const row of rows) {
        const options = Session.linkOptions(row.search);
        assert.deepEqual(options.questions, row.questions, row.search);
        const session = Session.create(options);
        session.dispatch({ type: 'load', clock: 0 });
        session.dispatch({ type: 'loaded', result: RunParser.parseRun(run8), name: 'run.txt', bytes: 1, elapsed: 1, stopped: false });
        assert.equal(session.linkQuery('?n=8&clock=0&mode=predict&steps=compares&questions=exchange'), row.link, row.search);
        if (row.first !== undefined) {
            const question = session.view().predict.question;
            assert.equal(question && question.kind, row.first, row.search);
        }
    }
});

test('every pass of eight runs made by hand right, wrong and shown, graded as the tests\' own model of each sort makes it', () => {
    for (const runCase of model.CASES) {
        const text = runCase.text();
        const page = open(text, ['pass-list']);
        let i = 0;
        for (const { key } of page.view().reports) {
            const report = model.REPORTS.find((r) => r.key === key);
            page.send({ type: 'report', key });
            page.send({ type: 'first' });
            const lines = model.printed(text, report.title);
            const back = runCase.sort.startsWith('from-back');
            const steps = runCase.sort === 'other' || lines.incoming.length < 2 ? null : support.modelSort(lines.incoming, runCase.sort).steps;
            lines.passes.forEach((pass, s) => {
                const where = runCase.name + ', ' + key + ' pass #' + s;
                const before = s === 0 ? lines.incoming : lines.passes[s - 1].values;
                page.send({ type: 'step', by: 1 });
                assert.equal(page.view().predict.question.kind, 'pass-list', where);
                assert.deepEqual(Array.from(page.view().stage.values), before, where);
                const right = steps ? steps.filter((step) => step.pass === s && step.exchanged).map((step) => (back ? step.j + 1 : step.j))
                    : pressesToMake(before, pass.values);
                const how = model.POLICY[i++ % 3];
                if (how === 'shown') {
                    page.send({ type: 'show' });
                } else {
                    events(page, exchanges(right));
                    assert.deepEqual(Array.from(page.view().stage.values), pass.values, where + ': the list made');
                    if (how === 'wrong') {
                        // One exchange more, of two values that differ.
                        const made = page.view().predict.work;
                        const differ = (button) => button.pair && made.values[button.pair[0]] !== made.values[button.pair[1]];
                        const extra = made.buttons.find(differ) || made.buttons.find((button) => button.pair);
                        page.send({ type: 'exchange', place: extra.place });
                    }
                    page.send(CHECK);
                }
                const feedback = page.view().predict.feedback;
                assert.deepEqual([feedback.correct, feedback.shown], [how === 'right', how === 'shown'], where + ': ' + feedback.text);
                assert.deepEqual(Array.from(page.view().stage.values), pass.values, where + ': drawn as printed');
                assert.equal(page.lesson.at(-1).answer, how === 'right' ? right.join(' ') : how === 'shown' ? 'shown' : page.lesson.at(-1).answer, where);
            });
        }
        assert.equal(page.view().predict.score.kinds['pass-list'].asked, i, runCase.name);
    }
});
