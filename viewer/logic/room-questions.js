// The questions the class answered, from the answer items of
// /teacher/results.json taken one at a time in the log's order: each
// question with each student's latest answer there, the questions most
// missed, and for one question how many gave each answer and how many
// answers fit each misconception.
//
// A question is the same N, list, sort, report, steps, stage and kind,
// whatever the clock: two clocks give one list for the worst and best
// reports, and the class is asked about lists, not clocks. A growth series'
// question is also its count (compares or swaps), as a series asks both of
// each report. Missed is wrong or shown; shown is also counted apart.
//
// Each item costs the same whatever came before: the questions are kept in
// buckets by how many missed them (never more than the class's students),
// so the most missed are found without looking at every question.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const Rules = globalThis.ResultRules || require('./result-rules.js');

    function questionOf(item) {
        const growth = item.kind === 'growth';
        return {
            n: item.n,
            list: growth ? null : item.list,
            sort: growth ? null : item.sort,
            report: item.report,
            steps: growth ? null : item.steps,
            stage: growth ? null : item.stage,
            kind: item.kind,
            count: growth ? countOf(item.answer) : null,
        };
    }

    // A growth answer is "COUNT: CHOICE", as "compares: (N-1)²".
    function countOf(answer) {
        const colon = String(answer).indexOf(': ');
        return colon < 0 ? null : String(answer).slice(0, colon);
    }

    // What a student gave, told for its question: a growth answer without
    // the count, which its question already says.
    function givenOf(item) {
        const answer = String(item.answer);
        return item.kind === 'growth' && countOf(answer) !== null ? answer.slice(answer.indexOf(': ') + 2) : answer;
    }

    function keyOf(question) {
        return JSON.stringify([question.n, question.list, question.sort, question.report, question.steps, question.stage,
            question.kind, question.count]);
    }

    function isMissed(result) {
        return result === 'wrong' || result === 'shown';
    }

    function createQuestions() {
        const byKey = new Map();
        // byMissed[k]: the questions k students missed, in the order each
        // came to k (so that rows of equal count keep their places).
        const byMissed = [];

        function groupOf(item) {
            const question = questionOf(item);
            const key = keyOf(question);
            let group = byKey.get(key);
            if (!group) {
                group = { key, question, latest: new Map(), firstGiven: new Map(), wrong: 0, shown: 0 };
                byKey.set(key, group);
            }
            return group;
        }

        function tally(group, entry, step) {
            if (entry.result === 'wrong') {
                group.wrong += step;
            } else if (entry.result === 'shown') {
                group.shown += step;
            }
        }

        function rebucket(group, missedBefore) {
            const missed = group.wrong + group.shown;
            if (missed === missedBefore) {
                return;
            }
            if (missedBefore > 0) {
                byMissed[missedBefore].delete(group);
            }
            if (missed > 0) {
                while (byMissed.length <= missed) {
                    byMissed.push(new Set());
                }
                byMissed[missed].add(group);
            }
        }

        // Takes one item of the log; only answers count here.
        function add(item) {
            if (item.type !== 'answer') {
                return;
            }
            const group = groupOf(item);
            const entry = { answer: givenOf(item), result: item.result, misconception: item.misconception || '' };
            const missedBefore = group.wrong + group.shown;
            const before = group.latest.get(item.id);
            if (before) {
                tally(group, before, -1);
            }
            tally(group, entry, 1);
            group.latest.set(item.id, entry);
            if (entry.result !== 'shown' && !group.firstGiven.has(entry.answer)) {
                group.firstGiven.set(entry.answer, group.firstGiven.size);
            }
            rebucket(group, missedBefore);
        }

        function row(group) {
            return { key: group.key, question: group.question, missed: group.wrong + group.shown, wrong: group.wrong,
                shown: group.shown, answered: group.latest.size };
        }

        // The `limit` questions most missed, most first; of those missed by
        // as many, the one that came to it first.
        function mostMissed(limit) {
            const rows = [];
            for (let missed = byMissed.length - 1; missed > 0 && rows.length < limit; missed--) {
                for (const group of byMissed[missed]) {
                    rows.push(row(group));
                    if (rows.length === limit) {
                        break;
                    }
                }
            }
            return rows;
        }

        // For the question of `key`: how many students' latest answer there
        // is each answer (most given first, then the first given), the
        // shown counted apart (`shown`), and which answers are right: those
        // given with the result right. Null for a question no one answered.
        function spread(key) {
            const group = byKey.get(key);
            if (!group) {
                return null;
            }
            const counts = new Map();
            for (const entry of group.latest.values()) {
                if (entry.result === 'shown') {
                    continue;
                }
                const counted = counts.get(entry.answer) || { answer: entry.answer, students: 0, right: false };
                counted.students += 1;
                counted.right = counted.right || entry.result === 'right';
                counts.set(entry.answer, counted);
            }
            const answers = [...counts.values()].sort((a, b) => b.students - a.students ||
                group.firstGiven.get(a.answer) - group.firstGiven.get(b.answer));
            return { ...row(group), answers, misconceptions: misconceptionsOf(group) };
        }

        // How many students' latest answer fits each misconception (the
        // page's names for a wrong answer), in the order of their keys; the
        // keys no answer fits left out.
        function misconceptionsOf(group) {
            const counts = new Map();
            for (const entry of group.latest.values()) {
                for (const key of entry.misconception === '' ? [] : entry.misconception.split(' ')) {
                    counts.set(key, (counts.get(key) || 0) + 1);
                }
            }
            return Rules.MISCONCEPTIONS.filter((key) => counts.has(key)).map((key) => ({ key, students: counts.get(key) }));
        }

        return { add, mostMissed, spread, size: () => byKey.size };
    }

    Shared.publish('RoomQuestions', { createQuestions }, typeof module === 'object' ? module : null);
})();
