// The student's page in Chromium, sending the room's answers to a small
// server written here after the contract between the page and the class
// server: /class.json makes a student for the current class, and /results
// takes a batch of events in order, keeping the highest seq it took of each
// student (tokens are not checked). The test makes it refuse, go down, lose
// an answer, come back and start a new class, on cue. Each answer given in
// predict mode leaves as events; watch mode sends nothing and says so; what
// is given while the server is down arrives once, in order, when it is
// back; a reload loses nothing and sends nothing twice; a new class asks
// the name again and drops what the class before did not take; a server
// that does not gather, and a page from file://, get nothing. No request
// goes but to the server the page came from. The page's program is a
// stand-in whose worker prints the real program's output for the N typed.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const support = require('./support.js');
const C = require('../logic/class-results.js');

const wait = { timeout: 30000 };
// The inputs the stand-in knows: a run of N = 8, and a growth series up to 32.
const SIZES = ['1', '2', '4', '8', '16', '32'];

let scratch;
let site;
let browser;

// A copy of the page whose worker prints what the program prints for the N
// typed, as the program's worker posts it.
function standInSite(dir) {
    support.copyPage(support.viewerDir, dir);
    const outputs = Object.fromEntries(SIZES.map((n) => [n, support.runProgram(n).text]));
    const workerSource = 'const outputs = ' + JSON.stringify(outputs) + ';\n' +
        'self.onmessage = (event) => {\n' +
        '    const text = outputs[new TextDecoder().decode(event.data.input).trim()];\n' +
        '    const passes = text.split("\\nEnd of Pass #").length - 1;\n' +
        '    const reports = text.split("\\nNumber of swaps = ").length - 1;\n' +
        '    self.postMessage({ type: "stdout", bytes: new TextEncoder().encode(text), passes, reports });\n' +
        '    self.postMessage({ type: "exit", status: 0 });\n' +
        '};\n';
    const wasmBase64 = Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]).toString('base64');
    fs.writeFileSync(path.join(dir, 'program.js'), 'globalThis.BubblesortProgram = ' + JSON.stringify({ workerSource, wasmBase64 }) + ';\n');
}

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8' };

