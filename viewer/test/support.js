// What the tests share: the program under test, its WebAssembly build,
// Chromium, a static server.
'use strict';

const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const viewerDir = path.resolve(__dirname, '..');
// The folders of the page's sources (viewer/pages.json).
const PAGE_FOLDERS = require('../pages.json').folders;
const runNodePath = path.resolve(viewerDir, '..', 'wasm', 'run-node.js');

function programPath() {
    const program = process.env.BUBBLESORT;
    if (!program) {
        throw new Error('BUBBLESORT is not set: point it at the built program, e.g. BUBBLESORT=build/release/bubblesort');
    }
    const resolved = path.resolve(program);
    try {
        fs.accessSync(resolved, fs.constants.X_OK);
    } catch {
        throw new Error('BUBBLESORT=' + program + ' is not an executable file');
    }
    return resolved;
}

// A whole run of the program for this N (as typed on standard input).
function runProgram(n) {
    const result = spawnSync(programPath(), { input: n + '\n', maxBuffer: 1 << 30 });
    if (result.error) {
        throw result.error;
    }
    return { text: result.stdout.toString('utf8'), status: result.status, stderr: result.stderr.toString('utf8') };
}

// The first `bytes` bytes of a run, without waiting for the rest of it.
function runProgramHead(n, bytes) {
    return new Promise((resolve, reject) => {
        const child = spawn(programPath(), { stdio: ['pipe', 'pipe', 'ignore'] });
        const parts = [];
        let size = 0;
        let settled = false;
        const finish = () => {
            if (!settled) {
                settled = true;
                child.kill('SIGKILL');
                resolve(Buffer.concat(parts).subarray(0, bytes).toString('utf8'));
            }
        };
        child.on('error', reject);
        child.stdout.on('data', (data) => {
            parts.push(data);
            size += data.length;
            if (size >= bytes) {
                finish();
            }
        });
        child.stdout.on('end', finish);
        child.stdin.end(n + '\n');
    });
}

// The lines of one report of a run's text, by its title.
function reportLines(text, title) {
    const lines = text.split('\n');
    const start = lines.indexOf(title);
    if (start < 0) {
        throw new Error('no report ' + title);
    }
    const end = lines.indexOf('What behavior in terms of N does your # of swaps imply????', start);
    return lines.slice(start, end + 1);
}

// "End of Pass #i: ..." of one report, read with nothing but string splits.
function traceLine(text, title, pass) {
    const prefix = 'End of Pass #' + pass + ': ';
    const line = reportLines(text, title).find((l) => l.startsWith(prefix));
    if (!line) {
        throw new Error('no pass ' + pass + ' in ' + title);
    }
    const [list, counts] = line.slice(prefix.length).split('compares =');
    const values = list.split(', ').filter((v) => v !== '').map(Number);
    const [compares, swaps] = counts.split(', swaps = ').map(Number);
    return { values, compares, swaps };
}

function requiredPath(name, example) {
    const value = process.env[name];
    if (!value) {
        throw new Error(name + ' is not set: point it at ' + example);
    }
    const resolved = path.resolve(value);
    if (!fs.existsSync(resolved)) {
        throw new Error(name + '=' + value + ' does not exist');
    }
    return resolved;
}

// The WebAssembly build: its program for node, and the site it makes.
function wasmProgramPath() {
    return requiredPath('BUBBLESORT_WASM', 'the WebAssembly build, e.g. build/wasm/bubblesort.js');
}

function wasmSiteDir() {
    return requiredPath('BUBBLESORT_SITE', 'the site of the WebAssembly build, e.g. build/wasm/site');
}

// A whole run of the WebAssembly build under node (wasm/run-node.js),
// `input` being all of standard input: its output as bytes and as text.
function runWasm(input, clock) {
    const result = spawnSync(process.execPath, [runNodePath, wasmProgramPath(), '--clock', String(clock)], {
        input,
        maxBuffer: 1 << 30,
    });
    if (result.error) {
        throw result.error;
    }
    return { bytes: result.stdout, text: result.stdout.toString('utf8'), status: result.status, stderr: result.stderr.toString('utf8') };
}

