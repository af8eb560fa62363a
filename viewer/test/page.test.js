// The page in headless Chromium, driven by playwright-core, served from a
// static server on 127.0.0.1 and opened from disk.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const support = require('./support.js');
const { parseRun } = require('../logic/run-parser.js');

// Fails the whole file at once, with the reason, when one is missing.
support.programPath();
support.copiesDir();
support.findChromium();

const outputDir = path.join(support.viewerDir, 'test-output');
const wait = { timeout: 15000 };

const session = support.browserSession(support.viewerDir, { idle: true });
const { openPage } = session;
const { loaded, slideTo } = support;
let workDir;
// Fixed runs, so that every test sees the same random report. In run-8 the
// random report's pass 4 is the first without exchange.
const run16 = support.dataRun('run-16.txt');
const run16Path = path.join(__dirname, 'data', 'run-16.txt');
const run8 = support.dataRun('run-8.txt');
const run8Path = path.join(__dirname, 'data', 'run-8.txt');

before(async () => {
    fs.mkdirSync(outputDir, { recursive: true });
    workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'viewer-test-'));
});

after(async () => {
    if (workDir) {
        fs.rmSync(workDir, { recursive: true, force: true });
    }
});

async function chart(page) {
    return page.$eval('#chart', (c) => ({ stage: c.dataset.stage, values: c.dataset.values }));
}

// The hooks of a compare stage.
async function compareHooks(page) {
    return page.evaluate(() => {
        const c = document.getElementById('chart').dataset;
        const counts = document.getElementById('counts').dataset;
        return {
            stage: c.stage,
            values: c.values,
            compare: c.compare,
            exchanged: c.exchanged,
            skipped: c.skipped,
            compares: counts.compares,
            swaps: counts.swaps,
        };
    });
}

async function openRun(path8or16) {
    const opened = await openPage(session.server.url);
    await opened.page.setInputFiles('#file', path8or16);
    assert.equal(await loaded(opened.page), 'ready', await opened.page.textContent('#message'));
    return opened;
}

async function waitForStage(page, test) {
    await page.waitForFunction(test, null, wait);
    return chart(page);
}

function parseColour(text) {
    const hex = text.trim().replace('#', '');
    return [0, 2, 4].map((k) => parseInt(hex.slice(k, k + 2), 16));
}

// What each place of the chart shows: the bar's colour near its foot and the
// background at the top of its column, each as the nearest named colour.
async function chartColours(page) {
    const sample = await page.evaluate(() => {
        const canvas = document.getElementById('chart');
        const style = getComputedStyle(canvas);
        const names = ['--bar-plain', '--bar-changed', '--bar-settled', '--band-settled', '--chart-background', '--bar-compared'];
        const count = canvas.dataset.values.split(',').length;
        const context = canvas.getContext('2d');
        const slot = canvas.width / count;
        const pixel = (x, y) => Array.from(context.getImageData(Math.floor(x), Math.floor(y), 1, 1).data.slice(0, 3));
        const places = [];
        for (let k = 0; k < count; k++) {
            const x = (k + 0.5) * slot;
            places.push({ foot: pixel(x, canvas.height - 12), top: pixel(x, 2) });
        }
        return { places, colours: names.map((n) => style.getPropertyValue(n)) };
    });
    const named = ['plain', 'changed', 'settled', 'band', 'background', 'compared'].map((name, k) => ({ name, rgb: parseColour(sample.colours[k]) }));
    const nearest = (rgb) => named
        .map((c) => ({ name: c.name, d: c.rgb.reduce((sum, v, k) => sum + (v - rgb[k]) ** 2, 0) }))
        .sort((a, b) => a.d - b.d)[0].name;
    return sample.places.map((p) => ({ bar: nearest(p.foot), back: nearest(p.top) }));
}

