// The room's answers under node: the results built from predict mode's and
// the growth view's answers, held to the class server's own checks
// (tools/bubblesort-class, loaded by python3); the 4096-byte bound and the
// first hundred mistakes; the id and the name; the sending tried again after
// 1, 2 and 4 s on a fake clock; and class-view.js on a stand-in page, which
// sends nothing unless the server gathers.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const C = require('../logic/class-results.js');
const makeRules = require('../scripts/make-result-rules.js');

const tool = path.resolve(__dirname, '..', '..', 'tools', 'bubblesort-class');
const STUDENT = { id: 'a1b2c3', name: 'Ada' };
const RUN = { n: 8, clock: 1700000000, sort: 'plain', report: 'worst', steps: 'passes' };

// The rows the class server makes of each body, or the reason it refuses it.
function serverTakes(bodies) {
    const script = [
        'import importlib.machinery, importlib.util, json, sys',
        'loader = importlib.machinery.SourceFileLoader("bubblesort_class", sys.argv[1])',
        'tool = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))',
        'loader.exec_module(tool)',
        'for line in sys.stdin:',
        '    try:',
        '        print(json.dumps(tool.result_rows(json.loads(line), "now")))',
        '    except tool.BadResult as error:',
        '        print(json.dumps(str(error)))',
    ].join('\n');
    const run = spawnSync('python3', ['-c', script, tool], { input: bodies.map((b) => JSON.stringify(b) + '\n').join(''), encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    return run.stdout.trim().split('\n').map((line) => JSON.parse(line));
}

function miss(stage, kind, answer) {
    return { stage, kind, answer };
}

function summary(scores, mistakes, run = {}) {
    return { ...RUN, ...run, scores, mistakes };
}

// ---- What is sent ----

test('a report\'s predictions: its run, its scores and its mistakes, as the server takes them', () => {
    const mistakes = [miss(3, 'pass-swaps', 4), miss(6, 'pass-swaps', 'shown'), miss(0, 'report-compares', 30)];
    const result = C.reportResult(STUDENT, summary({ 'pass-swaps': { right: 5, asked: 7 }, 'report-compares': { right: 0, asked: 1 } }, mistakes));
    assert.deepEqual(result, {
        type: 'report', id: 'a1b2c3', name: 'Ada', n: 8, clock: 1700000000, sort: 'plain', report: 'worst', steps: 'passes',
        scores: { 'pass-swaps': { right: 5, asked: 7 }, 'report-compares': { right: 0, asked: 1 } },
        mistakes, moreMistakes: 0,
    });
    assert.deepEqual(serverTakes([result])[0].map((row) => row.slice(8)),
        [['pass-swaps', 5, 7, 'stage 3: 4; stage 6: shown'], ['report-compares', 0, 1, 'stage 0: 30']]);
});

test('what the server cannot take is not sent: nothing asked, no clock value, an N it refuses', () => {
    const scores = { exchange: { right: 1, asked: 2 } };
    const mistakes = [miss(4, 'exchange', 'no')];
    for (const [why, given] of [
        ['nothing asked', summary({}, [])],
        ['kinds asked none', summary({ exchange: { right: 0, asked: 0 } }, [])],
        ['a saved run: no clock value', summary(scores, mistakes, { clock: null })],
        ['N = 1', summary(scores, mistakes, { n: 1 })],
        ['N past 3000', summary(scores, mistakes, { n: 3001 })],
        ['a report the server does not know', summary(scores, mistakes, { report: 'other' })],
    ]) {
        assert.equal(C.reportResult(STUDENT, given), null, why);
    }
});

test('every sort the page knows goes by its key, and a run of none as unknown', () => {
    const scores = { exchange: { right: 2, asked: 2 } };
    const sorts = ['plain', 'shrinking', 'early-exit', 'both', 'equal', 'from-back', 'until-quiet',
        'from-back-shrinking', 'from-back-early-exit', 'from-back-both', 'from-back-until-quiet', 'other'];
    const results = sorts.map((sort) => C.reportResult(STUDENT, summary(scores, [], { sort })));
    assert.deepEqual(results.map((r) => r.sort), [...sorts.slice(0, 11), 'unknown']);
    assert.deepEqual(serverTakes(results).map((rows) => rows[0][5]), results.map((r) => r.sort));
});

// The smallest mistake takes 43 bytes: 100 of them never fit in 4096, and
// the bound, not the hundred, decides how many are listed.
test('the first mistakes, as many as fit in 4096 bytes, are listed and the rest counted', () => {
    const mistakes = Array.from({ length: 130 }, (_, k) => miss(k % 10, k % 2 ? 'exchange' : 'pass-swaps', k % 2 ? 'no' : k % 10));
    const result = C.reportResult(STUDENT, summary({ exchange: { right: 10, asked: 75 }, 'pass-swaps': { right: 0, asked: 65 } }, mistakes,
        { n: 100, steps: 'compares' }));
    const listed = result.mistakes.length;
    assert.ok(listed > 80 && listed < C.LISTED_MISTAKES, 'listed ' + listed);
    assert.deepEqual(result.mistakes, mistakes.slice(0, listed));
    assert.equal(result.moreMistakes, 130 - listed);
    assert.ok(C.byteLength(result) <= C.LARGEST_BODY);
    assert.ok(C.byteLength({ ...result, mistakes: mistakes.slice(0, listed + 1) }) > C.LARGEST_BODY);
    const rows = serverTakes([result])[0];
    assert.deepEqual(rows.map((row) => row[8]), ['exchange', 'pass-swaps']);
    assert.match(rows[0][11], /^stage 1: no; stage 3: no; .*; and \d+ more$/);
});

test('mistakes past 4096 bytes: as many of the first as fit, the rest counted', () => {
    // Long answers at large stages and a name of 40 four-byte characters.
    const name = '😀'.repeat(40);
    const mistakes = Array.from({ length: 120 }, (_, k) => miss(8000000 + k, 'report-swaps', 999999999999 - k));
    const result = C.reportResult({ id: 'x'.repeat(64), name }, summary({ 'report-swaps': { right: 0, asked: 120 } }, mistakes, { n: 3000 }));
    const listed = result.mistakes.length;
    assert.ok(listed > 0 && listed < 100, 'listed ' + listed);
    assert.ok(C.byteLength(result) <= C.LARGEST_BODY);
    // One more would not have fitted.
    const oneMore = { ...result, mistakes: mistakes.slice(0, listed + 1), moreMistakes: result.moreMistakes - 1 };
    assert.ok(C.byteLength(oneMore) > C.LARGEST_BODY);
    assert.deepEqual(result.mistakes, mistakes.slice(0, listed));
    assert.equal(listed + result.moreMistakes, 120);
    assert.match(serverTakes([result])[0][0][11], new RegExp('and ' + (120 - listed) + ' more$'));
});

// A body of exactly 4096 bytes is sent whole, and one byte more loses its
// last mistake; the server's own bound is the same.
test('a body of exactly 4096 bytes keeps every mistake', () => {
    // At N = 10, 88 mistakes, a name of 39 characters and a first answer of
    // 3 digits make 4096 bytes; a fourth digit makes 4097.
    const bodyWith = (firstAnswer) => C.reportResult({ id: 'a1b2c3', name: 'x'.repeat(39) }, summary(
        { 'pass-swaps': { right: 0, asked: 88 } },
        Array.from({ length: 88 }, (_, k) => miss(k, 'pass-swaps', k === 0 ? firstAnswer : 1)), { n: 10 }));
    const exact = bodyWith(100);
    assert.equal(C.byteLength(exact), C.LARGEST_BODY);
    assert.deepEqual([exact.mistakes.length, exact.moreMistakes], [88, 0]);
    const over = bodyWith(1000);
    assert.deepEqual([over.mistakes.length, over.moreMistakes], [87, 1]);
    assert.ok(C.byteLength(over) <= C.LARGEST_BODY);
    assert.deepEqual(serverTakes([exact])[0].map((row) => row.slice(8, 11)), [['pass-swaps', 0, 88]]);
    const bound = spawnSync('python3', ['-c', [
        'import importlib.machinery, importlib.util, sys',
        'loader = importlib.machinery.SourceFileLoader("bubblesort_class", sys.argv[1])',
        'tool = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))',
        'loader.exec_module(tool)',
        'print(tool.LONGEST_RESULT)',
    ].join('\n'), tool], { encoding: 'utf8' });
    assert.equal(Number(bound.stdout), C.LARGEST_BODY, bound.stderr);
});

test('an answer too large for the server to list is counted among the rest', () => {
    // 10^12, the largest the server lists, is listed; one more is counted.
    const mistakes = [miss(1, 'pass-swaps', 1e12 + 1), miss(2, 'pass-swaps', 3), miss(4, 'pass-swaps', 1e12)];
    const result = C.reportResult(STUDENT, summary({ 'pass-swaps': { right: 0, asked: 3 } }, mistakes));
    assert.deepEqual([result.mistakes, result.moreMistakes], [[miss(2, 'pass-swaps', 3), miss(4, 'pass-swaps', 1e12)], 1]);
    assert.equal(serverTakes([result])[0][0][11], 'stage 2: 3; stage 4: 1000000000000; and 1 more');
});

test('a growth series: its largest N, its clock value, each question\'s choice and verdict', () => {
    const questions = ['worst', 'random', 'best'].flatMap((report) => ['compares', 'swaps'].map((count) =>
        ({ report, count, choice: count === 'compares' ? 'minusOneSquared' : 'half', verdict: report === 'best' && count === 'swaps' ? 'wrong' : 'right' })));
    const result = C.growthResult(STUDENT, { largest: 1024, clock: 0, questions });
    assert.deepEqual(result, { type: 'growth', id: 'a1b2c3', name: 'Ada', largest: 1024, clock: 0, questions });
    const row = serverTakes([result])[0][0];
    assert.deepEqual(row.slice(8, 11), ['growth', 5, 6]);
    assert.equal(C.growthResult(STUDENT, { largest: 1024, clock: null, questions }), null);
});

// ---- The student ----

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
        const storage = new Map();
        const store = { getItem: (k) => (storage.has(k) ? storage.get(k) : null), setItem: (k, v) => storage.set(k, v) };
        assert.equal(C.keepName(store, typed), kept, JSON.stringify(typed));
        assert.equal(storage.get(C.NAME_KEY), kept);
        // A name stored by another hand is cleaned as it is read.
        storage.set(C.NAME_KEY, typed);
        assert.equal(C.keptName(store), kept);
    }
    const names = ['x'.repeat(40), '😀'.repeat(40), 'Ada\tL'].map((name) => C.growthResult({ id: 'a', name: C.cleanName(name) },
        { largest: 4, clock: 1, questions: [] }));
    // The server takes each name; the empty questions are its only complaint.
    assert.deepEqual(serverTakes(names), names.map(() => 'questions must be a list of the 6 questions of a series'));
});

