// The room's answers, with no DOM: whether the server the page came from
// gathers them (bubblesort-class --results), the browser's own id and the
// student's name as the page keeps them, the results it sends built from
// predict mode's and the growth view's answers, and the sending, tried again
// after 1, 2 and 4 s. Every body passes the server's checks as docs/page.md
// gives them: one that would not is not sent.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const Sorts = globalThis.Sorts || require('./sorts.js');
    const Rules = globalThis.ResultRules || require('./result-rules.js');

    const ASK = '/class.json';
    const SEND = '/results';
    const RETRY_DELAYS = [1000, 2000, 4000];
    const ID_KEY = 'bubblesort-student-id';
    const NAME_KEY = 'bubblesort-student-name';

    // What the server takes (result-rules.js): the largest answer it lists,
    // one beyond it only counted.
    const { LARGEST_BODY, LISTED_MISTAKES, LONGEST_NAME, ID_RULE, STEPS, LARGEST_CLOCK, SMALLEST_N, LARGEST_N, LARGEST_SERIES,
        LARGEST_ANSWER, NAME_CONTROLS } = Rules;
    const KINDS = Rules.QUESTION_KINDS;
    const REPORTS = Rules.REPORTS;
    const SORTS = Sorts.KEYS;

    const FAILED_TEXT = 'Your last answers did not reach it, even when sent again after 1, 2 and 4 seconds.';
    const FULL_TEXT = 'Your teacher\'s file of answers is full: your answers are no longer kept. Tell your teacher.';

    // The notice, and after the sender's outcome 'failed' or 'full' what it
    // means.
    function noticeText(host, outcome) {
        const told = { failed: ' ' + FAILED_TEXT, full: ' ' + FULL_TEXT }[outcome] || '';
        return 'Your answers go to your teacher\'s machine at ' + host + '; nothing leaves the room.' + told;
    }

    // ---- Whether answers are gathered ----

    // Only a page served over http asks; from file:// nothing is asked.
    function mayAsk(protocol) {
        return protocol === 'http:' || protocol === 'https:';
    }

    // Resolves true when the server answers {"results": true}; a 404, any
    // other answer and no answer all mean no.
    async function isGathering(fetch) {
        try {
            const response = await fetch(ASK, { cache: 'no-store' });
            if (!response.ok) {
                return false;
            }
            const body = await response.json();
            return body !== null && typeof body === 'object' && body.results === true;
        } catch (caught) {
            return false;
        }
    }

    // ---- The student: the browser's id and the name ----

    // `crypto` is the page's: randomUUID only in a secure context, which a
    // room's address over http is not.
    function newId(crypto) {
        if (typeof crypto.randomUUID === 'function') {
            return crypto.randomUUID();
        }
        const bytes = crypto.getRandomValues(new Uint8Array(16));
        return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
    }

    // Storage that refuses (a browser told to keep nothing) leaves the id
    // and the name to this page alone.
    function read(storage, key) {
        try {
            return storage ? storage.getItem(key) : null;
        } catch (caught) {
            return null;
        }
    }

    function write(storage, key, value) {
        try {
            if (storage) {
                storage.setItem(key, value);
            }
        } catch (caught) {
            // kept for this page only
        }
    }

    function keptId(storage, crypto) {
        const kept = read(storage, ID_KEY);
        if (kept !== null && ID_RULE.test(kept)) {
            return kept;
        }
        const id = newId(crypto);
        write(storage, ID_KEY, id);
        return id;
    }

    // A name as the server takes it: no control character but tab, no line
    // or paragraph separator, no mark that turns the text's direction, no
    // half of a character, at most 40 characters (code points, as the server
    // counts).
    function cleanName(text) {
        const loneHalf = (c) => c.length === 1 && c >= '\ud800' && c <= '\udfff';
        const kept = Array.from(String(text)).filter((c) => !NAME_CONTROLS.test(c) && !loneHalf(c));
        return Array.from(kept.join('').trim()).slice(0, LONGEST_NAME).join('').trimEnd();
    }

    function keptName(storage) {
        return cleanName(read(storage, NAME_KEY) || '');
    }

    function keepName(storage, text) {
        const name = cleanName(text);
        write(storage, NAME_KEY, name);
        return name;
    }

    // ---- The results ----

    function isWhole(value, smallest, largest) {
        return Number.isInteger(value) && value >= smallest && value <= largest;
    }

    function byteLength(body) {
        return new TextEncoder().encode(JSON.stringify(body)).length;
    }

    // A number said is a count typed, never below 0 (Questions.parseCount).
    function listable(mistake) {
        return typeof mistake.answer === 'string' || mistake.answer <= LARGEST_ANSWER;
    }

    // The mistakes listed: the first 100, fewer when the body would pass
    // 4096 bytes; the rest, and any answer too large to list, counted.
    function fitMistakes(body, mistakes) {
        const listed = mistakes.filter(listable).slice(0, LISTED_MISTAKES)
            .map((m) => ({ stage: m.stage, kind: m.kind, answer: m.answer }));
        const fitted = { ...body, mistakes: listed, moreMistakes: mistakes.length - listed.length };
        while (fitted.mistakes.length > 0 && byteLength(fitted) > LARGEST_BODY) {
            fitted.mistakes.pop();
            fitted.moreMistakes++;
        }
        return fitted;
    }

    // `summary`, as app.js hands it when a report's predictions end:
    // { n, clock, sort, report, steps, scores: { kind: { right, asked } },
    // mistakes: [{ stage, kind, answer }] }. Null when the server could not
    // take it: nothing asked, or a run the page did not make, which has no
    // clock value.
    function reportResult(student, summary) {
        const kinds = KINDS.filter((kind) => summary.scores[kind] && summary.scores[kind].asked > 0);
        if (kinds.length === 0 || !isWhole(summary.n, SMALLEST_N, LARGEST_N) ||
            !isWhole(summary.clock, 0, LARGEST_CLOCK) || !REPORTS.includes(summary.report) ||
            !STEPS.includes(summary.steps)) {
            return null;
        }
        const scores = {};
        for (const kind of kinds) {
            scores[kind] = { right: summary.scores[kind].right, asked: summary.scores[kind].asked };
        }
        const body = { type: 'report', id: student.id, name: student.name, n: summary.n, clock: summary.clock,
            sort: SORTS.includes(summary.sort) ? summary.sort : 'unknown', report: summary.report, steps: summary.steps, scores };
        // Each mistake is an answer to a question asked, so of a kind in `kinds`.
        return fitMistakes(body, summary.mistakes);
    }

    // `series`, as the growth view hands it once its six questions are
    // answered: { largest, clock, questions: [{ report, count, choice,
    // verdict }] }.
    function growthResult(student, series) {
        if (!isWhole(series.largest, SMALLEST_N, LARGEST_SERIES) || !isWhole(series.clock, 0, LARGEST_CLOCK)) {
            return null;
        }
        return { type: 'growth', id: student.id, name: student.name, largest: series.largest, clock: series.clock,
            questions: series.questions.map((q) => ({ report: q.report, count: q.count, choice: q.choice, verdict: q.verdict })) };
    }

    // ---- Sending ----

    // The server's answer once the teacher's file is full.
    const FULL = 507;

    // Sends each result as it comes, never waiting on the page: a failed
    // send is tried again after 1, 2 and 4 s, then given up. Once the
    // teacher's file is full nothing more is sent: the server would take
    // nothing until the teacher starts another. `wait(ms)` resolves after
    // ms; `told(outcome)` hears 'sent', 'failed' or 'full' of each.
    function createSender({ fetch, wait, told }) {
        let full = false;

        async function attempt(text) {
            try {
                const response = await fetch(SEND, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: text });
                full = response.status === FULL;
                return response.ok;
            } catch (caught) {
                return false;
            }
        }

        async function send(result) {
            if (full) {
                told('full');
                return false;
            }
            const text = JSON.stringify(result);
            let sent = await attempt(text);
            for (const delay of RETRY_DELAYS) {
                if (sent || full) {
                    break;
                }
                await wait(delay);
                sent = await attempt(text);
            }
            told(sent ? 'sent' : (full ? 'full' : 'failed'));
            return sent;
        }

        return { send };
    }

    Shared.publish('ClassResults', {
        ASK,
        SEND,
        LARGEST_BODY,
        LISTED_MISTAKES,
        LONGEST_NAME,
        RETRY_DELAYS,
        ID_KEY,
        NAME_KEY,
        ID_RULE,
        FAILED_TEXT,
        FULL_TEXT,
        noticeText,
        mayAsk,
        isGathering,
        keptId,
        cleanName,
        keptName,
        keepName,
        byteLength,
        reportResult,
        growthResult,
        createSender,
    }, typeof module === 'object' ? module : null);
})();
