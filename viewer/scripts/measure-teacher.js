// Times the teacher's view's rules over a simulated lesson: STUDENTS
// students (default 30) each sending an event a second for SECONDS seconds
// (default 3300, some 100,000 items; one question in a thousand held open
// 90 s), the view asking every 2 s for the
// items since its last request. Each poll is timed from the answer's JSON
// text to what the view draws from it: the items taken (RoomLog), the
// students with their states, the count of each state, the eight most
// missed and the spread of the first. Also timed: one poll of the whole
// lesson, as a view opened at its end makes, which is what every poll
// would cost a view that went over all the items each time. Each run is a
// fresh node process, the runs one after the other; prints each run's
// figures and the median of the runs'. Figures for bench/README.md, not a
// test.
//
//   node scripts/measure-teacher.js [--students N] [--seconds S] [--runs K]
'use strict';

const path = require('node:path');
const { spawnSync } = require('node:child_process');

const POLL_MS = 2000;
const START = 1767520000000;

function parseArguments(args) {
    const options = { students: 30, seconds: 3300, runs: 5, child: false };
    for (let k = 0; k < args.length; k++) {
        const value = Number(args[k + 1]);
        if (args[k] === '--students') {
            options.students = value;
        } else if (args[k] === '--seconds') {
            options.seconds = value;
        } else if (args[k] === '--runs') {
            options.runs = value;
        } else if (args[k] === '--child') {
            options.child = true;
            continue;
        } else {
            usage();
        }
        k += 1;
        if (!(value >= 1)) {
            usage();
        }
    }
    return options;
}

function usage() {
    process.stderr.write('usage: node measure-teacher.js [--students N] [--seconds S] [--runs K]\n');
    process.exit(2);
}

function median(values) {
    const sorted = values.slice().sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function percentile(values, share) {
    const sorted = values.slice().sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))];
}

// What the view reads of the room after each answer it takes.
function drawn(room) {
    const missed = room.mostMissed(8);
    return [room.students(), room.counts(), missed, missed.length > 0 ? room.spread(missed[0].key) : null];
}

function answerText(items, since, now) {
    return JSON.stringify({ log: 'lesson', since, count: since + items.length, now, class: 1, stuck: 60,
        room: 'http://192.168.1.20:8000/', link: 'http://192.168.1.20:8000/?n=8', items });
}

// In the child: one lesson, polled through, and then taken whole.
function child(options) {
    const RoomLog = require(path.join(__dirname, '..', 'logic', 'room-log.js'));
    const { lesson } = require(path.join(__dirname, '..', 'test', 'room-items.js'));
    const items = lesson({ students: options.students, seconds: options.seconds, start: START, seed: 1, holds: 0.001,
        everyoneStays: true });
    // The texts of the answers, made before the clock starts: the server's work.
    const polls = [];
    let from = 0;
    for (let now = START + POLL_MS; from < items.length || now <= START + options.seconds * 1000; now += POLL_MS) {
        let to = from;
        while (to < items.length && items[to].at < now) {
            to += 1;
        }
        polls.push(answerText(items.slice(from, to), from, now));
        from = to;
    }
    const room = RoomLog.createRoomLog();
    const times = [];
    for (const text of polls) {
        const start = performance.now();
        room.take(JSON.parse(text));
        drawn(room);
        times.push(performance.now() - start);
    }
    const whole = answerText(items, 0, START + options.seconds * 1000);
    const start = performance.now();
    const fresh = RoomLog.createRoomLog();
    fresh.take(JSON.parse(whole));
    drawn(fresh);
    const wholeMs = performance.now() - start;
    process.stdout.write(JSON.stringify({
        items: items.length, polls: polls.length, median: median(times), p95: percentile(times, 0.95),
        max: Math.max(...times), last: median(times.slice(-100)), wholeMs, wholeBytes: whole.length,
    }) + '\n');
}

function main() {
    const options = parseArguments(process.argv.slice(2));
    if (options.child) {
        child(options);
        return;
    }
    const runs = [];
    for (let run = 0; run < options.runs; run++) {
        const made = spawnSync(process.execPath, [__filename, '--child', '--students', String(options.students),
            '--seconds', String(options.seconds)], { encoding: 'utf8', maxBuffer: 1 << 30 });
        if (made.status !== 0) {
            throw new Error('run ' + (run + 1) + ' failed: ' + made.stderr);
        }
        const figures = JSON.parse(made.stdout);
        runs.push(figures);
        process.stdout.write('run ' + (run + 1) + ': ' + figures.items + ' items in ' + figures.polls + ' polls; per poll ' +
            'median ' + figures.median.toFixed(3) + ' ms, 95th percentile ' + figures.p95.toFixed(3) + ' ms, at most ' +
            figures.max.toFixed(1) + ' ms, the last 100 polls\' median ' + figures.last.toFixed(3) + ' ms; the whole lesson ' +
            'in one poll (' + (figures.wholeBytes / 1e6).toFixed(1) + ' MB) ' + figures.wholeMs.toFixed(0) + ' ms\n');
    }
    const of = (key, digits) => median(runs.map((figures) => figures[key])).toFixed(digits);
    process.stdout.write('median of ' + runs.length + ' runs: per poll ' + of('median', 3) + ' ms (95th percentile ' +
        of('p95', 3) + ' ms, at most ' + of('max', 1) + ' ms, the last 100 ' + of('last', 3) + ' ms); whole lesson ' +
        of('wholeMs', 0) + ' ms\n');
}

main();
