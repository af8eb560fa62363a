// The teacher's page (teacher.html): asks bubblesort-class every 2 s for the
// items of its log after those it has (RoomLog says what to ask and keeps
// them), and draws the room: the count of students in each state, a row per
// student, the questions most missed, the spread of the chosen one and, once
// asked for, its right answer. In projector mode (the #projector box, or
// ?projector=1) the parts that name a student are taken out of the page, not
// hidden, so that nothing of them reaches the room's screen.
(function () {
    'use strict';

    const { Shared, RoomLog, QuestionChoice, TeacherFigures: F } = globalThis;

    const RESULTS = '/teacher/results.json';
    const NEW_CLASS = '/teacher/new-class';
    const EVERY_MS = 2000;
    const MISSED_ROWS = { teacher: 8, projector: 4 };
    // The answers of a spread given a line each; the rest are told together.
    const SPREAD_ROWS = 6;

    const room = RoomLog.createRoomLog();
    const choice = QuestionChoice.createChoice();
    const byId = (id) => document.getElementById(id);
    // Held here, as the page has none of these in projector mode.
    const studentsTable = byId('students');
    const noticeLine = byId('teacher-notice');
    const newClassLine = byId('new-class-status');

    // ---- Projector mode ----

    // The parts for the teacher alone, each with a mark of where it stands
    // while it is out of the page.
    const teacherOnly = [...document.querySelectorAll('[data-teacher-only]')].map((element) => ({
        element, place: document.createComment(''),
    }));

    function projecting() {
        return byId('projector').checked;
    }

    function setProjector(on) {
        byId('projector').checked = on;
        document.documentElement.dataset.projector = String(on);
        for (const part of teacherOnly) {
            if (on && part.element.isConnected) {
                part.element.replaceWith(part.place);
            } else if (!on && part.place.isConnected) {
                part.place.replaceWith(part.element);
            }
        }
        if (on) {
            // Nothing of a student is kept, even out of the page.
            studentsTable.tBodies[0].replaceChildren();
        }
        const url = new URL(location.href);
        if (on) {
            url.searchParams.set('projector', '1');
        } else {
            url.searchParams.delete('projector');
        }
        history.replaceState(null, '', url);
    }

    // ---- Drawing ----

    function element(tag, text, attributes = {}) {
        const made = document.createElement(tag);
        if (text !== undefined) {
            made.textContent = text;
        }
        for (const [name, value] of Object.entries(attributes)) {
            made.setAttribute(name, value);
        }
        return made;
    }

    function drawRoomLink() {
        const { room: address, link } = room.server();
        const place = byId('room-link');
        if (!address && !link) {
            return;
        }
        const parts = [];
        if (address) {
            parts.push(element('span', 'Open ', { class: 'room-words' }), element('strong', address, { class: 'room-address' }));
        }
        if (link) {
            const anchor = element('a', link, { href: link, class: 'room-run' });
            parts.push(element('span', address ? ' or, for this run, ' : 'For this run: ', { class: 'room-words' }), anchor);
        }
        place.replaceChildren(...parts);
    }

    function drawCounts() {
        const counts = room.counts();
        byId('state-counts').replaceChildren(...['answering', 'stuck', 'away', 'finished'].map((state) =>
            element('li', F.countText(state, counts[state]), { 'data-count': state })));
    }

    function drawStudents() {
        const table = studentsTable;
        if (!table.isConnected) {
            return;
        }
        const head = table.tHead.rows[0];
        if (head.cells.length === 3) {
            head.append(...F.KINDS.map((kind) => element('th', kind.title, { scope: 'col' })));
        }
        table.tBodies[0].replaceChildren(...room.students().map((student) => {
            const row = element('tr', undefined, { 'data-student': student.id, 'data-state': student.state });
            row.append(element('th', student.label, { scope: 'row' }), element('td', student.state),
                element('td', F.whereText(student.where)),
                ...F.KINDS.map((kind) => element('td', F.scoreText(student.scores[kind.key]))));
            return row;
        }));
    }

    function missedLimit() {
        return projecting() ? MISSED_ROWS.projector : MISSED_ROWS.teacher;
    }

    function topKey() {
        const [top] = room.mostMissed(1);
        return top ? top.key : null;
    }

    function drawMostMissed() {
        const list = byId('most-missed');
        const focused = document.activeElement && list.contains(document.activeElement) ?
            document.activeElement.dataset.question : null;
        const shown = choice.current(topKey());
        const rows = room.mostMissed(missedLimit());
        list.replaceChildren(...rows.map((row) => {
            const button = element('button', undefined, { type: 'button', 'data-question': row.key,
                'aria-pressed': String(row.key === shown) });
            // The space keeps the two lines apart in the button's name.
            button.append(element('span', F.questionText(row.question), { class: 'question' }), ' ',
                element('span', F.missedText(row), { class: 'missed' }));
            const item = element('li');
            item.append(button);
            return item;
        }));
        if (rows.length === 0) {
            list.append(element('li', 'Nothing missed yet.', { class: 'none' }));
        }
        const again = focused && [...list.querySelectorAll('button')].find((b) => b.dataset.question === focused);
        if (again) {
            again.focus();
        }
    }

    // The spread's lines: before the right answer is shown, the most given
    // in the order given, no line told from another; after, the right
    // answers marked, in words and by data-right, even when few gave them.
    function spreadLines(spread, revealed) {
        const lines = spread.answers.filter((answer, index) => index < SPREAD_ROWS || (revealed && answer.right));
        const rest = spread.answers.filter((answer) => !lines.includes(answer));
        const items = lines.map((answer) => {
            const right = revealed && answer.right;
            const item = element('li', F.answerText(answer) + (right ? ' (the right answer)' : ''),
                { 'data-answer': answer.answer });
            if (right) {
                item.dataset.right = 'true';
            }
            return item;
        });
        if (rest.length > 0) {
            const students = rest.reduce((sum, answer) => sum + answer.students, 0);
            items.push(element('li', Shared.plural(rest.length, 'other answer') + ': ' + Shared.plural(students, 'student'),
                { class: 'others' }));
        }
        if (spread.shown > 0) {
            items.push(element('li', F.shownText(spread.shown), { class: 'shown' }));
        }
        if (revealed && !spread.answers.some((answer) => answer.right)) {
            items.push(element('li', 'No one has given the right answer yet.', { class: 'none' }));
        }
        // What the wrong answers fit would tell which are wrong: shown with the right answer.
        if (revealed) {
            items.push(...spread.misconceptions.map((counted) => element('li', F.misconceptionText(counted),
                { class: 'misconception', 'data-misconception': counted.key })));
        }
        return items;
    }

    function drawSpread() {
        const key = choice.current(topKey());
        const spread = key === null ? null : room.spread(key);
        const reveal = byId('reveal');
        reveal.disabled = spread === null;
        reveal.setAttribute('aria-pressed', String(spread !== null && choice.revealed()));
        if (spread === null) {
            byId('spread-question').textContent = 'No question missed yet.';
            byId('spread').replaceChildren();
            return;
        }
        byId('spread-question').textContent = F.questionText(spread.question) + ' — ' +
            Shared.plural(spread.answered, 'student') + ' answered.';
        byId('spread').replaceChildren(...spreadLines(spread, choice.revealed()));
    }

    function drawStatus() {
        const answers = room.answers();
        status(answers === 0 ? 'Waiting for the first answers.' :
            Shared.plural(room.studentCount(), 'student') + ', ' + Shared.plural(answers, 'answer') + ' so far.', 'shown');
        // Where the answers went, when the file at the path stopped being
        // theirs.
        const { notice } = room.server();
        noticeLine.textContent = notice || '';
        noticeLine.hidden = !notice;
    }

    function draw() {
        drawRoomLink();
        drawCounts();
        drawStudents();
        drawMostMissed();
        drawSpread();
    }

    function status(text, state) {
        const line = byId('teacher-status');
        line.textContent = text;
        line.dataset.state = state;
    }

    // ---- Asking the server ----

    // A new class drops what every request made before it brings.
    let generation = 0;
    let asking = false;
    let timer = null;

    async function poll() {
        const asked = generation;
        asking = true;
        try {
            const response = await fetch(RESULTS + '?' + room.query(), { cache: 'no-store' });
            if (!response.ok) {
                throw new Error('the server answered ' + response.status);
            }
            const body = await response.json();
            if (asked === generation) {
                room.take(body);
                draw();
                drawStatus();
            }
        } catch (error) {
            if (asked === generation) {
                status('Cannot reach bubblesort-class (' + error.message + '); trying again.', 'unreachable');
            }
        }
        asking = false;
        timer = setTimeout(poll, EVERY_MS);
    }

    function pollNow() {
        if (!asking) {
            clearTimeout(timer);
            poll();
        }
    }

    async function newClass() {
        if (!confirm('Start a new class? The view then shows only the answers given from now on; those given so far stay in the file.')) {
            return;
        }
        const told = newClassLine;
        try {
            const response = await fetch(NEW_CLASS, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' });
            if (!response.ok) {
                throw new Error('the server answered ' + response.status);
            }
            const { class: started } = await response.json();
            generation += 1;
            room.restart();
            choice.reset();
            draw();
            drawStatus();
            told.textContent = 'Class ' + started + ' began.';
            pollNow();
        } catch (error) {
            told.textContent = 'No new class was started (' + error.message + ').';
        }
    }

    // ---- Wiring ----

    byId('projector').addEventListener('change', () => {
        setProjector(projecting());
        draw();
    });
    byId('most-missed').addEventListener('click', (event) => {
        const button = event.target.closest('button[data-question]');
        if (button) {
            choice.choose(button.dataset.question, topKey());
            drawMostMissed();
            drawSpread();
        }
    });
    byId('reveal').addEventListener('click', () => {
        choice.toggleReveal(topKey());
        drawMostMissed();
        drawSpread();
    });
    byId('new-class').addEventListener('click', newClass);

    setProjector(new URLSearchParams(location.search).get('projector') === '1');
    draw();
    poll();
})();
