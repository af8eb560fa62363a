// Times the reading of a saved run of N (default 3000), here and in another
// viewer (--versus DIR, such as the viewer of the commit before), runs taken
// in turn:
//   - under node, a fresh process for each run: the run's bytes read by the
//     parser in pieces of 64 KB, as the page reads a file (parseStream),
//     and the run as one text (parseRun, the parser's text path);
//   - with --page, in headless Chromium: the page's whole load of the file
//     opened, from the file chosen to the run shown (its data-load-ms).
// Prints the medians and the median of the ratios, this viewer's time over
// the other's, round by round. Figures for bench/README.md, not a test.
//
//   BUBBLESORT=path/to/bubblesort node scripts/measure-reader.js [N] [--runs K] [--versus DIR] [--page]
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');

const PIECE = 1 << 16;

// In the child: one read of `file` by the viewer in `dir`.
function child(dir, file, mode) {
    // A viewer of its folders, or one of its files side by side.
    const logic = fs.existsSync(path.join(dir, 'logic')) ? path.join(dir, 'logic') : dir;
    const RunParser = require(path.join(logic, 'run-parser.js'));
    const bytes = new Uint8Array(fs.readFileSync(file));
    let outcome;
    let start;
    if (mode === 'text') {
        const text = new TextDecoder().decode(bytes);
        start = performance.now();
        outcome = RunParser.parseRun(text);
    } else {
        start = performance.now();
        const parser = RunParser.createParser();
        for (let at = 0; at < bytes.length && !parser.done; at += PIECE) {
            parser.push(bytes.subarray(at, at + PIECE));
        }
        outcome = parser.end();
    }
    const ms = performance.now() - start;
    if (!outcome.ok || !outcome.run.complete) {
        throw new Error(dir + ': the run was not read whole: ' + JSON.stringify(outcome.error));
    }
    process.stdout.write(JSON.stringify({ ms }) + '\n');
}

function parseArguments(args) {
    const options = { n: 3000, runs: 11, versus: null, page: false };
    for (let k = 0; k < args.length; k++) {
        if (args[k] === '--runs') {
            options.runs = Number(args[++k]);
        } else if (args[k] === '--versus') {
            options.versus = path.resolve(args[++k]);
        } else if (args[k] === '--page') {
            options.page = true;
        } else {
            options.n = Number(args[k]);
        }
    }
    if (!(options.runs >= 1) || !(options.n >= 1)) {
        process.stderr.write('usage: node measure-reader.js [N] [--runs K] [--versus DIR] [--page]\n');
        process.exit(2);
    }
    return options;
}

function median(values) {
    const sorted = values.slice().sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function range(values) {
    return Math.min(...values).toFixed(0) + ' to ' + Math.max(...values).toFixed(0);
}

function timeInNode(dir, file, mode) {
    const result = spawnSync(process.execPath, [__filename, '--child', dir, file, mode], { encoding: 'utf8' });
    if (result.status !== 0) {
        throw new Error(result.stderr);
    }
    return JSON.parse(result.stdout).ms;
}

function saveRun(program, n, file) {
    const out = fs.openSync(file, 'w');
    const result = spawnSync(program, { input: n + '\n', stdio: ['pipe', out, 'inherit'] });
    fs.closeSync(out);
    if (result.status !== 0) {
        throw new Error('bubblesort exited with ' + result.status);
    }
}

// The page of `server` opens `file`; the milliseconds it took.
async function timeInPage(browser, server, file) {
    const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
    try {
        await page.goto(server.url);
        await page.waitForFunction(() => document.body.dataset.state === 'idle');
        await page.setInputFiles('#file', file);
        await page.waitForFunction(() => document.body.dataset.state === 'ready' || document.body.dataset.state === 'error', null,
            { timeout: 300000, polling: 100 });
        const { state, ms } = await page.evaluate(() => ({ state: document.body.dataset.state, ms: Number(document.documentElement.dataset.loadMs) }));
        if (state !== 'ready') {
            throw new Error('the page did not show the run');
        }
        return ms;
    } finally {
        await page.close();
    }
}

function report(name, series) {
    const [mine, other] = series;
    let line = name + ': ' + median(mine).toFixed(0) + ' ms (median of ' + mine.length + '; ' + range(mine) + ')';
    if (other) {
        const ratios = mine.map((ms, k) => ms / other[k]);
        line += ' against ' + median(other).toFixed(0) + ' ms (' + range(other) + '), median ratio ' + median(ratios).toFixed(3) +
            ' (' + Math.min(...ratios).toFixed(3) + ' to ' + Math.max(...ratios).toFixed(3) + ')';
    }
    console.log(line);
}

async function main() {
    const options = parseArguments(process.argv.slice(2));
    const here = path.resolve(__dirname, '..');
    const dirs = options.versus ? [here, options.versus] : [here];
    const support = require('../test/support.js');
    const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'measure-reader-'));
    const file = path.join(temp, 'run' + options.n + '.txt');
    let browser = null;
    const servers = [];
    try {
        saveRun(support.programPath(), options.n, file);
        console.log('N = ' + options.n + ', ' + (fs.statSync(file).size / 1e6).toFixed(1) + ' MB; ' + os.cpus().length + ' cores, ' +
            os.cpus()[0].model + '; node ' + process.version);
        const series = { bytes: dirs.map(() => []), text: dirs.map(() => []), page: dirs.map(() => []) };
        if (options.page) {
            browser = await support.launchChromium();
            for (const dir of dirs) {
                servers.push(await support.startServer(dir));
            }
        }
        for (let round = 0; round < options.runs; round++) {
            // In turn, the order changed every round, as the machine's speed drifts.
            const order = round % 2 ? dirs.map((_, k) => dirs.length - 1 - k) : dirs.map((_, k) => k);
            for (const k of order) {
                series.bytes[k].push(timeInNode(dirs[k], file, 'bytes'));
                series.text[k].push(timeInNode(dirs[k], file, 'text'));
                if (options.page) {
                    series.page[k].push(await timeInPage(browser, servers[k], file));
                }
            }
        }
        report('node, bytes in pieces of 64 KB', series.bytes);
        report('node, one text', series.text);
        if (options.page) {
            report('the page, the file opened', series.page);
        }
    } finally {
        if (browser) {
            await browser.close();
        }
        for (const server of servers) {
            await server.close();
        }
        fs.rmSync(temp, { recursive: true, force: true });
    }
}

if (process.argv[2] === '--child') {
    child(process.argv[3], process.argv[4], process.argv[5]);
} else {
    main().catch((error) => {
        console.error(error.message);
        process.exit(1);
    });
}
