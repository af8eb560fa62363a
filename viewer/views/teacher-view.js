// The teacher's page (teacher.html): asks bubblesort-class for the room's
// answers every 5 s, shows TeacherFigures' tables of them and a status line,
// and, when the server cannot be reached, says so and asks again 5 s later.
// What the tables hold is worked out in teacher-figures.js.
(function () {
    'use strict';

    const F = globalThis.TeacherFigures;
    const RESULTS = '/teacher/results.json';
    const EVERY_MS = 5000;

    function cell(tag, text) {
        const element = document.createElement(tag);
        element.textContent = text;
        return element;
    }

    function row(texts, headerFirst) {
        const tr = document.createElement('tr');
        texts.forEach((text, index) => {
            const element = cell(index === 0 && headerFirst ? 'th' : 'td', text);
            if (index === 0 && headerFirst) {
                element.scope = 'row';
            }
            tr.append(element);
        });
        return tr;
    }

    function fill(id, rows) {
        document.querySelector('#' + id + ' tbody').replaceChildren(...rows);
    }

    function showStudents(results) {
        const head = document.querySelector('#teacher-students thead tr');
        head.replaceChildren(cell('th', 'Student'), ...F.KINDS.map((kind) => cell('th', kind.title)));
        for (const th of head.children) {
            th.scope = 'col';
        }
        fill('teacher-students', F.students(results).map((student) => row([
            student.label,
            ...F.KINDS.map((kind) => kind.key === 'growth' ? F.growthText(student.growth) :
                F.scoreText(student.latest[kind.key])),
        ], true)));
    }

    function show(results) {
        showStudents(results);
        fill('teacher-kinds', F.shares(results).map((share) => row([share.title, F.shareText(share)], true)));
        fill('teacher-missed', F.mostMissed(results).map((missed) => row([
            F.runText(missed), String(missed.stage), F.kindTitle(missed.kind), String(missed.students),
            missed.answer,
        ], false)));
    }

    function status(text, state) {
        const element = document.getElementById('teacher-status');
        element.textContent = text;
        element.dataset.state = state;
    }

    async function poll() {
        try {
            const response = await fetch(RESULTS, { cache: 'no-store' });
            if (!response.ok) {
                throw new Error('the server answered ' + response.status);
            }
            const { results, notice } = await response.json();
            show(results);
            // Where the answers went, when the file at the path stopped
            // being theirs.
            const told = document.getElementById('teacher-notice');
            told.textContent = notice || '';
            told.hidden = !notice;
            status(results.length === 0 ? 'Waiting for the first answers.' :
                globalThis.Shared.plural(F.students(results).length, 'student') + ', ' +
                globalThis.Shared.plural(results.length, 'result') + ' so far.', 'shown');
        } catch (error) {
            status('Cannot reach bubblesort-class (' + error.message + '); trying again.', 'unreachable');
        }
        setTimeout(poll, EVERY_MS);
    }

    poll();
})();
