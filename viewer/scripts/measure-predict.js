// Measures, in headless Chromium, what predict mode costs at a compare step
// of a run of N (default 1000): the time the page takes, from the click to
// the stage drawn and laid out, for a step in watch mode, and for an answer
// (Yes) and the step to the next question in predict mode, taken in turn,
// each `rounds` times (default 21) in the random report's pass #1.
// Usage: BUBBLESORT=path/to/bubblesort node scripts/measure-predict.js [N] [rounds]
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

// Milliseconds from the clicks to the stage drawn and laid out: the page
// draws a stage in the click's own task, and the layout is forced here
// rather than left to the next frame.
function timed(page, names) {
    return page.evaluate((ids) => {
        const start = performance.now();
        for (const selector of ids) {
            document.querySelector(selector).click();
        }
        document.documentElement.getBoundingClientRect();
        return performance.now() - start;
    }, names);
}

async function main() {
    const n = Number(process.argv[2] || 1000);
    const rounds = Number(process.argv[3] || 21);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'measure-predict-'));
    const file = path.join(dir, 'run-' + n + '.txt');
    fs.writeFileSync(file, support.runProgram(n).text);
    const server = await support.startServer();
    const browser = await support.launchChromium();
    try {
        const start = n + 10; // pass #1
        const watch = await openAt(browser, server.url + 'index.html', file, start);
        const predict = await openAt(browser, server.url + 'index.html?mode=predict&steps=compares', file, start);
        await timed(predict, ['#next']); // the first question
        const times = { step: [], answer: [], question: [] };
        for (let k = 0; k < rounds; k++) {
            times.step.push(await timed(watch, ['#next']));
            times.answer.push(await timed(predict, ['#question [data-answer="yes"]']));
            times.question.push(await timed(predict, ['#next']));
        }
        const asked = await predict.$eval('#question', (q) => q.dataset.kind);
        if (asked !== 'exchange') {
            throw new Error('predict mode asked no exchange at the end, but "' + asked + '"');
        }
        console.log('N = ' + n + ', ' + rounds + ' rounds taken in turn, medians:');
        console.log('  a step in watch mode:                          ' + median(times.step).toFixed(2) + ' ms');
        console.log('  an answer, drawn in full, predict mode:        ' + median(times.answer).toFixed(2) + ' ms');
        console.log('  the step to the next question, predict mode:   ' + median(times.question).toFixed(2) + ' ms');
        const both = times.answer.map((t, k) => t + times.question[k]);
        console.log('  the two together:                              ' + median(both).toFixed(2) + ' ms');
    } finally {
        await browser.close();
        await server.close();
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