// The learner's copies of the program the build makes (tests/copies), in
// BUBBLESORT_COPIES.
function copiesDir() {
    const dir = process.env.BUBBLESORT_COPIES;
    if (!dir) {
        throw new Error('BUBBLESORT_COPIES is not set: point it at the copies the build makes, e.g. BUBBLESORT_COPIES=build/default/copies');
    }
    return path.resolve(dir);
}

function copyNames() {
    return fs.readdirSync(copiesDir()).filter((name) => !name.endsWith('.cpp')).sort();
}

// The clock the copies' random case is fixed at (2026-01-01 00:00:00 UTC), by
// the library the build makes for it (BUBBLESORT_FIXED_CLOCK), preloaded.
const FIXED_TIME = '1767225600';

function fixedClockLibrary() {
    const library = process.env.BUBBLESORT_FIXED_CLOCK;
    if (!library) {
        throw new Error('BUBBLESORT_FIXED_CLOCK is not set: point it at the library the build makes, e.g. BUBBLESORT_FIXED_CLOCK=build/default/tests/libfixed_clock.so');
    }
    return path.resolve(library);
}

// A whole run of one copy for this N, its random case from FIXED_TIME.
function runCopy(name, n) {
    const env = { ...process.env, LD_PRELOAD: fixedClockLibrary(), BUBBLESORT_CLOCK: FIXED_TIME };
    const result = spawnSync(path.join(copiesDir(), name), { input: n + '\n', env, maxBuffer: 1 << 30 });
    if (result.error) {
        throw result.error;
    }
    if (result.status !== 0) {
        throw new Error('copy ' + name + ' at N = ' + n + ' ended with status ' + result.status + ': ' + result.stderr.toString());
    }
    return result.stdout.toString('utf8');
}

// A run kept in test/data, made once by the program (its random report
// under a fixed clock).
function dataRun(name) {
    return fs.readFileSync(path.join(__dirname, 'data', name), 'utf8');
}

const QUESTIONS = [
    'What behavior in terms of N does your # of compares imply????',
    'What behavior in terms of N does your # of swaps imply????',
];

// A model of the sorts, written apart from the viewer's code, as the copies
// of tests/copies make them: `sort` is 'plain', 'shrinking' (pass i compares
// only j < N-1-i), 'early-exit' (stops after a pass without exchange),
// 'both', 'equal' (exchanges equal neighbours too), 'until-quiet' (passes
// until one makes no exchange, a first one whatever N), or one of these
// passes from the back (j from N-1 down, a[j - 1] > a[j]): 'from-back',
// 'from-back-shrinking' (j down to i + 1), 'from-back-early-exit',
// 'from-back-both', 'from-back-until-quiet' (from N = 2 on). Returns the
// state after every compare (`j` the left place of the pair) and the trace
// line of every pass.
function modelSort(incoming, sort) {
    const list = incoming.slice();
    const n = list.length;
    const back = sort.startsWith('from-back');
    const kind = back ? sort.slice('from-back'.length + 1) || 'plain' : sort;
    const shrinking = kind === 'shrinking' || kind === 'both';
    const early = kind === 'early-exit' || kind === 'both';
    const untilQuiet = kind === 'until-quiet';
    const steps = [];
    const passes = [];
    let compares = 0;
    let swaps = 0;
    const another = (pass) => (untilQuiet ? !back || n > 1 || pass > 0 : pass + 1 < n);
    for (let pass = 0; another(pass); pass++) {
        const pairs = Math.max(0, shrinking ? n - 1 - pass : n - 1);
        let exchanged = false;
        for (let t = 0; t < pairs; t++) {
            const j = back ? n - 2 - t : t;
            compares++;
            const swap = list[j] > list[j + 1] || (kind === 'equal' && list[j] === list[j + 1]);
            if (swap) {
                [list[j], list[j + 1]] = [list[j + 1], list[j]];
                swaps++;
                exchanged = true;
            }
            steps.push({ pass, j, exchanged: swap, values: list.slice(), compares, swaps });
        }
        passes.push({ values: list.slice(), compares, swaps });
        if ((early || untilQuiet) && !exchanged) {
            break;
        }
    }
    return { steps, passes, compares, swaps, sorted: list };
}

