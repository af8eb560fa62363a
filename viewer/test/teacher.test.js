// The teacher's page in Chromium, served by bubblesort-class with --results:
// the room's answers shown as they arrive, under the site's own policy, and
// axe-core's WCAG 2 A and AA rules over it.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const support = require('./support.js');

const { viewerDir, launchChromium } = support;

const tool = path.resolve(viewerDir, '..', 'tools', 'bubblesort-class');
// Only a guard against a hung page; the page asks again every 5 s.
const wait = { timeout: 30000 };
const RUN = { n: 8, clock: 1700000000, sort: 'plain', report: 'worst', steps: 'passes' };

let server;
let browser;
let scratch;

// bubblesort-class serving the viewer's folder, its announcement read.
function startClass(answers) {
    return new Promise((resolve, reject) => {
        const child = spawn(tool, ['--bind', '127.0.0.1', '--port', '0', '--site', viewerDir, '--results', answers],
            { stdio: ['ignore', 'pipe', 'inherit'] });
        let out = '';
        child.on('error', reject);
        child.on('exit', (status) => reject(new Error('bubblesort-class ended with ' + status + ': ' + out)));
        child.stdout.on('data', (chunk) => {
            out += chunk;
            const view = /Your view of the room's answers: (http:\/\/127\.0\.0\.1:\d+\/teacher)\n/.exec(out);
            if (view && out.includes('Ctrl-C stops the server.\n')) {
                resolve({ child, view: view[1], port: Number(new URL(view[1]).port) });
            }
        });
    });
}

// A result sent as the student's page sends it, from a loopback address of
// its own.
function send(result, from) {
    const body = JSON.stringify(result);
    return new Promise((resolve, reject) => {
        const request = http.request({
            host: '127.0.0.1', port: server.port, path: '/results', method: 'POST', localAddress: from,
            headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) },
        }, (response) => {
            response.resume();
            response.on('end', () => resolve(response.statusCode));
        });
        request.on('error', reject);
        request.end(body);
    });
}

function report(id, name, kind, right, asked, mistakes) {
    return { type: 'report', id, name, ...RUN, scores: { [kind]: { right, asked } }, mistakes, moreMistakes: 0 };
}

function tableRows(page, id) {
    return page.$$eval('#' + id + ' tbody tr', (rows) => rows.map((row) => [...row.children].map((c) => c.textContent)));
}

before(async () => {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'teacher-test-'));
    server = await startClass(path.join(scratch, 'answers.csv'));
    browser = await launchChromium();
});

after(async () => {
    if (browser) {
        await browser.close();
    }
    if (server) {
        server.child.removeAllListeners('exit');
        server.child.kill();
    }
    fs.rmSync(scratch, { recursive: true, force: true });
});

test('the room\'s answers, shown as they come, with nothing but the server asked', async () => {
    const miss = (stage, kind, answer) => ({ stage, kind, answer });
    const page = await browser.newPage();
    const seen = { requests: [], errors: [], console: [] };
    page.on('request', (request) => seen.requests.push(request.url()));
    page.on('pageerror', (error) => seen.errors.push(error.message));
    page.on('console', (message) => message.type() === 'error' && seen.console.push(message.text()));
    const status = () => page.textContent('#teacher-status');
    const rowsShown = (count) => page.waitForFunction((n) => document.querySelectorAll('#teacher-students tbody tr').length === n,
        count, wait).catch((error) => {
        throw new Error('expected ' + count + ' students shown within ' + wait.timeout + ' ms: ' + error.message);
    });
    try {
        await page.goto(server.view);
        await page.waitForFunction(() => document.getElementById('teacher-status').dataset.state === 'shown', null, wait)
            .catch((error) => {
                throw new Error('expected the first answers asked for within ' + wait.timeout + ' ms: ' + error.message);
            });
        assert.equal(await status(), 'Waiting for the first answers.');

        // Each answer a number unlike the counts around it, so that each
        // cell of the most-missed table is told from the others.
        assert.equal(await send(report('a1', '', 'pass-swaps', 5, 7, [miss(3, 'pass-swaps', 4), miss(5, 'pass-swaps', 0)]), '127.0.0.2'), 204);
        await rowsShown(1);
        assert.equal(await status(), '1 student, 1 result so far.');

        assert.equal(await send(report('b2', 'Ada', 'pass-swaps', 6, 7, [miss(3, 'pass-swaps', 4)]), '127.0.0.3'), 204);
        await rowsShown(2);
        const students = await tableRows(page, 'teacher-students');
        assert.deepEqual(students.map((row) => [row[0], row[2]]), [['student 1', '5 of 7'], ['Ada', '6 of 7']]);
        assert.deepEqual((await tableRows(page, 'teacher-kinds'))[1], ['Exchanges of a pass', '79 % (11 of 14)']);
        const run = 'N = 8, clock 1700000000, plain sort, worst report, pass steps';
        assert.deepEqual(await tableRows(page, 'teacher-missed'), [
            [run, '3', 'Exchanges of a pass', '2', '4'],
            [run, '5', 'Exchanges of a pass', '1', '0'],
        ]);

        // A new result reaches the page by its own asking.
        assert.equal(await send(report('c3', 'Grace', 'pass-swaps', 7, 7, []), '127.0.0.4'), 204);
        await rowsShown(3);
        assert.equal(await status(), '3 students, 3 results so far.');
        // A student's second result is one more result, not one more student.
        assert.equal(await send(report('a1', '', 'report-swaps', 1, 1, []), '127.0.0.2'), 204);
        await page.waitForFunction(() => document.getElementById('teacher-status').textContent !== '3 students, 3 results so far.', null, wait)
            .catch((error) => {
                throw new Error('expected the status to change within ' + wait.timeout + ' ms: ' + error.message);
            });
        assert.equal(await status(), '3 students, 4 results so far.');
        assert.equal(await page.isVisible('#teacher-notice'), false, 'nothing to tell while the file is the answers\'');

        // The path made to name a folder: the answers go on in a file beside
        // it, and the view says where.
        const answers = path.join(scratch, 'answers.csv');
        fs.rmSync(answers);
        fs.mkdirSync(answers);
        assert.equal(await send(report('d4', 'Edsger', 'pass-swaps', 7, 7, []), '127.0.0.5'), 204);
        await page.waitForFunction(() => !document.getElementById('teacher-notice').hidden, null, wait).catch((error) => {
            throw new Error('expected the notice within ' + wait.timeout + ' ms: ' + error.message);
        });
        assert.equal(await page.textContent('#teacher-notice'), answers + ' is no longer the answers\' file: they go on in ' +
            path.join(scratch, 'answers-1.csv') + ', with every row before.');

        const origin = 'http://127.0.0.1:' + server.port + '/';
        assert.deepEqual(seen.requests.filter((url) => !url.startsWith(origin)), []);
        assert.ok(seen.requests.includes(origin + 'teacher/results.json'));
        assert.deepEqual([seen.errors, seen.console], [[], []]);

        assert.deepEqual(await support.axeViolations(page), []);
    } finally {
        await page.close();
    }
});
