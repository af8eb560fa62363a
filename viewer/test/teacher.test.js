// The teacher's page in Chromium, served with the viewer's files by a fake
// server in this test, which answers /teacher/results.json with the items
// the test puts in its log and records what each request asked for: the
// students shown as items come, only the new items asked for, the states at
// the server's clock, the most missed and their spread with the right
// answer shown only when asked, projector mode with nothing of a student in
// the page, a new class, under the site's own policy and axe-core's WCAG 2
// A and AA rules.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const support = require('./support.js');
const { open, answer, heartbeat, end } = require('./room-items.js');

const { viewerDir, launchChromium } = support;

// Only a guard against a hung page; the page asks every 2 s.
const wait = { timeout: 30000 };
// The server's clock, far from the machine's, so that a state worked out on
// the browser's clock shows.
const T = Date.UTC(2001, 0, 1);
const PROJECTOR_SCREEN = { width: 1366, height: 768 };

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8' };

// The server's side as the contract has it, its log in `server.items`: a
// request of `since` and `log` gets the items from `since` when `log` is
// the current one, else the whole log from 0. While `server.held` is a
// list, the answers to results.json wait in it.
function startFakeServer() {
    const server = {
        log: 'log-1', items: [], now: T, stuck: 60, class: 1, notice: null,
        room: 'http://192.168.1.20:8000/', link: 'http://192.168.1.20:8000/?n=8&clock=1700000000&mode=predict&steps=passes',
        asked: [], newClass: [], held: null,
    };
    function answerResults(asked, response) {
        let since = Number(asked.since);
        if (asked.log !== server.log || !(Number.isInteger(since) && since >= 0 && since <= server.items.length)) {
            since = 0;
        }
        const body = { log: server.log, since, count: server.items.length, now: server.now, class: server.class,
            stuck: server.stuck, room: server.room, link: server.link, items: server.items.slice(since) };
        if (server.notice) {
            body.notice = server.notice;
        }
        response.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
        response.end(JSON.stringify(body));
    }
    const http_ = http.createServer((request, response) => {
        const url = new URL(request.url, 'http://127.0.0.1');
        if (url.pathname === '/teacher/results.json') {
            const asked = { since: url.searchParams.get('since'), log: url.searchParams.get('log') };
            server.asked.push(asked);
            if (server.held) {
                server.held.push(() => answerResults(asked, response));
            } else {
                answerResults(asked, response);
            }
            return;
        }
        if (url.pathname === '/teacher/new-class') {
            let text = '';
            request.on('data', (chunk) => {
                text += chunk;
            });
            request.on('end', () => {
                server.newClass.push({ method: request.method, type: request.headers['content-type'],
                    origin: request.headers.origin, body: text });
                server.class += 1;
                server.log = 'log-' + server.class;
                server.items = [];
                response.writeHead(200, { 'Content-Type': 'application/json' });
                response.end(JSON.stringify({ class: server.class }));
            });
            return;
        }
        const name = url.pathname === '/teacher' ? '/teacher.html' : url.pathname;
        const file = path.join(viewerDir, path.normalize(name));
        if (!file.startsWith(viewerDir + path.sep) || file.includes(path.sep + 'node_modules' + path.sep) ||
            !fs.existsSync(file) || !fs.statSync(file).isFile()) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
        response.end(fs.readFileSync(file));
    });
    return new Promise((resolve) => {
        http_.listen(0, '127.0.0.1', () => {
            server.origin = 'http://127.0.0.1:' + http_.address().port;
            server.close = () => new Promise((done) => {
                http_.closeAllConnections();
                http_.close(() => done());
            });
            // The log again from nothing, as after a new class.
            server.reset = () => {
                server.log = 'log-' + server.class;
                server.items = [];
                server.asked = [];
                server.newClass = [];
                server.now = T;
                server.stuck = 60;
                server.notice = null;
                server.held = null;
            };
            server.release = () => {
                const held = server.held || [];
                server.held = null;
                held.forEach((answer) => answer());
            };
            resolve(server);
        });
    });
}

let server;
let browser;

before(async () => {
    server = await startFakeServer();
    browser = await launchChromium();
});

after(async () => {
    if (browser) {
        await browser.close();
    }
    if (server) {
        await server.close();
    }
});

