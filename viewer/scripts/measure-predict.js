// Measures, in headless Chromium, what predict mode costs at a compare step
// of a run of N (default 1000): the time the page takes, from the click to
// the frame that shows the stage, for a step in watch mode, and for an answer
// (Yes) and the step to the next question in predict mode, taken in turn,
// each `rounds` times (default 21) in the random report's pass #1. With
// --versus, the watch-mode step is also timed, in the same turns, on the
// viewer in the folder OTHER (a checkout's viewer/ of the commit before).
// Then whether an answer costs more as the answers add up: on a fresh page,
// 610 questions answered in a row from pass #1, each by Show me, so that
// every answer adds a line to the mistakes list (shown under the score),
// each timed to its frame painted; three such pages, one at a time and
// closed after, and with --versus as many of OTHER between them (pages of
// one browser share their renderer, so one page's long list would weigh on
// another's frames). Told: the medians of answers 1 to 21 (about answer 10)
// and 590 to 610 (about answer 600) over the three pages.
// Usage: BUBBLESORT=path/to/bubblesort node scripts/measure-predict.js [N] [rounds] [--versus OTHER]
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const support = require('../test/support.js');

const median = (list) => list.slice().sort((a, b) => a - b)[Math.floor(list.length / 2)];

async function openAt(browser, url, file, start) {
    const page = await browser.newPage({ viewport: { width: 1366, height: 768 } });
    await page.goto(url);
    await page.setInputFiles('#file', file);
    if ((await support.loaded(page)) !== 'ready') {
        throw new Error(await page.textContent('#message'));
    }
    await page.selectOption('#report', 'random');
    await page.evaluate(() => document.querySelectorAll('#question [data-answer="show"]').forEach((b) => b.click()));
    await page.selectOption('#steps', 'compares');
    await support.slideTo(page, start);
    return page;
}

// Milliseconds from the clicks to the frame that shows them: the page draws
// a stage in the click's own task, the next frame lays it out and paints it
// (the canvas's drawing included), and a task queued from that frame's
// animation callback runs once it is painted.
async function timed(page, names) {
    await page.bringToFront();
    return page.evaluate((ids) => new Promise((resolve) => {
        const start = performance.now();
        for (const selector of ids) {
            document.querySelector(selector).click();
        }
        requestAnimationFrame(() => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => resolve(performance.now() - start);
            channel.port2.postMessage(null);
        });
    }), names);
}

// The answers given in a row, and the windows of them whose medians are
// told: answer 10 and answer 600, ten either side.
const ANSWERS = 610;
const WINDOWS = [{ name: 'answer 10', from: 1, to: 21 }, { name: 'answer 600', from: 590, to: 610 }];

const SEQUENCES = 3;

// The time of each of ANSWERS answers by Show me on a fresh page, the step
// to the next question between them.
async function answersInARow(browser, url, file, start) {
    const page = await openAt(browser, url, file, start);
    try {
        await timed(page, ['#next']); // the first question
        const times = [];
        for (let k = 0; k < ANSWERS; k++) {
            times.push(await timed(page, ['#question [data-answer="show"]']));
            await timed(page, ['#next']);
        }
        const listed = await page.$$eval('#mistakes li', (items) => items.length);
        if (listed < ANSWERS) {
            throw new Error('the mistakes list holds ' + listed + ' answers of ' + ANSWERS);
        }
        return times;
    } finally {
        await page.close();
    }
}

// `sequences`: the times of each page's answers.
function describeAnswers(name, sequences) {
    const medians = WINDOWS.map(({ from, to }) => median(sequences.flatMap((times) => times.slice(from - 1, to))));
    console.log('  ' + name + ': ' + WINDOWS.map((w, k) => w.name + ' ' + medians[k].toFixed(2) + ' ms').join(', ') +
        '; ' + (medians[1] / medians[0]).toFixed(2) + ' times as long at answer 600');
}

async function main() {
    const args = process.argv.slice(2);
    const at = args.indexOf('--versus');
    const other = at >= 0 ? path.resolve(args.splice(at, 2)[1]) : null;
    const n = Number(args[0] || 1000);
    const rounds = Number(args[1] || 21);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'measure-predict-'));
    const file = path.join(dir, 'run-' + n + '.txt');
    fs.writeFileSync(file, support.runProgram(n).text);
    const server = await support.startServer();
    const otherServer = other ? await support.startServer(other) : null;
    // Frames as soon as there is something to draw, not at the display's
    // rate: the time to the frame painted is then the page's work alone.
    const browser = await support.launchChromium(['--disable-frame-rate-limit', '--disable-gpu-vsync']);
    try {
        const start = n + 10; // pass #1
        const watch = await openAt(browser, server.url + 'index.html', file, start);
        const before = otherServer ? await openAt(browser, otherServer.url + 'index.html', file, start) : null;
        const predict = await openAt(browser, server.url + 'index.html?mode=predict&steps=compares', file, start);
        await timed(predict, ['#next']); // the first question
        const times = { step: [], before: [], answer: [], question: [] };
        for (let k = 0; k < rounds; k++) {
            times.step.push(await timed(watch, ['#next']));
            if (before) {
                times.before.push(await timed(before, ['#next']));
            }
            times.answer.push(await timed(predict, ['#question [data-answer="yes"]']));
            times.question.push(await timed(predict, ['#next']));
        }
        const asked = await predict.$eval('#question', (q) => q.dataset.kind);
        if (asked !== 'exchange') {
            throw new Error('predict mode asked no exchange at the end, but "' + asked + '"');
        }
        console.log('N = ' + n + ', ' + rounds + ' rounds taken in turn, medians:');
        console.log('  a step in watch mode:                          ' + median(times.step).toFixed(2) + ' ms');
        if (before) {
            console.log('  a step in watch mode, the other viewer:        ' + median(times.before).toFixed(2) + ' ms');
        }
        console.log('  an answer, predict mode:                      ' + median(times.answer).toFixed(2) + ' ms');
        console.log('  the step to the next question, predict mode:   ' + median(times.question).toFixed(2) + ' ms');
        const both = times.answer.map((t, k) => t + times.question[k]);
        console.log('  the two together:                              ' + median(both).toFixed(2) + ' ms');

        for (const page of [watch, before, predict]) {
            if (page) {
                await page.close();
            }
        }
        const quizUrl = (url) => url + 'index.html?mode=predict&steps=compares';
        const mine = [];
        const others = [];
        for (let k = 0; k < SEQUENCES; k++) {
            mine.push(await answersInARow(browser, quizUrl(server.url), file, start));
            if (otherServer) {
                others.push(await answersInARow(browser, quizUrl(otherServer.url), file, start));
            }
        }
        console.log(ANSWERS + ' answers by Show me in a row, each listed as a mistake, ' + SEQUENCES + ' pages of each, medians:');
        describeAnswers('this viewer', mine);
        if (otherServer) {
            describeAnswers('the other viewer', others);
        }
    } finally {
        await browser.close();
        await server.close();
        if (otherServer) {
            await otherServer.close();
        }
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