test('the name\'s rule is the server\'s: each character the server refuses in a name is dropped, and no other', () => {
    const around = [];
    for (let code = 0; code <= 0xa0; code++) {
        around.push(code);
    }
    around.push(0x2027, 0x2028, 0x2029, 0x202a, 0x202e, 0x202f, 0x2065, 0x2066, 0x2069, 0x206a);
    const result = (name) => C.growthResult({ id: 'a', name }, { largest: 4, clock: 1, questions: [] });
    const taken = serverTakes(around.map((code) => result('A' + String.fromCodePoint(code) + 'B')))
        .map((answer) => !/^name /.test(answer));
    around.forEach((code, k) => {
        const character = String.fromCodePoint(code);
        assert.equal(C.cleanName('A' + character + 'B') === 'A' + character + 'B', taken[k], 'U+' + code.toString(16));
    });
});

test('the id: kept once made, made again when what is kept is not one, from randomUUID or getRandomValues', () => {
    const fixed = new Uint8Array(16).map((_, k) => k * 17);
    const noUuid = { getRandomValues: (bytes) => bytes.map((_, k) => fixed[k]) };
    const withUuid = { randomUUID: () => '3f9c2a7e-1b4d-4c1e-9a2b-0c1d2e3f4a5b', getRandomValues: noUuid.getRandomValues };
    const storage = (kept) => {
        const map = new Map(kept === undefined ? [] : [[C.ID_KEY, kept]]);
        return { map, getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, v) };
    };
    const hex = '00112233445566778899aabbccddeeff';
    for (const [why, kept, crypto, id] of [
        ['made with randomUUID', undefined, withUuid, '3f9c2a7e-1b4d-4c1e-9a2b-0c1d2e3f4a5b'],
        ['made from random bytes where randomUUID is missing', undefined, noUuid, hex],
        ['kept', 'abc_1-2', withUuid, 'abc_1-2'],
        ['what is kept is not an id', '-abc', noUuid, hex],
        ['what is kept is too long', 'a'.repeat(65), noUuid, hex],
    ]) {
        const store = storage(kept);
        assert.equal(C.keptId(store, crypto), id, why);
        assert.equal(store.map.get(C.ID_KEY), id, why);
        assert.match(id, C.ID_RULE);
    }
    const refusing = { getItem: () => { throw new Error('SecurityError'); }, setItem: () => { throw new Error('SecurityError'); } };
    assert.equal(C.keptId(refusing, noUuid), hex);
    assert.equal(C.keptId(null, noUuid), hex);
});

