// The teacher's view of the room's answers, apart from the page: a row per
// student, the share right of each kind of question, and the stages most
// often missed, from the results bubblesort-class gives at
// /teacher/results.json (docs/page.md has their shape).
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');

    const Rules = globalThis.ResultRules || require('./result-rules.js');

    // Each kind of result, with its column's title: the questions' kinds,
    // and the growth series.
    const TITLES = {
        exchange: 'Exchange or not (compare steps)',
        'pass-swaps': 'Exchanges of a pass',
        'report-compares': 'Compares of a report',
        'report-swaps': 'Exchanges of a report',
        growth: 'How the counts grow',
    };
    const KINDS = [...Rules.QUESTION_KINDS, 'growth'].map((key) => ({ key, title: TITLES[key] }));
    const CHOICE_NAMES = Rules.CHOICES;
    const MISSED_SHOWN = 5;

    // One entry per student in the order of their first result: the latest
    // name they gave, else "student k", k their place in that order (so that
    // no label changes as others arrive); the latest score of each kind; and
    // the questions of their latest growth series.
    function students(results) {
        const byId = new Map();
        for (const result of results) {
            if (!byId.has(result.id)) {
                byId.set(result.id, { id: result.id, name: '', latest: {}, growth: null });
            }
            const student = byId.get(result.id);
            if (result.name !== '') {
                student.name = result.name;
            }
            student.latest[result.kind] = { right: result.right, asked: result.asked };
            if (result.kind === 'growth') {
                student.growth = result.questions;
            }
        }
        return [...byId.values()].map((student, index) => ({
            id: student.id,
            label: student.name || 'student ' + (index + 1),
            latest: student.latest,
            growth: student.growth,
        }));
    }

    // For each kind, the answers right of all asked, over every result.
    function shares(results) {
        return KINDS.map((kind) => {
            const ofKind = results.filter((result) => result.kind === kind.key);
            const right = ofKind.reduce((sum, result) => sum + result.right, 0);
            const asked = ofKind.reduce((sum, result) => sum + result.asked, 0);
            return { kind: kind.key, title: kind.title, right, asked, share: asked > 0 ? right / asked : null };
        });
    }

    // The stages most students missed, each the same question of the same
    // run (N, clock, sort, report, steps, stage, kind), with the answer most
    // of them gave there, each student's latest one counted; ties go to what
    // came first.
    function mostMissed(results, shown = MISSED_SHOWN) {
        const groups = new Map();
        for (const result of results) {
            for (const mistake of result.mistakes || []) {
                const place = [result.n, result.clock, result.sort, result.report, result.steps,
                    mistake.stage, result.kind];
                const key = JSON.stringify(place);
                if (!groups.has(key)) {
                    groups.set(key, { place, order: groups.size, answers: new Map() });
                }
                groups.get(key).answers.set(result.id, mistake.answer);
            }
        }
        return [...groups.values()]
            .sort((a, b) => b.answers.size - a.answers.size || a.order - b.order)
            .slice(0, shown)
            .map((group) => {
                const [n, clock, sort, report, steps, stage, kind] = group.place;
                return { n, clock, sort, report, steps, stage, kind, students: group.answers.size,
                    answer: mostCommon([...group.answers.values()]) };
            });
    }

    function mostCommon(values) {
        const counts = new Map();
        for (const value of values) {
            counts.set(value, (counts.get(value) || 0) + 1);
        }
        let best = null;
        for (const [value, count] of counts) {
            if (best === null || count > best.count) {
                best = { value, count };
            }
        }
        return best.value;
    }

    function scoreText(score) {
        return score ? score.right + ' of ' + score.asked : '';
    }

    function shareText(share) {
        return share.share === null ? 'none asked' :
            Math.round(share.share * 100) + ' % (' + share.right + ' of ' + share.asked + ')';
    }

    // "5 of 6 right; missed: random swaps (chose NLog(N))"
    function growthText(questions) {
        if (!questions) {
            return '';
        }
        const missed = questions.filter((question) => question.verdict !== 'right');
        const right = questions.length - missed.length + ' of ' + questions.length + ' right';
        if (missed.length === 0) {
            return right;
        }
        return right + '; missed: ' + missed.map((question) => question.report + ' ' + question.count +
            ' (chose ' + (CHOICE_NAMES[question.choice] || question.choice) + ')').join(', ');
    }

    // "N = 8, clock 1700000000, plain sort, worst report, pass steps"
    function runText(missed) {
        return 'N = ' + missed.n + ', clock ' + missed.clock + ', ' + missed.sort + ' sort, ' +
            missed.report + ' report, ' + (missed.steps === 'compares' ? 'compare' : 'pass') + ' steps';
    }

    function kindTitle(key) {
        const kind = KINDS.find((k) => k.key === key);
        return kind ? kind.title : key;
    }

    Shared.publish('TeacherFigures', {
        KINDS,
        MISSED_SHOWN,
        students,
        shares,
        mostMissed,
        scoreText,
        shareText,
        growthText,
        runText,
        kindTitle,
    }, typeof module === 'object' ? module : null);
})();
