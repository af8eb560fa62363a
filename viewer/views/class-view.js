// The room's answers on the student's page: asks the server the page came
// from whether it gathers them (/class.json, at start and every 15 s), and
// only then shows #class-notice and the name field, and hands the outbox the
// events of what predict mode tells (app.js's onLessonEvent hook) and of the
// growth view's series (onGrowthAnswered), and a heartbeat every 20 s while
// a question is open and the page is seen. ClassResults decides what is sent
// and how; this wires it to the browser: fetch, timers, visibility and
// storage. A page from file:// asks nothing.
(function () {
    'use strict';

    const C = globalThis.ClassResults;
    const $ = (id) => document.getElementById(id);
    const ui = { box: $('class-box'), notice: $('class-notice'), name: $('student-name') };
    if (!C || !ui.box || !C.mayAsk(location.protocol)) {
        return;
    }

    function browserStorage() {
        try {
            return globalThis.localStorage;
        } catch (caught) {
            return null; // storage refused
        }
    }

    const storage = browserStorage();
    const send = (url, options) => fetch(url, options);
    const clock = {
        now: () => Date.now(),
        later: (run, ms) => {
            const timer = setTimeout(run, ms);
            return () => clearTimeout(timer);
        },
    };
    const identity = C.createIdentity(storage);
    const lesson = C.createLessonEvents(clock.now);
    const outbox = C.createOutbox({ storage, fetch: send, clock, name: () => identity.name, changed: draw, refused });
    let gathering = false;
    let newClass = false; // a new class began, and the name is not yet given again
    let renew = false; // the server knows the student kept no more
    let nextAsk = null;
    // The mode shown and whether a question is open, as app.js tells.
    let shown = { mode: 'watch', asking: false };

    // The address the student's browser reached, host and port: the
    // teacher's machine as the room sees it.
    function draw() {
        if (!gathering) {
            return;
        }
        const waiting = outbox.waiting;
        ui.notice.textContent = C.noticeText({ host: location.host, mode: shown.mode, waiting, dropped: outbox.dropped, newClass });
        ui.notice.dataset.waiting = String(waiting);
        ui.notice.dataset.dropped = outbox.dropped || '';
    }

    // A 410 (the class ended) or a 403 (the student unknown here): the
    // server is asked at once for the student it makes now.
    function refused(why) {
        renew = renew || why === 'unknown';
        ask();
    }

    async function ask() {
        clearTimeout(nextAsk);
        const answer = await C.askClass(send);
        if (answer === false && !gathering) {
            return; // not gathered: nothing more is asked, nothing is sent
        }
        if (answer) {
            const taken = identity.take(answer, renew);
            renew = false;
            if (taken.newClass) {
                newClass = true;
                ui.name.value = '';
            }
            if (!gathering) {
                start();
            }
            outbox.adopt(taken.student);
        }
        clearTimeout(nextAsk);
        nextAsk = setTimeout(ask, C.ASK_EVERY_MS);
    }

    function hear(event) {
        if (event.type === 'shown') {
            shown = { mode: event.mode, asking: event.asking };
            draw();
            return;
        }
        // The session tells only what predict mode asks, and a switch to
        // predict mode opens a question before its mode is told here.
        const made = lesson.eventOf(event);
        if (made) {
            outbox.add(made);
        }
    }

    function heartbeat() {
        if (shown.asking && document.visibilityState === 'visible' && outbox.idle) {
            outbox.add(C.heartbeatEvent());
        }
    }

    function start() {
        gathering = true;
        shown = globalThis.bubblesortViewer?.shown?.() || shown;
        ui.name.value = identity.name;
        ui.name.addEventListener('input', () => {
            identity.keepName(ui.name.value);
            if (newClass) {
                newClass = false;
                draw();
            }
        });
        globalThis.onLessonEvent = hear;
        // A growth series is answered in its own tab, whatever the mode
        // of the run's: a link to a series opens the page in watch mode.
        globalThis.onGrowthAnswered = (series) => {
            const made = C.growthEvent(series);
            if (made) {
                outbox.add(made);
            }
        };
        setInterval(heartbeat, C.HEARTBEAT_EVERY_MS);
        // Back on the page with a question open: said at once.
        document.addEventListener('visibilitychange', heartbeat);
        ui.box.hidden = false;
        draw();
    }

    ask();
})();
