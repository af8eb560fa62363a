// The room's answers, with no DOM: whether the server the page came from
// gathers them (bubblesort-class --results), the student it makes the page
// for each class, the events the page sends as a student is asked and
// answers, and the outbox that sends them in order and keeps every one not
// yet taken, in the browser's storage, until the server takes it. Every
// event passes the server's checks as docs/page.md gives them: one that
// would not is never made, since a body the server refuses is dropped whole.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const Sorts = globalThis.Sorts || require('./sorts.js');
    const Rules = globalThis.ResultRules || require('./result-rules.js');

    const ASK = '/class.json';
    const SEND = '/results';
    const STUDENT_KEY = 'bubblesort-student';
    const NAME_KEY = 'bubblesort-student-name';
    const OUTBOX_KEY = 'bubblesort-outbox';
    // An event waits this long for others to leave with it.
    const GATHER_MS = 500;
    // The waits before a batch not taken is sent again: 1, 2, 4, then 5 s
    // for as long as it takes.
    const WAITS = [1000, 2000, 4000, 5000];
    const ASK_EVERY_MS = 15000;
    const HEARTBEAT_EVERY_MS = 20000;

    const { LARGEST_BODY, LONGEST_NAME, ID_RULE, TOKEN_RULE, LIST_RULE, STEPS, REPORTS, RESULTS, LARGEST_CLOCK, SMALLEST_N, LARGEST_N,
        LARGEST_SERIES, LARGEST_ANSWER, MOST_PASS_PLACES, MOST_CODE_LINES, LARGEST_SEQ, LARGEST_SECONDS, MOST_EVENTS, NAME_CONTROLS, CHOICES, VERDICTS,
        MISCONCEPTIONS } = Rules;
    const KINDS = Rules.QUESTION_KINDS;
    const SORTS = Sorts.KEYS;

    // ---- What #class-notice says ----

    const WATCH_TEXT = 'Watch mode sends your teacher no answer about the steps: choose predict mode to answer them. A growth series\' answers are sent in either mode.';
    const NEW_CLASS_TEXT = 'Your teacher began a new class: give your name again.';
    // Why answers not yet taken were dropped, by the server's answer.
    const DROPPED_TEXTS = {
        'new-class': 'The answers that had not reached your teacher\'s machine were of the class before, and are dropped.',
        full: 'Your teacher\'s file of answers is full: your answers are no longer kept. Tell your teacher.',
        refused: 'Your teacher\'s machine refused your last answers as malformed, and they are dropped. Tell your teacher.',
    };

    function goingText(host) {
        return 'Your answers go to your teacher\'s machine at ' + host + '; nothing leaves the room.';
    }

    function waitingText(count) {
        return (count === 1 ? '1 answer is' : count + ' answers are') + ' waiting to reach your teacher\'s machine; the page keeps trying.';
    }

    // `host` the address the student's browser reached; `mode` the mode
    // shown; `waiting` the answers not yet taken; `dropped` the reason the
    // last were dropped (a key of DROPPED_TEXTS), or null; `newClass`
    // whether a new class began and the name is still to be given again.
    function noticeText({ host, mode, waiting, dropped, newClass }) {
        const lines = [mode === 'watch' ? WATCH_TEXT : goingText(host)];
        if (newClass) {
            lines.push(NEW_CLASS_TEXT);
        }
        if (waiting > 0) {
            lines.push(waitingText(waiting));
        } else if (dropped) {
            lines.push(DROPPED_TEXTS[dropped]);
        }
        return lines.join(' ');
    }

    // ---- Storage ----

    // A text kept under `key`, or in this page's memory alone once the
    // storage refuses (a browser told to keep nothing, or full).
    function keptText(storage, key) {
        let memory = null;
        let refused = !storage;
        return {
            read() {
                if (!refused) {
                    try {
                        return storage.getItem(key);
                    } catch (caught) {
                        refused = true;
                    }
                }
                return memory;
            },
            write(text) {
                memory = text;
                if (!refused) {
                    try {
                        storage.setItem(key, text);
                    } catch (caught) {
                        refused = true;
                    }
                }
            },
        };
    }

    // A value kept as JSON; `valid` says whether what is read is one, and
    // what is not is taken as nothing kept.
    function keptValue(storage, key, valid) {
        const text = keptText(storage, key);
        return {
            read() {
                try {
                    const value = JSON.parse(text.read());
                    return valid(value) ? value : null;
                } catch (caught) {
                    return null;
                }
            },
            write(value) {
                text.write(JSON.stringify(value));
            },
        };
    }

    function isWhole(value, smallest, largest) {
        return Number.isInteger(value) && value >= smallest && value <= largest;
    }

    function isStudent(value) {
        return value !== null && typeof value === 'object' && isWhole(value.class, 1, Number.MAX_SAFE_INTEGER) &&
            typeof value.id === 'string' && ID_RULE.test(value.id) && typeof value.token === 'string' && TOKEN_RULE.test(value.token);
    }

    // ---- Whether answers are gathered, and the student ----

    // Only a page served over http asks; from file:// nothing is asked.
    function mayAsk(protocol) {
        return protocol === 'http:' || protocol === 'https:';
    }

    // What /class.json says: { class, student: { id, token } } while the
    // server gathers; false when it does not (404, or an answer that is not
    // one); null when it could not be asked (no answer, a server error).
    async function askClass(fetch) {
        let response;
        try {
            response = await fetch(ASK, { cache: 'no-store' });
        } catch (caught) {
            return null;
        }
        if (response.status >= 500) {
            return null;
        }
        try {
            const body = response.ok ? await response.json() : null;
            const student = body && body.student && { class: body.class, id: body.student.id, token: body.student.token };
            return body && body.results === true && isStudent(student) ? { class: body.class, student: { id: student.id, token: student.token } } : false;
        } catch (caught) {
            return false;
        }
    }

    // The student the page keeps while its class is the server's: the one
    // /class.json made, kept per class. `answer` is askClass's; with
    // `renew` (the server knows the kept one no more) the new one is taken
    // in the same class. Returns { student: { class, id, token }, newClass }:
    // newClass when the class kept was another, and then the name kept is
    // cleared, as it is when no student was kept.
    function createIdentity(storage) {
        const kept = keptValue(storage, STUDENT_KEY, isStudent);
        const name = keptText(storage, NAME_KEY);

        function take(answer, renew = false) {
            const before = kept.read();
            if (before && before.class === answer.class && !renew) {
                return { student: before, newClass: false };
            }
            const student = { class: answer.class, id: answer.student.id, token: answer.student.token };
            kept.write(student);
            if (!renew) {
                name.write('');
            }
            return { student, newClass: before !== null && before.class !== answer.class };
        }

        return {
            take,
            get name() {
                return cleanName(name.read() || '');
            },
            keepName(text) {
                const cleaned = cleanName(text);
                name.write(cleaned);
                return cleaned;
            },
        };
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

    // ---- The events ----

    // The run and the place of a question as an event names them, from a
    // session's 'asked' or 'answered' effect; null when the server could
    // not take them: a run the page did not make has no clock value.
    function questionFacts(effect) {
        const { run, place, kind } = effect;
        const facts = runFacts(run, place.report, place.steps);
        if (!facts || !isWhole(place.stage, 0, run.n * run.n) || !KINDS.includes(kind)) {
            return null;
        }
        return { ...facts, stage: place.stage, kind };
    }

    function runFacts(run, report, steps) {
        if (!isWhole(run.n, SMALLEST_N, LARGEST_N) || !isWhole(run.clock, 0, LARGEST_CLOCK) || !LIST_RULE.test(run.list) ||
            !REPORTS.includes(report) || !STEPS.includes(steps)) {
            return null;
        }
        return { n: run.n, clock: run.clock, list: run.list, sort: SORTS.includes(run.sort) ? run.sort : 'unknown', report, steps };
    }

    function openEvent(effect) {
        const facts = questionFacts(effect);
        return facts && { type: 'open', ...facts };
    }

    // The answer as the server takes it: 'yes' or 'no' for an exchange, a
    // whole number for a count, the text of a pass made by hand or put in
    // order (madeAnswerFits), 'shown' for Show me. A count typed past
    // 10^12, far past any right one, is sent as 10^12.
    function answerOf(kind, answer, n) {
        if (answer === 'shown' || (kind === 'exchange' && (answer === 'yes' || answer === 'no'))) {
            return answer;
        }
        if (kind === 'pass-list' || kind === 'order-code') {
            return madeAnswerFits(kind, answer, n) ? answer : null;
        }
        return kind !== 'exchange' && isWhole(answer, 0, Number.MAX_SAFE_INTEGER) ? Math.min(answer, LARGEST_ANSWER) : null;
    }

    // Numbers in decimal, without leading zeros, apart by single spaces.
    const NUMBERS = '(?:0|[1-9][0-9]?)(?: (?:0|[1-9][0-9]?))*';
    const PLACES_RULE = new RegExp('^(?:' + NUMBERS + ')?$');
    const ORDER_RULE = new RegExp('^(?:(' + NUMBERS + ') )?\\|(?: (' + NUMBERS + '))?$');
    const numbersOf = (text) => (text ? text.split(' ').map(Number) : []);

    // A pass made by hand: the places of the buttons pressed, "2 3 5", at
    // most MOST_PASS_PLACES of them, each below that and below N; "" for
    // none. A pass put in order: the lines kept, "|", the lines set aside,
    // "3 0 2 1 | 5 4", each line of the question, 0 to MOST_CODE_LINES - 1,
    // once.
    function madeAnswerFits(kind, answer, n) {
        if (typeof answer !== 'string') {
            return false;
        }
        if (kind === 'pass-list') {
            const places = PLACES_RULE.test(answer) ? numbersOf(answer) : null;
            return places !== null && places.length <= MOST_PASS_PLACES && places.every((place) => place < MOST_PASS_PLACES && place < n);
        }
        const parts = ORDER_RULE.exec(answer);
        if (!parts) {
            return false;
        }
        const lines = [...numbersOf(parts[1]), ...numbersOf(parts[2])];
        return lines.length >= 1 && lines.length <= MOST_CODE_LINES && lines.slice().sort((a, b) => a - b).every((line, k) => line === k);
    }

    // What a wrong answer fits, as the server takes it: keys of
    // MISCONCEPTIONS, each once and in that order, joined by spaces; '' for
    // none, for an answer not wrong, and for keys it would not take.
    function misconceptionOf(effect) {
        const named = typeof effect.misconception === 'string' && effect.result === 'wrong' ? effect.misconception : '';
        const places = named === '' ? [] : named.split(' ').map((key) => MISCONCEPTIONS.indexOf(key));
        return places.every((place, k) => place >= 0 && (k === 0 || place > places[k - 1])) ? named : '';
    }

    // `seconds` from the question's opening to its answer.
    function answerEvent(effect, seconds) {
        const facts = questionFacts(effect);
        const answer = facts && answerOf(effect.kind, effect.answer, facts.n);
        if (!facts || answer === null || !RESULTS.includes(effect.result) || (answer === 'shown') !== (effect.result === 'shown')) {
            return null;
        }
        const whole = Math.min(Math.max(Math.floor(seconds), 0), LARGEST_SECONDS);
        return { type: 'answer', ...facts, answer, result: effect.result, misconception: misconceptionOf(effect),
            seconds: Number.isFinite(whole) ? whole : 0 };
    }

    // A session's 'predictions' effect: a report's predictions ended.
    function endEvent(effect) {
        const facts = runFacts(effect.run, effect.summary.report, effect.summary.steps);
        return facts && isWhole(effect.run.reports, 1, REPORTS.length) ? { type: 'end', ...facts, reports: effect.run.reports } : null;
    }

    function heartbeatEvent() {
        return { type: 'heartbeat' };
    }

    // `series`, as the growth view hands it once its six questions are
    // answered: { largest, clock, questions: [{ report, count, choice,
    // verdict }] }.
    function growthEvent(series) {
        const questions = series.questions.map((q) => ({ report: q.report, count: q.count, choice: q.choice, verdict: q.verdict }));
        const asked = new Set(questions.map((q) => q.report + ' ' + q.count));
        const fits = (q) => REPORTS.includes(q.report) && ['compares', 'swaps'].includes(q.count) && Object.hasOwn(CHOICES, q.choice) &&
            VERDICTS.includes(q.verdict);
        if (!isWhole(series.largest, SMALLEST_N, LARGEST_SERIES) || !isWhole(series.clock, 0, LARGEST_CLOCK) || questions.length !== 6 ||
            asked.size !== 6 || !questions.every(fits)) {
            return null;
        }
        return { type: 'growth', largest: series.largest, clock: series.clock, questions };
    }

    // The events of a session's effects, each answer with the seconds since
    // its question's opening, on the clock `now` (ms).
    function createLessonEvents(now) {
        const openedAt = new Map();
        const key = (effect) => effect.kind + ' ' + effect.place.report + ' ' + effect.place.steps + ' ' + effect.place.stage;
        return {
            eventOf(effect) {
                if (effect.type === 'asked') {
                    openedAt.set(key(effect), now());
                    return openEvent(effect);
                }
                if (effect.type === 'answered') {
                    const opened = openedAt.has(key(effect)) ? openedAt.get(key(effect)) : now();
                    openedAt.delete(key(effect));
                    return answerEvent(effect, (now() - opened) / 1000);
                }
                return effect.type === 'predictions' ? endEvent(effect) : null;
            },
        };
    }

    // ---- The outbox ----

    function byteLength(body) {
        return new TextEncoder().encode(JSON.stringify(body)).length;
    }

    function isOutbox(value) {
        if (!isStudent(value) || !isWhole(value.next, 1, LARGEST_SEQ + 1) || !Array.isArray(value.events)) {
            return false;
        }
        const first = value.next - value.events.length;
        return value.events.every((event, k) => event !== null && typeof event === 'object' && event.seq === first + k);
    }

    // The answers among events: an answer, or a growth series.
    function answersIn(events) {
        return events.filter((event) => event.type === 'answer' || event.type === 'growth').length;
    }

    // What the server's answer to a batch means: taken; dropped, and why;
    // or to be sent again after a wait.
    function outcomeOf(status) {
        if (status === 204) {
            return 'taken';
        }
        return { 410: 'new-class', 507: 'full', 400: 'refused' }[status] || 'again';
    }

    // Sends the events it is given to the server in order, in batches of at
    // most 200, one batch at a time, each numbered from 1 for its student
    // and class, and keeps each until the server takes it (204), in
    // `storage` under bubblesort-outbox, so that a page opened again sends
    // what this one could not. Nothing is sent before adopt() names the
    // student. `clock` is { now(), later(run, ms) }, later returning a
    // function that cancels; `name()` gives the name to send; `changed()`
    // hears that what waits or was dropped changed; `refused(why)` that the
    // server took the student no more: 'new-class' (410, the events
    // dropped) or 'unknown' (403: a server that did not make it, such as
    // one started on another file, whose class may have the same number).
    function createOutbox({ storage, fetch, clock, name, changed = () => {}, refused = () => {} }) {
        const kept = keptValue(storage, OUTBOX_KEY, isOutbox);
        let pending = []; // events heard before a student is adopted
        let adopted = false;
        let timer = null;
        let sending = false;
        let failures = 0;
        let dropped = null;

        function schedule(ms) {
            if (timer === null && !sending && adopted) {
                timer = clock.later(() => {
                    timer = null;
                    sendNext();
                }, ms);
            }
        }

        function numbered(state, event) {
            state.events.push({ seq: state.next, ...event });
            state.next++;
        }

        // The events waiting are dropped. Their numbers are given again,
        // since the server took none of them: a number skipped would be a
        // gap it refuses for good.
        function dropAll(state, why) {
            if (state.events.length > 0) {
                state.next = state.events[0].seq;
                state.events = [];
            }
            dropped = why;
        }

        // The student the events are for, from /class.json. Events of another
        // class are dropped: the server takes none of them now. Events of
        // another student of the same class, which the server did not know,
        // go again numbered for this one.
        function adopt(student) {
            let state = kept.read();
            const same = state && state.class === student.class && state.id === student.id;
            if (!same) {
                const waiting = state ? state.events : [];
                const fresh = { class: student.class, id: student.id, token: student.token, next: 1, events: [] };
                if (waiting.length > 0 && state.class !== student.class) {
                    dropped = 'new-class';
                } else {
                    waiting.forEach(({ seq, ...event }) => numbered(fresh, event));
                }
                state = fresh;
                failures = 0;
            }
            pending.splice(0).forEach((event) => numbered(state, event));
            kept.write(state);
            adopted = true;
            changed();
            if (state.events.length > 0) {
                schedule(0);
            }
        }

        function add(event) {
            const state = adopted ? kept.read() : null;
            if (state) {
                numbered(state, event);
                kept.write(state);
                schedule(GATHER_MS);
            } else {
                pending.push(event);
            }
            changed();
        }

        // The first events waiting, as many as a body holds.
        function batchOf(state) {
            const body = { class: state.class, id: state.id, token: state.token, name: cleanName(name()),
                events: state.events.slice(0, MOST_EVENTS) };
            while (body.events.length > 1 && byteLength(body) > LARGEST_BODY) {
                body.events.pop();
            }
            return body;
        }

        async function sendNext() {
            const state = kept.read();
            if (sending || !adopted || !state || state.events.length === 0) {
                return;
            }
            const body = batchOf(state);
            sending = true;
            let status = 0; // no answer
            try {
                const response = await fetch(SEND, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
                status = response.status;
            } catch (caught) {
                // the network failed: sent again
            }
            sending = false;
            heard(body, status);
        }

        function heard(body, status) {
            const state = kept.read();
            if (!state || state.class !== body.class || state.id !== body.id) {
                // Another student adopted meanwhile: what was sent is not theirs.
                schedule(0);
                return;
            }
            const last = body.events[body.events.length - 1].seq;
            const outcome = outcomeOf(status);
            if (outcome === 'taken') {
                state.events = state.events.filter((event) => event.seq > last);
                failures = 0;
                dropped = null;
                kept.write(state);
                changed();
                if (state.events.length > 0) {
                    schedule(0);
                }
                return;
            }
            if (outcome !== 'again') {
                dropAll(state, outcome);
                kept.write(state);
                if (outcome === 'new-class') {
                    // What is heard from now on waits for the next class's student.
                    adopted = false;
                }
                changed();
                if (outcome === 'new-class') {
                    refused('new-class');
                }
                return;
            }
            if (status === 403) {
                refused('unknown');
            }
            schedule(WAITS[Math.min(failures, WAITS.length - 1)]);
            failures++;
        }

        return {
            adopt,
            add,
            // The answers not yet taken.
            get waiting() {
                const state = kept.read();
                return answersIn(pending) + (state ? answersIn(state.events) : 0);
            },
            // Whether nothing at all waits to be sent.
            get idle() {
                const state = kept.read();
                return pending.length === 0 && (!state || state.events.length === 0);
            },
            // Why the last events were dropped, until a batch is taken again.
            get dropped() {
                return dropped;
            },
        };
    }

    Shared.publish('ClassResults', {
        ASK,
        SEND,
        STUDENT_KEY,
        NAME_KEY,
        OUTBOX_KEY,
        GATHER_MS,
        WAITS,
        ASK_EVERY_MS,
        HEARTBEAT_EVERY_MS,
        LARGEST_BODY,
        MOST_EVENTS,
        WATCH_TEXT,
        NEW_CLASS_TEXT,
        DROPPED_TEXTS,
        goingText,
        waitingText,
        noticeText,
        mayAsk,
        askClass,
        createIdentity,
        cleanName,
        openEvent,
        answerEvent,
        endEvent,
        heartbeatEvent,
        growthEvent,
        createLessonEvents,
        byteLength,
        createOutbox,
    }, typeof module === 'object' ? module : null);
})();