// ---- Asking and sending ----

function response(status, body) {
    return { ok: status >= 200 && status < 300, status, json: async () => JSON.parse(body) };
}

test('answers are gathered only when the server says {"results": true}', async () => {
    for (const [why, answer, gathering] of [
        ['gathering', () => response(200, '{"results": true}'), true],
        ['not gathering: 404', () => response(404, 'not found'), false],
        ['another answer', () => response(200, '{"results": "yes"}'), false],
        ['not JSON', () => response(200, '<html>'), false],
        ['no server', () => { throw new TypeError('Failed to fetch'); }, false],
    ]) {
        const asked = [];
        const fetch = async (url, options) => {
            asked.push(url);
            return answer(url, options);
        };
        assert.equal(await C.isGathering(fetch), gathering, why);
        assert.deepEqual(asked, ['/class.json'], why);
    }
    assert.deepEqual(['http:', 'https:', 'file:', 'blob:'].map(C.mayAsk), [true, true, false, false]);
});

// A sender whose fetch fails `failures` times (by status or by throwing) and
// whose clock only records the waits.
async function sendWith(failures, how) {
    const events = [];
    let calls = 0;
    const fetch = async (url, options) => {
        events.push(['fetch', url, options.method, options.headers['Content-Type'], JSON.parse(options.body)]);
        calls++;
        if (calls <= failures) {
            if (how === 'throw') {
                throw new TypeError('Failed to fetch');
            }
            return response(how, '');
        }
        return response(204, '');
    };
    const wait = async (ms) => events.push(['wait', ms]);
    const told = (outcome) => events.push(['told', outcome]);
    const sent = await C.createSender({ fetch, wait, told }).send({ type: 'growth' });
    return { sent, events };
}

