// The view's copy of the server's log under node: only the new items asked
// for and added, a new log or a log from 0 built anew, the states at the
// server's now, and a lesson added poll by poll the same as all at once.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const L = require('../logic/room-log.js');
const { open, answer, heartbeat, lesson } = require('./room-items.js');

const T = Date.UTC(2001, 0, 1);

function body(log, since, items, extra = {}) {
    return { log, since, count: since + items.length, now: T + 100000, class: 1, stuck: 60, room: 'http://10.0.0.2:8000/',
        link: 'http://10.0.0.2:8000/?n=8', items, ...extra };
}

test('each request asks for the items after those taken, of the log they came from', () => {
    const room = L.createRoomLog();
    assert.equal(room.query(), 'since=0&log=');
    assert.equal(room.take(body('a1b2', 0, [answer('a', T, 'right', 4), answer('b', T, 'wrong', 5)])), false);
    assert.equal(room.query(), 'since=2&log=a1b2');
    assert.equal(room.take(body('a1b2', 2, [answer('c', T, 'right', 4)])), false);
    assert.equal(room.query(), 'since=3&log=a1b2');
    assert.equal(room.take(body('a1b2', 3, [])), false);
    assert.deepEqual([room.taken(), room.answers(), room.studentCount()], [3, 3, 3]);
    assert.equal(room.query(), 'since=3&log=a1b2');
    // A log's id is sent as a query's value.
    room.take(body('a b&c', 0, []));
    assert.equal(room.query(), 'since=0&log=a%20b%26c');
});

test('what is dropped and built anew, and when', () => {
    const two = [answer('a', T, 'right', 4), answer('b', T, 'wrong', 5)];
    const cases = [
        // [what, the second answer, what it drops, the students after, the next query]
        ['the next items', body('L1', 2, [answer('c', T, 'right', 4)]), false, 3, 'since=3&log=L1'],
        ['another log, from 0', body('L2', 0, [answer('z', T, 'right', 4)]), true, 1, 'since=1&log=L2'],
        ['the same log from 0', body('L1', 0, [answer('z', T, 'right', 4)]), true, 1, 'since=1&log=L1'],
        ['another log, empty', body('L2', 0, []), true, 0, 'since=0&log=L2'],
        ['another log from its middle: asked for whole', body('L2', 5, [answer('z', T, 'right', 4)]), true, 0,
            'since=0&log='],
        ['another log where the first was left: asked for whole', body('L2', 2, [answer('z', T, 'right', 4)]), true, 0,
            'since=0&log='],
        ['the same log, not where it was left', body('L1', 1, [answer('z', T, 'right', 4)]), true, 0, 'since=0&log='],
    ];
    for (const [what, second, dropped, students, query] of cases) {
        const room = L.createRoomLog();
        room.take(body('L1', 0, two));
        assert.equal(room.take(second), dropped, what);
        assert.deepEqual([room.studentCount(), room.query()], [students, query], what);
    }
});

test('an answer that is not the room\'s is refused, and what was kept stays', () => {
    const room = L.createRoomLog();
    room.take(body('L1', 0, [answer('a', T, 'right', 4)]));
    for (const wrong of [null, [], {}, { ...body('L1', 1, []), items: null }, body(7, 1, []), body('L1', -1, []),
        body('L1', 1, [], { now: 'soon' })]) {
        assert.throws(() => room.take(wrong), /not the room's answers/, JSON.stringify(wrong));
    }
    assert.deepEqual([room.studentCount(), room.query()], [1, 'since=1&log=L1']);
});

test('states are worked out at the server\'s now, with its threshold', () => {
    const room = L.createRoomLog();
    assert.deepEqual(room.students(), []);
    room.take(body('L1', 0, [open('a', T), heartbeat('a', T + 40000), answer('b', T + 50000, 'right', 4)],
        { now: T + 59999, stuck: 60 }));
    assert.deepEqual(room.students().map((s) => s.state), ['answering', 'answering']);
    room.take(body('L1', 3, [], { now: T + 60000 }));
    assert.deepEqual(room.students().map((s) => s.state), ['stuck', 'answering']);
    assert.deepEqual(room.counts(), { finished: 0, away: 0, stuck: 1, answering: 1 });
    // The server's threshold.
    room.take(body('L1', 3, [], { now: T + 30000, stuck: 30 }));
    assert.deepEqual(room.students().map((s) => s.state), ['stuck', 'answering']);
    assert.deepEqual(room.server(), { now: T + 30000, stuck: 30, room: 'http://10.0.0.2:8000/',
        link: 'http://10.0.0.2:8000/?n=8', notice: null, class: 1 });
});

test('a lesson added poll by poll holds what it holds added at once', () => {
    const items = lesson({ students: 14, seconds: 400, start: T, seed: 7 });
    const whole = L.createRoomLog();
    whole.take(body('L1', 0, items, { now: T + 400000 }));
    const polled = L.createRoomLog();
    let taken = 0;
    // Polls of uneven sizes, as answers come in bursts.
    for (let k = 0; taken < items.length; k++) {
        const next = Math.min(items.length, taken + [1, 17, 60, 3, 250][k % 5]);
        polled.take(body('L1', taken, items.slice(taken, next), { now: T + 400000 }));
        taken = next;
    }
    assert.equal(polled.taken(), items.length);
    assert.deepEqual(polled.students(), whole.students());
    assert.deepEqual(polled.counts(), whole.counts());
    const missed = whole.mostMissed(1000);
    assert.ok(missed.length > 20, 'the lesson missed many questions');
    assert.deepEqual(polled.mostMissed(1000), missed);
    for (const row of missed) {
        assert.deepEqual(polled.spread(row.key), whole.spread(row.key));
    }
    // Every state is in the lesson at its end.
    assert.deepEqual(Object.values(whole.counts()).map((count) => count > 0), [true, true, true, true]);
});
