// The answers the student makes: the row of buttons under the chart that
// makes a pass (#pass-bars), and the lines of a pass to put in order
// (#code-lines, in #question). It decides nothing: it draws the work the
// session's view gives (pass-by-hand.js and code-order.js hold the rules)
// and hands each press to app.js through the callbacks given to init().
(function (root) {
    'use strict';

    const $ = (id) => document.getElementById(id);
    let ui = null;
    let callbacks = {};
    let drawn = null; // the work drawn last
    const items = new Map(); // data-line: its li, kept so that a moved line keeps the focus
    let linesKey = null; // which question's lines they are

    // `given`: { exchange(place), move(line, how) }. Called again, it only
    // replaces the callbacks.
    function init(given) {
        callbacks = given;
        if (ui) {
            return;
        }
        ui = { bars: $('pass-bars'), lines: $('code-lines') };
        ui.bars.addEventListener('click', (event) => {
            const button = event.target.closest('button[data-place]');
            if (button && !button.disabled) {
                callbacks.exchange(Number(button.dataset.place));
            }
        });
        ui.bars.addEventListener('keydown', onBarKey);
        ui.lines.addEventListener('click', (event) => {
            const button = event.target.closest('button[data-move]');
            if (button) {
                callbacks.move(Number(button.closest('li').dataset.line), button.dataset.move);
            }
        });
    }

    // ← and → go from button to button; the session leaves them to the row.
    function onBarKey(event) {
        const by = { ArrowLeft: -1, ArrowRight: 1 }[event.key];
        const button = event.target.closest('button[data-place]');
        if (!by || !button || !drawn || event.altKey || event.ctrlKey || event.metaKey) {
            return;
        }
        event.preventDefault();
        const place = root.PassByHand.nextButton(drawn.buttons, Number(button.dataset.place), by);
        ui.bars.children[place].focus();
    }

    // The work of the open question, or null.
    function draw(work) {
        drawn = work;
        drawBars(work && work.kind === 'pass-list' ? work : null);
        drawLines(work && work.kind === 'order-code' ? work : null);
    }

    function drawBars(work) {
        ui.bars.hidden = !work;
        if (!work) {
            ui.bars.replaceChildren();
            return;
        }
        if (ui.bars.children.length !== work.buttons.length) {
            ui.bars.replaceChildren(...work.buttons.map((button) => {
                const element = document.createElement('button');
                element.type = 'button';
                element.dataset.place = String(button.place);
                return element;
            }));
        }
        work.buttons.forEach((button, k) => {
            const element = ui.bars.children[k];
            element.textContent = String(button.value);
            element.disabled = button.disabled;
            const [left, right] = button.pair || [];
            element.setAttribute('aria-label', button.pair
                ? button.value + ', a[' + button.place + ']: exchange a[' + left + '] and a[' + right + ']'
                : button.value + ', a[' + button.place + ']: no neighbour to exchange with');
        });
    }

    function drawLines(work) {
        ui.lines.hidden = !work;
        if (!work) {
            ui.lines.replaceChildren();
            items.clear();
            linesKey = null;
            return;
        }
        // Another question's lines are made anew.
        const key = work.lines.map((line) => line.line + ' ' + line.text).sort().join('\n');
        if (key !== linesKey) {
            linesKey = key;
            ui.lines.replaceChildren();
            items.clear();
        }
        // A line moved is taken out and put back: its button keeps the focus.
        const focused = ui.lines.contains(document.activeElement) ? document.activeElement : null;
        const count = work.lines.length;
        work.lines.forEach((line, k) => {
            const li = items.get(line.line) || lineItem(line);
            li.dataset.aside = String(line.aside);
            li.querySelector('[data-move="up"]').disabled = k === 0;
            li.querySelector('[data-move="down"]').disabled = k === count - 1;
            li.querySelector('[data-move="aside"]').textContent = line.aside ? 'Keep' : 'Set aside';
            if (ui.lines.children[k] !== li) {
                ui.lines.insertBefore(li, ui.lines.children[k] || null);
            }
        });
        if (focused && document.activeElement !== focused) {
            const li = focused.closest('li');
            (focused.disabled ? li.querySelector('button:not(:disabled)') : focused).focus();
        }
    }

    function lineItem(line) {
        const li = document.createElement('li');
        li.dataset.line = String(line.line);
        const code = document.createElement('code');
        code.textContent = line.text;
        li.append(code, moveButton('up', '↑', 'Move up: ' + line.text), moveButton('down', '↓', 'Move down: ' + line.text), moveButton('aside', 'Set aside', null));
        items.set(line.line, li);
        return li;
    }

    function moveButton(how, text, label) {
        const button = document.createElement('button');
        button.type = 'button';
        button.dataset.move = how;
        button.textContent = text;
        if (label) {
            button.setAttribute('aria-label', label);
            button.title = (how === 'up' ? 'Move up (Alt+↑)' : 'Move down (Alt+↓)');
        }
        return button;
    }

    // The focus on the work's first control: the first button of the row,
    // or of the first line.
    function focus() {
        const first = (drawn && drawn.kind === 'pass-list' ? ui.bars : ui.lines).querySelector('button:not(:disabled)');
        if (first) {
            first.focus();
        }
    }

    root.HandView = { init, draw, focus };
})(globalThis);