test('a run of N = 16 through #file: pass 5 of the random report, bars, counts and text', async () => {
    const { page, seen } = await openPage(session.server.url);
    // Without the program, replaying a saved run is all the page does.
    assert.equal(await page.textContent('header p:visible'),
        'Watch a bubble sort put a list in order: open a run saved from the program, then step through its passes.');
    assert.equal(await page.$eval('#load', (details) => details.open), true);
    await page.setInputFiles('#file', run16Path);
    assert.equal(await loaded(page), 'ready', await page.textContent('#message'));
    await page.selectOption('#report', 'random');
    assert.equal((await chart(page)).stage, 'incoming');
    for (let k = 0; k < 6; k++) {
        await page.click('#next');
    }
    const shown = await chart(page);
    const line = support.traceLine(run16, 'Random Case:', 5);
    const before = support.traceLine(run16, 'Random Case:', 4);
    assert.equal(shown.stage, '5');
    assert.equal(shown.values, line.values.join(','));
    assert.equal(await page.getAttribute('#counts', 'data-compares'), String(line.compares));
    assert.equal(await page.getAttribute('#counts', 'data-swaps'), String(line.swaps));
    assert.equal(await page.textContent('#counts'), 'compares = ' + line.compares + ', swaps = ' + line.swaps);
    assert.equal(await page.inputValue('#list-text'), line.values.join(', '));
    assert.equal(await page.inputValue('#stage'), '6');
    assert.equal(await page.textContent('#added'), 'N-1 = 15 compares and ' + (line.swaps - before.swaps) + ' exchange' + (line.swaps - before.swaps === 1 ? '' : 's'));
    assert.equal(await page.textContent('#ref-compares'), '225');
    assert.equal(await page.textContent('#ref-swaps'), '120');

    // After pass 5 the last 6 places are settled; a place whose value pass 5
    // changed is marked whatever else it is, and this run has such a place.
    const colours = await chartColours(page);
    const expected = line.values.map((v, k) => ({
        bar: v !== before.values[k] ? 'changed' : k >= 10 ? 'settled' : 'plain',
        back: k >= 10 ? 'band' : 'background',
    }));
    assert.ok(line.values.some((v, k) => k >= 10 && v !== before.values[k]));
    assert.deepEqual(colours, expected);

    // In the sorted list every place is settled.
    await page.click('#last');
    assert.equal((await chart(page)).stage, 'sorted');
    assert.deepEqual(await chartColours(page), line.values.map(() => ({ bar: 'settled', back: 'band' })));

    await page.screenshot({ path: path.join(outputDir, 'random-pass-5.png') });
    assert.deepEqual(seen.errors, []);
    assert.deepEqual(seen.requests.filter((u) => !u.startsWith(session.server.url)), []);
    // The replay-only page's probe for program.js and its question whether
    // the server gathers the room's answers (a plain server does not) are
    // the requests that find nothing, by design. The icon is inline, so that
    // a browser that shows one asks for no favicon file (headless Chromium
    // asks for none).
    assert.deepEqual(seen.failed.sort(), [session.server.url + 'class.json', session.server.url + 'program.js']);
    assert.match(await page.getAttribute('link[rel="icon"]', 'href'), /^data:image\/svg\+xml,/);
    await page.close();
});

test('keys step and play; play runs on to the sorted list and stops there', async () => {
    const { page, seen } = await openPage(session.server.url);
    await page.setInputFiles('#file', run16Path);
    assert.equal(await loaded(page), 'ready');
    await page.click('h1'); // keys go to the page, not to a control
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.equal((await chart(page)).stage, '1');
    await page.keyboard.press('ArrowLeft');
    assert.equal((await chart(page)).stage, '0');
    await page.keyboard.press('End');
    assert.equal((await chart(page)).stage, 'sorted');
    await page.keyboard.press('Home');
    assert.equal((await chart(page)).stage, 'incoming');

    await page.keyboard.press(' ');
    assert.equal(await page.getAttribute('#play', 'aria-pressed'), 'true');
    await waitForStage(page, () => document.getElementById('chart').dataset.stage !== 'incoming');
    await page.keyboard.press(' ');
    assert.equal(await page.getAttribute('#play', 'aria-pressed'), 'false');

    await page.selectOption('#speed', '60');
    await page.click('#play');
    const end = await waitForStage(page, () => document.getElementById('chart').dataset.stage === 'sorted');
    assert.equal(end.values, '1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16');
    await page.waitForFunction(() => document.getElementById('play').getAttribute('aria-pressed') === 'false', null, wait);
    assert.deepEqual(seen.errors, []);
    await page.close();
});

