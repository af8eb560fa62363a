// The growth lab's own figures and notes for rows the tests give, computed by
// its Python code (tools/bubblesort-growth, loaded as a module), so that the
// page's figures can be held against the lab's.
'use strict';

const { spawnSync } = require('node:child_process');
const path = require('node:path');

const labPath = path.resolve(__dirname, '..', '..', 'tools', 'bubblesort-growth');
const python = process.env.PYTHON || 'python3';

const BRIDGE = `
import importlib.machinery, importlib.util, json, sys
loader = importlib.machinery.SourceFileLoader("growth_lab", sys.argv[1])
lab = importlib.util.module_from_spec(importlib.util.spec_from_loader("growth_lab", loader))
loader.exec_module(lab)
given = json.load(sys.stdin)
rows = [lab.Row(**row) for row in given["rows"]]
extra = {key: [tuple(found) for found in value] for key, value in given["extra"].items()}
fitted = lab.figures(rows)
print(json.dumps({
    "figures": {name: {"factor": factor, "fit": list(fit) if fit else None}
                for name, (factor, fit) in fitted.items()},
    "notes": lab.notes(rows, extra),
    "timeNotes": lab.time_notes(rows, fitted),
}))
`;

const REPORTS = ['worst', 'random', 'best'];

// A page row as the lab's Row, and the runs with more swaps than pairs in
// the wrong order as the lab keeps them.
function labInput(rows) {
    const extra = {};
    const labRows = rows.map((row) => {
        const labRow = { n: row.n, seconds: row.seconds };
        for (const report of REPORTS) {
            for (const kind of ['compares', 'swaps']) {
                labRow[report + '_' + kind] = row[report + '-' + kind];
            }
            if (row.pairs && row[report + '-swaps'] > row.pairs[report]) {
                (extra[report] = extra[report] || []).push([row.n, row[report + '-swaps'], row.pairs[report]]);
            }
        }
        return labRow;
    });
    return { rows: labRows, extra };
}

// { figures: { 'worst-compares': { factor, fit: { k, c } | null }, ... },
//   notes: [...], timeNotes: [...] }, with the lab's names turned into the
// page's keys.
function labFigures(rows) {
    const result = spawnSync(python, ['-c', BRIDGE, labPath], { input: JSON.stringify(labInput(rows)) });
    if (result.error || result.status !== 0) {
        throw new Error('the growth lab\'s figures: ' + (result.error ? result.error.message : result.stderr.toString()));
    }
    const found = JSON.parse(result.stdout.toString());
    const figures = {};
    for (const [name, figure] of Object.entries(found.figures)) {
        figures[name.replace(' ', '-')] = {
            factor: figure.factor,
            fit: figure.fit ? { k: figure.fit[0], c: figure.fit[1] } : null,
        };
    }
    return { figures, notes: found.notes, timeNotes: found.timeNotes };
}

// The rows of the lab's --csv output, as the page keeps them.
function rowsFromCsv(text) {
    const [head, ...lines] = text.trim().split('\n');
    const columns = head.split(',');
    return lines.map((line) => {
        const cell = Object.fromEntries(line.split(',').map((value, k) => [columns[k], Number(value)]));
        return {
            n: cell.N,
            'worst-compares': cell.compares,
            'random-compares': cell.random_compares,
            'best-compares': cell.best_compares,
            'worst-swaps': cell.worst_swaps,
            'random-swaps': cell.random_swaps,
            'best-swaps': cell.best_swaps,
            seconds: cell.seconds,
        };
    });
}

module.exports = { labPath, python, labFigures, rowsFromCsv };
