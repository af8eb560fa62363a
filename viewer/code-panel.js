// The code panel: bubbleSort's pass from main.cpp (pass-code.js), the lines a
// stage runs and the values of the pass's variables at that stage. What it
// computes has no DOM and is tested under node; show() puts it on the page.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');

    // The variables of the pass, named as main.cpp spells them.
    const VARIABLES = ['i', 'j', 'a[j]', 'a[j + 1]', 'compareCount', 'swapCount'];

    // A stage, as the page hands it over: `kind` 'incoming', 'pass', 'sorted'
    // or 'compare'; `pass` the pass (i); `compares` and `swaps` the counts
    // after the stage; for a compare, `j`, the values compared, `left` and
    // `right` (before any exchange), and whether they were `exchanged`.

    // The roles (pass-code.js) of the lines the stage runs.
    function runningRoles(stage) {
        if (stage.kind === 'compare') {
            return stage.exchanged ? ['compare', 'test', 'swapCount', 'swap'] : ['compare', 'test'];
        }
        return stage.kind === 'pass' ? ['outer', 'trace'] : [];
    }

    // Each variable's value at the stage as text, '' where it has none.
    function variables(stage) {
        const compare = stage.kind === 'compare';
        const values = {
            i: compare || stage.kind === 'pass' ? String(stage.pass) : '',
            j: compare ? String(stage.j) : '',
            'a[j]': compare ? String(stage.left) : '',
            'a[j + 1]': compare ? String(stage.right) : '',
            compareCount: String(stage.compares),
            swapCount: String(stage.swaps),
        };
        return VARIABLES.map((name) => ({ name, value: values[name] }));
    }

    // What the stage's lines do, in words, with their numbers.
    function runningWords(stage, lines) {
        const at = (role) => lines.find((entry) => entry.role === role).line;
        if (stage.kind === 'compare') {
            const pair = stage.left + ' > ' + stage.right;
            const counted = 'Lines ' + at('compare') + ' and ' + at('test') + ' count the compare and ask whether ' + pair;
            return stage.exchanged
                ? counted + ': it is, so lines ' + at('swapCount') + ' and ' + at('swap') + ' count the exchange and make it.'
                : counted + ': it is not, so the pair stays as it is.';
        }
        if (stage.kind === 'pass') {
            return 'Pass ' + stage.pass + ' is over: line ' + at('trace') + ' prints its trace line, and line ' +
                at('outer') + ' goes on to the next pass, if there is one.';
        }
        return stage.kind === 'sorted'
            ? 'The loops are over: the list is sorted.'
            : 'The list before the loops start.';
    }

    // What a run's sort does instead of the plain pass, said beside the line
    // it changes; `role` null for a note on the whole pass.
    const NOTES = {
        plain: [],
        shrinking: [{ role: 'inner', text: 'This run\'s sort: pass i compares only j < N-1-i, so it stops before the settled tail.' }],
        'early-exit': [{ role: 'outer', text: 'This run\'s sort: it stops after the first pass that makes no exchange.' }],
        both: [
            { role: 'outer', text: 'This run\'s sort: it stops after the first pass that makes no exchange.' },
            { role: 'inner', text: 'This run\'s sort: pass i compares only j < N-1-i, so it stops before the settled tail.' },
        ],
        equal: [{ role: 'test', text: 'This run\'s sort: it exchanges equal neighbours too, a[j] >= a[j + 1].' }],
        'from-back': [{ role: 'inner', text: 'This run\'s sort: each pass goes from the back, j from N-1 down to 1, and compares a[j - 1] with a[j], so the smallest value travels to the front.' }],
        'until-quiet': [{ role: 'outer', text: 'This run\'s sort: a do … while loop repeats the pass until a pass makes no exchange, with no limit of N-1 passes, so the descending list takes N passes.' }],
    };
    const OTHER = [{ role: null, text: 'This run\'s pass is none that the page knows: the code here is the plain program\'s, and the run shows what its own pass printed.' }];

    function sortNotes(sort) {
        return NOTES[sort] || OTHER;
    }

    // ---- The page ----

    let built = null; // the panel's elements, once made

    function build(panel, lines) {
        const code = document.createElement('div');
        code.className = 'code-lines';
        const rows = new Map();
        for (const entry of lines) {
            const row = document.createElement('div');
            row.className = 'code-line';
            row.dataset.line = String(entry.line);
            if (entry.role) {
                row.dataset.role = entry.role;
            }
            row.textContent = entry.text;
            code.append(row);
            rows.set(entry.role, row);
        }
        const list = document.createElement('dl');
        list.className = 'code-vars';
        const values = new Map();
        for (const name of VARIABLES) {
            const pair = document.createElement('div');
            const term = document.createElement('dt');
            term.textContent = name;
            const value = document.createElement('dd');
            value.dataset.var = name;
            pair.append(term, value);
            list.append(pair);
            values.set(name, value);
        }
        const running = document.createElement('p');
        running.className = 'code-running';
        const sortNote = document.createElement('p');
        sortNote.className = 'code-note';
        sortNote.hidden = true;
        panel.append(sortNote, code, list, running);
        return { code, rows, values, running, sortNote, notes: [], sort: null };
    }

    function showNotes(sort) {
        if (built.sort === sort) {
            return;
        }
        built.sort = sort;
        for (const note of built.notes) {
            note.remove();
        }
        built.notes = [];
        built.sortNote.hidden = true;
        for (const { role, text } of sortNotes(sort)) {
            if (role === null) {
                built.sortNote.textContent = text;
                built.sortNote.hidden = false;
                continue;
            }
            const note = document.createElement('div');
            note.className = 'code-note';
            note.dataset.noteFor = built.rows.get(role).dataset.line;
            note.textContent = text;
            built.rows.get(role).after(note);
            built.notes.push(note);
        }
    }

    // Shows a stage of a run made by `sort` (a key of #optimised's data-sort).
    function show(stage, sort) {
        const panel = document.getElementById('code');
        const lines = globalThis.PassCode;
        if (!panel || !lines) {
            return;
        }
        if (!built) {
            built = build(panel, lines);
        }
        showNotes(sort);
        const running = new Set(runningRoles(stage));
        for (const [role, row] of built.rows) {
            if (running.has(role)) {
                row.setAttribute('aria-current', 'step');
            } else {
                row.removeAttribute('aria-current');
            }
        }
        for (const { name, value } of variables(stage)) {
            built.values.get(name).textContent = value;
        }
        built.running.textContent = runningWords(stage, lines);
    }

    Shared.publish('CodePanel', { VARIABLES, runningRoles, variables, sortNotes, show }, typeof module === 'object' ? module : null);
})();