// The page at /teacher (and `query`), with what it asked for and the errors
// it threw recorded.
async function openTeacher(query = '', viewport = { width: 1366, height: 900 }) {
    server.reset();
    const page = await browser.newPage({ viewport });
    const seen = { requests: [], errors: [] };
    page.on('request', (request) => seen.requests.push(request.url()));
    page.on('pageerror', (error) => seen.errors.push(error.message));
    page.on('console', (message) => message.type() === 'error' && seen.errors.push(message.text()));
    await page.goto(server.origin + '/teacher' + query);
    return { page, seen };
}

// Items put in the server's log, each `at` the server's now.
function send(...items) {
    server.items.push(...items);
}

// Waits until the page has asked `count` more times: the answer to each
// request but the last is then drawn, as the page asks again only after.
async function asksAgain(count = 2) {
    const target = server.asked.length + count;
    const deadline = Date.now() + wait.timeout;
    while (server.asked.length < target) {
        if (Date.now() > deadline) {
            throw new Error('the page asked no more within ' + wait.timeout + ' ms');
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

function studentRows(page) {
    return page.$$eval('#students [data-student]', (rows) => rows.map((row) => ({
        id: row.dataset.student, state: row.dataset.state, cells: [...row.cells].map((cell) => cell.textContent),
    })));
}

function waitFor(page, what, predicate, argument) {
    return page.waitForFunction(predicate, argument, wait).catch((error) => {
        throw new Error('expected ' + what + ' within ' + wait.timeout + ' ms: ' + error.message);
    });
}

test('students appear as items come, asked for after those the page has, of the log they came from', async () => {
    const { page, seen } = await openTeacher();
    try {
        await waitFor(page, 'the first answer drawn', () => document.getElementById('teacher-status').dataset.state === 'shown');
        assert.equal(await page.textContent('#teacher-status'), 'Waiting for the first answers.');
        assert.deepEqual(server.asked[0], { since: '0', log: '' });

        server.now = T + 10000;
        send(open('a1', T, {}, 'Ada'), answer('a1', T + 5000, 'wrong', 5, {}, 'Ada'), open('b2', T + 6000));
        await waitFor(page, 'two students', () => document.querySelectorAll('#students [data-student]').length === 2);
        assert.deepEqual((await studentRows(page)).map((row) => [row.id, row.state, row.cells.slice(0, 4)]), [
            ['a1', 'answering', ['Ada', 'answering', 'worst report, pass steps, stage 3', 'none yet']],
            ['b2', 'answering', ['student 2', 'answering', 'worst report, pass steps, stage 3', 'none yet']],
        ]);
        assert.equal((await studentRows(page))[0].cells[4], '0 right, 1 wrong, 0 shown');
        assert.equal(await page.textContent('#teacher-status'), '2 students, 1 answer so far.');

        send(answer('b2', T + 9000, 'shown'), answer('c3', T + 9500, 'right', 4, {}, 'Grace'));
        await waitFor(page, 'three students', () => document.querySelectorAll('#students [data-student]').length === 3);
        assert.equal((await studentRows(page))[1].cells[4], '0 right, 0 wrong, 1 shown');
        await asksAgain();
        // Each request after the first asks for what came after the items
        // the page holds, of the log they are from.
        const asked = server.asked.map((request) => request.since + ' ' + request.log);
        assert.deepEqual([...new Set(asked)], ['0 ', '0 log-1', '3 log-1', '5 log-1']);

        // The server's log rebuilt (a restart): the page drops what it had
        // and takes the new log whole.
        server.log = 'log-1b';
        server.items = [answer('z9', T + 9000, 'right', 4, {}, 'Zed')];
        await waitFor(page, 'the new log alone', () => [...document.querySelectorAll('#students [data-student]')]
            .map((row) => row.dataset.student).join() === 'z9');
        await asksAgain();
        assert.deepEqual(server.asked.slice(-1), [{ since: '1', log: 'log-1b' }]);

        // The server's notice, shown as it gives it.
        server.notice = '/home/teacher/answers.csv is no longer the answers\' file: they go on in /home/teacher/answers-1.csv, with every row before.';
        await waitFor(page, 'the notice', () => !document.getElementById('teacher-notice').hidden);
        assert.equal(await page.textContent('#teacher-notice'), server.notice);

        assert.deepEqual(seen.requests.filter((url) => !url.startsWith(server.origin + '/')), []);
        assert.deepEqual(seen.errors, []);
        assert.deepEqual(await support.axeViolations(page), []);
    } finally {
        await page.close();
    }
});

test('states at the server\'s clock: stuck at the threshold, the stuck first; away; finished', async () => {
    const { page } = await openTeacher();
    try {
        const opened = T + 1000;
        server.now = opened + 59000;
        send(answer('a1', opened, 'right', 4, {}, 'Ada'), open('b2', opened, {}, 'Bo'), heartbeat('b2', opened + 40000, 'Bo'),
            end('c3', T, 'worst', 1, {}, 'Cy'), answer('d4', opened + 50000, 'right', 4, {}, 'Di'));
        await waitFor(page, 'four students', () => document.querySelectorAll('#students [data-student]').length === 4);
        await asksAgain();
        assert.deepEqual((await studentRows(page)).map((row) => [row.cells[0], row.state]),
            [['Ada', 'answering'], ['Bo', 'answering'], ['Cy', 'finished'], ['Di', 'answering']]);

        // A second on, on the server's clock: Bo's question open 60 s, Ada's
        // last event 60 s ago.
        server.now = opened + 60000;
        await waitFor(page, 'Bo stuck', () => document.querySelector('[data-student="b2"]').dataset.state === 'stuck');
        assert.deepEqual((await studentRows(page)).map((row) => [row.cells[0], row.state, row.cells[1]]),
            [['Bo', 'stuck', 'stuck'], ['Ada', 'away', 'away'], ['Cy', 'finished', 'finished'], ['Di', 'answering', 'answering']]);
        assert.deepEqual(await page.$$eval('#state-counts li', (items) => items.map((item) => item.textContent)),
            ['1 answering', '1 stuck', '1 away', '1 finished']);
    } finally {
        await page.close();
    }
});

// A class of 30, with long names and ids of 32 hex digits, who missed five
// questions of random lists (the longest texts), each answered in ten ways.
function fullClass() {
    const names = [];
    const ids = [];
    const items = [];
    for (let k = 0; k < 30; k++) {
        const id = (k.toString(16).padStart(2, '0') + 'c0ffee').repeat(4);
        const name = 'Qzname' + String(k).padStart(2, '0') + ' Longsurname-Wolfeschlegel';
        ids.push(id);
        names.push(name);
        items.push(open(id, T, {}, name));
        for (let stage = 1; stage <= 5; stage++) {
            const question = { report: 'random', list: 'fedcba98765432' + String(stage).padStart(2, '0'), sort: 'early-exit',
                steps: 'compares', stage: 1000 + stage, kind: 'report-compares', n: 3000 };
            // One right, the last; three shown; the others wrong in nine ways.
            const result = k === 29 ? 'right' : k % 10 === 1 ? 'shown' : 'wrong';
            items.push(answer(id, T + 1000, result, result === 'right' ? 123456789 : 123456780 + (k % 9), question, name));
        }
    }
    return { names, ids, items };
}

// The page's text and attributes hold nothing of a student; every text
// shown is 24 px or more; and it fits the window.
async function projectorFaults(page, { names, ids }) {
    const html = await page.evaluate(() => document.documentElement.outerHTML + '\n' + document.title);
    const named = [...names, ...ids, ...names.map((name) => name.split(' ')[0])].filter((word) => html.includes(word));
    const small = await page.evaluate(() => {
        const found = [];
        for (const element of document.querySelectorAll('body *')) {
            const text = [...element.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE)
                .map((node) => node.textContent.trim()).join('');
            const style = getComputedStyle(element);
            if (text !== '' && element.getClientRects().length > 0 && style.visibility !== 'hidden' &&
                parseFloat(style.fontSize) < 24) {
                found.push(element.tagName + ' "' + text.slice(0, 30) + '" at ' + style.fontSize);
            }
        }
        return found;
    });
    const size = await page.evaluate(() => ({
        scrollHeight: document.documentElement.scrollHeight, innerHeight,
        scrollWidth: document.documentElement.scrollWidth, innerWidth,
    }));
    const fits = size.scrollHeight <= size.innerHeight && size.scrollWidth <= size.innerWidth ? [] : [JSON.stringify(size)];
    return { named, small, fits };
}

const noFaults = { named: [], small: [], fits: [] };

function spreadMarks(page) {
    return page.$$eval('#spread li', (items) => items.map((item) => [item.textContent, item.dataset.right || '']));
}

test('projector mode, by its box and by ?projector=1: nothing of a student in the page, large type, one screen', async (t) => {
    const room = fullClass();
    for (const [way, query] of [['the box', ''], ['?projector=1', '?projector=1']]) {
        await t.test(way, async () => {
            const { page, seen } = await openTeacher(query, PROJECTOR_SCREEN);
            try {
                send(...room.items);
                server.now = T + 2000;
                if (query === '') {
                    await waitFor(page, 'the class', () => document.querySelectorAll('#students [data-student]').length === 30);
                    await page.check('#projector');
                    assert.match(page.url(), /\?projector=1$/);
                }
                await waitFor(page, 'the most missed', () => document.querySelectorAll('#most-missed button').length === 4);
                assert.equal(await page.isChecked('#projector'), true);
                assert.deepEqual(await projectorFaults(page, room), noFaults);
                assert.deepEqual(await page.$$eval('#state-counts li', (items) => items.map((item) => item.textContent)),
                    ['30 answering', '0 stuck', '0 away', '0 finished']);
                assert.equal(await page.textContent('#room-link .room-address'), server.room);
                assert.equal(await page.getAttribute('#room-link a', 'href'), server.link);
                assert.equal(await page.$('#new-class'), null, 'no new class from the room\'s screen');

                // The spread of the most missed: no answer marked right until
                // the right answer is asked for, though the page knows it.
                const before = await spreadMarks(page);
                assert.equal(before.length, 8, JSON.stringify(before));
                assert.ok(before.every(([, right]) => right === ''), JSON.stringify(before));
                assert.ok(!before.some(([text]) => /right/.test(text)), JSON.stringify(before));
                assert.equal(await page.$('[data-right]'), null);
                await page.click('#reveal');
                const marked = await spreadMarks(page);
                // One gave the right answer, fewer than any wrong one: it
                // has a line of its own once shown.
                assert.deepEqual(marked.filter(([, right]) => right === 'true'),
                    [['123456789: 1 student (the right answer)', 'true']]);
                assert.equal(marked.length, 9);
                assert.ok(marked.some(([text]) => text === 'Shown the answer (Show me): 3 students'), JSON.stringify(marked));
                assert.deepEqual(await projectorFaults(page, room), noFaults, 'with the right answer shown');

                // Another question chosen: its right answer hidden again.
                await page.click('#most-missed li:nth-child(2) button');
                await waitFor(page, 'the second question chosen', () =>
                    document.querySelector('#most-missed li:nth-child(2) button').getAttribute('aria-pressed') === 'true');
                assert.equal(await page.$('[data-right]'), null);
                await page.click('#reveal');
                assert.equal((await spreadMarks(page)).filter(([, right]) => right === 'true').length, 1);

                // New answers keep coming in projector mode, and still name no one.
                send(answer(room.ids[5], T + 1500, 'wrong', 99, {}, room.names[5]));
                await asksAgain();
                assert.deepEqual(await projectorFaults(page, room), noFaults, 'after more answers');
                assert.deepEqual(await support.axeViolations(page), []);
                assert.deepEqual((await page.evaluate(support.targetSizes)).small, [], 'every control at least 24 × 24');

                // Off again: the teacher's rows, with their names.
                await page.uncheck('#projector');
                assert.equal(await page.locator('#students [data-student]').count(), 30);
                assert.equal(await page.textContent('[data-student="' + room.ids[0] + '"] th'), room.names[0]);
                assert.equal(await page.isVisible('#new-class'), true);
                assert.doesNotMatch(page.url(), /projector/);
                assert.deepEqual(seen.errors, []);
            } finally {
                await page.close();
            }
        });
    }
});

test('the teacher\'s spread: most given first, shown apart in words, right marked only once asked', async () => {
    const { page } = await openTeacher();
    try {
        const exchange = { kind: 'exchange', steps: 'compares', stage: 7 };
        send(answer('a', T, 'wrong', 'no', exchange), answer('b', T, 'wrong', 'no', { ...exchange, misconception: 'plain' }),
            answer('c', T, 'right', 'yes', exchange), answer('d', T, 'shown', null, exchange), answer('e', T, 'wrong', 4, { stage: 2 }));
        await waitFor(page, 'the most missed', () => document.querySelectorAll('#most-missed button').length === 2);
        assert.deepEqual(await page.$$eval('#most-missed button', (buttons) => buttons.map((b) => [b.textContent, b.getAttribute('aria-pressed')])), [
            ['N = 8, worst report, plain sort, compare steps, stage 7: Exchange or not (compare steps) 3 of 4 missed: 2 wrong, 1 shown', 'true'],
            ['N = 8, worst report, plain sort, pass steps, stage 2: Exchanges of a pass 1 of 1 missed: 1 wrong, 0 shown', 'false'],
        ]);
        assert.deepEqual(await spreadMarks(page), [['no: 2 students', ''], ['yes: 1 student', ''], ['Shown the answer (Show me): 1 student', '']]);
        assert.equal(await page.getAttribute('#reveal', 'aria-pressed'), 'false');
        await page.click('#reveal');
        // What the wrong answers fit comes with the right answer, as it tells which are wrong.
        assert.deepEqual(await spreadMarks(page), [['no: 2 students', ''], ['yes: 1 student (the right answer)', 'true'],
            ['Shown the answer (Show me): 1 student', ''], ['Fit plain: 1 student', '']]);
        assert.equal(await page.getAttribute('#spread li.misconception', 'data-misconception'), 'plain');
        assert.equal(await page.getAttribute('#reveal', 'aria-pressed'), 'true');
        // Shown stays shown as answers come, the question staying chosen.
        send(answer('f', T, 'wrong', 1, { stage: 2 }), answer('g', T, 'wrong', 1, { stage: 2 }),
            answer('h', T, 'wrong', 1, { stage: 2 }));
        await waitFor(page, 'the other question most missed', () =>
            document.querySelector('#most-missed li:first-child button').textContent.includes('stage 2'));
        assert.equal((await spreadMarks(page))[1][1], 'true');
        assert.equal(await page.getAttribute('#most-missed li:nth-child(2) button', 'aria-pressed'), 'true');
        // Chosen by the keyboard: the other question, its right answer hidden.
        await page.focus('#most-missed li:first-child button');
        await page.keyboard.press('Enter');
        assert.deepEqual(await spreadMarks(page), [['1: 3 students', ''], ['4: 1 student', '']]);
        assert.equal(await page.getAttribute('#reveal', 'aria-pressed'), 'false');
        assert.deepEqual(await support.axeViolations(page), []);
        assert.deepEqual((await page.evaluate(support.targetSizes)).small, [], 'every control at least 24 × 24');
    } finally {
        await page.close();
    }
});

test('a new class: asked first, then posted, and the view starts again with no student', async () => {
    const { page } = await openTeacher();
    try {
        send(answer('a1', T, 'wrong', 5, {}, 'Ada'), answer('b2', T, 'right', 4));
        await waitFor(page, 'two students', () => document.querySelectorAll('#students [data-student]').length === 2);
        // Not confirmed: nothing sent.
        page.once('dialog', (dialog) => dialog.dismiss());
        await page.click('#new-class');
        await asksAgain();
        assert.deepEqual(server.newClass, []);
        assert.equal(await page.locator('#students [data-student]').count(), 2);

        // Confirmed: posted, and the view empty at once, before the server
        // has told it of the new class's log (its answers held meanwhile).
        server.held = [];
        page.once('dialog', (dialog) => dialog.accept());
        await page.click('#new-class');
        await waitFor(page, 'the class begun', () => document.getElementById('new-class-status').textContent === 'Class 2 began.');
        assert.deepEqual(server.newClass, [{ method: 'POST', type: 'application/json', origin: server.origin, body: '{}' }]);
        assert.equal(await page.locator('#students [data-student]').count(), 0);
        assert.deepEqual(await page.$$eval('#most-missed button', (buttons) => buttons.length), 0);
        assert.deepEqual(await page.$$eval('#state-counts li', (items) => items.map((item) => item.textContent)),
            ['0 answering', '0 stuck', '0 away', '0 finished']);
        assert.equal(await page.textContent('#teacher-status'), 'Waiting for the first answers.');
        server.release();
        await asksAgain();
        assert.equal(await page.locator('#students [data-student]').count(), 0);
        assert.deepEqual(server.asked.slice(-1), [{ since: '0', log: 'log-2' }]);

        send(answer('c3', T, 'right', 4, {}, 'Grace'));
        await waitFor(page, 'the new class\'s student', () => document.querySelectorAll('#students [data-student]').length === 1);
        assert.equal(await page.textContent('#students [data-student] th'), 'Grace');
    } finally {
        await page.close();
    }
});