test('a run that does not fit, or stops early, or is too large: the message in #message', async (t) => {
    const lines = run16.split('\n');
    const unsorted = lines.slice();
    unsorted[31] = unsorted[31].replace('1, 2, ', '2, 1, '); // the worst report's sorted list
    const altered = lines.slice();
    altered[47] = altered[47].replace(/compares =\d+/, 'compares =7'); // pass 4 of the random report
    const cutAt = run16.indexOf('End of Pass #5: ', run16.indexOf('Random Case:')) + 20;
    const cases = [
        // Refused, and shown up to the line it refuses: every pass of the worst report.
        { name: 'a sorted list out of order', file: 'unsorted.txt', text: unsorted.join('\n'), state: 'error', shown: true, line: '32', refusal: 'unsorted' },
        { name: 'one count altered', file: 'altered.txt', text: altered.join('\n'), state: 'ready', departs: '4' },
        { name: 'not a run at all', file: 'notes.txt', text: 'shopping list\nbread\n', state: 'error' },
        { name: 'cut short', file: 'cut.txt', text: run16.slice(0, cutAt), state: 'ready', reports: ['worst', 'random'], stages: 6 },
        { name: 'N = 3001', file: 'big.txt', text: await support.runProgramHead(3001, 3000), state: 'error' },
    ];
    const { page, seen } = await openPage(session.server.url);
    for (const c of cases) {
        await t.test(c.name, async () => {
            const result = parseRun(c.text);
            const expected = result.ok ? (result.run.stop || result.run.departure).message : result.error.message;
            await page.setInputFiles('#file', { name: c.file, mimeType: 'text/plain', buffer: Buffer.from(c.text) });
            assert.equal(await loaded(page), c.state);
            const message = await page.textContent('#message');
            assert.ok(message.startsWith(c.file + ': '), message);
            assert.ok(message.includes(expected), message + '\nshould include\n' + expected);
            assert.equal(await page.isVisible('#view'), c.state === 'ready' || c.shown === true);
            if (c.shown) {
                assert.deepEqual(await page.$eval('#message', (e) => [e.dataset.line, e.dataset.refusal]), [c.line, c.refusal]);
                assert.ok(message.endsWith('Shown are the stages before line ' + c.line + '.'), message);
                assert.deepEqual(await page.$$eval('#report option', (o) => o.map((x) => x.value)), ['worst']);
                assert.equal((await chart(page)).stage, '14');
                assert.equal(await page.getAttribute('#stage', 'max'), '15');
            }
            if (c.departs) {
                assert.deepEqual(await page.$eval('#optimised', (e) => [e.dataset.sort, e.dataset.departs]), ['other', c.departs]);
                assert.equal(await page.textContent('#run-notes li'), expected + '.');
            }
            if (c.reports) {
                assert.deepEqual(await page.$$eval('#report option', (o) => o.map((x) => x.value)), c.reports);
                await page.selectOption('#report', 'random');
                assert.equal(await page.getAttribute('#stage', 'max'), String(c.stages - 1));
                await page.click('#last');
                assert.equal((await chart(page)).values, support.traceLine(run16, 'Random Case:', 4).values.join(','));
            }
        });
    }
    assert.deepEqual(seen.errors, []);
    await page.close();
});

test('opened from disk: the example, a pasted run and a dropped file, with no request beyond its own files', async () => {
    const url = pathToFileURL(path.join(support.viewerDir, 'index.html')).href;
    const { page, seen } = await openPage(url);

    await page.click('#example');
    assert.equal(await loaded(page), 'ready');
    assert.match(await page.textContent('#message'), /^The example run: N = 12, /);
    await page.selectOption('#report', 'best');
    await page.click('#last');
    assert.deepEqual(await chart(page), { stage: 'sorted', values: '1,2,3,4,5,6,7,8,9,10,11,12' });

    await page.fill('#paste', support.runProgram(4).text);
    await page.click('#paste-load');
    assert.equal(await loaded(page), 'ready');
    assert.deepEqual(await chart(page), { stage: 'incoming', values: '4,3,2,1' });

    await page.evaluate((text) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([text], 'dropped.txt', { type: 'text/plain' }));
        document.getElementById('view').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, run16);
    assert.equal(await loaded(page), 'ready');
    assert.match(await page.textContent('#message'), /^dropped\.txt: N = 16, /);
    assert.equal((await chart(page)).values, '16,15,14,13,12,11,10,9,8,7,6,5,4,3,2,1');

    await page.screenshot({ path: path.join(outputDir, 'from-disk.png') });
    assert.deepEqual(seen.errors, []);
    const viewerUrl = pathToFileURL(support.viewerDir).href + '/';
    assert.deepEqual(seen.requests.filter((u) => !u.startsWith(viewerUrl)), []);
    await page.close();
});

