// The words of the teacher's view (teacher.html) for what RoomStudents and
// RoomQuestions work out: the kinds of question, a score with right, wrong
// and shown apart, where a student is, a question, how many missed it, and
// an answer of a spread. Shown is always told in words, never by colour
// alone.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');

    const Rules = globalThis.ResultRules || require('./result-rules.js');

    const TITLES = {
        exchange: 'Exchange or not (compare steps)',
        'pass-swaps': 'Exchanges of a pass',
        'report-compares': 'Compares of a report',
        'report-swaps': 'Exchanges of a report',
        'pass-list': 'A pass made by hand',
        'order-code': 'The pass put in order',
        growth: 'How the counts grow',
    };
    const KINDS = [...Rules.QUESTION_KINDS, 'growth'].map((key) => ({ key, title: TITLES[key] }));

    function kindTitle(key) {
        return TITLES[key] || key;
    }

    // "3 right, 1 wrong, 2 shown", or "none yet".
    function scoreText(score) {
        if (!score || score.right + score.wrong + score.shown === 0) {
            return 'none yet';
        }
        return score.right + ' right, ' + score.wrong + ' wrong, ' + score.shown + ' shown';
    }

    function stepsText(steps) {
        return steps === 'compares' ? 'compare steps' : 'pass steps';
    }

    // "worst report, pass steps, stage 3"; "worst report, pass steps,
    // predictions ended" after its end.
    function whereText(where) {
        if (!where) {
            return 'no question yet';
        }
        return where.report + ' report, ' + stepsText(where.steps) + ', ' +
            (where.stage === null ? 'predictions ended' : 'stage ' + where.stage);
    }

    // "N = 8, worst report, plain sort, pass steps, stage 3: Exchanges of a
    // pass". A random report's list is told by its first digits, as two
    // clocks give two random lists of one N; the worst and best are one list.
    function questionText(question) {
        if (question.kind === 'growth') {
            return 'N up to ' + question.n + ', ' + question.report + ' report, ' + question.count + ': ' +
                kindTitle('growth');
        }
        const list = question.report === 'random' && question.list ? ' (list ' + question.list.slice(0, 6) + ')' : '';
        return 'N = ' + question.n + ', ' + question.report + ' report' + list + ', ' + question.sort + ' sort, ' +
            stepsText(question.steps) + ', stage ' + question.stage + ': ' + kindTitle(question.kind);
    }

    // "7 of 12 missed: 4 wrong, 3 shown"
    function missedText(row) {
        return row.missed + ' of ' + row.answered + ' missed: ' + row.wrong + ' wrong, ' + row.shown + ' shown';
    }

    // "12: 4 students"
    // A pass made by hand with no exchange is sent as no text.
    function answerText(answer) {
        return (answer.answer === '' ? 'no exchange' : answer.answer) + ': ' + Shared.plural(answer.students, 'student');
    }

    // "Shown the answer: 3 students"
    function shownText(shown) {
        return 'Shown the answer (Show me): ' + Shared.plural(shown, 'student');
    }

    // "Fit early-exit: 3 students": the students whose answer the page
    // found to fit that sort, or one-exchange.
    function misconceptionText(counted) {
        return 'Fit ' + counted.key + ': ' + Shared.plural(counted.students, 'student');
    }

    // "12 answering"
    function countText(state, count) {
        return count + ' ' + state;
    }

    Shared.publish('TeacherFigures', {
        KINDS,
        kindTitle,
        scoreText,
        whereText,
        questionText,
        missedText,
        answerText,
        shownText,
        misconceptionText,
        countText,
    }, typeof module === 'object' ? module : null);
})();
