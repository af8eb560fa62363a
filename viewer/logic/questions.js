// Predict mode's questions, with no DOM: what is asked at each stage of a
// run, the right answer, the feedback, which stages are shown, and the
// score. The answers come from the run's own printed lines only: a compare's
// outcome from the page's replay of it (checked against the printed lists),
// a pass's exchanges as the difference of two printed swap counts, a
// report's totals from its summary. question-view.js shows what this decides;
// app.js wires the two to the stepping.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const PassByHand = globalThis.PassByHand || require('./pass-by-hand.js');
    const CodeOrder = globalThis.CodeOrder || require('./code-order.js');
    const plural = Shared.plural;

    // The kinds of question, as a result names them to the server.
    const KINDS = (globalThis.ResultRules || require('./result-rules.js')).QUESTION_KINDS;
    // What each kind asks, in the score's words.
    const KIND_NAMES = {
        exchange: 'exchange or not, at a compare',
        'pass-swaps': 'exchanges of a pass',
        'report-compares': 'compares of a report',
        'report-swaps': 'exchanges of a report',
        'pass-list': 'a pass made by hand',
        'order-code': 'the pass put in order',
    };
    // The kinds asked when a link names none: those the page asked before
    // the pass was made by hand or put in order.
    const DEFAULT_KINDS = ['exchange', 'pass-swaps', 'report-compares', 'report-swaps'];
    // The kinds whose answer the student makes (an arrangement checked as a
    // whole) rather than says.
    const MADE = ['pass-list', 'order-code'];

    const VERDICTS = { right: 'Right', wrong: 'Not this time', shown: 'Here is the answer' };

    // Disjoint, sorted ranges of whole numbers: the stages of one kind shown.
    // A jump to the end of a run of N = 3000 shows millions of compares.
    class Ranges {
        constructor() {
            this.list = []; // [from, to] pairs, to included, apart by at least one
        }

        add(from, to) {
            const kept = [];
            let low = Math.min(from, to);
            let high = Math.max(from, to);
            // Ranges that touch merge as well as ranges that overlap: has()
            // would be as right without, but stages stepped through one by
            // one then stay one range instead of one each.
            for (const [a, b] of this.list) {
                if (b < low - 1 || a > high + 1) {
                    kept.push([a, b]);
                } else {
                    low = Math.min(low, a);
                    high = Math.max(high, b);
                }
            }
            kept.push([low, high]);
            kept.sort((x, y) => x[0] - y[0]);
            this.list = kept;
        }

        has(k) {
            let low = 0;
            let high = this.list.length - 1;
            while (low <= high) {
                const middle = (low + high) >> 1;
                const [a, b] = this.list[middle];
                if (k < a) {
                    high = middle - 1;
                } else if (k > b) {
                    low = middle + 1;
                } else {
                    return true;
                }
            }
            return false;
        }
    }

    // A whole number typed as an answer, or null.
    function parseCount(text) {
        const trimmed = String(text).trim();
        return /^\d{1,15}$/.test(trimmed) ? Number(trimmed) : null;
    }

    function phraseOf(report) {
        const known = Shared.REPORTS.find((r) => r.key === report.key);
        return known ? 'The ' + known.phrase + ' report' : 'The report ' + report.title;
    }

    // ---- What each question says ----

    function exchangeQuestion(code, step) {
        const j = step.j + code.jFromLeft;
        return {
            text: 'Will lines ' + code.lines.test + '–' + code.lines.swap + ' exchange ' + code.left + ' and ' + code.right + '?',
            detail: (code.place || 'j') + ' = ' + j + ', ' + code.left + ' = ' + step.left + ', ' + code.right + ' = ' + step.right,
            pair: { at: step.j, left: step.left, right: step.right },
        };
    }

    // Why the compare went as it did, true for the run's sort.
    function exchangeReason(code, step) {
        const test = code.greater;
        if (step.exchanged) {
            return 'a[' + step.j + '] = ' + step.left + ' ' + test + ' a[' + (step.j + 1) + '] = ' + step.right + ', so lines ' +
                code.lines.swapCount + ' and ' + code.lines.swap + ' count the exchange and make it.';
        }
        return step.left + ' ' + test + ' ' + step.right + ' is false, so the if\'s body is skipped.';
    }

    function passSentence(pass, before, after) {
        return 'Pass #' + pass + ' made ' + plural(after - before, 'exchange') + ': swapCount went from ' + before + ' to ' + after + '.';
    }

    function reportSentence(report, kind) {
        const compares = kind === 'report-compares';
        const total = compares ? report.summary.compares : report.summary.swaps;
        return phraseOf(report) + ' made ' + plural(total, compares ? 'compare' : 'exchange') + ' in all: its summary says "Number of ' +
            (compares ? 'compares' : 'swaps') + ' = ' + total + '".';
    }

    // The feedback on a pass made or put in order: what differs first, then
    // the pass itself.
    function madeFeedback(result, why, reason) {
        return VERDICTS[result] + '. ' + (result === 'wrong' ? why + ' ' : '') + reason;
    }

    function feedbackText(kind, result, reason, said) {
        if (kind === 'exchange') {
            return VERDICTS[result] + ': ' + reason;
        }
        if (result === 'wrong') {
            return VERDICTS.wrong + ': you said ' + said + '. ' + reason;
        }
        return VERDICTS[result] + '. ' + reason;
    }

    // ---- A run's questions ----

    // `run`, plain data the page has once a run is read:
    //   reports: [{ key (#report's value), title, count (N),
    //     stages: [{ kind: 'incoming' | 'pass' | 'sorted', pass, compares, swaps }],
    //       the pass steps as printed, counts after each,
    //     summary: { compares, swaps } or null }];
    //   code: for the compare questions, the run's sort's code as the panel
    //     shows it (pass-code.js): the names of the pair, `left` and `right`
    //     ('a[j]' and 'a[j + 1]', or 'a[j - 1]' and 'a[j]'), `greater`, the
    //     if's test ('>' or '>='), `jFromLeft`, j less the pair's left place,
    //     and `lines`, { test, swapCount, swap }, the line numbers of the if,
    //     ++swapCount and the exchange; null for a sort whose compares the
    //     page cannot replay;
    //   cut: whether the run was stopped or is cut short;
    //   kinds: the kinds asked (DEFAULT_KINDS when not given);
    //   sort: the run's sort's key, for the pass made by hand and put in
    //     order; seed: a text the run gives (its clock value, or its
    //     incoming list's digest), which shuffles the lines put in order
    //     the same way each time the run is opened;
    //   each report's list(k): the list of stage k, for the pass by hand.
    //   misconception: optional, (question, said, right) giving what a
    //     wrong answer fits, { keys, text }, or null (misconceptions.js's
    //     namer).
    // A place is { report (key), steps: 'passes' | 'compares', stage }.
    function createQuiz(run) {
        const reports = new Map();
        for (const report of run.reports) {
            const lastPass = report.stages.length - 1 - (report.stages.length > 1 && report.stages[report.stages.length - 1].kind === 'sorted' ? 1 : 0);
            reports.set(report.key, {
                report,
                lastPass, // the pass stage of the last pass read
                compareAt: report.stages.map((stage) => stage.compares), // pass stage s ends at compare stage compareAt[s]
                shown: { passes: new Ranges(), compares: new Ranges() },
                asked: { 'report-compares': false, 'report-swaps': false },
            });
        }
        const predictable = run.reports.some((report) => report.count >= 2);
        const code = run.code || null;
        const kinds = new Set(run.kinds || DEFAULT_KINDS);
        let orderAnswered = false; // order-code is asked once a run
        const score = { right: 0, asked: 0, kinds: Object.fromEntries(KINDS.map((kind) => [kind, { right: 0, asked: 0 }])) };
        const mistakes = [];
        // What each report was asked since its predictions last ended, by
        // step kind: the page hands it on when they end (takePredictions).
        const tallies = new Map();
        let place = null;
        let open = null; // { question, answer, reason, record }

        function entry(key) {
            const found = reports.get(key);
            if (!found) {
                throw new Error('no report ' + key + ' in this run');
            }
            return found;
        }

        // The pass stage whose end is compare stage k, or -1. The pass
        // stages are 1 to lastPass; stage 0 is the incoming list.
        function passEndingAt(at, k) {
            let low = 1;
            let high = at.lastPass;
            while (low <= high) {
                const middle = (low + high) >> 1;
                const c = at.compareAt[middle];
                if (c === k) {
                    return middle;
                }
                if (c < k) {
                    low = middle + 1;
                } else {
                    high = middle - 1;
                }
            }
            return -1;
        }

        // A stage is shown when it was answered or passed by a jump, in
        // either step kind: pass stage s is compare stage compareAt[s].
        function isShown(where) {
            const at = entry(where.report);
            const k = where.stage;
            if (k === 0) {
                return true;
            }
            if (where.steps === 'passes') {
                return at.shown.passes.has(k) || (k <= at.lastPass && at.shown.compares.has(at.compareAt[k])) ||
                    (k > at.lastPass && isShown({ report: where.report, steps: 'passes', stage: at.lastPass }));
            }
            if (at.shown.compares.has(k)) {
                return true;
            }
            const s = passEndingAt(at, k);
            return s > 0 && at.shown.passes.has(s);
        }

        // The sorted list is the list after the last pass: showing it shows that.
        function markShown(where, from) {
            const at = entry(where.report);
            const start = from === undefined ? where.stage : from;
            const passesPast = where.steps === 'passes' && where.stage > at.lastPass;
            at.shown[where.steps].add(passesPast ? Math.min(start, at.lastPass) : start, where.stage);
        }

        // Whether reaching `where` by a step would ask there.
        function asksAt(where) {
            const at = entry(where.report);
            if (at.report.count < 2 || isShown(where)) {
                return false;
            }
            if (where.steps === 'passes') {
                return passKind(at) !== null && where.stage <= at.lastPass;
            }
            return kinds.has('exchange') && code !== null && where.stage <= at.compareAt[at.lastPass];
        }

        // What a pass step of the report asks: the pass made by hand, up to
        // the N its row of buttons takes, in place of its exchanges counted.
        function passKind(at) {
            if (kinds.has('pass-list') && at.report.count <= PassByHand.MOST) {
                return 'pass-list';
            }
            return kinds.has('pass-swaps') ? 'pass-swaps' : null;
        }

        function reportQuestion(at, kind) {
            if (kind === 'order-code') {
                return orderQuestion(at);
            }
            const compares = kind === 'report-compares';
            return {
                question: {
                    kind,
                    place: { ...place, stage: 0 },
                    text: 'How many ' + (compares ? 'compares' : 'exchanges') + ' will this report make in all?',
                    detail: at.report.title + ' N = ' + at.report.count,
                },
                answer: compares ? at.report.summary.compares : at.report.summary.swaps,
                reason: reportSentence(at.report, kind),
                report: at,
            };
        }

        // The report questions not yet asked, while the report's end is
        // unseen: a report with a summary, at N of 2 or more; before them,
        // once a run, its pass put in order, unless `orderLeft` out.
        function nextReportKind(at, orderLeft) {
            if (!orderLeft && kinds.has('order-code') && !orderAnswered && at.report.count >= 2) {
                return 'order-code';
            }
            if (!at.report.summary || at.report.count < 2 || isShown({ report: at.report.key, steps: 'passes', stage: at.lastPass })) {
                return null;
            }
            return ['report-compares', 'report-swaps'].find((k) => kinds.has(k) && !at.asked[k]) || null;
        }

        function nextReportQuestion(at) {
            const kind = nextReportKind(at);
            return kind ? reportQuestion(at, kind) : null;
        }

        // The pass before stage k made by hand: graded on its exchanges where
        // the compares are replayed, else on the list it makes.
        function passListQuestion(at, k) {
            const stages = at.report.stages;
            const pass = stages[k].pass;
            const backward = code !== null && code.jFromLeft === 1;
            const before = at.report.list(k - 1);
            const work = PassByHand.start(before, backward);
            const compares = code === null ? null : PassByHand.passCompares(before, run.sort, stages[k].compares - stages[k - 1].compares);
            return {
                question: { kind: 'pass-list', place: { ...place }, text: 'Make pass #' + pass + ': exchange the neighbours the pass exchanges.',
                    detail: backward ? 'Each value\'s button j exchanges a[j - 1] and a[j]: it and the value to its left.'
                        : 'Each value\'s button j exchanges a[j] and a[j + 1]: it and the value to its right.' },
                work,
                answer: compares ? compares.filter((step) => step.exchanged).map((step) => step.place).join(' ') : null,
                grade: () => (compares ? PassByHand.gradeExchanges(work, compares, code.greater) : PassByHand.gradeList(work, at.report.list(k))),
                said: () => PassByHand.answerText(work),
                reason: passSentence(pass, stages[k - 1].swaps, stages[k].swaps),
            };
        }

        // The run's sort's pass put in order: asked at stage 0 of the report
        // shown, before its own questions.
        function orderQuestion(at) {
            const work = CodeOrder.start(run.sort, CodeOrder.seedOf(run.seed || ''));
            return {
                question: { kind: 'order-code', place: { ...place, stage: 0 }, text: 'Put the pass in order: set aside the two lines of other sorts\' passes.',
                    detail: 'The lines of the sort\'s loops in main.cpp, shuffled, with two lines that are not this pass\'s.' },
                work,
                answer: null,
                grade: () => CodeOrder.check(work),
                said: () => CodeOrder.answerText(work),
                reason: CodeOrder.reason(work),
                report: at,
            };
        }

        function stageQuestion(at, step) {
            const k = place.stage;
            if (place.steps === 'passes' && passKind(at) === 'pass-list') {
                return passListQuestion(at, k);
            }
            if (place.steps === 'passes') {
                const before = at.report.stages[k - 1].swaps;
                const after = at.report.stages[k].swaps;
                const pass = at.report.stages[k].pass;
                return {
                    question: { kind: 'pass-swaps', place: { ...place }, text: 'How many exchanges will pass #' + pass + ' make?',
                        detail: 'swapCount = ' + before + ' before it.' },
                    answer: after - before,
                    reason: passSentence(pass, before, after),
                };
            }
            if (!step) {
                throw new Error('a compare stage is asked about with its replay');
            }
            return {
                question: { kind: 'exchange', place: { ...place }, ...exchangeQuestion(code, step) },
                answer: step.exchanged ? 'yes' : 'no',
                reason: exchangeReason(code, step),
            };
        }

        function opened(asked) {
            open = asked;
            return asked ? asked.question : null;
        }

        // The page arrives at `where`, by `how`:
        //   'step': Step ▶, →, or Play, one stage on;
        //   'jump': Last », the Stage slider, Pass ▶▶ in compare steps: the
        //     stages passed are shown;
        //   'mistake': a mistake's button, a jump to its stage;
        //   'back': ◀ Back, « First, ◀◀ Pass: shows, asks nothing;
        //   'switch': the step kind changed (placeAfterSwitch tells where);
        //   'open': the report shown, the run's first or another chosen.
        // `step`, for a compare stage reached by a step: the page's replay of
        // it, { pass, j (the pair's left place), left, right, exchanged }.
        // Returns the question now open, or null.
        function arrive(where, how, step) {
            const before = place;
            const pending = open;
            open = null;
            place = { report: where.report, steps: where.steps, stage: where.stage };
            const at = entry(place.report);
            if (!predictable) {
                return null;
            }
            if (how === 'step') {
                if (asksAt(place)) {
                    return opened(stageQuestion(at, step));
                }
                markShown(place);
                return null;
            }
            // A jump on shows the stages it passes; one back (a mistake's
            // button behind the stage shown) passes none, and a question
            // left open on the way stays to be asked.
            const passed = before && before.report === place.report && before.steps === place.steps && before.stage < place.stage;
            if ((how === 'jump' || how === 'mistake') && passed) {
                markShown(place, before.stage);
            } else {
                markShown(place);
            }
            if (place.stage !== 0) {
                return null;
            }
            // A report question left open by a change of step kind stays open.
            if (how === 'switch' && pending && pending.report === at) {
                if (pending.question.kind === 'order-code') {
                    return opened({ ...pending, question: { ...pending.question, place: { ...place, stage: 0 } } });
                }
                return opened(reportQuestion(at, pending.question.kind));
            }
            return how === 'open' ? opened(nextReportQuestion(at)) : null;
        }

        // `why`, for a made answer that is wrong: what in it differs.
        function record(result, said, why) {
            const { question, answer, reason } = open;
            const kind = question.kind;
            // What a wrong answer fits (misconceptions.js), told after the reason.
            const named = result === 'wrong' && run.misconception ? run.misconception(question, said, answer) : null;
            const feedback = {
                kind,
                place: question.place,
                correct: result === 'right',
                shown: result === 'shown',
                answer,
                text: (MADE.includes(kind) ? madeFeedback(result, why, reason) : feedbackText(kind, result, reason, said)) + (named ? ' ' + named.text : ''),
                misconception: named ? named.keys.join(' ') : '',
            };
            const tally = tallyOf(question.place);
            score.asked++;
            score.kinds[kind].asked++;
            tally.kinds[kind].asked++;
            const given = result === 'shown' ? 'shown' : said;
            if (result === 'right') {
                score.right++;
                score.kinds[kind].right++;
                tally.kinds[kind].right++;
            } else {
                const steps = question.place.steps === 'passes' ? 'pass steps' : 'compare steps';
                mistakes.push({ ...question.place, kind, result, answer: given, question: question.text, feedback,
                    label: entry(question.place.report).report.title + ' ' + steps + ', stage ' + question.place.stage + ': ' + question.text });
                tally.mistakes.push({ stage: question.place.stage, kind, answer: given });
            }
            const at = open.report;
            if (kind === 'order-code') {
                orderAnswered = true;
            } else if (at) {
                at.asked[kind] = true;
            } else {
                markShown(question.place);
            }
            open = at ? nextReportQuestion(at) : null;
            return { feedback, next: open ? open.question : null,
                given: { kind, place: { ...question.place }, answer: given, result, misconception: feedback.misconception } };
        }

        function tallyOf(where) {
            const key = where.report + ' ' + where.steps;
            if (!tallies.has(key)) {
                tallies.set(key, { report: where.report, steps: where.steps,
                    kinds: Object.fromEntries(KINDS.map((kind) => [kind, { right: 0, asked: 0 }])), mistakes: [] });
            }
            return tallies.get(key);
        }

        // A report's predictions since they last ended, one for each step
        // kind that asked something: { report, steps, scores (the kinds
        // asked, each { right, asked }), mistakes ({ stage, kind, answer },
        // answer 'yes', 'no', the number said or 'shown'), in the order
        // given }; they end here, and what follows starts afresh.
        function takePredictions(key) {
            const taken = [];
            for (const steps of ['passes', 'compares']) {
                const tally = tallies.get(key + ' ' + steps);
                tallies.delete(key + ' ' + steps);
                if (!tally) {
                    continue;
                }
                const scores = {};
                for (const kind of KINDS) {
                    if (tally.kinds[kind].asked > 0) {
                        scores[kind] = { ...tally.kinds[kind] };
                    }
                }
                taken.push({ report: key, steps, scores, mistakes: tally.mistakes });
            }
            return taken;
        }

        // The open question answered: 'yes' or 'no' for an exchange, the
        // text typed for a count. Returns { feedback, next, given } (next:
        // the question that follows at once, or null; given: the answer as
        // the room's answers name it, { kind, place, answer ('yes', 'no',
        // the number said or 'shown'), result ('right', 'wrong' or
        // 'shown'), misconception (the keys the answer fits, joined by
        // spaces, '' for none) }), or { problem } for an answer that is
        // not one, which counts nothing.
        function answer(value) {
            if (!open) {
                return null;
            }
            if (MADE.includes(open.question.kind)) {
                const graded = open.grade();
                return record(graded.right ? 'right' : 'wrong', open.said(), graded.why);
            }
            if (open.question.kind === 'exchange') {
                if (value !== 'yes' && value !== 'no') {
                    return { problem: 'Answer yes or no.' };
                }
                return record(value === open.answer ? 'right' : 'wrong', value);
            }
            const count = parseCount(value);
            if (count === null) {
                return { problem: 'Type a whole number, 0 or more.' };
            }
            return record(count === open.answer ? 'right' : 'wrong', count);
        }

        // Show me: asked, and not right.
        function show() {
            return open ? record('shown') : null;
        }

        // The pass made by hand: the button at `place` pressed, or the last
        // exchange taken back. Whether the list changed.
        function exchange(place) {
            return Boolean(open && open.question.kind === 'pass-list' && PassByHand.exchange(open.work, place));
        }

        function undo() {
            return Boolean(open && open.question.kind === 'pass-list' && PassByHand.undo(open.work));
        }

        // The pass put in order: line `line` moved 'up', 'down' or 'aside'.
        function move(line, how) {
            return Boolean(open && open.question.kind === 'order-code' && CodeOrder.move(open.work, line, how));
        }

        // What the student has made so far of the open question, for the
        // view: the list and its buttons, or the lines in their order.
        function work() {
            if (!open || !MADE.includes(open.question.kind)) {
                return null;
            }
            if (open.question.kind === 'pass-list') {
                const made = open.work.exchanges.length;
                return { kind: 'pass-list', values: open.work.list.slice(), buttons: PassByHand.buttons(open.work), exchanges: made,
                    full: made >= PassByHand.MOST };
            }
            return { kind: 'order-code', lines: open.work.items.map(({ line, text, aside }) => ({ line, text, aside })) };
        }

        // The first stage after `where` and up to `to` where a step would ask:
        // where Play stops. Null for none.
        function nextAsked(where, to) {
            for (let k = where.stage + 1; k <= to; k++) {
                const at = { report: where.report, steps: where.steps, stage: k };
                if (asksAt(at)) {
                    return k;
                }
            }
            return null;
        }

        // Where a change of step kind lands: the same place, and with a
        // question open the stage before the one asked, which the page shows.
        // From compares to passes, the end of the last pass complete there.
        function placeAfterSwitch(where, steps) {
            const at = entry(where.report);
            const asked = open && !open.report && open.question.place.stage === where.stage && where.stage > 0;
            const k = asked ? where.stage - 1 : where.stage;
            if (steps === where.steps) {
                return { report: where.report, steps, stage: k };
            }
            if (steps === 'compares') {
                return { report: where.report, steps, stage: at.compareAt[Math.min(k, at.lastPass)] };
            }
            let s = at.lastPass;
            while (s > 0 && at.compareAt[s] > k) {
                s--;
            }
            return { report: where.report, steps, stage: s };
        }

        // Whether the report's totals (#totals, the reference and optimised
        // compares) are held back: until its questions are answered or its
        // last pass shown.
        function reportHeld(key) {
            return nextReportKind(entry(key), true) !== null;
        }

        function note() {
            if (!predictable) {
                return 'A list of ' + plural(run.reports.length ? run.reports[0].count : 0, 'value') + ' is sorted before any compare: there is nothing to predict.';
            }
            const parts = [];
            if (!code) {
                parts.push('The page cannot replay this run\'s compares one by one, so it asks only about each pass and each report.');
            }
            if (run.cut) {
                parts.push('This run stops early: the page asks only about its complete passes, and about a report\'s totals only where its summary was printed.');
            }
            return parts.join(' ');
        }

        return {
            get predictable() {
                return predictable;
            },
            get question() {
                return open ? open.question : null;
            },
            get place() {
                return place ? { ...place } : null;
            },
            get score() {
                return { right: score.right, asked: score.asked,
                    kinds: Object.fromEntries(KINDS.map((kind) => [kind, { ...score.kinds[kind] }])) };
            },
            get mistakes() {
                return mistakes.slice();
            },
            get note() {
                return note();
            },
            get work() {
                return work();
            },
            arrive,
            answer,
            show,
            exchange,
            undo,
            move,
            isShown,
            nextAsked,
            placeAfterSwitch,
            reportHeld,
            takePredictions,
        };
    }

    function scoreText(score) {
        return score.right + ' of ' + score.asked + ' right';
    }

    Shared.publish('Questions', { KINDS, KIND_NAMES, DEFAULT_KINDS, createQuiz, scoreText, parseCount }, typeof module === 'object' ? module : null);
})();