// The class server as the contract gives it, on 127.0.0.1. `results` is
// how /results answers now: 'take', 'down' (no answer), 'lose' (the batch
// taken, its answer never sent, then 'down'), or a status; `classJson`
// 'gathering', 'down' or 'not gathering'.
function startFakeServer() {
    const server = { class: 1, results: 'take', classJson: 'gathering', asked: 0, posts: [], taken: [], highest: new Map() };
    const json = (response, status, body) => {
        response.writeHead(status, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
        response.end(JSON.stringify(body));
    };
    function results(request, response, body) {
        server.posts.push(body);
        if (server.results === 'down') {
            request.socket.destroy();
            return;
        }
        if (typeof server.results === 'number') {
            response.writeHead(server.results).end();
            return;
        }
        if (body.class !== server.class) {
            response.writeHead(410).end();
            return;
        }
        const key = body.class + ' ' + body.id;
        const h = server.highest.get(key) || 0;
        const seqs = body.events.map((event) => event.seq);
        if (seqs[seqs.length - 1] > h && seqs[0] > h + 1) {
            response.writeHead(409).end();
            return;
        }
        server.taken.push(...body.events.filter((event) => event.seq > h).map((event) => ({ class: body.class, id: body.id, name: body.name, ...event })));
        server.highest.set(key, Math.max(h, seqs[seqs.length - 1]));
        if (server.results === 'lose') {
            server.results = 'down';
            request.socket.destroy();
            return;
        }
        response.writeHead(204).end();
    }
    const listener = http.createServer((request, response) => {
        const url = new URL(request.url, 'http://127.0.0.1');
        if (url.pathname === '/class.json') {
            server.asked++;
            if (server.classJson === 'down') {
                request.socket.destroy();
            } else if (server.classJson === 'gathering') {
                json(response, 200, { results: true, class: server.class,
                    student: { id: crypto.randomBytes(16).toString('hex'), token: crypto.randomBytes(32).toString('hex') } });
            } else {
                response.writeHead(404).end();
            }
            return;
        }
        if (url.pathname === '/results' && request.method === 'POST') {
            const parts = [];
            request.on('data', (part) => parts.push(part));
            request.on('end', () => results(request, response, JSON.parse(Buffer.concat(parts).toString('utf8'))));
            return;
        }
        const name = url.pathname === '/' ? 'index.html' : url.pathname.slice(1);
        const file = path.join(site, path.normalize(name));
        fs.readFile(file, (error, data) => {
            if (error || !file.startsWith(site + path.sep)) {
                response.writeHead(404).end();
                return;
            }
            response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
            response.end(data);
        });
    });
    return new Promise((resolve) => {
        listener.listen(0, '127.0.0.1', () => {
            server.origin = 'http://127.0.0.1:' + listener.address().port + '/';
            server.close = () => new Promise((done) => {
                listener.closeAllConnections();
                listener.close(() => done());
            });
            resolve(server);
        });
    });
}

async function withServer(use) {
    const server = await startFakeServer();
    try {
        await use(server);
    } finally {
        await server.close();
    }
}

// Waits for `holds()` to be true, and fails with `what` past the deadline.
async function until(what, holds) {
    const deadline = Date.now() + wait.timeout;
    while (!holds()) {
        if (Date.now() > deadline) {
            throw new Error('never came: ' + what);
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// A page that records every request it makes, and every error it throws.
async function openPage(url) {
    const page = await browser.newPage({ viewport: { width: 1366, height: 768 } });
    const seen = { requests: [], errors: [] };
    page.on('request', (request) => seen.requests.push(request.method() + ' ' + request.url()));
    page.on('pageerror', (error) => seen.errors.push(error.message));
    await page.goto(url);
    return { page, seen };
}

async function makeRun(page, n, clock) {
    await page.fill('#run-n', n);
    await page.fill('#run-clock', clock);
    await support.runInPage(page, wait);
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'ready');
}

// Answers the question open: a count typed, or 'show'.
async function answer(page, said) {
    await page.waitForSelector('#question', { state: 'visible', ...wait });
    if (said === 'show') {
        await page.click('#question [data-answer="show"]');
    } else {
        await page.fill('#question [data-answer="number"]', said);
        await page.click('#question [data-answer="check"]');
    }
}

async function notice(page) {
    return page.$eval('#class-notice', (element) => ({ text: element.textContent, waiting: element.dataset.waiting }));
}

function waitForNotice(page, waiting) {
    return page.waitForFunction((count) => document.getElementById('class-notice').dataset.waiting === count, String(waiting), wait);
}

// The events taken, in the order taken, but the heartbeats, in short.
function said(server) {
    return server.taken.filter((event) => event.type !== 'heartbeat').map((event) => event.type +
        (event.kind ? ' ' + event.kind + ' ' + event.stage : ' ' + event.report) + (event.type === 'answer' ? ' ' + event.answer : ''));
}

// Every student's events taken once each, numbered 1, 2, 3 … in order.
function assertNumbered(server) {
    const byStudent = new Map();
    for (const event of server.taken) {
        const key = event.class + ' ' + event.id;
        byStudent.set(key, [...(byStudent.get(key) || []), event.seq]);
    }
    for (const [key, seqs] of byStudent) {
        assert.deepEqual(seqs, seqs.map((_, k) => k + 1), key);
    }
}

function onlyTo(origin, seen) {
    return seen.requests.filter((request) => !request.split(' ')[1].startsWith(origin) && !request.split(' ')[1].startsWith('blob:'));
}

before(async () => {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'class-page-test-'));
    site = path.join(scratch, 'site');
    fs.mkdirSync(site);
    standInSite(site);
    browser = await support.launchChromium();
});

after(async () => {
    if (browser) {
        await browser.close();
    }
    fs.rmSync(scratch, { recursive: true, force: true });
});

test('predict mode: each question put and each answer given leave as events, with the run, the place and the name; a growth series too', async () => {
    await withServer(async (server) => {
        const { page, seen } = await openPage(server.origin + 'index.html?mode=predict');
        try {
            await page.waitForSelector('#class-notice', { state: 'visible', ...wait });
            assert.deepEqual(await notice(page), { text: C.goingText(new URL(server.origin).host), waiting: '0' });
            assert.equal(await page.inputValue('#student-name'), '');
            assert.deepEqual(await support.axeViolations(page), []);
            await page.fill('#student-name', 'Ada');
            await makeRun(page, '8', '7');
            await answer(page, '48');
            await answer(page, 'show');
            await page.click('#next');
            await answer(page, '7');
            await until('the answer to pass #0', () => said(server).length >= 6);
            assert.deepEqual(said(server), ['open report-compares 0', 'answer report-compares 0 48', 'open report-swaps 0', 'answer report-swaps 0 shown',
                'open pass-swaps 1', 'answer pass-swaps 1 7']);
            const list = crypto.createHash('sha256').update(support.incomingList(support.runProgram('8').text, 'worst Case:').join(' ')).digest('hex').slice(0, 16);
            const facts = { class: 1, name: 'Ada', n: 8, clock: 7, list, sort: 'plain', report: 'worst', steps: 'passes' };
            const [opened, answered] = server.taken.filter((event) => event.type !== 'heartbeat').slice(4);
            const { id, seq, ...open } = opened;
            assert.deepEqual(open, { ...facts, type: 'open', stage: 1, kind: 'pass-swaps' });
            assert.match(id, /^[0-9a-f]{32}$/);
            const { seconds, ...rest } = answered;
            assert.deepEqual(rest, { ...facts, id, seq: seq + 1, type: 'answer', stage: 1, kind: 'pass-swaps', answer: 7, result: 'right', misconception: '' });
            assert.ok(Number.isInteger(seconds) && seconds >= 0);
            assert.equal(JSON.parse(await page.evaluate((key) => localStorage.getItem(key), C.STUDENT_KEY)).id, id);
            // To the report's end: its predictions end.
            for (let pass = 1; pass < 7; pass++) {
                await page.click('#next');
                await answer(page, 'show');
            }
            await page.click('#last');
            await until('the report\'s end', () => said(server).includes('end worst'));

            // A growth series, its six questions answered once its runs have ended.
            await page.click('#tab-growth');
            await page.fill('#growth-max', '32');
            await page.fill('#growth-clock', '5');
            await page.click('#growth-start');
            await page.waitForFunction(() => document.getElementById('growth').dataset.state === 'done', null, wait);
            for (const select of await page.$$('#growth-questions select')) {
                const kind = await select.getAttribute('data-question');
                await select.selectOption(kind.endsWith('compares') ? 'minusOneSquared' : 'half');
            }
            await until('the growth series', () => server.taken.some((event) => event.type === 'growth'));
            const growth = server.taken.find((event) => event.type === 'growth');
            assert.deepEqual([growth.largest, growth.clock, growth.questions.length], [32, 5, 6]);
            assert.deepEqual(growth.questions[0], { report: 'worst', count: 'compares', choice: 'minusOneSquared', verdict: growth.questions[0].verdict });
            assertNumbered(server);
            assert.deepEqual(onlyTo(server.origin, seen), []);
            assert.deepEqual(seen.errors, []);
        } finally {
            await page.close();
        }
    });
});

test('watch mode sends no answer about the steps and says so; predict mode chosen, the answers go; a growth series goes in either mode', async () => {
    await withServer(async (server) => {
        const { page, seen } = await openPage(server.origin + 'index.html');
        try {
            await page.waitForSelector('#class-notice', { state: 'visible', ...wait });
            assert.equal((await notice(page)).text, C.WATCH_TEXT);
            await makeRun(page, '8', '7');
            for (let k = 0; k < 4; k++) {
                await page.click('#next');
            }
            await page.click('#first');
            await page.selectOption('#mode', 'predict');
            assert.equal((await notice(page)).text, C.goingText(new URL(server.origin).host));
            await answer(page, '49');
            await until('the answer', () => said(server).length >= 2);
            // The outbox sends in order: anything of watch mode would be first.
            assert.deepEqual(said(server).slice(0, 2), ['open report-compares 0', 'answer report-compares 0 49']);
            assert.equal(server.taken[0].seq, 1);
            await page.selectOption('#mode', 'watch');
            assert.equal((await notice(page)).text, C.WATCH_TEXT);
            // A growth series is answered in its own tab, and sent in
            // watch mode too: a link to a series opens the page in it.
            await page.click('#tab-growth');
            await page.fill('#growth-max', '32');
            await page.fill('#growth-clock', '5');
            await page.click('#growth-start');
            await page.waitForFunction(() => document.getElementById('growth').dataset.state === 'done', null, wait);
            for (const select of await page.$$('#growth-questions select')) {
                await select.selectOption('half');
            }
            await until('the growth series', () => server.taken.some((event) => event.type === 'growth'));
            assert.deepEqual(seen.errors, []);
        } finally {
            await page.close();
        }
    });
});

test('the server down for a while: the answers given meanwhile are counted as waiting, and arrive once, in order, when it is back', async () => {
    await withServer(async (server) => {
        const { page, seen } = await openPage(server.origin + 'index.html?mode=predict');
        try {
            await page.waitForSelector('#class-notice', { state: 'visible', ...wait });
            await makeRun(page, '8', '7');
            await answer(page, '49');
            await until('the first answer', () => said(server).length >= 2);
            server.results = 'down';
            server.classJson = 'down';
            await answer(page, '28');
            await page.click('#next');
            await answer(page, '3');
            await page.click('#next');
            await answer(page, 'show');
            await waitForNotice(page, 3);
            const host = new URL(server.origin).host;
            assert.equal((await notice(page)).text, C.goingText(host) + ' 3 answers are waiting to reach your teacher\'s machine; the page keeps trying.');
            const tries = server.posts.length;
            await until('tried again', () => server.posts.length >= tries + 2);
            server.results = 'take';
            server.classJson = 'gathering';
            await waitForNotice(page, 0);
            assert.equal((await notice(page)).text, C.goingText(host));
            assert.deepEqual(said(server), ['open report-compares 0', 'answer report-compares 0 49', 'open report-swaps 0', 'answer report-swaps 0 28',
                'open pass-swaps 1', 'answer pass-swaps 1 3', 'open pass-swaps 2', 'answer pass-swaps 2 shown']);
            assertNumbered(server);
            assert.deepEqual(onlyTo(server.origin, seen), []);
        } finally {
            await page.close();
        }
    });
});

test('a reload in the middle of a report: what the page kept is sent after it, and nothing twice', async () => {
    await withServer(async (server) => {
        const { page, seen } = await openPage(server.origin + 'index.html?mode=predict');
        try {
            await page.waitForSelector('#class-notice', { state: 'visible', ...wait });
            await makeRun(page, '8', '7');
            await answer(page, '49');
            await until('the first answer', () => said(server).length >= 2);
            // The next batch is taken, but its answer lost; then the server is down.
            server.results = 'lose';
            await answer(page, '27');
            await until('the batch lost', () => server.results === 'down');
            await page.click('#next');
            await answer(page, '5');
            await waitForNotice(page, 2);
            const kept = JSON.parse(await page.evaluate((key) => localStorage.getItem(key), C.OUTBOX_KEY));
            assert.ok(kept.events.length >= 3, 'kept: ' + JSON.stringify(kept.events.map((event) => event.seq)));
            await page.reload();
            server.results = 'take';
            await page.waitForSelector('#class-notice', { state: 'visible', ...wait });
            await until('what was kept', () => said(server).includes('answer pass-swaps 1 5'));
            // The run again: the report's questions again, answered again.
            await makeRun(page, '8', '7');
            await answer(page, 'show');
            await until('the answer after the reload', () => said(server).length >= 9);
            assert.deepEqual(said(server), ['open report-compares 0', 'answer report-compares 0 49', 'open report-swaps 0', 'answer report-swaps 0 27',
                'open pass-swaps 1', 'answer pass-swaps 1 5', 'open report-compares 0', 'answer report-compares 0 shown', 'open report-swaps 0']);
            assertNumbered(server);
            assert.equal(new Set(server.taken.map((event) => event.id)).size, 1, 'one student');
            await waitForNotice(page, 0);
            assert.deepEqual(onlyTo(server.origin, seen), []);
        } finally {
            await page.close();
        }
    });
});

test('a new class: the name asked again, empty; the answers the class before did not take dropped, and said; the next go as the new class\'s student', async () => {
    await withServer(async (server) => {
        const { page } = await openPage(server.origin + 'index.html?mode=predict');
        try {
            await page.waitForSelector('#class-notice', { state: 'visible', ...wait });
            await page.fill('#student-name', 'Ada');
            await makeRun(page, '8', '7');
            await answer(page, '49');
            await until('the first answer', () => said(server).length >= 2);
            server.results = 'down';
            await answer(page, '28');
            await waitForNotice(page, 1);
            // The teacher begins class 2: the answer waiting gets 410.
            server.class = 2;
            server.results = 'take';
            await page.waitForFunction((text) => document.getElementById('class-notice').textContent.includes(text), C.NEW_CLASS_TEXT, wait);
            assert.deepEqual(await notice(page), { text: C.goingText(new URL(server.origin).host) + ' ' + C.NEW_CLASS_TEXT + ' ' +
                C.DROPPED_TEXTS['new-class'], waiting: '0' });
            assert.equal(await page.inputValue('#student-name'), '');
            assert.equal(await page.evaluate((key) => localStorage.getItem(key), C.NAME_KEY), '');
            assert.ok(server.posts.some((post) => post.class === 1 && post.events.some((event) => event.type === 'answer' && event.answer === 28)),
                'the answer waiting was sent');
            assert.ok(!server.taken.some((event) => event.answer === 28), 'and not taken');
            await page.fill('#student-name', 'Grace');
            await page.click('#next');
            await answer(page, '7');
            await until('the answer of class 2', () => server.taken.some((event) => event.class === 2 && event.type === 'answer'));
            const [first] = server.taken.filter((event) => event.class === 2);
            assert.deepEqual([first.seq, first.name], [1, 'Grace']);
            assert.notEqual(first.id, server.taken[0].id);
            assert.equal((await notice(page)).text, C.goingText(new URL(server.origin).host));
            assertNumbered(server);
        } finally {
            await page.close();
        }
    });
});

test('a new class while the page was closed: its kept answers get 410 or are dropped as the class is told, and the page says so', async () => {
    await withServer(async (server) => {
        const { page } = await openPage(server.origin + 'index.html?mode=predict');
        try {
            await page.waitForSelector('#class-notice', { state: 'visible', ...wait });
            await page.fill('#student-name', 'Ada');
            await makeRun(page, '8', '7');
            server.results = 'down';
            await answer(page, '49');
            await waitForNotice(page, 1);
            server.class = 2;
            server.results = 'take';
            await page.reload();
            await page.waitForFunction((text) => document.getElementById('class-notice').textContent.includes(text), C.DROPPED_TEXTS['new-class'], wait);
            assert.deepEqual(await notice(page), { text: C.goingText(new URL(server.origin).host) + ' ' + C.NEW_CLASS_TEXT + ' ' +
                C.DROPPED_TEXTS['new-class'], waiting: '0' });
            assert.equal(await page.inputValue('#student-name'), '');
            assert.equal(JSON.parse(await page.evaluate((key) => localStorage.getItem(key), C.OUTBOX_KEY)).class, 2);
            assert.deepEqual(server.taken, []);
        } finally {
            await page.close();
        }
    });
});

test('not gathering: the page asks /class.json once, shows nothing new and sends nothing', async () => {
    await withServer(async (server) => {
        server.classJson = 'not gathering';
        const { page, seen } = await openPage(server.origin + 'index.html?mode=predict');
        try {
            await makeRun(page, '8', '7');
            await answer(page, '49');
            await answer(page, 'show');
            assert.ok(await page.isHidden('#class-box'));
            assert.equal(await page.evaluate(() => typeof globalThis.onLessonEvent), 'undefined');
            assert.deepEqual(seen.requests.filter((request) => /\/(class\.json|results)$/.test(request)), ['GET ' + server.origin + 'class.json']);
            assert.deepEqual(server.posts, []);
            assert.deepEqual(seen.errors, []);
        } finally {
            await page.close();
        }
    });
});

test('from file://: nothing is asked', async () => {
    const { page, seen } = await openPage(pathToFileURL(path.join(site, 'index.html')).href + '?mode=predict');
    try {
        await makeRun(page, '8', '7');
        await answer(page, '49');
        assert.ok(await page.isHidden('#class-box'));
        assert.deepEqual(seen.requests.filter((request) => !/^GET (file|blob):/.test(request)), []);
        assert.deepEqual(seen.errors, []);
    } finally {
        await page.close();
    }
});
