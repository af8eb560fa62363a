// The room's answers under node: the events built from predict mode's and
// the growth view's answers, held to the class server's own checks
// (tools/bubblesort_class/checking.py's checked_batch, run by python3); the
// student made by /class.json and kept per class, and the name; and the
// outbox on a fake clock against a fake server that keeps, as the class
// server does, the highest seq it took of each student: the batches in
// order and one at a time, what each answer of the server means, the
// growing wait, a page opened again, a new class, and storage that refuses;
// and class-view.js on a stand-in page: its asks and its heartbeats.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const C = require('../logic/class-results.js');
const Session = require('../logic/session.js');
const RunParser = require('../logic/run-parser.js');
const support = require('./support.js');
const makeRules = require('../scripts/make-result-rules.js');
globalThis.PassCode = require('../logic/pass-code.js');

const tools = path.resolve(__dirname, '..', '..', 'tools');
const run8 = support.dataRun('run-8.txt');

// ---- The server's checks, through python3 ----

const CHECKS = [
    'import json, sys',
    'sys.path.insert(0, sys.argv[1])',
    'from bubblesort_class import checking',
    'if not hasattr(checking, "checked_batch"):',
    '    print(json.dumps("no checked_batch"))',
    '    sys.exit(0)',
    'for line in sys.stdin:',
    '    try:',
    '        checking.checked_batch(json.loads(line))',
    '        print(json.dumps("ok"))',
    '    except Exception as error:',
    '        print(json.dumps(type(error).__name__ + ": " + str(error)))',
].join('\n');