function listLine(values) {
    return values.map((v) => v + ', ').join('');
}

// The lines of a report as `sort` prints it for `incoming`, from its title to
// its last question; `n` is N as the program read it.
function modelReport(title, n, incoming, sort) {
    const model = modelSort(incoming, sort);
    return [title, '*'.repeat(34), 'Our original list of ' + n + ' numbers (unsorted):', listLine(incoming),
        ...model.passes.map((p, k) => 'End of Pass #' + k + ': ' + listLine(p.values) + 'compares =' + p.compares + ', swaps = ' + p.swaps),
        '', 'Our Bubblesort of ' + n + ' numbers:', listLine(model.sorted), '',
        'Number of elements (N) = ' + n, 'Number of compares = ' + model.compares, 'Number of swaps = ' + model.swaps,
        ...QUESTIONS];
}

// The incoming list of one report.
function incomingList(text, title) {
    return reportLines(text, title)[3].split(', ').filter((v) => v !== '').map(Number);
}

// A run of the program re-made with another sort: the same head and incoming
// lists, the reports as that sort would print them.
function remakeRun(text, sort) {
    const out = text.split('\n').slice(0, 9);
    for (const title of ['worst Case:', 'Random Case:', 'Best Case:']) {
        const incoming = incomingList(text, title);
        out.push('', ...modelReport(title, incoming.length, incoming, sort));
    }
    return out.join('\n') + '\n';
}

function findChromium() {
    if (process.env.CHROMIUM) {
        try {
            fs.accessSync(process.env.CHROMIUM, fs.constants.X_OK);
            return process.env.CHROMIUM;
        } catch {
            throw new Error('CHROMIUM=' + process.env.CHROMIUM + ' is not an executable file');
        }
    }
    const candidates = [];
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
        if (dir) {
            candidates.push(path.join(dir, 'chromium'));
        }
    }
    for (const candidate of candidates) {
        try {
            fs.accessSync(candidate, fs.constants.X_OK);
            return candidate;
        } catch {
            // next one
        }
    }
    throw new Error('Chromium not found: install Debian\'s chromium (apt-get install chromium) or set CHROMIUM to its path');
}

// Headless Chromium with nothing of its own talking to the network, and
// `args` of a test's own.
async function launchChromium(args = []) {
    const { chromium } = require('playwright-core');
    return chromium.launch({
        executablePath: findChromium(),
        headless: true,
        args: [
            '--disable-gpu',
            '--disable-quic',
            '--no-first-run',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
            ...args,
        ],
        timeout: 60000,
    });
}

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.png': 'image/png',
};

// Serves the files of a folder, the viewer's own unless another is named (the
// site of the WebAssembly build), on 127.0.0.1 at a port the system picks.
function startServer(root = viewerDir) {
    const server = http.createServer((request, response) => {
        const url = new URL(request.url, 'http://127.0.0.1');
        const name = url.pathname === '/' ? '/index.html' : decodeURIComponent(url.pathname);
        const file = path.join(root, path.normalize(name));
        if (!file.startsWith(root + path.sep) || file.includes(path.sep + 'node_modules' + path.sep)) {
            response.writeHead(404).end();
            return;
        }
        fs.readFile(file, (error, data) => {
            if (error) {
                response.writeHead(404).end();
                return;
            }
            response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
            response.end(data);
        });
    });
    return new Promise((resolve, reject) => {
        server.on('error', reject);
        server.listen(0, '127.0.0.1', () => {
            const { port } = server.address();
            resolve({
                url: 'http://127.0.0.1:' + port + '/',
                close: () => new Promise((done) => {
                    server.closeAllConnections();
                    server.close(() => done());
                }),
            });
        });
    });
}

