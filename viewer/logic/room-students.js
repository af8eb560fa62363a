// The students of the class, from the items of /teacher/results.json taken
// one at a time in the log's order: each one's name, where the student is,
// the score of each kind, and the state the teacher sees (finished, away,
// stuck, answering). Each item costs the same whatever came before, so the
// teacher's view keeps up with a whole lesson by adding the new items of
// each poll; the states are worked out at the server's `now`, never at the
// browser's clock, which may differ from the server's.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');

    const Rules = globalThis.ResultRules || require('./result-rules.js');

    // The states, in the order the first that holds is taken.
    const STATES = ['finished', 'away', 'stuck', 'answering'];
    const KINDS = [...Rules.QUESTION_KINDS, 'growth'];
    // No event for this long, and the student is away.
    const AWAY_MS = 60000;

    function emptyScores() {
        const scores = {};
        for (const kind of KINDS) {
            scores[kind] = { right: 0, wrong: 0, shown: 0 };
        }
        return scores;
    }

    function copyScores(scores) {
        const copy = {};
        for (const kind of KINDS) {
            copy[kind] = { ...scores[kind] };
        }
        return copy;
    }

    // The run an item belongs to, when it belongs to one of a report's
    // (a growth series' answers stand apart from the runs).
    function runOf(item) {
        if (item.type === 'open' || item.type === 'end' || (item.type === 'answer' && item.kind !== 'growth')) {
            return item.n + ' ' + item.clock + ' ' + item.sort;
        }
        return null;
    }

    function createStudents() {
        const byId = new Map();

        function studentOf(item) {
            let student = byId.get(item.id);
            if (!student) {
                student = {
                    id: item.id,
                    place: byId.size + 1,
                    name: '',
                    lastAt: item.at,
                    // When the question open now was opened; null when none is.
                    openedAt: null,
                    run: null,
                    endedReports: new Set(),
                    reports: null,
                    where: null,
                    scores: emptyScores(),
                };
                byId.set(item.id, student);
            }
            return student;
        }

        function followRun(student, item) {
            const run = runOf(item);
            if (run === null) {
                return;
            }
            if (run !== student.run) {
                student.run = run;
                student.endedReports = new Set();
                student.reports = null;
            }
            student.where = { report: item.report, steps: item.steps, stage: item.type === 'end' ? null : item.stage };
        }

        function add(item) {
            const student = studentOf(item);
            if (item.name) {
                student.name = item.name;
            }
            student.lastAt = Math.max(student.lastAt, item.at);
            followRun(student, item);
            if (item.type === 'open') {
                student.openedAt = item.at;
            } else if (item.type === 'heartbeat') {
                // A heartbeat is sent only while a question is open; when its
                // opening is not in the log (a server started again keeps no
                // openings), the question is open since this heartbeat at least.
                if (student.openedAt === null) {
                    student.openedAt = item.at;
                }
            } else if (item.type === 'answer') {
                if (item.kind !== 'growth') {
                    student.openedAt = null;
                }
                const score = student.scores[item.kind];
                if (score && Object.prototype.hasOwnProperty.call(score, item.result)) {
                    score[item.result] += 1;
                }
            } else if (item.type === 'end') {
                student.openedAt = null;
                student.endedReports.add(item.report);
                student.reports = item.reports;
            }
        }

        // The first state of STATES that holds for `student` at `now` (ms),
        // a question open `stuckSeconds` making the student stuck.
        function stateOf(student, now, stuckSeconds) {
            if (student.reports !== null && student.endedReports.size >= student.reports) {
                return 'finished';
            }
            if (now - student.lastAt >= AWAY_MS) {
                return 'away';
            }
            if (student.openedAt !== null && now - student.openedAt >= stuckSeconds * 1000) {
                return 'stuck';
            }
            return 'answering';
        }

        // Every student at `now`: the stuck first, then the others, each
        // group in the order of their first event.
        function list(now, stuckSeconds) {
            const all = [...byId.values()].map((student) => ({
                id: student.id,
                label: student.name || 'student ' + student.place,
                state: stateOf(student, now, stuckSeconds),
                where: student.where,
                scores: copyScores(student.scores),
            }));
            return [...all.filter((s) => s.state === 'stuck'), ...all.filter((s) => s.state !== 'stuck')];
        }

        // How many students are in each state at `now`.
        function counts(now, stuckSeconds) {
            const counted = {};
            for (const state of STATES) {
                counted[state] = 0;
            }
            for (const student of byId.values()) {
                counted[stateOf(student, now, stuckSeconds)] += 1;
            }
            return counted;
        }

        return { add, list, counts, size: () => byId.size };
    }

    Shared.publish('RoomStudents', { STATES, KINDS, AWAY_MS, createStudents },
        typeof module === 'object' ? module : null);
})();