test('compare steps of N = 8 against a replay of their own: list, pair, exchange, counts, what is skipped', async () => {
    const { page, seen } = await openRun(run8Path);
    await page.selectOption('#report', 'random');
    await page.selectOption('#steps', 'compares');
    const incoming = support.incomingList(run8, 'Random Case:');
    const model = support.modelSort(incoming, 'plain');
    assert.equal(model.steps.length, 49);
    assert.equal(await page.getAttribute('#stage', 'max'), '49');
    assert.deepEqual(await compareHooks(page), {
        stage: '0', values: incoming.join(','), compare: '', exchanged: '', skipped: '', compares: '0', swaps: '0',
    });
    // Every stage, the pass boundaries among them, one step at a time.
    await page.click('h1');
    for (let k = 1; k <= 49; k++) {
        await page.keyboard.press('ArrowRight');
        const step = model.steps[k - 1];
        assert.deepEqual(await compareHooks(page), {
            stage: String(k),
            values: step.values.join(','),
            compare: String(step.j),
            exchanged: String(step.exchanged),
            skipped: String(step.j >= 8 - 1 - step.pass),
            compares: String(step.compares),
            swaps: String(step.swaps),
        }, 'stage ' + k);
        // The pass has carried its largest value to place 8 - pass once it
        // compared the pair in front of that place.
        const settled = step.j + 2 >= 8 - step.pass ? 7 - step.pass : 8 - step.pass;
        assert.deepEqual((await chartColours(page)).map((c) => c.back),
            step.values.map((v, place) => (place >= settled ? 'band' : 'background')), 'the settled band at stage ' + k);
    }

    await slideTo(page, 1);
    assert.equal(await page.textContent('#added'), 'compare 7 and 7 at a[0] and a[1]: not greater: left as they are');
    // Stage 10: pass 1, a[2] and a[3] compared, 7 > 2, exchanged.
    await slideTo(page, 10);
    assert.equal(model.steps[9].j, 2);
    assert.equal(await page.textContent('#added'), 'compare 7 and 2 at a[2] and a[3]: 7 > 2, exchanged');
    const colours = await chartColours(page);
    assert.deepEqual(colours.map((c) => c.bar).slice(1, 5), ['plain', 'compared', 'compared', 'plain']);
    await page.screenshot({ path: path.join(outputDir, 'random-compare-10.png') });

    // Page Down and Page Up go a pass at a time.
    await slideTo(page, 10);
    await page.click('h1');
    await page.keyboard.press('PageDown');
    assert.equal((await compareHooks(page)).stage, '14');
    await page.keyboard.press('PageDown');
    assert.equal((await compareHooks(page)).stage, '21');
    await page.keyboard.press('PageUp');
    assert.equal((await compareHooks(page)).stage, '14');
    await page.click('#next-pass');
    assert.equal((await compareHooks(page)).stage, '21');
    assert.deepEqual(seen.errors, []);
    await page.close();
});

test('switching the kind of steps keeps the place', async (t) => {
    const { page, seen } = await openRun(run8Path);
    await page.selectOption('#report', 'random');
    const stageOf = async () => (await chart(page)).stage;
    const cases = [
        // [from kind, slider stage, to kind, data-stage after]
        ['passes', 0, 'compares', '0'],
        ['passes', 3, 'compares', '21'], // after pass 2: the end of pass 2
        ['passes', 8, 'compares', '49'], // the sorted list
        ['compares', 0, 'passes', 'incoming'],
        ['compares', 6, 'passes', 'incoming'], // inside pass 0
        ['compares', 21, 'passes', '2'], // the end of pass 2
        ['compares', 24, 'passes', '2'], // inside pass 3
        ['compares', 49, 'passes', '6'],
    ];
    for (const [from, stage, to, expected] of cases) {
        await t.test(from + ' ' + stage + ' to ' + to, async () => {
            await page.selectOption('#steps', from);
            await slideTo(page, stage);
            await page.selectOption('#steps', to);
            assert.equal(await stageOf(), expected);
        });
    }
    assert.deepEqual(seen.errors, []);
    await page.close();
});

test('what the optimised sorts would make, for each report, and where the early stop ends', async () => {
    const { page, seen } = await openRun(run8Path);
    for (const [key, title] of [['worst', 'worst Case:'], ['random', 'Random Case:'], ['best', 'Best Case:']]) {
        await page.selectOption('#report', key);
        const incoming = support.incomingList(run8, title);
        const shown = await page.$eval('#optimised', (e) => ({ ...e.dataset }));
        assert.deepEqual(shown, {
            sort: 'plain',
            plain: '49',
            shrinking: String(support.modelSort(incoming, 'shrinking').compares),
            earlyExit: String(support.modelSort(incoming, 'early-exit').compares),
            both: String(support.modelSort(incoming, 'both').compares),
        }, title);
    }
    // The random report: pass 4 is the first without exchange.
    await page.selectOption('#report', 'random');
    await page.selectOption('#steps', 'passes');
    const note = () => page.textContent('#optimised-note');
    await slideTo(page, 4); // after pass 3
    assert.equal(await note(), '');
    await slideTo(page, 5); // after pass 4
    assert.equal(await note(), 'Pass 4 makes no exchange: the sort that stops after a pass without exchange ends with it. ' +
        'The plain sort still makes 2 passes and 14 compares after it.');
    await slideTo(page, 6);
    assert.equal(await note(), '');
    await page.selectOption('#steps', 'compares');
    await slideTo(page, 29); // pass 4, its first compare
    assert.match(await note(), /^Pass 4 makes no exchange/);
    await slideTo(page, 33); // pass 4, a[4] and a[5], past its settled tail
    assert.match(await note(), /^The sort that stops each pass before the settled tail skips this compare: a\[4\] and a\[5\] are already settled\. Pass 4/);
    assert.deepEqual(seen.errors, []);
    await page.close();
});

