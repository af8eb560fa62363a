// Items of /teacher/results.json as the server gives them, for the tests of
// the teacher's view and its benchmark: one of each type, and a lesson of
// students answering, made from a seed.
'use strict';

const RUN = { n: 8, clock: 1700000000, list: '0123456789abcdef', sort: 'plain', report: 'worst', steps: 'passes' };
const QUESTION = { ...RUN, stage: 3, kind: 'pass-swaps' };

function open(id, at, question = {}, name = '') {
    return { type: 'open', at, id, name, seq: 0, ...QUESTION, ...question };
}

// An answer of `result` (right, wrong or shown), "shown" its answer when shown.
function answer(id, at, result, given, question = {}, name = '') {
    return { type: 'answer', at, id, name, seq: 0, ...QUESTION, misconception: '', ...question,
        answer: result === 'shown' ? 'shown' : String(given), result, seconds: 1 };
}

function heartbeat(id, at, name = '') {
    return { type: 'heartbeat', at, id, name, seq: 0 };
}

function end(id, at, report, reports = 3, run = {}, name = '') {
    return { type: 'end', at, id, name, seq: 0, ...RUN, report, ...run, reports };
}

// One growth row as the server gives it from the file.
function growthRow(id, at, report, count, choice, verdict, largest = 1024, name = '') {
    return { type: 'answer', at, id, name, seq: 0, n: largest, clock: 1700000000, list: null, sort: null, report,
        steps: null, stage: null, kind: 'growth', answer: count + ': ' + choice, result: verdict, misconception: '', seconds: null };
}

// A small generator of numbers from `seed`, the same each time.
function seeded(seed) {
    let state = seed >>> 0;
    return () => {
        state = (state * 1664525 + 1013904223) >>> 0;
        return state / 4294967296;
    };
}

// A lesson of `students` students, each sending an event every second for
// `seconds` seconds from `start` (ms): questions opened, answered right,
// wrong or shown a second or so later, now and then (a share `holds` of
// the questions) a question held open 90 s with heartbeats alone; unless `everyoneStays`, every seventh student
// from the fourth leaves before the end, and from the seventh stops after a
// run's three reports.
// Some students are on random lists of their own. The items in the log's
// order, each `at` on the server's clock.
function lesson({ students = 30, seconds = 3300, start = 1767520000000, seed = 1, holds = 0.01,
    everyoneStays = false } = {}) {
    const random = seeded(seed);
    const kinds = ['exchange', 'pass-swaps', 'report-compares', 'report-swaps'];
    const reports = ['worst', 'random', 'best'];
    const people = [];
    for (let k = 0; k < students; k++) {
        people.push({ id: 'student' + k, name: k % 3 === 0 ? '' : 'Name ' + k, open: null, heldUntil: 0, stage: 0,
            report: 0, clock: 1700000000 + (k % 5), seq: 0, leaves: k % 7 === 3 && !everyoneStays ? seconds * 0.8 : Infinity,
            stopsAfterRun: k % 7 === 6 && !everyoneStays, done: false });
    }
    const items = [];
    const send = (person, item) => items.push({ ...item, seq: ++person.seq });
    for (let second = 0; second < seconds; second++) {
        for (const [place, person] of people.entries()) {
            const at = start + second * 1000 + Math.floor(place * 1000 / students);
            if (person.done || second >= person.leaves) {
                continue;
            }
            if (second < person.heldUntil) {
                if (second % 20 === 0) {
                    send(person, heartbeat(person.id, at, person.name));
                }
                continue;
            }
            const report = reports[person.report % 3];
            const question = { n: 8, clock: person.clock, list: report === 'random' ? 'ab' + String(person.clock).padStart(14, '0') : RUN.list,
                sort: 'plain', report, steps: person.report % 2 ? 'compares' : 'passes', stage: person.stage,
                kind: kinds[person.stage % kinds.length] };
            if (person.open === null) {
                person.open = question;
                send(person, open(person.id, at, question, person.name));
                if (random() < holds) {
                    person.heldUntil = second + 90;
                }
                continue;
            }
            if (random() < 0.2) {
                send(person, heartbeat(person.id, at, person.name));
                continue;
            }
            const roll = random();
            const result = roll < 0.6 ? 'right' : roll < 0.85 ? 'wrong' : 'shown';
            const given = result === 'right' ? person.stage : person.stage + 1 + Math.floor(random() * 3);
            send(person, answer(person.id, at, result, given, person.open, person.name));
            person.open = null;
            person.stage += 1;
            if (person.stage > 20) {
                send(person, end(person.id, at, report, 3, person.open || question, person.name));
                person.stage = 0;
                person.report += 1;
                // Three reports done: another run, or the end of the lesson.
                if (person.report % 3 === 0) {
                    person.clock += 100;
                    person.done = person.stopsAfterRun;
                }
            }
        }
    }
    return items;
}

module.exports = { RUN, QUESTION, open, answer, heartbeat, end, growthRow, lesson };
