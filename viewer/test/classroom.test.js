// A class as a teacher runs one, in headless Chromium against the real
// bubblesort-class with --results: 30 students, each a browser context of
// its own, answer in predict mode from the link the server prints, some
// always wrong, some always "Show me", some stopping half way. Every answer
// given is in the file once, in the order given, and nothing else is; the
// teacher's view shows the room. Then the server is killed for 30 s while
// students answer, and a page is reloaded in the middle of a report: every
// answer still arrives once, in order. The page's program is a stand-in whose
// worker prints the real program's output for N = 8.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const support = require('./support.js');

const tool = path.resolve(support.viewerDir, '..', 'tools', 'bubblesort-class');
const wait = { timeout: 30000 };
const STUDENTS = 30;
const OUTAGE_MS = 30000;
// Short, so that a student who stops half way with a question open is soon
// seen as stuck.
const STUCK_SECONDS = 3;
// Each student's way of answering: the answer typed at a count, and how many
// questions they answer before they stop.
const POLICIES = [
    { name: 'wrong', answer: () => '999', most: Infinity },
    { name: 'shown', answer: () => null, most: Infinity },
    { name: 'mixed', answer: (k) => (k % 2 === 0 ? '3' : null), most: Infinity },
    { name: 'half', answer: () => '999', most: 4 },
];

let scratch;
let site;
let browser;

function freePort() {
    return new Promise((resolve, reject) => {
        const server = net.createServer();
        server.on('error', reject);
        server.listen(0, '127.0.0.1', () => {
            const { port } = server.address();
            server.close(() => resolve(port));
        });
    });
}

// bubblesort-class on 127.0.0.1:`port` with --results `answers`; resolves
// once it has printed the prediction link, with the link and a stop.
function startClass(port, answers, more = []) {
    return new Promise((resolve, reject) => {
        const child = spawn(tool, ['--bind', '127.0.0.1', '--port', String(port), '--site', site, '--results', answers, ...more],
            { stdio: ['ignore', 'pipe', 'inherit'] });
        let out = '';
        child.on('error', reject);
        child.on('exit', (status) => reject(new Error('bubblesort-class ended with ' + status + ': ' + out)));
        child.stdout.on('data', (chunk) => {
            out += chunk;
            const link = /^ {2}(http:\/\/127\.0\.0\.1:\d+\/\?\S*mode=predict\S*)$/m.exec(out);
            if (link && out.includes('Ctrl-C stops the server.\n')) {
                resolve({
                    link: link[1],
                    origin: new URL(link[1]).origin + '/',
                    kill: () => new Promise((done) => {
                        child.removeAllListeners('exit');
                        child.on('exit', done);
                        child.kill('SIGKILL');
                    }),
                });
            }
        });
    });
}

// The answers' file's rows after its header, as objects of its columns.
function fileRows(file) {
    if (!fs.existsSync(file)) {
        return [];
    }
    const [header, ...rows] = fs.readFileSync(file, 'utf8').trimEnd().split('\r\n')
        .map((line) => line.slice(1, -1).split('","'));
    return rows.map((row) => Object.fromEntries(header.map((column, k) => [column, row[k]])));
}

