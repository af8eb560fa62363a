// Predict mode's view: the open question (#question), the feedback on the
// last answer (#question-feedback), the score (#score) and the mistakes
// (#mistakes), drawn from what questions.js decides. It keeps no state of the
// quiz; app.js calls it and hears the student's answers through the
// callbacks given to init().
(function (root) {
    'use strict';

    const $ = (id) => document.getElementById(id);
    let ui = null;
    let callbacks = {};
    // The kinds whose answer is made (views/hand-view.js), and only checked here.
    const MADE = ['pass-list', 'order-code'];

    function answerButton(name) {
        return ui.question.querySelector('[data-answer="' + name + '"]');
    }

    // `given`: { answer(value), show(), undo(), mistake(entry) }, each
    // called with what the student chose; value is 'yes', 'no', the text
    // typed, or nothing for an answer made.
    // Called again, it only replaces the callbacks.
    function init(given) {
        callbacks = given;
        if (ui) {
            return;
        }
        ui = {
            question: $('question'),
            text: $('question-text'),
            detail: $('question-detail'),
            number: null,
            problem: $('question-problem'),
            feedback: $('question-feedback'),
            score: $('score'),
            mistakes: $('mistakes'),
        };
        ui.number = answerButton('number');
        ui.question.addEventListener('click', (event) => {
            const button = event.target.closest('button[data-answer]');
            if (!button) {
                return;
            }
            const name = button.dataset.answer;
            if (name === 'show') {
                callbacks.show();
            } else if (name === 'undo') {
                callbacks.undo();
            } else if (name === 'check' && MADE.includes(ui.question.dataset.kind)) {
                callbacks.answer(); // what was made is the session's
            } else {
                callbacks.answer(name === 'check' ? ui.number.value : name);
            }
        });
        ui.question.addEventListener('keydown', onKey);
        // A button takes space as a click on its key's release: space never answers.
        ui.question.addEventListener('keyup', (event) => {
            if (event.key === ' ' && event.target.tagName === 'BUTTON') {
                event.preventDefault();
            }
        });
        ui.mistakes.addEventListener('click', (event) => {
            const item = event.target.closest('li');
            if (item && event.target.closest('button')) {
                callbacks.mistake(item.mistake);
            }
        });
    }

    function onKey(event) {
        if (event.key === ' ' && event.target.tagName === 'BUTTON') {
            event.preventDefault();
            return;
        }
        if (event.key === 'Enter' && event.target === ui.number) {
            event.preventDefault();
            callbacks.answer(ui.number.value);
        }
    }

    // Opens `question` (from questions.js), its answers for its kind, and
    // puts the focus on the first.
    function ask(question) {
        const exchange = question.kind === 'exchange';
        ui.question.dataset.kind = question.kind;
        ui.question.setAttribute('aria-live', 'polite');
        ui.text.textContent = question.text;
        ui.detail.textContent = question.detail || '';
        ui.problem.textContent = '';
        ui.number.value = '';
        const made = MADE.includes(question.kind);
        answerButton('number').hidden = exchange || made;
        answerButton('check').hidden = exchange;
        answerButton('undo').hidden = question.kind !== 'pass-list';
        for (const name of ['yes', 'no']) {
            answerButton(name).hidden = !exchange;
        }
        ui.question.hidden = false;
        focus();
    }

    // Back on the open question's first answer.
    function focus() {
        if (ui.question.hidden) {
            return;
        }
        if (MADE.includes(ui.question.dataset.kind)) {
            root.HandView.focus();
            return;
        }
        (ui.question.dataset.kind === 'exchange' ? answerButton('yes') : ui.number).focus();
    }

    function close() {
        ui.question.hidden = true;
        ui.question.dataset.kind = '';
        ui.question.removeAttribute('aria-live');
        ui.problem.textContent = '';
    }

    // What is wrong with an answer that counts nothing.
    function problem(text) {
        ui.problem.textContent = text;
        // A pass made by hand keeps the focus on the button pressed.
        if (!MADE.includes(ui.question.dataset.kind)) {
            focus();
        }
    }

    // The feedback on an answer, or none for null.
    function feedback(given) {
        const box = ui.feedback;
        box.hidden = !given;
        box.textContent = given ? given.text : '';
        if (given) {
            box.dataset.correct = String(given.correct);
            box.dataset.kind = given.kind;
        } else {
            delete box.dataset.correct;
            delete box.dataset.kind;
        }
        if (given && given.shown) {
            box.dataset.shown = 'true';
        } else {
            delete box.dataset.shown;
        }
        misconception(box, given);
    }

    // The keys of what a wrong answer fits, on its feedback or its mistake;
    // no attribute when nothing fits.
    function misconception(element, given) {
        if (given && given.misconception) {
            element.dataset.misconception = given.misconception;
        } else {
            delete element.dataset.misconception;
        }
    }

    // The score and the mistakes, each mistake a button to its stage; for a
    // null total, nothing asked and no mistakes: there is no quiz to score.
    function score(total, mistakes) {
        if (!total) {
            total = { right: 0, asked: 0, kinds: Object.fromEntries(root.Questions.KINDS.map((kind) => [kind, { right: 0, asked: 0 }])) };
            mistakes = [];
        }
        const box = ui.score;
        box.dataset.right = String(total.right);
        box.dataset.asked = String(total.asked);
        box.querySelector('.score-total').textContent = root.Questions.scoreText(total);
        for (const kind of root.Questions.KINDS) {
            const item = box.querySelector('[data-kind="' + kind + '"]');
            const { right, asked } = total.kinds[kind];
            item.dataset.right = String(right);
            item.dataset.asked = String(asked);
            item.textContent = root.Questions.KIND_NAMES[kind] + ': ' + right + ' of ' + asked;
        }
        drawMistakes(mistakes);
    }

    // Entries a block of the mistakes' list holds. Each block is laid out
    // and painted apart (predict.css): an entry added lays out and paints
    // its own block alone, where one long list was laid out and painted
    // again whole for each, some 1 µs an entry listed.
    const BLOCK = 50;

    // Mistakes are only ever added, till a new run's score, which app.js
    // draws with no mistakes before the first answer: a run of N = 1000 in
    // compare steps may list thousands. The blocks are lists with no role
    // of their own, so that a screen reader hears one list of all of them.
    function drawMistakes(mistakes) {
        const list = ui.mistakes;
        let last = list.lastElementChild;
        let listed = last ? (list.children.length - 1) * BLOCK + last.children.length : 0;
        if (listed > mistakes.length) {
            list.replaceChildren();
            last = null;
            listed = 0;
        }
        while (listed < mistakes.length) {
            if (!last || last.children.length === BLOCK) {
                last = document.createElement('ol');
                last.className = 'mistakes-block';
                last.setAttribute('role', 'none');
                last.start = listed + 1;
                list.append(last);
            }
            const upTo = Math.min(mistakes.length, listed + BLOCK - last.children.length);
            last.append(...mistakes.slice(listed, upTo).map(mistakeItem));
            listed = upTo;
        }
    }

    function mistakeItem(mistake) {
        const li = document.createElement('li');
        // Its list, the block, has no role: the entry keeps its own.
        li.setAttribute('role', 'listitem');
        li.dataset.report = mistake.report;
        li.dataset.steps = mistake.steps;
        li.dataset.stage = String(mistake.stage);
        li.dataset.kind = mistake.kind;
        li.dataset.result = mistake.result;
        misconception(li, mistake.feedback);
        li.mistake = mistake;
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = mistake.label + (mistake.result === 'shown' ? ' (shown)' : ' (missed)');
        li.append(button);
        return li;
    }

    root.QuestionView = { init, ask, focus, close, problem, feedback, score };
})(globalThis);