test('a run of an optimised sort is shown as that sort', async () => {
    const { page, seen } = await openPage(session.server.url);
    const text = support.remakeRun(run8, 'both');
    await page.setInputFiles('#file', { name: 'both.txt', mimeType: 'text/plain', buffer: Buffer.from(text) });
    assert.equal(await loaded(page), 'ready', await page.textContent('#message'));
    assert.match(await page.textContent('#message'), /Made by the sort that stops each pass before the settled tail and stops after a pass without exchange\./);
    assert.equal(await page.getAttribute('#optimised', 'data-sort'), 'both');
    await page.selectOption('#report', 'random');
    await page.selectOption('#steps', 'compares');
    const model = support.modelSort(support.incomingList(run8, 'Random Case:'), 'both');
    assert.equal(await page.getAttribute('#stage', 'max'), String(model.compares));
    for (const k of [7, 8, 13, 14, model.compares]) {
        await slideTo(page, k);
        const step = model.steps[k - 1];
        const hooks = await compareHooks(page);
        assert.deepEqual([hooks.values, hooks.compare, hooks.skipped, hooks.swaps], [step.values.join(','), String(step.j), 'false', String(step.swaps)], 'stage ' + k);
    }
    await page.selectOption('#steps', 'passes');
    await page.click('#last');
    assert.equal((await chart(page)).stage, 'sorted');
    assert.equal(await page.getAttribute('#stage', 'max'), String(model.passes.length + 1));
    assert.deepEqual(seen.errors, []);
    await page.close();
});

test('a pasted run whose lines lost their trailing blanks loads', async () => {
    const { page, seen } = await openPage(session.server.url);
    await page.fill('#paste', run8.replace(/ +$/gm, ''));
    await page.click('#paste-load');
    assert.equal(await loaded(page), 'ready', await page.textContent('#message'));
    await page.selectOption('#report', 'random');
    await page.click('#last');
    assert.equal((await chart(page)).values, '2,4,4,5,7,7,7,7');
    assert.deepEqual(seen.errors, []);
    await page.close();
});

test('space plays and pauses on a focused button without clicking it; the slider and a select keep their keys', async () => {
    const { page, seen } = await openRun(run8Path);
    await page.selectOption('#speed', '1');
    await page.evaluate(() => {
        globalThis.clicks = 0;
        document.getElementById('next').addEventListener('click', () => globalThis.clicks++);
    });
    const pressed = () => page.getAttribute('#play', 'aria-pressed');
    await page.focus('#next');
    await page.keyboard.press(' ');
    assert.equal(await pressed(), 'true');
    await page.keyboard.press(' ');
    assert.equal(await pressed(), 'false');
    assert.equal(await page.evaluate(() => globalThis.clicks), 0);
    // On Play itself a click as well would undo the key.
    await page.focus('#play');
    await page.keyboard.press(' ');
    assert.equal(await pressed(), 'true');
    await page.keyboard.press(' ');
    assert.equal(await pressed(), 'false');
    for (const own of ['#stage', '#speed']) {
        await page.focus(own);
        await page.keyboard.press(' ');
        assert.equal(await pressed(), 'false', own);
    }
    assert.deepEqual(seen.errors, []);
    await page.close();
});

test('the settled band where places outnumber pixel columns starts at the first column wholly settled', async () => {
    const { page, seen } = await openPage(session.server.url);
    // 250 places on 100 columns: place 101 on is settled, and column 40
    // holds places 100 to 102, one of them not settled.
    const band = await page.evaluate(() => {
        const canvas = document.createElement('canvas');
        canvas.style.width = '100px';
        canvas.style.height = '50px';
        document.body.append(canvas);
        const values = new Int32Array(250).fill(1);
        globalThis.Chart.drawStage(canvas, values, null, { from: 101, to: 250 }, 0, 100, null);
        const context = canvas.getContext('2d');
        const style = getComputedStyle(canvas);
        const top = (x) => Array.from(context.getImageData(x, 1, 1, 1).data.slice(0, 3));
        return { width: canvas.width, at40: top(40), at41: top(41), background: style.getPropertyValue('--chart-background'), band: style.getPropertyValue('--band-settled') };
    });
    assert.equal(band.width, 100);
    assert.deepEqual(band.at40, parseColour(band.background));
    assert.deepEqual(band.at41, parseColour(band.band));
    assert.deepEqual(seen.errors, []);
    await page.close();
});