test('a failed send is tried again after 1, 2 and 4 s, then said to have failed', async () => {
    const attempt = ['fetch', '/results', 'POST', 'application/json', { type: 'growth' }];
    for (const [failures, how, waits, outcome] of [
        [0, 500, [], 'sent'],
        [1, 'throw', [1000], 'sent'],
        [2, 429, [1000, 2000], 'sent'],
        [3, 500, [1000, 2000, 4000], 'sent'],
        [4, 'throw', [1000, 2000, 4000], 'failed'],
        [9, 400, [1000, 2000, 4000], 'failed'],
    ]) {
        const { sent, events } = await sendWith(failures, how);
        const expected = [attempt];
        for (const ms of waits) {
            expected.push(['wait', ms], attempt);
        }
        expected.push(['told', outcome]);
        assert.deepEqual(events, expected, failures + ' failures');
        assert.equal(sent, outcome === 'sent');
    }
});

test('a 507, the teacher\'s file full: not tried again, nothing sent after, and said', async () => {
    const events = [];
    const fetch = async () => {
        events.push('fetch');
        return response(507, '');
    };
    const sender = C.createSender({ fetch, wait: async (ms) => events.push(['wait', ms]), told: (outcome) => events.push(['told', outcome]) });
    assert.equal(await sender.send({ type: 'growth' }), false);
    assert.equal(await sender.send({ type: 'growth' }), false);
    assert.deepEqual(events, ['fetch', ['told', 'full'], ['told', 'full']]);
});

test('the notice names the address the student reached, and says what an outcome means', () => {
    const notice = 'Your answers go to your teacher\'s machine at 192.168.1.20:8000; nothing leaves the room.';
    assert.equal(C.noticeText('192.168.1.20:8000'), notice);
    assert.equal(C.noticeText('192.168.1.20:8000', 'sent'), notice);
    assert.equal(C.noticeText('192.168.1.20:8000', 'failed'), notice + ' ' + C.FAILED_TEXT);
    assert.equal(C.noticeText('192.168.1.20:8000', 'full'), notice + ' ' + C.FULL_TEXT);
});

// ---- class-view.js on a stand-in page ----

// class-view.js run at `href`, its server answering /class.json with
// `classJson` and every POST with `postStatus`; setTimeout runs at once.
async function viewAt(href, classJson, postStatus = 204) {
    const element = () => ({ hidden: true, textContent: '', value: '', dataset: {}, listeners: {},
        addEventListener(type, listener) {
            this.listeners[type] = listener;
        } });
    const ui = { 'class-box': element(), 'class-notice': element(), 'student-name': element() };
    const requests = [];
    const stored = new Map([[C.NAME_KEY, 'Grace']]);
    const page = {
        ClassResults: C,
        location: new URL(href),
        document: { getElementById: (id) => ui[id] || null },
        crypto: { getRandomValues: (bytes) => bytes.fill(7) },
        localStorage: { getItem: (k) => (stored.has(k) ? stored.get(k) : null), setItem: (k, v) => stored.set(k, v) },
        setTimeout: (run) => run(),
        fetch: async (url, options = {}) => {
            requests.push([options.method || 'GET', url, options.body ? JSON.parse(options.body) : null]);
            return url === '/class.json' ? classJson() : response(postStatus, '');
        },
    };
    vm.createContext(page);
    vm.runInContext(fs.readFileSync(path.join(__dirname, '..', 'views', 'class-view.js'), 'utf8'), page);
    await new Promise((resolve) => setImmediate(resolve));
    return { page, ui, requests };
}