// Chromium and a static server of the folder `root` for the tests of one
// file, started before its first test and closed after its last. Its pages
// open with `options` (see openPage), which a page may override.
function browserSession(root = viewerDir, options = {}) {
    const { before, after } = require('node:test');
    const session = {
        browser: null,
        server: null,
        // The folder's index.html over http and from disk.
        origins: {
            http: () => session.server.url + 'index.html',
            file: () => pathToFileURL(path.join(root, 'index.html')).href,
        },
        // A page of `viewport` (1200 x 900 unless given) that records every
        // request it makes, those that fail, and every error it throws;
        // `initScript` runs before the page's own scripts, and with `idle` the
        // page is handed over once the viewer is idle.
        openPage: async (url, overrides = {}) => {
            const { viewport = { width: 1200, height: 900 }, initScript, idle = false } = { ...options, ...overrides };
            const page = await session.browser.newPage({ viewport });
            const seen = { requests: [], failed: [], errors: [] };
            page.on('request', (request) => seen.requests.push(request.url()));
            page.on('response', (response) => response.status() >= 400 && seen.failed.push(response.url()));
            page.on('pageerror', (error) => seen.errors.push(error.message));
            if (initScript) {
                await page.addInitScript(initScript);
            }
            await page.goto(url);
            if (idle) {
                await page.waitForFunction(() => document.body.dataset.state === 'idle', null, viewerWait);
            }
            return { page, seen };
        },
    };
    before(async () => {
        session.server = await startServer(root);
        session.browser = await launchChromium();
    });
    after(async () => {
        if (session.browser) {
            await session.browser.close();
        }
        if (session.server) {
            await session.server.close();
        }
    });
    return session;
}

// How long the viewer may take to start or to read a small run.
const viewerWait = { timeout: 15000 };

// Waits for a load to end, in success or not, and returns how it ended.
async function loaded(page) {
    const handle = await page.waitForFunction(() => {
        const s = document.body.dataset.state;
        return s === 'ready' || s === 'error' ? s : null;
    }, null, viewerWait);
    return handle.jsonValue();
}

// Moves the slider as a hand would.
async function slideTo(page, stage) {
    await page.$eval('#stage', (slider, k) => {
        slider.value = String(k);
        slider.dispatchEvent(new Event('input', { bubbles: true }));
    }, stage);
}

// axe-core's WCAG 2 A and AA rules over the page as it is, or over the
// parts `include` names: each violation's rule and the elements it found.
// The page's policy lets no script in but its own, so axe comes through the
// debugging protocol.
async function axeViolations(page, include) {
    await page.evaluate(require('axe-core').source);
    return page.evaluate(async (parts) => {
        const tags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'];
        const context = parts ? { include: parts.map((part) => [part]) } : document;
        const { violations } = await globalThis.axe.run(context, { runOnly: { type: 'tag', values: tags } });
        return violations.map((v) => v.id + ': ' + v.help + ' at ' + v.nodes.map((node) => node.target.join(' ')).join(', '));
    }, include || null);
}

// The elements of each selector not wholly inside the window, as a student
// sees it without scrolling, and the selectors that find none. Run in the
// page: page.evaluate(support.outOfView, selectors).
function outOfView(selectors) {
    const misfits = [];
    for (const selector of selectors) {
        const found = document.querySelectorAll(selector);
        if (found.length === 0) {
            misfits.push(selector + ': none');
        }
        for (const element of found) {
            const box = element.getBoundingClientRect();
            if (box.top < 0 || box.left < 0 || box.bottom > innerHeight || box.right > innerWidth) {
                misfits.push(selector + ' ' + (element.dataset.line || element.dataset.var || '') + ' at ' + JSON.stringify(box));
            }
        }
    }
    return misfits;
}