test('a run pushed in pieces through bubblesortViewer is read as a file is; a stopped one shows its complete passes', async () => {
    const { page, seen } = await openPage(session.server.url);
    const pushed = await page.evaluate((text) => {
        const viewer = globalThis.bubblesortViewer;
        viewer.beginStream('The pushed run');
        for (let at = 0; at < text.length; at += 7) {
            viewer.pushText(text.slice(at, at + 7));
        }
        viewer.endStream('complete');
        return document.getElementById('message').textContent;
    }, run8);
    assert.equal(await loaded(page), 'ready');
    assert.match(pushed, /^The pushed run: N = 8, /);
    await page.selectOption('#report', 'random');
    await page.click('#last');
    assert.equal((await chart(page)).values, '2,4,4,5,7,7,7,7');

    // A handle from startStream stops working once another load begins.
    const cut = run8.indexOf('End of Pass #3: ', run8.indexOf('Random Case:'));
    const stopped = await page.evaluate(([head, text]) => {
        const viewer = globalThis.bubblesortViewer;
        const stale = viewer.startStream('The first run');
        const current = viewer.startStream('The stopped run');
        stale.push(text);
        current.push(head);
        stale.end('complete');
        current.end('stopped');
        return document.getElementById('message').textContent;
    }, [run8.slice(0, cut), run8]);
    assert.equal(await loaded(page), 'ready');
    assert.match(stopped, /^The stopped run: N = 8, .* The run was stopped\. The run stops at line \d+, where the line of pass #3 of the Random Case: report was due/);
    assert.deepEqual(await page.$$eval('#report option', (o) => o.map((x) => x.value)), ['worst', 'random']);
    assert.deepEqual(seen.errors, []);
    await page.close();
});

// The learner's copies (tests/copies), their random case fixed: the growth
// lab's verdict at --max 8 against the page's on the copy's runs at N = 1,
// 2, 4 and 8, each loaded as a file. Where the lab refuses a run, the page
// shows the runs below it and refuses that one for the same report (or line)
// and under the same name; where the lab measures, the page shows all four,
// of the sort the copies' contract gives.
const LAB = path.resolve(support.viewerDir, '..', 'tools', 'bubblesort-growth');
const COPY_SORTS = {
    plain: 'plain', tail: 'shrinking', early: 'early-exit', both: 'both', equal: 'equal', 'until-quiet': 'until-quiet',
    'from-back': 'from-back', 'from-back-shrinking': 'from-back-shrinking', 'from-back-early-exit': 'from-back-early-exit',
    'from-back-both': 'from-back-both', 'from-back-until-quiet': 'from-back-until-quiet',
    'even-odd': 'other', cocktail: 'other', comb: 'other', 'compare-twice': 'other',
};
const REFUSED = ['compare-on-exchange', 'debug-cout', 'descending', 'late-start', 'loses', 'loses-smaller', 'no-swap-count', 'quiet-unprinted', 'trace-twice', 'unsorted'];

// What an unsorted run's refusal may tell of the copy, in the lab and the page.
const HINTS = ['this run sorts into descending order', 'this run sorts into descending order, or makes no exchange',
    'often an early exit that looks at the pass\'s last compare only, instead of at all of them (its flag reset inside the inner loop)'];

// A program for the lab that runs `target`, its clock fixed.
function fixedProgram(name, target) {
    const program = path.join(workDir, name);
    fs.writeFileSync(program, '#!/bin/sh\nexport LD_PRELOAD=\'' + support.fixedClockLibrary() + '\' BUBBLESORT_CLOCK=' + support.FIXED_TIME + '\n' +
        target, { mode: 0o755 });
    return program;
}

// The lab's verdict: 'measured', or the N it refused, the refusal's name it
// gives, and the report or the line it names first.
function labVerdict(program) {
    const result = spawnSync('python3', [LAB, '--max', '8', '--program', program], { encoding: 'utf8' });
    if (result.status === 0) {
        return 'measured';
    }
    const found = /run at N = (\d+) failed: (.*) \(refusal: ([a-z0-9-]+)\)$/m.exec(result.stderr);
    assert.ok(found, 'the lab names no refusal: ' + result.stderr);
    const report = /^the "(.+?)" report/.exec(found[2]);
    const line = /^line (\d+),/.exec(found[2]);
    return { n: Number(found[1]), refusal: found[3], report: report && report[1], line: line && Number(line[1]), said: found[2] };
}

// The page's verdict on `text`, loaded as a file, against the lab's.
async function pageAgrees(page, file, text, n, lab) {
    await page.setInputFiles('#file', { name: file, mimeType: 'text/plain', buffer: Buffer.from(text) });
    const state = await loaded(page);
    if (lab === 'measured' || n < lab.n) {
        assert.equal(state, 'ready', file + ': ' + (await page.textContent('#message')));
        return false;
    }
    assert.equal(state, 'error', file + ' was shown');
    const { refusal, line } = await page.$eval('#message', (e) => ({ refusal: e.dataset.refusal, line: Number(e.dataset.line) }));
    const message = await page.textContent('#message');
    assert.equal(refusal, lab.refusal, message + '\nthe lab: ' + lab.said);
    assert.match(message, new RegExp('^' + file.replace('.', '\\.') + ': Line ' + line + ': '));
    // What the refusal tells of the copy, told alike.
    for (const hint of HINTS) {
        assert.equal(message.includes(hint), lab.said.includes(hint), hint + '\n' + message + '\nthe lab: ' + lab.said);
    }
    if (lab.line !== null) {
        assert.equal(line, lab.line, message + '\nthe lab: ' + lab.said);
    }
    if (lab.report !== null) {
        // The line named is in the report the lab names.
        const lines = text.split('\n');
        const titles = ['worst Case:', 'Random Case:', 'Best Case:'];
        assert.equal(titles.filter((title) => lines.indexOf(title) < line).pop(), lab.report, message + '\nthe lab: ' + lab.said);
    }
    return true;
}

test('each learner\'s copy: the growth lab and the page give the same verdict', async (t) => {
    assert.deepEqual(support.copyNames().filter((name) => !(name in COPY_SORTS)).sort(), REFUSED);
    const { page, seen } = await openPage(session.server.url);
    for (const name of support.copyNames()) {
        await t.test(name, async () => {
            const lab = labVerdict(fixedProgram(name, 'exec \'' + path.join(support.copiesDir(), name) + '\' "$@"\n'));
            assert.equal(lab === 'measured', name in COPY_SORTS, name + ': ' + lab.said);
            for (const n of [1, 2, 4, 8]) {
                if (await pageAgrees(page, name + '-' + n + '.txt', support.runCopy(name, n), n, lab)) {
                    break;
                }
                if (n === 8) {
                    const shown = await page.$eval('#optimised', (e) => ({ sort: e.dataset.sort, departs: e.dataset.departs }));
                    assert.equal(shown.sort, COPY_SORTS[name]);
                    assert.equal(shown.departs !== undefined, shown.sort === 'other');
                    if (shown.sort === 'other') {
                        assert.match(await page.textContent('#run-notes'), /^Pass #\d+ of the worst Case: report \(line \d+\) departs from /);
                    }
                }
            }
        });
    }
    // The copy that reads a[count], as recorded: a program that prints the
    // recording at N = 8, and the program's own runs below it.
    await t.test('reads-past-end (recorded)', async () => {
        const recorded = path.join(__dirname, 'data', 'reads-past-end.txt');
        const lab = labVerdict(fixedProgram('reads-past-end', 'read n\nif [ "$n" = 8 ]; then exec cat \'' + recorded + '\'; fi\n' +
            'echo "$n" | exec \'' + support.programPath() + '\'\n'));
        assert.deepEqual([lab.n, lab.refusal, lab.report], [8, 'values-lost', 'worst Case:'], lab.said);
        assert.match(lab.said, /the value 0 was never in the list/);
        assert.equal(await pageAgrees(page, 'reads-past-end.txt', fs.readFileSync(recorded, 'utf8'), 8, lab), true);
        assert.match(await page.textContent('#message'), /the value 0 was never in the list/);
    });
    assert.deepEqual(seen.errors, []);
    await page.close();
});

// Compare steps of a run of N = 8 remade with each sort the page can replay
// but the plain one, held against the tests' own model of that sort: the
// list, the pair, the exchange, the counts and the settled part.
test('compare steps of each sort the page replays: lists, pairs, counts and the settled part', async (t) => {
    const { page, seen } = await openPage(session.server.url);
    for (const sort of ['shrinking', 'early-exit', 'both', 'equal', 'until-quiet', 'from-back', 'from-back-shrinking', 'from-back-early-exit',
        'from-back-both', 'from-back-until-quiet']) {
        await t.test(sort, async () => {
            await page.setInputFiles('#file', { name: sort + '.txt', mimeType: 'text/plain', buffer: Buffer.from(support.remakeRun(run8, sort)) });
            assert.equal(await loaded(page), 'ready', await page.textContent('#message'));
            assert.equal(await page.getAttribute('#optimised', 'data-sort'), sort);
            // The reference figure for the sort's own compares.
            assert.deepEqual(await page.$eval('#ref-compares', (e) => e.parentElement.textContent + ': ' + e.parentElement.nextElementSibling.textContent),
                {
                    shrinking: 'N(N-1)/2 = 28: the compares after the last pass: pass i makes N-1-i',
                    'early-exit': '(N-1)² = 49: the most compares: every pass makes N-1, and the sort stops after the first pass without exchange',
                    both: 'N(N-1)/2 = 28: the most compares: pass i makes N-1-i, and the sort stops after the first pass without exchange',
                    equal: '(N-1)² = 49: the compares after the last pass: every pass makes N-1',
                    'until-quiet': 'N(N-1) = 56: the most compares: every pass makes N-1, and the sort makes passes until one makes no exchange, N at most',
                    'from-back': '(N-1)² = 49: the compares after the last pass: every pass makes N-1',
                    'from-back-shrinking': 'N(N-1)/2 = 28: the compares after the last pass: pass i makes N-1-i',
                    'from-back-early-exit': '(N-1)² = 49: the most compares: every pass makes N-1, and the sort stops after the first pass without exchange',
                    'from-back-both': 'N(N-1)/2 = 28: the most compares: pass i makes N-1-i, and the sort stops after the first pass without exchange',
                    'from-back-until-quiet': 'N(N-1) = 56: the most compares: every pass makes N-1, and the sort makes passes until one makes no exchange, N at most',
                }[sort]);
            await page.selectOption('#report', 'random');
            await page.selectOption('#steps', 'compares');
            const model = support.modelSort(support.incomingList(run8, 'Random Case:'), sort);
            assert.equal(await page.getAttribute('#stage', 'max'), String(model.steps.length));
            for (let k = 1; k <= model.steps.length; k++) {
                await slideTo(page, k);
                const step = model.steps[k - 1];
                const hooks = await compareHooks(page);
                assert.deepEqual([hooks.values, hooks.compare, hooks.exchanged, hooks.compares, hooks.swaps],
                    [step.values.join(','), String(step.j), String(step.exchanged), String(step.compares), String(step.swaps)], 'stage ' + k);
                // A pass from the back has carried its smallest value to place
                // i once it compared the pair at i, i + 1; the others carry the
                // largest to place 7 - i with the pair in front of it.
                const settled = sort.startsWith('from-back')
                    ? (place) => place < (step.j <= step.pass ? step.pass + 1 : step.pass)
                    : (place) => place >= (step.j + 2 >= 8 - step.pass ? 7 - step.pass : 8 - step.pass);
                assert.deepEqual((await chartColours(page)).map((c) => c.back),
                    step.values.map((v, place) => (settled(place) ? 'band' : 'background')), 'the settled part at stage ' + k);
            }
            if (sort === 'equal') {
                await slideTo(page, 1);
                assert.equal(await page.textContent('#added'), 'compare 7 and 7 at a[0] and a[1]: 7 >= 7, exchanged');
            }
            // After pass i: the first i+1 places, or the last.
            await page.selectOption('#steps', 'passes');
            for (let pass = 0; pass < model.passes.length; pass++) {
                await slideTo(page, pass + 1);
                const settled = (place) => (sort.startsWith('from-back') ? place <= pass : place >= 7 - pass);
                assert.deepEqual((await chartColours(page)).map((c) => c.back),
                    model.passes[pass].values.map((v, place) => (settled(place) ? 'band' : 'background')), 'the settled part after pass ' + pass);
            }
        });
    }
    assert.deepEqual(seen.errors, []);
    await page.close();
});

test('a run of no sort the page knows: shown as printed, no settled part but the sorted list, no compare steps', async () => {
    const { page, seen } = await openPage(session.server.url);
    const text = support.runCopy('cocktail', 8);
    await page.setInputFiles('#file', { name: 'cocktail.txt', mimeType: 'text/plain', buffer: Buffer.from(text) });
    assert.equal(await loaded(page), 'ready', await page.textContent('#message'));
    assert.deepEqual(await page.$eval('#optimised', (e) => [e.dataset.sort, e.dataset.departs]), ['other', '0']);
    assert.match(await page.textContent('#message'), /Made by a sort the page does not know\. Pass #0 of the worst Case: report \(line 15\) departs from the plain sort: every pass compares all N-1 pairs; a\[0\] holds 1 where that sort's pass makes 7 of the list before it\./);
    assert.equal(await page.$eval('#steps option[value="compares"]', (o) => o.disabled), true);
    assert.match(await page.textContent('#steps-note'), /only for a sort the page knows/);
    // A script that sets the choice past the disabled option reaches pass
    // steps still, and no made-up compare.
    await page.evaluate(() => {
        const steps = document.getElementById('steps');
        steps.value = 'compares';
        steps.dispatchEvent(new Event('change'));
    });
    await page.click('#next');
    assert.deepEqual([await page.inputValue('#steps'), (await chart(page)).stage, await page.$eval('#chart', (c) => c.dataset.compare)], ['passes', '0', '']);
    await page.selectOption('#report', 'random');
    for (let pass = 0; pass < 7; pass++) {
        await slideTo(page, pass + 1);
        const line = support.traceLine(text, 'Random Case:', pass);
        assert.equal((await chart(page)).values, line.values.join(','));
        assert.deepEqual((await chartColours(page)).map((c) => c.back), line.values.map(() => 'background'), 'pass ' + pass);
        const before = pass > 0 ? support.traceLine(text, 'Random Case:', pass - 1) : { compares: 0, swaps: 0 };
        const exchanges = line.swaps - before.swaps;
        assert.equal(await page.textContent('#added'), (line.compares - before.compares) + ' compares and ' + exchanges +
            (exchanges === 1 ? ' exchange' : ' exchanges'));
    }
    await page.click('#last');
    assert.deepEqual((await chartColours(page)).map((c) => c.back), Array(8).fill('band'));
    assert.equal(await page.textContent('#sort-relation'), 'This run\'s sort is none of these: its lists and counts are shown as printed.');
    assert.deepEqual(seen.errors, []);
    await page.close();
});
