// The code panel: bubbleSort's pass from main.cpp (pass-code.js), the lines a
// stage runs and the values of the pass's variables at that stage. What it
// computes has no DOM and is tested under node; show() puts it on the page.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('../logic/shared.js');

    // The learner's own source as LearnerCode.read found it, while the page
    // has one: held here only, never stored.
    let learner = null;
    let sourceWhy = ''; // why a source given was not shown

    function useSource(found) {
        learner = found && found.found ? found : null;
        sourceWhy = found && !found.found ? found.why : '';
        showAgain();
    }

    // The code of a run's sort (a key of #optimised's data-sort): the
    // learner's own where the page has it, else the sort's as its copy holds
    // it; a sort the page does not know gets main.cpp's own pass.
    function codeOf(sort) {
        if (learner) {
            return {
                own: true, lines: learner.lines, left: learner.left || 'left', right: learner.right || 'right',
                greater: learner.greater, jFromLeft: learner.fromLeft, names: learner.names, why: learner.why,
            };
        }
        const code = globalThis.PassCode || {};
        return code[sort] || code.plain;
    }

    // The variables of the pass, named as the sort's code spells them; of a
    // learner's code only the names found for certain, the rest by what
    // they hold.
    function variableNames(sort) {
        const code = codeOf(sort);
        if (code.own) {
            return [code.names.pass || 'pass', code.names.place || 'place', code.left, code.right, 'compares', 'swaps'];
        }
        return ['i', 'j', code.left, code.right, 'compareCount', 'swapCount'];
    }

    // A stage, as the page hands it over: `kind` 'incoming', 'pass', 'sorted'
    // or 'compare'; `pass` the pass (i); `compares` and `swaps` the counts
    // after the stage; for a compare, `j`, the left place of the pair, the
    // values compared, `left` and `right` (before any exchange), and whether
    // they were `exchanged`. A stage `asked` about in predict mode is one
    // whose outcome is not yet told: its lines up to the if, its counts
    // before it, no swapCount and no words.

    // The roles (pass-code.js) of the lines the stage runs.
    function runningRoles(stage) {
        if (stage.asked) {
            return stage.kind === 'compare' ? ['compare', 'test'] : stage.kind === 'pass' ? ['outer'] : [];
        }
        if (stage.kind === 'compare') {
            return stage.exchanged ? ['compare', 'test', 'swapCount', 'swap'] : ['compare', 'test'];
        }
        return stage.kind === 'pass' ? ['outer', 'trace'] : [];
    }

    // Each variable's value at the stage as text, '' where it has none; j as
    // the sort's code has it, which for a pass from the back is the pair's
    // right place.
    function variables(stage, sort) {
        const compare = stage.kind === 'compare';
        const names = variableNames(sort);
        const values = [
            compare || stage.kind === 'pass' ? String(stage.pass) : '',
            compare ? String(stage.j + codeOf(sort).jFromLeft) : '',
            compare ? String(stage.left) : '',
            compare ? String(stage.right) : '',
            String(stage.compares),
            stage.asked ? '' : String(stage.swaps),
        ];
        return names.map((name, k) => ({ name, value: values[k] }));
    }

    // What the stage's lines do, in words, with their numbers.
    function runningWords(stage, sort) {
        if (stage.asked) {
            return '';
        }
        const code = codeOf(sort);
        const lineOf = (role) => code.lines.find((entry) => entry.role === role);
        const at = (role) => lineOf(role).line;
        const roles = stage.kind === 'compare' ? ['compare', 'test', 'swapCount', 'swap'] : ['trace', 'outer'];
        if (code.own && !roles.every(lineOf)) {
            return ownWords(stage);
        }
        if (stage.kind === 'compare') {
            const pair = stage.left + ' ' + code.greater + ' ' + stage.right;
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

    // The stage in words without line numbers, for a learner's code whose
    // lines were not all found.
    function ownWords(stage) {
        if (stage.kind === 'compare') {
            return 'The pass compares ' + stage.left + ' and ' + stage.right +
                (stage.exchanged ? ': they are exchanged.' : ': the pair stays as it is.');
        }
        if (stage.kind === 'pass') {
            return 'Pass ' + stage.pass + ' is over: its trace line is printed.';
        }
        return stage.kind === 'sorted' ? 'The loops are over: the list is sorted.' : 'The list before the loops start.';
    }

    // What a run's sort does that the plain pass does not, said beside the
    // line that does it; `role` null for a note on the whole pass.
    const QUIET = { role: 'outer', text: 'This run\'s sort: it stops after the first pass that makes no exchange.' };
    const TAIL = { role: 'inner', text: 'This run\'s sort: pass i compares only j < N-1-i, so it stops before the settled tail.' };
    const BACK = { role: 'inner', text: 'This run\'s sort: each pass goes from the back, j from N-1 down to 1, and compares a[j - 1] with a[j], so the smallest value travels to the front.' };
    const FRONT = { role: 'inner', text: 'This run\'s sort: each pass goes from the back, j from N-1 down to i + 1, and compares a[j - 1] with a[j], so it stops at the settled front.' };
    const UNTIL = { role: 'outer', text: 'This run\'s sort: the loop repeats the pass until a pass makes no exchange, with no limit of N-1 passes, so the descending list takes N passes.' };
    const NOTES = {
        plain: [],
        shrinking: [TAIL],
        'early-exit': [QUIET],
        both: [QUIET, TAIL],
        equal: [{ role: 'test', text: 'This run\'s sort: it exchanges equal neighbours too, a[j] >= a[j + 1].' }],
        'until-quiet': [UNTIL],
        'from-back': [BACK],
        'from-back-shrinking': [FRONT],
        'from-back-early-exit': [QUIET, BACK],
        'from-back-both': [QUIET, FRONT],
        'from-back-until-quiet': [UNTIL, BACK],
    };
    const OTHER = [{ role: null, text: 'This run\'s pass is none that the page knows: the code here is the plain program\'s, and the run shows what its own pass printed.' }];
    const OWN_OTHER = [{ role: null, text: 'This run\'s pass is none that the page knows: the code here is your own, and the run shows what its pass printed.' }];

    // The notes of a sort; beside a learner's code, only those whose line
    // was found in it.
    function sortNotes(sort) {
        const code = codeOf(sort);
        if (!code.own) {
            return NOTES[sort] || OTHER;
        }
        return (NOTES[sort] || OWN_OTHER).filter(({ role }) => role === null || code.lines.some((entry) => entry.role === role));
    }

    // ---- The page ----

    let built = null; // the panel's elements, once made, for one sort's code

    function build(panel, sort) {
        const code = document.createElement('div');
        code.className = 'code-lines';
        const rows = new Map();
        const shown = codeOf(sort);
        for (const entry of shown.lines) {
            const row = document.createElement('div');
            row.className = 'code-line';
            row.dataset.line = String(entry.line);
            if (entry.role) {
                row.dataset.role = entry.role;
            }
            row.textContent = entry.text;
            code.append(row);
            rows.set(entry.role, [...(rows.get(entry.role) || []), row]);
        }
        const list = document.createElement('dl');
        list.className = 'code-vars';
        const values = new Map();
        for (const name of variableNames(sort)) {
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
        const why = document.createElement('p');
        why.className = 'code-why';
        why.textContent = (shown.own ? shown.why : sourceWhy) || '';
        why.hidden = !why.textContent;
        const body = document.createElement('div');
        body.className = 'code-body';
        body.append(sortNote, why, code, list, running);
        if (built && built.body.parentNode === panel) {
            built.body.replaceWith(body);
        } else {
            panel.append(body);
        }
        const title = document.getElementById('code-title');
        if (title) {
            title.textContent = shown.own
                ? 'Your own code: ' + learner.name + ' as your source has it'
                : sort === 'plain' || !NOTES[sort]
                ? 'The pass in main.cpp, the program\'s own code'
                : 'This run\'s pass, as ' + codeOf(sort).copy + ' has it in main.cpp';
        }
        panel.dataset.sort = NOTES[sort] ? sort : 'other';
        return { sort, learner, sourceWhy, body, code, rows, values, running, sortNote };
    }

    function showNotes(sort) {
        for (const { role, text } of sortNotes(sort)) {
            if (role === null) {
                built.sortNote.textContent = text;
                built.sortNote.hidden = false;
                continue;
            }
            const row = built.rows.get(role)[0];
            const note = document.createElement('div');
            note.className = 'code-note';
            note.dataset.noteFor = row.dataset.line;
            note.textContent = text;
            row.after(note);
        }
    }

    let lastShown = null;

    // Shows the last stage again, with the learner's code the page now has.
    function showAgain() {
        if (lastShown) {
            show(lastShown.stage, lastShown.sort);
        }
    }

    // Shows a stage of a run made by `sort` (a key of #optimised's data-sort).
    function show(stage, sort) {
        const panel = document.getElementById('code');
        if (!panel || !globalThis.PassCode) {
            return;
        }
        lastShown = { stage, sort };
        if (!built || built.sort !== sort || built.learner !== learner || built.sourceWhy !== sourceWhy || !panel.contains(built.body)) {
            built = build(panel, sort);
            showNotes(sort);
        }
        const running = new Set(runningRoles(stage));
        for (const [role, rows] of built.rows) {
            for (const row of rows) {
                if (running.has(role)) {
                    row.setAttribute('aria-current', 'step');
                } else {
                    row.removeAttribute('aria-current');
                }
            }
        }
        for (const { name, value } of variables(stage, sort)) {
            built.values.get(name).textContent = value;
        }
        built.running.textContent = runningWords(stage, sort);
    }

    Shared.publish('CodePanel', { codeOf, useSource, variableNames, runningRoles, variables, runningWords, sortNotes, show, showAgain },
        typeof module === 'object' ? module : null);
})();
