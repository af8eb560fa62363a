// The student's page in Chromium, served by the real bubblesort-class on the
// loopback address: with --results a student's predictions and growth
// answers land in the answers' file as rows, with the name and the id the
// page keeps; without it the page asks /class.json once and sends nothing;
// from file:// it asks nothing. No request goes but to the server the page
// came from. The page's program is a stand-in whose worker prints the real
// program's output for the N typed.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const support = require('./support.js');
const ClassResults = require('../logic/class-results.js');

const tool = path.resolve(support.viewerDir, '..', 'tools', 'bubblesort-class');
const wait = { timeout: 15000 };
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

// bubblesort-class serving the stand-in site on 127.0.0.1, with `more`
// arguments; resolves with its origin once it has said all it says.
function startClass(more) {
    return new Promise((resolve, reject) => {
        const child = spawn(tool, ['--bind', '127.0.0.1', '--port', '0', '--site', site, ...more], { stdio: ['ignore', 'pipe', 'inherit'] });
        let out = '';
        child.on('error', reject);
        child.on('exit', (status) => reject(new Error('bubblesort-class ended with ' + status + ': ' + out)));
        child.stdout.on('data', (chunk) => {
            out += chunk;
            const address = /^ {2}(http:\/\/127\.0\.0\.1:\d+\/)$/m.exec(out);
            if (address && out.includes('Ctrl-C stops the server.\n')) {
                resolve({
                    origin: address[1],
                    stop: () => {
                        child.removeAllListeners('exit');
                        child.kill();
                    },
                });
            }
        });
    });
}