async function until(condition, what, timeout = wait.timeout) {
    const end = Date.now() + timeout;
    while (!(await condition())) {
        if (Date.now() > end) {
            throw new Error('waited in vain for ' + what);
        }
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
}

// A student's page at the prediction link, the name typed, the run made.
async function openStudent(context, link, name) {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(link);
    await page.waitForSelector('#class-notice', { state: 'visible', ...wait });
    await page.fill('#student-name', name);
    await page.waitForFunction(() => document.body.dataset.state === 'ready', null, wait);
    return { page, errors, given: [] };
}

// Answers up to `count` questions by `policy`, stepping on between them and
// through each report in turn; each answer is recorded as given: its kind
// and what the file should hold.
async function answer(student, policy, count) {
    const { page, given } = student;
    let answered = 0;
    while (answered < count && given.length < policy.most) {
        if (await page.isVisible('#question')) {
            const kind = await page.getAttribute('#question', 'data-kind');
            const typed = policy.answer(given.length);
            if (typed === null) {
                await page.click('#question [data-answer="show"]');
            } else {
                await page.fill('#question [data-answer="number"]', typed);
                await page.click('#question [data-answer="check"]');
            }
            given.push({ kind, answer: typed === null ? 'shown' : typed, at: Date.now() });
            answered++;
        } else if (await page.isEnabled('#next')) {
            await page.click('#next');
        } else if (!await nextReport(page)) {
            return;
        }
    }
}

// The report after the one shown, chosen; false after the last.
async function nextReport(page) {
    const next = await page.$eval('#report', (select) => select.options[select.selectedIndex + 1]?.value ?? null);
    if (next !== null) {
        await page.selectOption('#report', next);
    }
    return next !== null;
}

// Every answer given by each student is in the file once, in order, and
// the file holds nothing else.
function assertFileHolds(answers, students) {
    const rows = fileRows(answers);
    assert.equal(rows.length, students.reduce((sum, s) => sum + s.given.length, 0), 'one row per answer given');
    for (const student of students) {
        const theirs = rows.filter((row) => row.name === student.name);
        assert.deepEqual(theirs.map((row) => [row.kind, row.answer]), student.given.map((g) => [g.kind, g.answer]), student.name);
        assert.equal(new Set(theirs.map((row) => row.id)).size, 1, student.name + ' is one student');
        const seqs = theirs.map((row) => Number(row.seq));
        assert.ok(seqs.every((seq, k) => k === 0 || seq > seqs[k - 1]), student.name + "'s rows in the order given");
    }
}

function rowsOf(students) {
    return students.reduce((sum, s) => sum + s.given.length, 0);
}

before(async () => {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'classroom-test-'));
    site = path.join(scratch, 'site');
    fs.mkdirSync(site);
    support.siteWithStandIn(support.viewerDir, site, { text: support.runProgram('8').text });
    browser = await support.launchChromium();
});

after(async () => {
    if (browser) {
        await browser.close();
    }
    fs.rmSync(scratch, { recursive: true, force: true });
});