const predictions = summary({ 'pass-swaps': { right: 6, asked: 7 } }, [miss(2, 'pass-swaps', 1)]);
const seriesAnswered = { largest: 64, clock: 5, questions: [] };

test('the page not gathering asks once and sends nothing; from file:// it asks nothing', async () => {
    for (const [href, asked] of [['http://192.168.1.20:8000/index.html', [['GET', '/class.json', null]]], ['file:///site/index.html', []]]) {
        const { page, ui, requests } = await viewAt(href, () => response(404, 'not found'));
        assert.equal(page.onPredictionsEnded, undefined, href);
        assert.equal(page.onGrowthAnswered, undefined, href);
        assert.equal(ui['class-box'].hidden, true, href);
        assert.equal(ui['class-notice'].textContent, '', href);
        assert.deepEqual(requests, asked, href);
    }
});

test('the page gathering: the notice, the kept name, and each result sent with the id and the name', async () => {
    const { page, ui, requests } = await viewAt('http://192.168.1.20:8000/index.html?n=8', () => response(200, '{"results": true}'));
    assert.equal(ui['class-box'].hidden, false);
    assert.equal(ui['class-notice'].textContent, C.noticeText('192.168.1.20:8000'));
    assert.equal(ui['student-name'].value, 'Grace');
    await page.onPredictionsEnded(predictions);
    ui['student-name'].value = ' Ada ';
    ui['student-name'].listeners.input();
    await page.onGrowthAnswered({ ...seriesAnswered, questions: [{ report: 'worst', count: 'swaps', choice: 'half', verdict: 'right' }] });
    const id = '07'.repeat(16);
    assert.deepEqual(requests.slice(1).map(([method, url, body]) => [method, url, body.type, body.id, body.name]),
        [['POST', '/results', 'report', id, 'Grace'], ['POST', '/results', 'growth', id, 'Ada']]);
    assert.equal(requests.length, 3);
});

test('the page says in #class-notice when a result could not be sent', async () => {
    const view = await viewAt('http://10.0.0.5/index.html', () => response(200, '{"results": true}'), 503);
    await view.page.onPredictionsEnded(predictions);
    assert.equal(view.requests.length, 1 + 4);
    assert.equal(view.ui['class-notice'].textContent, C.noticeText('10.0.0.5') + ' ' + C.FAILED_TEXT);
    assert.equal(view.ui['class-notice'].dataset.failed, 'true');
});

test('the page\'s and the server\'s rules for a result are those of their one source, tools/result-rules.json', () => {
    const rules = makeRules.rules();
    assert.equal(fs.readFileSync(makeRules.PAGE, 'utf8'), makeRules.pageScript(rules), 'viewer/result-rules.js: run make-result-rules.js');
    assert.equal(fs.readFileSync(makeRules.SERVER, 'utf8'), makeRules.serverModule(rules), 'rules.py: run make-result-rules.js');
    // The server reads its module as the page reads its script.
    const script = 'import json, sys; sys.path.insert(0, sys.argv[1]); from bubblesort_class import rules; ' +
        'print(json.dumps({k: (v.pattern if hasattr(v, "pattern") else v) for k, v in vars(rules).items() if k.isupper()}))';
    const result = spawnSync('python3', ['-c', script, path.dirname(tool)], { encoding: 'utf8' });
    assert.equal(result.status, 0, result.stderr);
    const server = JSON.parse(result.stdout);
    const page = require('../logic/result-rules.js');
    const same = (value) => (value instanceof RegExp ? value.source.replace(/^\^|\$$/g, '') : value);
    assert.deepEqual(Object.keys(server).sort(), Object.keys(page).map((k) => (k === 'ID_RULE' ? 'ID' : k)).sort());
    for (const [name, value] of Object.entries(page)) {
        assert.deepEqual(server[name === 'ID_RULE' ? 'ID' : name], same(value), name);
    }
});
