// What the page's timings share: the site opened from disk in headless
// Chromium, and a timer of one job the page starts on a click.
'use strict';

const path = require('node:path');
const { pathToFileURL } = require('node:url');
const support = require('../viewer/test/support.js');

// Runs `measure(page)` on the site's page, opened from disk at `viewport`.
async function withSitePage(site, viewport, measure) {
    const browser = await support.launchChromium();
    try {
        const page = await browser.newPage({ viewport });
        await page.goto(pathToFileURL(path.join(site, 'index.html')).href);
        return await measure(page);
    } finally {
        await browser.close();
    }
}

// Fills the `fields` (id -> value) and clicks `start`, then waits until the
// data-state of `watched` (an id; the body where null) is `done`, or one of
// `failed`, which rejects with the text of `message`. Resolves with the
// milliseconds from the click and the longest gap between two frames
// meanwhile; with `early` ({ id, attribute, value }), also the milliseconds
// to when that element's attribute first had that value (`earlyMs`, null if
// it never did).
function timeJob(page, job) {
    return page.evaluate(({ fields, start, watched, done, failed, message, early }) => new Promise((resolve, reject) => {
        const view = watched === null ? document.body : document.getElementById(watched);
        for (const [id, value] of Object.entries(fields)) {
            document.getElementById(id).value = value;
        }
        let last = 0;
        let longestGap = 0;
        let running = true;
        const frame = (time) => {
            if (last) {
                longestGap = Math.max(longestGap, time - last);
            }
            last = time;
            if (running) {
                requestAnimationFrame(frame);
            }
        };
        const begun = performance.now();
        let earlyMs = null;
        const earlyObserver = early ? new MutationObserver(() => {
            if (earlyMs === null && document.getElementById(early.id).getAttribute(early.attribute) === early.value) {
                earlyMs = performance.now() - begun;
            }
        }) : null;
        if (earlyObserver) {
            earlyObserver.observe(document.getElementById(early.id), { attributes: true, attributeFilter: [early.attribute] });
        }
        const observer = new MutationObserver(() => {
            const state = view.dataset.state;
            if (state === done || failed.includes(state)) {
                running = false;
                observer.disconnect();
                if (earlyObserver) {
                    earlyObserver.disconnect();
                }
                if (state !== done) {
                    reject(new Error(document.getElementById(message).textContent));
                    return;
                }
                resolve({ ms: performance.now() - begun, longestGap, earlyMs });
            }
        });
        observer.observe(view, { attributes: true, attributeFilter: ['data-state'] });
        requestAnimationFrame(frame);
        document.getElementById(start).click();
    }), job);
}

// The bytes of the page's JavaScript heap and of its array buffers.
async function usedMemory(session) {
    const usage = await session.send('Runtime.getHeapUsage');
    return usage.usedSize + (usage.backingStorageSize || 0);
}

// What the page's JavaScript keeps: its heap and array buffers after a
// forced collection.
async function keptMemory(page) {
    const session = await page.context().newCDPSession(page);
    try {
        await session.send('HeapProfiler.collectGarbage');
        return await usedMemory(session);
    } finally {
        await session.detach();
    }
}

function median(values) {
    const sorted = values.slice().sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

function range(values, digits) {
    return Math.min(...values).toFixed(digits) + ' to ' + Math.max(...values).toFixed(digits);
}

module.exports = { withSitePage, timeJob, usedMemory, keptMemory, median, range };