test('a class of 30: each answer in the file once, as given, and the room in the teacher\'s view', async (t) => {
    const answers = path.join(scratch, 'class.csv');
    const server = await startClass(await freePort(), answers, ['--stuck', String(STUCK_SECONDS)]);
    const contexts = [];
    try {
        const students = await Promise.all(Array.from({ length: STUDENTS }, async (_, k) => {
            const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
            contexts.push(context);
            const name = 'Student ' + (k + 1);
            return { name, policy: POLICIES[k % POLICIES.length], ...await openStudent(context, server.link, name) };
        }));
        // How long each answer took to reach the file, seen from here.
        const seen = [];
        let watching = true;
        const watcher = (async () => {
            while (watching) {
                const rows = fileRows(answers);
                for (const student of students) {
                    rows.filter((row) => row.name === student.name).forEach((row, k) => {
                        const given = student.given[k];
                        if (given && given.seenAt === undefined) {
                            given.seenAt = Date.now();
                            seen.push(given.seenAt - given.at);
                        }
                    });
                }
                await new Promise((resolve) => setTimeout(resolve, 100));
            }
        })();
        await Promise.all(students.map((student) => answer(student, student.policy, Infinity)));
        // Those who stop half way step on to a question, and leave it open.
        const halfWay = students.filter((student) => student.policy.name === 'half');
        await Promise.all(halfWay.map(async ({ page }) => {
            await page.click('#next');
            await page.waitForSelector('#question', { state: 'visible', ...wait });
        }));
        await until(() => fileRows(answers).length >= rowsOf(students), 'every answer in the file');
        watching = false;
        await watcher;
        assertFileHolds(answers, students);
        for (const student of students) {
            assert.deepEqual(student.errors, [], student.name);
        }
        seen.sort((a, b) => a - b);
        t.diagnostic(`${seen.length} answers reached the file in ${seen[Math.floor(seen.length / 2)]} ms (median), ` +
            `${seen[seen.length - 1]} ms at most, as seen by a poll every 100 ms`);

        // The teacher's view, on this machine: one row per student, and in
        // projector mode no name.
        const teacher = await browser.newPage({ viewport: { width: 1366, height: 768 } });
        await teacher.goto(server.origin + 'teacher');
        await teacher.waitForFunction((count) => document.querySelectorAll('#students [data-student]').length === count, STUDENTS, wait);
        // Those who answered to the end have finished; those who stopped
        // half way with a question open are stuck, and listed first.
        await teacher.waitForFunction((count) => document.querySelectorAll('#students [data-state="stuck"]').length === count,
            halfWay.length, wait);
        const states = await teacher.$$eval('#students [data-student]', (rows) => rows.map((row) => row.dataset.state));
        assert.deepEqual(states, [...Array(halfWay.length).fill('stuck'), ...Array(STUDENTS - halfWay.length).fill('finished')]);
        await teacher.check('#projector');
        const html = await teacher.evaluate(() => document.documentElement.outerHTML + document.title);
        for (const student of students) {
            assert.ok(!html.includes(student.name), student.name + ' is not shown in projector mode');
        }
        await teacher.close();
    } finally {
        await Promise.all(contexts.map((context) => context.close()));
        await server.kill();
    }
});

test('the server away for 30 s and a page reloaded in the middle of a report: every answer arrives once, in order', async () => {
    const answers = path.join(scratch, 'outage.csv');
    const port = await freePort();
    let server = await startClass(port, answers);
    const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
    const contexts = [context];
    try {
        const students = [];
        for (let k = 0; k < 3; k++) {
            const own = await browser.newContext({ viewport: { width: 1366, height: 768 } });
            contexts.push(own);
            students.push({ name: 'Away ' + (k + 1), policy: POLICIES[k], ...await openStudent(own, server.link, 'Away ' + (k + 1)) });
        }
        await Promise.all(students.map((student) => answer(student, student.policy, 2)));
        await until(() => fileRows(answers).length === rowsOf(students), 'the first answers in the file');

        await server.kill();
        const down = Date.now();
        await Promise.all(students.map((student) => answer(student, student.policy, 3)));
        await until(() => students[0].page.evaluate(() => Number(document.getElementById('class-notice').dataset.waiting) > 0),
            'the notice to count the answers waiting');
        await new Promise((resolve) => setTimeout(resolve, Math.max(0, OUTAGE_MS - (Date.now() - down))));
        assert.equal(fileRows(answers).length, rowsOf(students) - 9, 'nothing written while the server is away');
        server = await startClass(port, answers);
        await until(() => fileRows(answers).length >= rowsOf(students), 'the answers given meanwhile in the file');
        await until(() => students[0].page.evaluate(() => document.getElementById('class-notice').dataset.waiting === '0'),
            'the notice to say nothing waits');

        // A reload at once after an answer, before its batch has left: the
        // page opened again sends what its storage kept.
        const reloaded = { name: 'Reloaded', policy: POLICIES[0], ...await openStudent(context, server.link, 'Reloaded') };
        await answer(reloaded, reloaded.policy, 2);
        await reloaded.page.reload();
        await reloaded.page.waitForSelector('#class-notice', { state: 'visible', ...wait });
        students.push(reloaded);
        await until(() => fileRows(answers).length >= rowsOf(students), 'the reloaded page\'s answers in the file');
        assertFileHolds(answers, students);
    } finally {
        await Promise.all(contexts.map((c) => c.close()));
        await server.kill();
    }
});