async function withClass(more, use) {
    const server = await startClass(more);
    try {
        await use(server.origin);
    } finally {
        server.stop();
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

// A student in predict mode: types `first` at the first question, then asks
// Show me at every other one, stepping on to the report's last stage.
async function predictToTheEnd(page, first) {
    let typed = false;
    for (;;) {
        if (await page.isVisible('#question')) {
            if (!typed) {
                typed = true;
                await page.fill('#question [data-answer="number"]', first);
                await page.click('#question [data-answer="check"]');
            } else {
                await page.click('#question [data-answer="show"]');
            }
        } else if (await page.isEnabled('#next')) {
            await page.click('#next');
        } else {
            return;
        }
    }
}

// The answers' file, its header and rows, every field quoted.
function csvRows(file) {
    return fs.readFileSync(file, 'utf8').trimEnd().split('\r\n').map((line) => line.slice(1, -1).split('","'));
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

test('gathering: the notice and the name, and a student\'s predictions and growth answers as rows of the file', async () => {
    const answers = path.join(scratch, 'answers.csv');
    await withClass(['--results', answers], async (origin) => {
        const { page, seen } = await openPage(origin + 'index.html?mode=predict');
        try {
            await page.waitForSelector('#class-notice', { state: 'visible', ...wait });
            assert.equal(await page.textContent('#class-notice'), ClassResults.noticeText(new URL(origin).host));
            assert.equal(await page.inputValue('#student-name'), '');
            assert.deepEqual(await support.axeViolations(page), []);
            await page.fill('#student-name', 'Ada');
            await makeRun(page, '8', '7');
            const posted = page.waitForResponse((response) => response.url() === origin + 'results', wait);
            await predictToTheEnd(page, '0');
            assert.equal((await posted).status(), 204);

            const id = await page.evaluate((key) => localStorage.getItem(key), ClassResults.ID_KEY);
            assert.match(id, ClassResults.ID_RULE);
            const score = await page.$$eval('#score li', (items) => Object.fromEntries(items.filter((li) => li.dataset.asked !== '0')
                .map((li) => [li.dataset.kind, [li.dataset.right, li.dataset.asked]])));
            const [header, ...rows] = csvRows(answers);
            assert.deepEqual(header, ['time', 'id', 'name', 'N', 'clock', 'sort', 'report', 'steps', 'kind', 'right', 'asked', 'detail']);
            assert.deepEqual(rows.map((row) => row.slice(1, 9)), Object.keys(score).map((kind) => [id, 'Ada', '8', '7', 'plain', 'worst', 'passes', kind]));
            assert.deepEqual(Object.fromEntries(rows.map((row) => [row[8], [row[9], row[10]]])), score);
            assert.ok(rows.some((row) => row[11].includes('shown')), 'the answers shown are listed');

            // A growth series, its six questions answered once its runs have ended.
            await page.click('#tab-growth');
            await page.fill('#growth-max', '32');
            await page.fill('#growth-clock', '5');
            await page.click('#growth-start');
            await page.waitForFunction(() => document.getElementById('growth').dataset.state === 'done', null, wait);
            await page.evaluate(() => {
                const send = globalThis.onGrowthAnswered;
                globalThis.growthHeard = 0;
                globalThis.onGrowthAnswered = (answered) => {
                    globalThis.growthHeard++;
                    return send(answered);
                };
            });
            const series = page.waitForResponse((response) => response.url() === origin + 'results', wait);
            const selects = await page.$$('#growth-questions select');
            for (const select of selects) {
                const kind = await select.getAttribute('data-question');
                await select.selectOption(kind.endsWith('compares') ? 'minusOneSquared' : 'half');
            }
            assert.equal((await series).status(), 204);
            const rights = await page.$$eval('#growth-questions [data-verdict]', (boxes) => boxes.filter((box) => box.dataset.correct === 'true').length);
            const growth = csvRows(answers).pop();
            assert.deepEqual(growth.slice(1, 11), [id, 'Ada', '32', '5', '', '', '', 'growth', String(rights), '6']);
            assert.match(growth[11], /^worst compares: \(N-1\)² \((right|wrong)\); worst swaps: N\(N-1\)\/2 \((right|wrong)\); random compares/);

            // The page hears of a series once: an answer changed afterwards sends nothing.
            await selects[0].selectOption('square');
            assert.equal(await page.evaluate(() => globalThis.growthHeard), 1);

            assert.deepEqual(seen.requests.filter((request) => !request.split(' ')[1].startsWith(origin) && !request.split(' ')[1].startsWith('blob:')), []);
            assert.deepEqual(seen.requests.filter((request) => request.endsWith('/class.json')), ['GET ' + origin + 'class.json']);
            assert.deepEqual(seen.errors, []);

            // The name and the id stay for the next page of this browser.
            await page.reload();
            await page.waitForSelector('#class-notice', { state: 'visible', ...wait });
            assert.equal(await page.inputValue('#student-name'), 'Ada');
            assert.equal(await page.evaluate((key) => localStorage.getItem(key), ClassResults.ID_KEY), id);
        } finally {
            await page.close();
        }
    });
});

test('not gathering: the page asks /class.json once, shows nothing new and sends nothing', async () => {
    await withClass([], async (origin) => {
        const { page, seen } = await openPage(origin + 'index.html?mode=predict');
        try {
            await makeRun(page, '8', '7');
            await predictToTheEnd(page, '0');
            assert.ok(await page.isHidden('#class-box'));
            assert.equal(await page.evaluate(() => typeof globalThis.onPredictionsEnded), 'undefined');
            assert.deepEqual(seen.requests.filter((request) => !request.startsWith('GET ' + origin) && !request.startsWith('GET blob:')), []);
            assert.deepEqual(seen.requests.filter((request) => /\/(class\.json|results)$/.test(request)), ['GET ' + origin + 'class.json']);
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
        await predictToTheEnd(page, '0');
        assert.ok(await page.isHidden('#class-box'));
        assert.deepEqual(seen.requests.filter((request) => !/^GET (file|blob):/.test(request)), []);
        assert.deepEqual(seen.requests.filter((request) => /\/(class\.json|results)$/.test(request)), []);
        assert.deepEqual(seen.errors, []);
    } finally {
        await page.close();
    }
});