// The page's visible controls, each named with its size in CSS pixels, and
// those smaller than 24 × 24, the least target a pointer is given (a link in
// a sentence aside, as the rule allows). Run in the page:
// page.evaluate(support.targetSizes).
function targetSizes() {
    const measured = [];
    const small = [];
    for (const element of document.querySelectorAll('button, select, input, textarea, summary, [role="tab"], [role="button"]')) {
        const box = element.getBoundingClientRect();
        if ((box.width === 0 && box.height === 0) || getComputedStyle(element).visibility === 'hidden') {
            continue;
        }
        const data = Object.entries(element.dataset).map(([name, value]) => '[' + name + '=' + value + ']').join('');
        const name = (element.id ? '#' + element.id : element.tagName.toLowerCase() + data) + ' ' + box.width.toFixed(1) + '×' + box.height.toFixed(1);
        measured.push(name);
        if (box.width < 24 || box.height < 24) {
            small.push(name);
        }
    }
    return { measured, small };
}

// Presses Run and waits for the run it starts to end in the page. The form's
// data-state turns "running" in Run's own click, and the page's state stays
// "ready" from the run before until the new run's first bytes arrive: so
// the wait is for the form to end its run, then for the page.
async function runInPage(page, wait) {
    await page.click('#run-start');
    await page.waitForFunction(() => document.querySelector('#run').dataset.state !== 'running' &&
        document.body.dataset.state !== 'loading', null, wait);
}

// A copy of the page's files (.html, .css, .js) of the folder `from` in
// `dir`, for a test to change.
function copyPage(from, dir) {
    for (const name of fs.readdirSync(from)) {
        if (/\.(html|css|js)$/.test(name)) {
            fs.copyFileSync(path.join(from, name), path.join(dir, name));
        } else if (PAGE_FOLDERS.includes(name)) {
            // The viewer's sources, in their folders; a built site has none.
            fs.mkdirSync(path.join(dir, name), { recursive: true });
            copyPage(path.join(from, name), path.join(dir, name));
        }
    }
}

// A copy of the page of `from` in `dir` whose worker, in place of the
// program, writes `text` on standard output and `error`, if any, on standard
// error, then ends with `status`.
function siteWithStandIn(from, dir, { text, error, status = 0 }) {
    copyPage(from, dir);
    // The passes and reports finished, as the program's worker counts them with each piece.
    const progress = { passes: text.split('\nEnd of Pass #').length - 1, reports: text.split('\nNumber of swaps = ').length - 1 };
    const post = (type, bytes) => '    self.postMessage({ type: "' + type + '", bytes: new TextEncoder().encode(' + JSON.stringify(bytes) + '), passes: ' +
        progress.passes + ', reports: ' + progress.reports + ' });\n';
    const workerSource = 'self.onmessage = () => {\n' + post('stdout', text) + (error ? post('stderr', error) : '') +
        '    self.postMessage({ type: "exit", status: ' + status + ' });\n};\n';
    // The smallest module there is: its header alone.
    const wasmBase64 = Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]).toString('base64');
    fs.writeFileSync(path.join(dir, 'program.js'), 'globalThis.BubblesortProgram = ' + JSON.stringify({ workerSource, wasmBase64 }) + ';\n');
}

module.exports = {
    viewerDir,
    programPath,
    runProgram,
    runProgramHead,
    reportLines,
    traceLine,
    dataRun,
    copiesDir,
    copyNames,
    FIXED_TIME,
    fixedClockLibrary,
    runCopy,
    modelSort,
    modelReport,
    remakeRun,
    incomingList,
    QUESTIONS,
    runNodePath,
    wasmProgramPath,
    wasmSiteDir,
    runWasm,
    findChromium,
    launchChromium,
    startServer,
    browserSession,
    loaded,
    slideTo,
    runInPage,
    axeViolations,
    outOfView,
    targetSizes,
    copyPage,
    siteWithStandIn,
};