// What the class server says of each body: "ok", or why it refuses it.
function serverSays(bodies) {
    const run = spawnSync('python3', ['-c', CHECKS, tools], { input: bodies.map((b) => JSON.stringify(b) + '\n').join(''), encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    const out = run.stdout.trim();
    return out === '' ? [] : out.split('\n').map((line) => JSON.parse(line));
}

// The server's checks of a batch come with the server that takes events;
// until it is there, the tests that hold the page's bodies to them wait.
const WITHOUT_CHECKS = serverSays([])[0] === 'no checked_batch' &&
    'needs tools/bubblesort_class/checking.py\'s checked_batch, the server that takes events';

const STUDENT = { class: 3, id: 'a'.repeat(32), token: 'b'.repeat(64) };

function bodyOf(events, name = 'Ada', student = STUDENT) {
    return { class: student.class, id: student.id, token: student.token, name, events: events.map((event, k) => ({ seq: k + 1, ...event })) };
}

// A session of run 8 in predict mode, made with clock 0, and every effect
// the room's answers hear from it.
function predictRun(steps, moves, questions) {
    const session = Session.create({ mode: 'predict', steps, questions });
    const effects = [];
    const send = (event) => effects.push(...session.dispatch(event).effects);
    send({ type: 'load', clock: 0 });
    send({ type: 'loaded', result: RunParser.parseRun(run8), name: 'run.txt', bytes: run8.length, elapsed: 1, stopped: false });
    moves.forEach(send);
    return effects;
}

// Answers every question of every report, a third of them wrong and a
// third shown, stepping on to each report's end.
function answerEverything(steps) {
    const moves = [];
    let k = 0;
    const answer = () => {
        k++;
        return k % 3 === 0 ? { type: 'show' } : { type: 'key', key: k % 3 === 1 ? 'y' : 'n', target: 'other' };
    };
    for (const key of ['worst', 'random', 'best']) {
        // The report's two questions: right, wrong or shown.
        const said = { worst: ['48', '1'], random: [null, null], best: ['49', '0'] }[key];
        moves.push({ type: 'report', key }, ...said.map((value) => (value === null ? { type: 'show' } : { type: 'answer', value })));
        for (let s = 0; s < 60; s++) {
            moves.push({ type: 'step', by: 1 }, answer(), { type: 'answer', value: String(s % 5) });
        }
    }
    return predictRun(steps, moves);
}

// The pass put in order (`order`, its moves then its answer) and every
// pass made by hand, in pass steps: made right, wrong, with nothing or
// shown in turn.
function makeEverything(order) {
    const moves = [];
    for (const key of ['worst', 'random', 'best']) {
        moves.push({ type: 'report', key });
        for (let s = 0; s < 10; s++) {
            const made = [[0, 1, 2, 3, 4, 5, 6], [], [6, 5, 0, 2], null][s % 4];
            moves.push({ type: 'step', by: 1 }, ...(made || []).map((place) => ({ type: 'exchange', place })), made ? { type: 'answer' } : { type: 'show' });
        }
    }
    return predictRun('passes', [...order, ...moves], ['pass-list', 'order-code']);
}

test('every event of a run answered in both step kinds, and a growth series and a heartbeat, pass the server\'s checks', { skip: WITHOUT_CHECKS }, () => {
    let clock = 0;
    const lesson = C.createLessonEvents(() => (clock += 1500));
    const events = [...answerEverything('passes'), ...answerEverything('compares'), ...makeEverything([{ type: 'show' }]),
        ...makeEverything([{ type: 'move', line: 3, how: 'aside' }, { type: 'move', line: 5, how: 'up' }, { type: 'answer' }])].map((effect) => lesson.eventOf(effect))
        .filter(Boolean);
    const types = new Set(events.map((event) => event.type + (event.kind ? ' ' + event.kind : '') + (event.result ? ' ' + event.result : '')));
    for (const kind of ['exchange', 'pass-swaps', 'report-compares', 'report-swaps', 'pass-list', 'order-code']) {
        for (const type of ['open ' + kind, 'answer ' + kind + ' shown', 'answer ' + kind + ' wrong']) {
            assert.ok(types.has(type), type);
        }
    }
    assert.ok(types.has('end') && types.has('answer exchange right') && types.has('answer pass-list right'));
    assert.ok(events.some((event) => event.kind === 'pass-list' && event.answer === ''), 'a pass made with no exchange');
    assert.ok(events.some((event) => event.misconception === 'equal'), 'an answer named');
    const questions = ['worst', 'random', 'best'].flatMap((report) => ['compares', 'swaps'].map((count) =>
        ({ report, count, choice: count === 'compares' ? 'minusOneSquared' : 'half', verdict: 'right' })));
    const more = [C.growthEvent({ largest: 4096, clock: 4294967295, questions }), C.heartbeatEvent()];
    const bodies = [];
    const all = [...events, ...more];
    for (let k = 0; k < all.length; k += C.MOST_EVENTS) {
        bodies.push(bodyOf(all.slice(k, k + C.MOST_EVENTS)));
    }
    assert.ok(bodies.length > 1);
    assert.deepEqual(serverSays(bodies), bodies.map(() => 'ok'));
});

test('the events at the edges of what the server takes pass its checks', { skip: WITHOUT_CHECKS }, () => {
    const run = { n: 3000, clock: 4294967295, sort: 'from-back-until-quiet', reports: 3, list: 'f'.repeat(16) };
    const effect = { place: { report: 'best', steps: 'compares', stage: 9000000 }, kind: 'report-swaps', run };
    const events = [
        C.openEvent(effect),
        C.answerEvent({ ...effect, answer: 1e12, result: 'wrong' }, 86400),
        C.answerEvent({ ...effect, answer: 0, result: 'right' }, 0),
        C.answerEvent({ ...effect, kind: 'exchange', answer: 'shown', result: 'shown' }, 3),
        C.endEvent({ run: { ...run, n: 2, clock: 0, sort: 'other', reports: 1 }, summary: { report: 'random', steps: 'passes' } }),
    ];
    const names = ['', 'x'.repeat(40), '😀'.repeat(40), 'Ada\tL'];
    const bodies = names.map((name) => bodyOf(events, name));
    bodies.push({ ...bodyOf([C.heartbeatEvent()]), events: [{ seq: 1000000000, type: 'heartbeat' }] });
    assert.deepEqual(serverSays(bodies), bodies.map(() => 'ok'));
});

test('what a wrong answer fits: the server takes what the page sends, and the page sends nothing the server refuses', { skip: WITHOUT_CHECKS }, () => {
    const effect = { type: 'answered', place: PLACE, kind: 'report-compares', run: RUN, answer: 7, result: 'wrong' };
    const cases = [
        // [why, the effect's misconception, the effect's result, whether the server takes it as given]
        ['none', '', 'wrong', true],
        ['one key', 'shrinking', 'wrong', true],
        ['every key, in order', require('../logic/result-rules.js').MISCONCEPTIONS.join(' '), 'wrong', true],
        ['one-exchange alone', 'one-exchange', 'wrong', true],
        ['keys in another order', 'both early-exit', 'wrong', false],
        ['a key twice', 'both both', 'wrong', false],
        ['a key the server does not know', 'guess', 'wrong', false],
        ['two spaces', 'early-exit  both', 'wrong', false],
        ['a space at the end', 'both ', 'wrong', false],
        ['named for a right answer', 'early-exit', 'right', false],
    ];
    const given = cases.map(([, misconception, result]) => ({ seq: 1, ...C.answerEvent({ ...effect, result }, 1), misconception }));
    assert.deepEqual(serverSays(given.map((event) => bodyOf([event]))).map((said) => said === 'ok'), cases.map(([, , , taken]) => taken),
        'the server\'s checks');
    for (const [why, misconception, result, taken] of cases) {
        const made = C.answerEvent({ ...effect, misconception, result }, 1);
        assert.equal(made.misconception, taken ? misconception : '', why);
    }
    const bodies = cases.map(([, misconception, result]) => bodyOf([C.answerEvent({ ...effect, misconception, result }, 1)]));
    assert.deepEqual(serverSays(bodies), bodies.map(() => 'ok'), 'what the page sends');
    const missing = bodyOf([C.answerEvent(effect, 1)]);
    delete missing.events[0].misconception;
    assert.match(serverSays([missing])[0], /exactly/);
});

test('the name\'s rule is the server\'s: each character the server refuses in a name is dropped, and no other', { skip: WITHOUT_CHECKS }, () => {
    const around = [];
    for (let code = 0; code <= 0xa0; code++) {
        around.push(code);
    }
    around.push(0x2027, 0x2028, 0x2029, 0x202a, 0x202e, 0x202f, 0x2065, 0x2066, 0x2069, 0x206a);
    const taken = serverSays(around.map((code) => bodyOf([C.heartbeatEvent()], 'A' + String.fromCodePoint(code) + 'B')))
        .map((answer) => answer === 'ok');
    around.forEach((code, k) => {
        const character = String.fromCodePoint(code);
        assert.equal(C.cleanName('A' + character + 'B') === 'A' + character + 'B', taken[k], 'U+' + code.toString(16));
    });
});

// ---- The events ----

const RUN = { n: 8, clock: 1700000000, sort: 'plain', reports: 3, list: '0123456789abcdef' };
const PLACE = { report: 'worst', steps: 'passes', stage: 3 };
const FACTS = { n: 8, clock: 1700000000, list: '0123456789abcdef', sort: 'plain', report: 'worst', steps: 'passes' };

test('the events: an opening, an answer, an end, a growth series, a heartbeat, with exactly the keys the server takes', () => {
    const effect = { type: 'asked', place: PLACE, kind: 'pass-swaps', run: RUN };
    assert.deepEqual(C.openEvent(effect), { type: 'open', ...FACTS, stage: 3, kind: 'pass-swaps' });
    for (const [why, kind, answer, result, seconds, expected, misconception = ''] of [
        ['a count', 'pass-swaps', 4, 'wrong', 12.7, { answer: 4, result: 'wrong', misconception: '', seconds: 12 }],
        ['a count right', 'report-compares', 49, 'right', 0, { answer: 49, result: 'right', misconception: '', seconds: 0 }],
        ['an exchange', 'exchange', 'yes', 'right', 3, { answer: 'yes', result: 'right', misconception: '', seconds: 3 }],
        ['Show me', 'exchange', 'shown', 'shown', 1, { answer: 'shown', result: 'shown', misconception: '', seconds: 1 }],
        ['a count past 10^12, sent as 10^12', 'report-swaps', 999999999999999, 'wrong', 1,
            { answer: 1e12, result: 'wrong', misconception: '', seconds: 1 }],
        ['a day and more, capped at a day', 'pass-swaps', 1, 'right', 90000.5, { answer: 1, result: 'right', misconception: '', seconds: 86400 }],
        ['a wrong answer named', 'report-compares', 7, 'wrong', 2, { answer: 7, result: 'wrong', misconception: 'early-exit both', seconds: 2 },
            'early-exit both'],
        ['a pass made by hand: its places', 'pass-list', '2 3 5', 'wrong', 4, { answer: '2 3 5', result: 'wrong', misconception: '', seconds: 4 }],
        ['a pass made with no exchange', 'pass-list', '', 'wrong', 4, { answer: '', result: 'wrong', misconception: '', seconds: 4 }],
        ['a pass put in order', 'order-code', '3 0 2 1 4 5 | 6 7', 'right', 4, { answer: '3 0 2 1 4 5 | 6 7', result: 'right', misconception: '', seconds: 4 }],
        ['a pass put in order, shown', 'order-code', 'shown', 'shown', 4, { answer: 'shown', result: 'shown', misconception: '', seconds: 4 }],
    ]) {
        assert.deepEqual(C.answerEvent({ ...effect, type: 'answered', kind, answer, result, misconception }, seconds),
            { type: 'answer', ...FACTS, stage: 3, kind, ...expected }, why);
    }
    assert.deepEqual(C.endEvent({ type: 'predictions', summary: { report: 'random', steps: 'compares' }, run: RUN }),
        { type: 'end', ...FACTS, report: 'random', steps: 'compares', reports: 3 });
    assert.deepEqual(C.heartbeatEvent(), { type: 'heartbeat' });
    assert.equal(C.openEvent({ ...effect, run: { ...RUN, sort: 'cocktail' } }).sort, 'unknown');
});

test('what the server could not take is never made: a run the page did not make, an N it refuses, an answer that is none', () => {
    const effect = { type: 'asked', place: PLACE, kind: 'pass-swaps', run: RUN };
    for (const [why, changed] of [
        ['a saved run: no clock value', { run: { ...RUN, clock: null } }],
        ['N = 1', { run: { ...RUN, n: 1 } }],
        ['N past 3000', { run: { ...RUN, n: 3001 } }],
        ['no list digest', { run: { ...RUN, list: '' } }],
        ['a report the server does not know', { place: { ...PLACE, report: 'other' } }],
        ['a stage past N²', { place: { ...PLACE, stage: 65 } }],
        ['a kind the server does not know', { kind: 'growth' }],
    ]) {
        assert.equal(C.openEvent({ ...effect, ...changed }), null, why);
        assert.equal(C.answerEvent({ ...effect, ...changed, type: 'answered', answer: 1, result: 'wrong' }, 1), null, why);
    }
    for (const [why, kind, answer, result] of [
        ['yes to a count', 'pass-swaps', 'yes', 'wrong'],
        ['a number to an exchange', 'exchange', 1, 'wrong'],
        ['shown, not said shown', 'pass-swaps', 'shown', 'wrong'],
        ['said shown, not shown', 'pass-swaps', 4, 'shown'],
        ['below 0', 'pass-swaps', -1, 'wrong'],
        ['a pass made by hand as a number', 'pass-list', 2, 'wrong'],
        ['a place past N - 1', 'pass-list', '2 8', 'wrong'],
        ['33 places', 'pass-list', Array(33).fill('1').join(' '), 'wrong'],
        ['places apart by two spaces', 'pass-list', '2  3', 'wrong'],
        ['a line twice', 'order-code', '0 1 1 | 2', 'wrong'],
        ['a line missing', 'order-code', '0 2 | 3', 'wrong'],
        ['no bar', 'order-code', '0 1 2', 'wrong'],
        ['33 lines', 'order-code', Array.from({ length: 33 }, (_, k) => k).join(' ') + ' |', 'wrong'],
    ]) {
        assert.equal(C.answerEvent({ ...effect, type: 'answered', kind, answer, result }, 1), null, why);
    }
    assert.equal(C.endEvent({ summary: { report: 'worst', steps: 'passes' }, run: { ...RUN, reports: 0 } }), null);
    const questions = ['worst', 'random', 'best'].flatMap((report) => ['compares', 'swaps'].map((count) => ({ report, count, choice: 'half', verdict: 'wrong' })));
    assert.deepEqual(C.growthEvent({ largest: 64, clock: 5, questions }), { type: 'growth', largest: 64, clock: 5, questions });
    for (const [why, series] of [
        ['no clock value', { largest: 64, clock: null, questions }],
        ['largest N past 4096', { largest: 4097, clock: 5, questions }],
        ['five questions', { largest: 64, clock: 5, questions: questions.slice(1) }],
        ['one twice', { largest: 64, clock: 5, questions: [...questions.slice(1), questions[1]] }],
        ['a choice the page does not offer', { largest: 64, clock: 5, questions: [...questions.slice(1), { ...questions[0], choice: 'cube' }] }],
    ]) {
        assert.equal(C.growthEvent(series), null, why);
    }
});

test('an answer\'s seconds run from its question\'s latest opening', () => {
    let now = 0;
    const lesson = C.createLessonEvents(() => now);
    const asked = { type: 'asked', place: PLACE, kind: 'pass-swaps', run: RUN };
    const answered = { ...asked, type: 'answered', answer: 2, result: 'wrong' };
    const other = { ...asked, place: { ...PLACE, stage: 4 } };
    const seconds = [];
    for (const [at, effect] of [[0, asked], [5000, other], [9999, { ...answered, place: other.place }], [60000, asked],
        [62500, answered], [70000, answered]]) {
        now = at;
        const event = lesson.eventOf(effect);
        if (event.type === 'answer') {
            seconds.push(event.seconds);
        }
    }
    // The second answer's question was opened at 60 s; the third was never opened again.
    assert.deepEqual(seconds, [4, 2, 0]);
});

// ---- The student and the name ----

function memoryStorage(entries = []) {
    const map = new Map(entries);
    return { map, getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, String(v)) };
}

const refusing = { getItem: () => { throw new Error('SecurityError'); }, setItem: () => { throw new Error('SecurityError'); } };

function classAnswer(k, id) {
    return { class: k, student: { id: id.padEnd(32, '0'), token: 'c'.repeat(64) } };
}

test('the student /class.json makes is kept while its class lasts; a new class takes the new one and clears the name', () => {
    const kept = (k, id) => JSON.stringify({ class: k, id: id.padEnd(32, '0'), token: 'c'.repeat(64) });
    for (const [why, before, answer, renew, id, newClass, name] of [
        ['nothing kept: the new student, the name cleared', [], classAnswer(2, 'new'), false, 'new', false, ''],
        ['the same class: the one kept, and its name', [[C.STUDENT_KEY, kept(2, 'old')]], classAnswer(2, 'new'), false, 'old', false, 'Ada'],
        ['another class: the new student, the name cleared', [[C.STUDENT_KEY, kept(1, 'old')]], classAnswer(2, 'new'), false, 'new', true, ''],
        ['the one kept unknown to the server: the new one, the name kept', [[C.STUDENT_KEY, kept(2, 'old')]], classAnswer(2, 'new'), true, 'new', false, 'Ada'],
        ['what is kept is not a student', [[C.STUDENT_KEY, '{"class": 2, "id": "-x"}']], classAnswer(2, 'new'), false, 'new', false, ''],
        ['what is kept is not JSON', [[C.STUDENT_KEY, 'abc']], classAnswer(2, 'new'), false, 'new', false, ''],
    ]) {
        const storage = memoryStorage([...before, [C.NAME_KEY, 'Ada']]);
        const identity = C.createIdentity(storage);
        const taken = identity.take(answer, renew);
        assert.deepEqual([taken.student.id.replace(/0+$/, ''), taken.newClass, identity.name], [id, newClass, name], why);
        assert.deepEqual(JSON.parse(storage.map.get(C.STUDENT_KEY)), taken.student, why);
        assert.equal(C.createIdentity(storage).name, name, why);
    }
    // Storage that refuses keeps the student for this page.
    const identity = C.createIdentity(refusing);
    assert.equal(identity.take(classAnswer(4, 'one')).student.id, 'one'.padEnd(32, '0'));
    assert.equal(identity.keepName('Grace'), 'Grace');
    assert.deepEqual([identity.take(classAnswer(4, 'two')).student.id, identity.name], ['one'.padEnd(32, '0'), 'Grace']);
});

test('the name: at most 40 characters, none a control character, kept as cleaned', () => {
    for (const [typed, kept] of [
        ['Ada', 'Ada'],
        ['', ''],
        ['  Grace Hopper ', 'Grace Hopper'],
        ['x'.repeat(41), 'x'.repeat(40)],
        ['é'.repeat(45), 'é'.repeat(40)],
        ['😀'.repeat(41), '😀'.repeat(40)],
        ['Ada\nLovelace\t\u0000\u007f', 'AdaLovelace'],
        ['Ada\tL\r\u0085\u2028\u202eo\u2066', 'Ada\tLo'],
        ['A\ud800da', 'Ada'],
        ['=1+1', '=1+1'],
    ]) {
        const storage = memoryStorage();
        assert.equal(C.createIdentity(storage).keepName(typed), kept, JSON.stringify(typed));
        // A name stored by another hand is cleaned as it is read.
        storage.map.set(C.NAME_KEY, typed);
        assert.equal(C.createIdentity(storage).name, kept);
    }
});

function response(status, body = '') {
    return { ok: status >= 200 && status < 300, status, json: async () => JSON.parse(body) };
}

test('/class.json: a student while the server gathers, no when it does not, nothing known when it cannot be asked', async () => {
    const student = { id: 'd'.repeat(32), token: 'e'.repeat(64) };
    const gathering = JSON.stringify({ results: true, class: 3, student });
    for (const [why, answer, said] of [
        ['gathering', () => response(200, gathering), { class: 3, student }],
        ['not gathering: 404', () => response(404, 'not found'), false],
        ['no student', () => response(200, '{"results": true, "class": 3}'), false],
        ['a token that is none', () => response(200, JSON.stringify({ results: true, class: 3, student: { ...student, token: 'x' } })), false],
        ['class 0', () => response(200, JSON.stringify({ results: true, class: 0, student })), false],
        ['not JSON', () => response(200, '<html>'), false],
        ['a server error', () => response(503), null],
        ['no server', () => { throw new TypeError('Failed to fetch'); }, null],
    ]) {
        const asked = [];
        const fetch = async (url, options) => {
            asked.push([url, options.cache]);
            return answer();
        };
        assert.deepEqual(await C.askClass(fetch), said, why);
        assert.deepEqual(asked, [['/class.json', 'no-store']], why);
    }
    assert.deepEqual(['http:', 'https:', 'file:', 'blob:'].map(C.mayAsk), [true, true, false, false]);
});

// ---- The outbox, on a fake clock ----

function fakeClock() {
    let time = 0;
    const timers = [];
    const settle = () => new Promise((resolve) => setImmediate(resolve));
    return {
        now: () => time,
        later(run, ms) {
            const timer = { at: time + ms, run, live: true };
            timers.push(timer);
            return () => {
                timer.live = false;
            };
        },
        // Runs the timers due in the next `ms`, in order, letting the
        // promises they start settle between them.
        async advance(ms) {
            const end = time + ms;
            for (;;) {
                await settle();
                const due = timers.filter((t) => t.live && t.at <= end).sort((a, b) => a.at - b.at)[0];
                if (!due) {
                    break;
                }
                time = due.at;
                due.live = false;
                due.run();
            }
            time = end;
            await settle();
        },
    };
}

// A server as the contract gives it: the highest seq taken of each
// student, `h`; a batch wholly at or below it 204 with nothing taken, one
// past h + 1 a gap (409), else its events past h taken. `answer(body)`, when
// given, answers first: a status, 'down' for no answer, or 'lost' for a
// batch taken whose answer never arrives. Each answer takes `delay` ms.
function fakeServer(clock, { answer = () => null, delay = 0 } = {}) {
    const server = { posts: [], taken: [], open: 0, mostOpen: 0, highest: new Map() };
    server.fetch = (url, options) => new Promise((resolve, reject) => {
        const body = JSON.parse(options.body);
        server.posts.push({ at: clock.now(), url, method: options.method, type: options.headers['Content-Type'], body });
        server.open++;
        server.mostOpen = Math.max(server.mostOpen, server.open);
        clock.later(() => {
            server.open--;
            const said = answer(body);
            if (said === 'down') {
                reject(new TypeError('Failed to fetch'));
                return;
            }
            if (typeof said === 'number') {
                resolve(response(said));
                return;
            }
            const key = body.class + ' ' + body.id;
            const h = server.highest.get(key) || 0;
            const seqs = body.events.map((event) => event.seq);
            if (seqs[seqs.length - 1] > h && seqs[0] > h + 1) {
                resolve(response(409));
                return;
            }
            const fresh = body.events.filter((event) => event.seq > h);
            server.taken.push(...fresh.map((event) => ({ key, name: body.name, ...event })));
            server.highest.set(key, Math.max(h, seqs[seqs.length - 1]));
            if (said === 'lost') {
                reject(new TypeError('Failed to fetch'));
            } else {
                resolve(response(204));
            }
        }, delay);
    });
    return server;
}

function answerAt(stage) {
    return C.answerEvent({ place: { ...PLACE, stage }, kind: 'pass-swaps', run: RUN, answer: stage, result: 'wrong' }, 1);
}

function outboxOf(clock, server, storage, more = {}) {
    return C.createOutbox({ storage, fetch: server.fetch, clock, name: () => 'Ada', ...more });
}

function keptOutbox(storage) {
    return JSON.parse(storage.map.get(C.OUTBOX_KEY));
}

test('an event leaves within a second, with those heard meanwhile, and is kept until the server takes it', async () => {
    const clock = fakeClock();
    const server = fakeServer(clock);
    const storage = memoryStorage();
    const outbox = outboxOf(clock, server, storage);
    outbox.adopt(STUDENT);
    outbox.add(answerAt(1));
    await clock.advance(100);
    outbox.add(C.heartbeatEvent());
    outbox.add(answerAt(2));
    const events = [{ seq: 1, ...answerAt(1) }, { seq: 2, type: 'heartbeat' }, { seq: 3, ...answerAt(2) }];
    assert.deepEqual(keptOutbox(storage), { ...STUDENT, next: 4, events });
    assert.deepEqual([server.posts.length, outbox.waiting, outbox.idle], [0, 2, false]);
    await clock.advance(1000);
    assert.equal(server.posts.length, 1);
    const post = server.posts[0];
    assert.ok(post.at <= 1000, 'sent within a second of the first event');
    assert.deepEqual([post.url, post.method, post.type], ['/results', 'POST', 'application/json']);
    assert.deepEqual(post.body, { class: 3, id: STUDENT.id, token: STUDENT.token, name: 'Ada', events });
    assert.deepEqual(keptOutbox(storage), { ...STUDENT, next: 4, events: [] });
    assert.deepEqual([outbox.waiting, outbox.idle, outbox.dropped], [0, true, null]);
    // Nothing is sent before a student is adopted.
    const early = fakeServer(clock);
    outboxOf(clock, early, memoryStorage()).add(answerAt(1));
    await clock.advance(60000);
    assert.equal(early.posts.length, 0);
});

test('what each answer of the server means: taken, dropped and why, or sent again after a wait', async () => {
    for (const [said, outcome, dropped, refused] of [
        [204, 'taken', null, []],
        [410, 'dropped', 'new-class', ['new-class']],
        [507, 'dropped', 'full', []],
        [400, 'dropped', 'refused', []],
        ['down', 'again', null, []],
        [409, 'again', null, []],
        [429, 'again', null, []],
        [403, 'again', null, ['unknown']],
        [500, 'again', null, []],
        [503, 'again', null, []],
        [404, 'again', null, []],
        [413, 'again', null, []],
    ]) {
        const clock = fakeClock();
        const server = fakeServer(clock, { answer: (body) => (server.posts.length === 1 ? said : null) });
        const storage = memoryStorage();
        const heard = [];
        const outbox = outboxOf(clock, server, storage, { refused: (why) => heard.push(why) });
        outbox.adopt(STUDENT);
        outbox.add(answerAt(1));
        outbox.add(answerAt(2));
        await clock.advance(C.GATHER_MS);
        assert.equal(server.posts.length, 1, String(said));
        const kept = keptOutbox(storage);
        assert.deepEqual([kept.events.length, outbox.waiting, outbox.dropped, heard], [outcome === 'again' ? 2 : 0, outcome === 'again' ? 2 : 0, dropped, refused],
            String(said));
        await clock.advance(C.WAITS[0]);
        if (outcome === 'again') {
            assert.deepEqual(server.posts.map((post) => post.body), [server.posts[0].body, server.posts[0].body], String(said) + ': the same batch again');
            assert.deepEqual(server.taken.map((event) => event.seq), [1, 2], String(said));
        } else {
            assert.equal(server.posts.length, 1, String(said) + ': not sent again');
        }
        if (outcome === 'dropped' && dropped !== 'new-class') {
            // The numbers dropped are given again: the server took none of them.
            outbox.add(answerAt(3));
            await clock.advance(C.GATHER_MS);
            assert.deepEqual(server.posts[1].body.events.map((event) => event.seq), [1], String(said));
            assert.equal(outbox.dropped, null, String(said) + ': the reason goes once a batch is taken');
        }
    }
});

test('the wait before each try grows 1, 2, 4, then 5 s for as long as it takes, and starts again once a batch is taken', async () => {
    const clock = fakeClock();
    let down = true;
    const server = fakeServer(clock, { answer: () => (down ? 'down' : null) });
    const outbox = outboxOf(clock, server, memoryStorage());
    outbox.adopt(STUDENT);
    outbox.add(answerAt(1));
    await clock.advance(60000);
    // Events heard during a wait leave with the next try, not before.
    outbox.add(answerAt(2));
    await clock.advance(2000);
    down = false;
    await clock.advance(5000);
    const gaps = server.posts.slice(1).map((post, k) => post.at - server.posts[k].at);
    assert.ok(gaps.length > 10);
    assert.deepEqual(gaps, gaps.map((_, k) => [1000, 2000, 4000][k] || 5000));
    assert.deepEqual(server.taken.map((event) => event.seq), [1, 2]);
    // Down again: the waits start again from 1 s.
    const tries = server.posts.length;
    down = true;
    outbox.add(answerAt(3));
    await clock.advance(C.GATHER_MS + 1000 + 2000);
    const again = server.posts.slice(tries).map((post) => post.at);
    assert.deepEqual(again.slice(1).map((at, k) => at - again[k]), [1000, 2000]);
});

test('batches of at most 200 events and 65,536 bytes, in order, each sent once the one before is taken', async () => {
    const clock = fakeClock();
    // A slow server: each answer takes 2 s.
    const server = fakeServer(clock, { delay: 2000 });
    const storage = memoryStorage();
    const outbox = outboxOf(clock, server, storage, { name: () => '😀'.repeat(40) });
    outbox.adopt(STUDENT);
    for (let k = 0; k < 400; k++) {
        outbox.add(answerAt(k % 60));
    }
    // More heard while the first batch waits for its answer.
    await clock.advance(C.GATHER_MS + 100);
    assert.equal(server.open, 1);
    for (let k = 400; k < 450; k++) {
        outbox.add(answerAt(k % 60));
        await clock.advance(5);
    }
    await clock.advance(20000);
    assert.deepEqual(server.posts.map((post) => [post.body.events[0].seq, post.body.events.length]), [[1, 200], [201, 200], [401, 50]]);
    assert.equal(server.mostOpen, 1, 'one batch at a time');
    assert.deepEqual(server.taken.map((event) => event.seq), Array.from({ length: 450 }, (_, k) => k + 1));
    // Growth series are larger: fewer go in a body.
    const questions = ['worst', 'random', 'best'].flatMap((report) => ['compares', 'swaps'].map((count) =>
        ({ report, count, choice: 'minusOneSquared', verdict: 'wrong' })));
    for (let k = 0; k < 300; k++) {
        outbox.add(C.growthEvent({ largest: 4096, clock: 4294967295, questions }));
    }
    await clock.advance(20000);
    const sizes = server.posts.slice(3).map((post) => post.body.events.length);
    assert.ok(sizes[0] < 200 && sizes.reduce((a, b) => a + b) === 300, String(sizes));
    for (const post of server.posts) {
        assert.ok(C.byteLength(post.body) <= C.LARGEST_BODY);
    }
    assert.ok(C.byteLength({ ...server.posts[3].body, events: [...server.posts[3].body.events, server.posts[4].body.events[0]] }) > C.LARGEST_BODY);
    assert.deepEqual(server.taken.map((event) => event.seq), Array.from({ length: 750 }, (_, k) => k + 1));
});

test('a page opened again sends what its storage kept, with the same numbers, and the server takes none twice', async () => {
    const storage = memoryStorage();
    // The first page: one batch taken whose answer was lost, then the
    // server down; the page is gone.
    const first = fakeClock();
    let said = 'lost';
    const server = fakeServer(first, { answer: () => said });
    const before = outboxOf(first, server, storage);
    before.adopt(STUDENT);
    before.add(answerAt(1));
    before.add(answerAt(2));
    await first.advance(C.GATHER_MS);
    said = 'down';
    before.add(answerAt(3));
    await first.advance(10000);
    assert.deepEqual(keptOutbox(storage).events.map((event) => event.seq), [1, 2, 3]);
    assert.deepEqual(server.taken.map((event) => event.seq), [1, 2]);
    // The page opened again, on its own clock, the server back.
    const second = fakeClock();
    said = null;
    const again = fakeServer(second, { answer: () => said });
    again.highest = server.highest;
    again.taken = server.taken;
    const after = outboxOf(second, again, storage);
    assert.equal(after.waiting, 3, 'what waits is told before the student is known');
    after.adopt(STUDENT);
    after.add(answerAt(4));
    await second.advance(2000);
    assert.deepEqual(again.posts.map((post) => post.body.events.map((event) => event.seq)), [[1, 2, 3, 4]]);
    assert.deepEqual(server.taken.map((event) => [event.seq, event.stage]), [[1, 1], [2, 2], [3, 3], [4, 4]]);
    assert.deepEqual(keptOutbox(storage).events, []);
});

test('a new class: the events of the class before are dropped, by its 410 or as soon as /class.json tells, and the next are numbered from 1', async () => {
    const next = { class: 4, id: 'f'.repeat(32), token: 'a'.repeat(64) };
    // By the server's 410.
    const clock = fakeClock();
    const server = fakeServer(clock, { answer: (body) => (body.class === 3 ? 410 : null) });
    const storage = memoryStorage();
    const heard = [];
    const outbox = outboxOf(clock, server, storage, { refused: (why) => heard.push(why) });
    outbox.adopt(STUDENT);
    outbox.add(answerAt(1));
    await clock.advance(C.GATHER_MS);
    assert.deepEqual([heard, outbox.dropped, outbox.waiting], [['new-class'], 'new-class', 0]);
    // Heard before the next student is known: kept for it.
    outbox.add(answerAt(2));
    await clock.advance(60000);
    assert.equal(server.posts.length, 1);
    outbox.adopt(next);
    await clock.advance(C.GATHER_MS);
    assert.deepEqual(server.taken.map((event) => [event.key, event.seq, event.stage]), [['4 ' + next.id, 1, 2]]);
    // By /class.json, before the 410: dropped without being sent.
    const other = fakeClock();
    const down = fakeServer(other, { answer: () => 'down' });
    const kept = memoryStorage();
    const page = outboxOf(other, down, kept);
    page.adopt(STUDENT);
    page.add(answerAt(1));
    page.add(answerAt(2));
    await other.advance(5000);
    const tries = down.posts.length;
    page.adopt(next);
    assert.deepEqual([page.dropped, page.waiting, keptOutbox(kept)], ['new-class', 0, { ...next, next: 1, events: [] }]);
    page.add(answerAt(3));
    assert.deepEqual(keptOutbox(kept).events.map((event) => event.seq), [1]);
    await other.advance(20000);
    assert.ok(down.posts.slice(tries).every((post) => post.body.class === 4 && post.body.events[0].seq === 1));
});

test('a student the server does not know (403) is made again: the events waiting go numbered from 1 for the new one', async () => {
    const renewed = { class: 3, id: '9'.repeat(32), token: '8'.repeat(64) };
    const clock = fakeClock();
    const server = fakeServer(clock, { answer: (body) => (body.id === STUDENT.id ? 403 : null) });
    const heard = [];
    const outbox = outboxOf(clock, server, memoryStorage(), { refused: (why) => heard.push(why) });
    outbox.adopt(STUDENT);
    outbox.add(answerAt(1));
    outbox.add(answerAt(2));
    await clock.advance(C.GATHER_MS + 1000);
    assert.deepEqual([heard, outbox.waiting], [['unknown', 'unknown'], 2]);
    outbox.adopt(renewed);
    await clock.advance(5000);
    assert.deepEqual(server.taken.map((event) => [event.key, event.seq, event.stage]), [['3 ' + renewed.id, 1, 1], ['3 ' + renewed.id, 2, 2]]);
});

test('storage that refuses keeps the outbox in memory', async () => {
    const clock = fakeClock();
    let down = true;
    const server = fakeServer(clock, { answer: () => (down ? 503 : null) });
    const outbox = outboxOf(clock, server, refusing);
    outbox.adopt(STUDENT);
    outbox.add(answerAt(1));
    outbox.add(answerAt(2));
    await clock.advance(5000);
    assert.equal(outbox.waiting, 2);
    down = false;
    await clock.advance(5000);
    assert.deepEqual([server.taken.map((event) => event.seq), outbox.waiting], [[1, 2], 0]);
    // Storage full part way: what could not be written is kept in memory.
    let room = 2;
    const filling = memoryStorage();
    const setItem = filling.setItem;
    filling.setItem = (k, v) => {
        if (room-- <= 0) {
            throw new Error('QuotaExceededError');
        }
        setItem(k, v);
    };
    const full = outboxOf(clock, server, filling);
    full.adopt(STUDENT);
    for (let k = 0; k < 5; k++) {
        full.add(answerAt(k));
    }
    assert.equal(full.waiting, 5);
    await clock.advance(2000);
    assert.equal(full.waiting, 0);
});

// ---- The notice ----

test('#class-notice: where the answers go, or that watch mode sends nothing; how many wait, or why they were dropped', () => {
    const going = 'Your answers go to your teacher\'s machine at 192.168.1.20:8000; nothing leaves the room.';
    const watch = 'Watch mode sends your teacher no answer about the steps: choose predict mode to answer them. A growth series\' answers are sent in either mode.';
    const at = { host: '192.168.1.20:8000', mode: 'predict', waiting: 0, dropped: null, newClass: false };
    for (const [why, given, text] of [
        ['answers going', {}, going],
        ['watch mode', { mode: 'watch' }, watch],
        ['three waiting', { waiting: 3 }, going + ' 3 answers are waiting to reach your teacher\'s machine; the page keeps trying.'],
        ['one waiting', { waiting: 1 }, going + ' 1 answer is waiting to reach your teacher\'s machine; the page keeps trying.'],
        ['waiting in watch mode', { mode: 'watch', waiting: 2 }, watch + ' 2 answers are waiting to reach your teacher\'s machine; the page keeps trying.'],
        ['a new class', { newClass: true, dropped: 'new-class' }, going + ' ' + C.NEW_CLASS_TEXT + ' ' + C.DROPPED_TEXTS['new-class']],
        ['the file full', { dropped: 'full' }, going + ' ' + C.DROPPED_TEXTS.full],
        ['refused', { dropped: 'refused' }, going + ' ' + C.DROPPED_TEXTS.refused],
        ['waiting again after a drop', { dropped: 'full', waiting: 1 }, going + ' ' + C.waitingText(1)],
    ]) {
        assert.equal(C.noticeText({ ...at, ...given }), text, why);
    }
});

test('the page\'s and the server\'s rules for a result are those of their one source, tools/result-rules.json', () => {
    const rules = makeRules.rules();
    assert.equal(fs.readFileSync(makeRules.PAGE, 'utf8'), makeRules.pageScript(rules), 'viewer/result-rules.js: run make-result-rules.js');
    assert.equal(fs.readFileSync(makeRules.SERVER, 'utf8'), makeRules.serverModule(rules), 'rules.py: run make-result-rules.js');
    // The server reads its module as the page reads its script.
    const script = 'import json, sys; sys.path.insert(0, sys.argv[1]); from bubblesort_class import rules; ' +
        'print(json.dumps({k: (v.pattern if hasattr(v, "pattern") else v) for k, v in vars(rules).items() if k.isupper()}))';
    const result = spawnSync('python3', ['-c', script, tools], { encoding: 'utf8' });
    assert.equal(result.status, 0, result.stderr);
    const server = JSON.parse(result.stdout);
    const page = require('../logic/result-rules.js');
    const same = (value) => (value instanceof RegExp ? value.source.replace(/^\^|\$$/g, '') : value);
    const serverName = (k) => k.replace(/_RULE$/, '');
    assert.deepEqual(Object.keys(server).sort(), Object.keys(page).map(serverName).sort());
    for (const [name, value] of Object.entries(page)) {
        assert.deepEqual(server[serverName(name)], same(value), name);
    }
});

// ---- class-view.js on a stand-in page, its timers on the fake clock ----

// class-view.js run at `href`, its server answering /class.json with
// `classJson()` and every batch with 204.
async function viewAt(href, classJson) {
    const clock = fakeClock();
    const element = () => ({ hidden: true, textContent: '', value: '', dataset: {}, addEventListener() {} });
    const ui = { 'class-box': element(), 'class-notice': element(), 'student-name': element() };
    const requests = [];
    const listeners = {};
    const every = (run, ms) => clock.later(function again() {
        run();
        clock.later(again, ms);
    }, ms);
    const page = {
        ClassResults: C,
        location: new URL(href),
        document: { getElementById: (id) => ui[id] || null, visibilityState: 'visible', addEventListener: (type, run) => (listeners[type] = run) },
        localStorage: memoryStorage(),
        Date: { now: clock.now },
        setTimeout: (run, ms) => clock.later(run, ms),
        clearTimeout: (cancel) => cancel?.(),
        setInterval: every,
        fetch: async (url, options = {}) => {
            requests.push({ at: clock.now(), url, body: options.body ? JSON.parse(options.body) : null });
            return url === '/class.json' ? classJson() : response(204);
        },
    };
    vm.createContext(page);
    vm.runInContext(fs.readFileSync(path.join(__dirname, '..', 'views', 'class-view.js'), 'utf8'), page);
    await clock.advance(0);
    return { page, ui, requests, clock, listeners };
}

const GATHERING = () => response(200, JSON.stringify({ results: true, class: 1, student: { id: 'd'.repeat(32), token: 'e'.repeat(64) } }));

test('the view: /class.json every 15 s; a heartbeat every 20 s while a question is open and the page is seen, and none else', async () => {
    const view = await viewAt('http://192.168.1.20:8000/index.html', GATHERING);
    const { page, ui, requests, clock, listeners } = view;
    assert.equal(ui['class-box'].hidden, false);
    const beats = () => requests.filter((r) => r.url === '/results').flatMap((r) => r.body.events).filter((e) => e.type === 'heartbeat').map((e) => e.seq);
    page.onLessonEvent({ type: 'shown', mode: 'predict', asking: false });
    await clock.advance(60000);
    assert.deepEqual(beats(), [], 'no question open');
    page.onLessonEvent({ type: 'shown', mode: 'predict', asking: true });
    await clock.advance(60000 + C.GATHER_MS);
    assert.equal(beats().length, 3, 'every 20 s');
    page.document.visibilityState = 'hidden';
    listeners.visibilitychange();
    await clock.advance(60000);
    assert.equal(beats().length, 3, 'not while the page is not seen');
    page.document.visibilityState = 'visible';
    listeners.visibilitychange();
    await clock.advance(1000);
    assert.equal(beats().length, 4, 'at once when it is seen again');
    const asks = requests.filter((r) => r.url === '/class.json').map((r) => r.at);
    assert.deepEqual(asks.slice(1).map((at, k) => at - asks[k]), asks.slice(1).map(() => C.ASK_EVERY_MS));
    assert.ok(asks.length > 10);
    assert.equal(ui['class-notice'].textContent, C.goingText('192.168.1.20:8000'));
});

test('the view: a server that does not gather is asked once; one that does not answer, again in 15 s', async () => {
    const not = await viewAt('http://10.0.0.5/index.html', () => response(404, 'not found'));
    await not.clock.advance(60000);
    assert.deepEqual([not.requests.length, not.ui['class-box'].hidden, not.page.onLessonEvent], [1, true, undefined]);
    let up = false;
    const later = await viewAt('http://10.0.0.5/index.html', () => (up ? GATHERING() : response(503)));
    await later.clock.advance(20000);
    assert.equal(later.ui['class-box'].hidden, true);
    up = true;
    await later.clock.advance(15000);
    assert.deepEqual([later.requests.length, later.ui['class-box'].hidden], [3, false]);
});
