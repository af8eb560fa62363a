// The teacher's view's copy of the server's log of the class, from the
// answers of /teacher/results.json?since=K&log=L: each answer adds the items
// after those already taken, or, when the server's log is another (a restart,
// a new class, the file changed) or starts again at 0, the view drops what it
// had and builds it anew. What it holds is read through RoomStudents and
// RoomQuestions, at the server's `now` of the latest answer.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');

    const RoomStudents = globalThis.RoomStudents || require('./room-students.js');

    const RoomQuestions = globalThis.RoomQuestions || require('./room-questions.js');

    // The server says how long a question open makes a student stuck; this
    // until it has.
    const STUCK_SECONDS = 60;

    function emptyLog() {
        return { log: null, taken: 0, answers: 0, students: RoomStudents.createStudents(),
            questions: RoomQuestions.createQuestions() };
    }

    function isAnswer(body) {
        return body !== null && typeof body === 'object' && typeof body.log === 'string' &&
            Number.isInteger(body.since) && body.since >= 0 && Array.isArray(body.items) && Number.isFinite(body.now);
    }

    function createRoomLog() {
        let kept = emptyLog();
        let server = { now: null, stuck: STUCK_SECONDS, room: null, link: null, notice: null, class: null };

        // The query of the next request: the items after those taken, of the
        // log they came from.
        function query() {
            return 'since=' + kept.taken + '&log=' + encodeURIComponent(kept.log === null ? '' : kept.log);
        }

        // Takes an answer of results.json. Returns true when items taken
        // before were dropped, else false.
        function take(body) {
            if (!isAnswer(body)) {
                throw new Error('the server\'s answer is not the room\'s answers');
            }
            const follows = body.log === kept.log && body.since === kept.taken && body.since > 0;
            const dropped = !follows && kept.taken > 0;
            if (!follows) {
                kept = emptyLog();
                // Items from the middle of a log not held cannot be added to
                // nothing: the next request asks for that log whole.
                if (body.since !== 0) {
                    return dropped;
                }
                kept.log = body.log;
            }
            for (const item of body.items) {
                kept.students.add(item);
                kept.questions.add(item);
                if (item.type === 'answer') {
                    kept.answers += 1;
                }
            }
            kept.taken = body.since + body.items.length;
            server = {
                now: body.now,
                stuck: Number.isFinite(body.stuck) && body.stuck > 0 ? body.stuck : STUCK_SECONDS,
                room: body.room || null,
                link: body.link || null,
                notice: body.notice || null,
                class: Number.isInteger(body.class) ? body.class : null,
            };
            return dropped;
        }

        // Drops everything: the next request asks for the log whole.
        function restart() {
            kept = emptyLog();
        }

        return {
            query,
            take,
            restart,
            server: () => server,
            taken: () => kept.taken,
            answers: () => kept.answers,
            studentCount: () => kept.students.size(),
            students: () => (server.now === null ? [] : kept.students.list(server.now, server.stuck)),
            counts: () => kept.students.counts(server.now === null ? 0 : server.now, server.stuck),
            mostMissed: (limit) => kept.questions.mostMissed(limit),
            spread: (key) => kept.questions.spread(key),
        };
    }

    Shared.publish('RoomLog', { STUCK_SECONDS, createRoomLog }, typeof module === 'object' ? module : null);
})();
