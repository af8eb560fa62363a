// Measures, in headless Chromium, how long the page takes to read a run of
// each N given (default 1000 and 3000), with every pass checked and, for
// comparison, with the pass check taken out of the parser it is served; how
// long the page went without a frame meanwhile; and the frame times while it
// plays passes at 60 stages a second and compares at 300 a second.
// Usage: BUBBLESORT=path/to/bubblesort node scripts/measure-load.js [N ...]
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const support = require('../test/support.js');

// The parser without the replay of each pass, to price the check.
function parserWithoutPassCheck() {
    const source = fs.readFileSync(path.join(support.viewerDir, 'logic', 'run-states.js'), 'utf8');
    const check = 'let putRight = parser.watch.pass(';
    if (!source.includes(check)) {
        throw new Error('run-states.js no longer has "' + check + '": update this script');
    }
    return source.replace(check, 'let putRight = 0 && parser.watch.pass(');
}

function saveRun(n, file) {
    return new Promise((resolve, reject) => {
        const out = fs.openSync(file, 'w');
        const child = spawn(support.programPath(), { stdio: ['pipe', out, 'inherit'] });
        child.on('error', reject);
        child.on('exit', (status) => {
            fs.closeSync(out);
            status === 0 ? resolve() : reject(new Error('bubblesort exited with ' + status));
        });
        child.stdin.end(n + '\n');
    });
}

async function measure(browser, url, n, file, checked, withPlay) {
    const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
    if (!checked) {
        const body = parserWithoutPassCheck();
        await page.route('**/run-states.js', (route) => route.fulfill({ body, contentType: 'text/javascript' }));
    }
    await page.goto(url);
    await page.waitForFunction(() => document.body.dataset.state === 'idle');
    // Frame gaps and progress updates while the file is read.
    await page.evaluate(() => {
        const watch = { longestGap: 0, frames: 0, progressUpdates: 0, last: 0, on: true };
        globalThis.watch = watch;
        // Only frames while the file is read count.
        const frame = (time) => {
            const loading = document.body.dataset.state === 'loading';
            if (watch.last && loading) {
                watch.longestGap = Math.max(watch.longestGap, time - watch.last);
            }
            watch.last = loading ? time : 0;
            watch.frames++;
            if (watch.on) {
                requestAnimationFrame(frame);
            }
        };
        requestAnimationFrame(frame);
        new MutationObserver(() => watch.progressUpdates++).observe(document.getElementById('progress-text'), { childList: true, characterData: true, subtree: true });
    });
    await page.setInputFiles('#file', file);
    await page.waitForFunction(() => document.body.dataset.state === 'ready' || document.body.dataset.state === 'error', null, { timeout: 300000, polling: 200 });
    const load = await page.evaluate(() => {
        globalThis.watch.on = false;
        return {
            ms: Number(document.documentElement.dataset.loadMs),
            longestGap: Math.round(globalThis.watch.longestGap),
            progressUpdates: globalThis.watch.progressUpdates,
            message: document.getElementById('message').textContent,
            heapMB: performance.memory ? Math.round(performance.memory.usedJSHeapSize / 1e6) : null,
        };
    });
    if (!withPlay) {
        await page.close();
        return { n, bytes: fs.statSync(file).size, load };
    }
    // Frame times while playing the random report.
    await page.selectOption('#report', 'random');
    await page.selectOption('#speed', '60');
    const play = await page.evaluate(framesWhilePlaying);
    await page.selectOption('#steps', 'compares');
    await page.selectOption('#speed', '300');
    const playCompares = await page.evaluate(framesWhilePlaying);
    // The cost of drawing one stage, without the browser's own frame.
    const drawMs = await page.evaluate(drawOne);
    await page.selectOption('#steps', 'passes');
    const drawPassMs = await page.evaluate(drawOne);
    await page.close();
    return { n, bytes: fs.statSync(file).size, load, play, playCompares, drawMs, drawPassMs };
}

// Run in the page: 300 frames of play, then pause.
function framesWhilePlaying() {
    return new Promise((resolve) => {
        const times = [];
        const renders = [];
        const chart = document.getElementById('chart');
        let lastStage = chart.dataset.stage;
        let last = 0;
        const frame = (time) => {
            if (last) {
                times.push(time - last);
            }
            last = time;
            if (chart.dataset.stage !== lastStage) {
                renders.push(time);
                lastStage = chart.dataset.stage;
            }
            if (times.length < 300) {
                requestAnimationFrame(frame);
            } else {
                document.getElementById('play').click();
                times.sort((a, b) => a - b);
                resolve({ frames: times.length, stagesShown: renders.length, medianFrame: times[times.length >> 1], worstFrame: times[times.length - 1] });
            }
        };
        document.getElementById('play').click();
        requestAnimationFrame(frame);
    });
}

// Run in the page: the mean time of 50 steps on, each drawn.
function drawOne() {
    const next = document.getElementById('next');
    const start = performance.now();
    for (let k = 0; k < 50; k++) {
        next.click();
    }
    return (performance.now() - start) / 50;
}

async function main() {
    const sizes = process.argv.slice(2).map(Number);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'viewer-measure-'));
    const browser = await support.launchChromium();
    const server = await support.startServer();
    try {
        for (const n of sizes.length ? sizes : [1000, 3000]) {
            const file = path.join(dir, 'run' + n + '.txt');
            await saveRun(n, file);
            // In turn, three times, as the machine's speed drifts.
            for (let round = 0; round < 3; round++) {
                for (const checked of [true, false]) {
                    const withPlay = checked && round === 0;
                    const r = await measure(browser, server.url, n, file, checked, withPlay);
                    console.log(`N = ${n}, ${checked ? 'every pass checked' : 'without the pass check'}: ${(r.bytes / 1e6).toFixed(1)} MB read in ${r.load.ms} ms; ` +
                        `longest time without a frame ${r.load.longestGap} ms; ${r.load.progressUpdates} progress updates; JS heap ${r.load.heapMB} MB`);
                    if (withPlay) {
                        console.log(`  playing passes at 60/s: ${describePlay(r.play)}; one pass stage drawn in ${r.drawPassMs.toFixed(2)} ms`);
                        console.log(`  playing compares at 300/s: ${describePlay(r.playCompares)}; one compare stage drawn in ${r.drawMs.toFixed(2)} ms`);
                        console.log('  ' + r.load.message);
                    }
                }
            }
            fs.rmSync(file);
        }
    } finally {
        await browser.close();
        await server.close();
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

function describePlay(play) {
    return `${play.stagesShown} stages in ${play.frames} frames, median frame ${play.medianFrame.toFixed(1)} ms, worst ${play.worstFrame.toFixed(1)} ms`;
}

main().catch((error) => {
    console.error(error.message);
    process.exit(1);
});
