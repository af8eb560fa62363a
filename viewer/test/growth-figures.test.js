// The growth view's figures under node: reading a run, the factor and the
// fit, the notes against the growth lab's own code, and the verdicts.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');

const support = require('./support.js');
const { labFigures } = require('./lab.js');
const G = require('../logic/growth-figures.js');

// Rows of a series up to `largest` as the plain sort makes them, each count
// and the seconds replaceable by a function of N.
function seriesRows(largest, change = {}) {
    const counts = {
        'worst-compares': (n) => (n - 1) * (n - 1),
        'random-compares': (n) => (n - 1) * (n - 1),
        'best-compares': (n) => (n - 1) * (n - 1),
        'worst-swaps': (n) => (n * (n - 1)) / 2,
        'random-swaps': (n) => Math.round((n * (n - 1)) / 4),
        'best-swaps': () => 0,
        seconds: (n) => 0.0018 + 1e-8 * n * n,
        ...change,
    };
    delete counts.pairs;
    return G.sizes(largest).map((n) => {
        const row = { n, pairs: {} };
        for (const [key, value] of Object.entries(counts)) {
            row[key] = value(n);
        }
        for (const report of ['worst', 'random', 'best']) {
            row.pairs[report] = change.pairs ? change.pairs(n, report, row[report + '-swaps']) : row[report + '-swaps'];
        }
        return row;
    });
}

test('numbers are printed as the lab prints them, ties rounded to even', () => {
    const fixedCases = [[4.125, 2, '4.12'], [0.125, 2, '0.12'], [2.675, 2, '2.67'], [12.5, 0, '12'], [13.5, 0, '14'],
        [0.005, 2, '0.01'], [3.995, 2, '4.00'], [0.0449999, 1, '0.0'], [1.8, 1, '1.8'], [2048, 2, '2048.00']];
    for (const [value, places, text] of fixedCases) {
        assert.equal(G.fixed(value, places), text, value + ' to ' + places + ' places');
    }
    const generalCases = [[0.125, '0.125'], [0.000202, '0.000202'], [2.02e-5, '2.02e-05'], [1234.5, '1.23e+03'],
        [999.5, '1e+03'], [0.9995, '1'], [0.0009995, '0.000999'], [0.8625, '0.863'], [100, '100'], [1, '1'],
        [123456, '1.23e+05'], [0.00012345, '0.000123']];
    for (const [value, text] of generalCases) {
        assert.equal(G.general(value, 3), text, String(value));
    }
});

test('the largest N is a whole number from 2 to 4096, and the series ends with it', () => {
    const cases = [['', 1024], ['2', 2], ['4096', 4096], [' 64 ', 64], ['1', null], ['4097', null], ['0', null],
        ['-5', null], ['12.5', null], ['abc', null], ['+64', null], ['1e3', null]];
    for (const [text, value] of cases) {
        assert.equal(G.parseLargest(text), value, JSON.stringify(text));
    }
    assert.deepEqual(G.sizes(2), [1, 2]);
    assert.deepEqual(G.sizes(3), [1, 2, 3]);
    assert.deepEqual(G.sizes(100), [1, 2, 4, 8, 16, 32, 64, 100]);
    assert.deepEqual(G.sizes(1024), [1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024]);
});

test('pairs in the wrong order are counted as one by one would count them', () => {
    const bruteForce = (values) => {
        let count = 0;
        values.forEach((a, i) => values.slice(i + 1).forEach((b) => { count += a > b ? 1 : 0; }));
        return count;
    };
    let seed = 7;
    const next = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed; };
    for (const n of [0, 1, 2, 3, 5, 16, 33, 100]) {
        const values = Array.from({ length: n }, () => next() % Math.max(1, Math.floor(n / 2)));
        assert.equal(G.inversions(values), bruteForce(values), values.join(','));
    }
    assert.equal(G.inversions([5, 4, 3, 2, 1]), 10);
});

// The run of N = 16 kept in test/data, read in pieces of many sizes.
const run16 = support.dataRun('run-16.txt');
const bytes16 = new TextEncoder().encode(run16);

function readInPieces(n, bytes, size) {
    const reader = G.createReader(n);
    for (let at = 0; at < bytes.length; at += size) {
        reader.push(bytes.subarray(at, at + size));
    }
    return reader;
}

function summaryOf(text, title) {
    const lines = support.reportLines(text, title);
    const find = (label) => Number(lines.find((line) => line.startsWith(label)).slice(label.length));
    return { compares: find('Number of compares = '), swaps: find('Number of swaps = ') };
}

test('a run is read for its summary counts and incoming lists, whatever the pieces', () => {
    const expected = { n: 16, pairs: {} };
    for (const [key, title] of [['worst', 'worst Case:'], ['random', 'Random Case:'], ['best', 'Best Case:']]) {
        const { compares, swaps } = summaryOf(run16, title);
        expected[key + '-compares'] = compares;
        expected[key + '-swaps'] = swaps;
        expected.pairs[key] = G.inversions(support.incomingList(run16, title));
    }
    assert.equal(expected.pairs.worst, 120);
    for (const size of [1, 5, 13, 64, 1000, bytes16.length]) {
        const reader = readInPieces(16, bytes16, size);
        assert.equal(reader.passes, 45, 'pieces of ' + size);
        assert.deepEqual(reader.end(), expected, 'pieces of ' + size);
    }
    // The last line without its line end.
    assert.deepEqual(readInPieces(16, bytes16.subarray(0, bytes16.length - 1), 100).end(), expected);
});

test('a run without what a row needs is refused, naming N and what is missing', () => {
    const cut = (text) => new TextEncoder().encode(text);
    const cases = [
        { text: run16.slice(0, run16.indexOf('Best Case:')), error: /N = 16 printed no "Best Case:" report/ },
        { text: run16.slice(0, run16.lastIndexOf('Number of swaps')), error: /"Best Case:" report without its "Number of swaps" line/ },
        { text: run16.replace('2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, \nEnd of Pass #0: 1,',
            '2, 3, \nEnd of Pass #0: 1,'), error: /"Best Case:" incoming list that is not N numbers/ },
        { text: run16 + '\nBest Case:\n', error: /two "Best Case:" reports/ },
        { text: run16.replace(/Number of elements \(N\) = 16/, 'Number of elements (N) = 15'), error: /"worst Case:" report of N = 15/ },
    ];
    for (const { text, error } of cases) {
        assert.throws(() => readInPieces(16, cut(text), 100).end(), error);
    }
});

test('the fit and the factor: exact for a power of N, none without the runs for them', () => {
    const rows = seriesRows(1024, { 'worst-swaps': (n) => 3 * n * n, 'random-swaps': (n) => (n >= 512 ? n : 0) });
    const figures = G.figures(rows);
    assert.equal(figures['worst-swaps'].factor, 4);
    assert.ok(Math.abs(figures['worst-swaps'].fit.k - 2) < 1e-12);
    assert.ok(Math.abs(figures['worst-swaps'].fit.c - 3) < 1e-9);
    assert.equal(figures['random-swaps'].factor, 2, 'from 512 to 1024');
    assert.equal(figures['best-swaps'].factor, null, 'all 0');
    assert.equal(figures['best-swaps'].fit, null, 'all 0');
    assert.deepEqual(G.figureTexts(figures['best-swaps']), { factor: '-', k: '-', c: '-' });
    // The half of the last doubling has no count.
    assert.equal(G.figures(seriesRows(1024, { 'random-swaps': (n) => (n === 1024 ? 5 : 0) }))['random-swaps'].factor, null);
    // 100's half is not run: the last doubling is 32 to 64.
    assert.equal(G.lastDoubling(seriesRows(100)), 64);
    assert.equal(G.lastDoubling(seriesRows(65)), 64, '65 is not a doubling of 32');
    assert.equal(G.lastDoubling(seriesRows(1)), null);
    assert.equal(G.figures(seriesRows(16))['worst-compares'].fit, null, 'one N of 16 or more');
    assert.notEqual(G.figures(seriesRows(32))['worst-compares'].fit, null);
});

// Series that bear out each of the lab's notes, and some that bear out none.
const early = (n) => (n <= 1 ? 0 : n - 1);
const noteCases = [
    { name: 'the plain sort up to 2048, the time growing near 4', rows: seriesRows(2048), shows: /near the 4 of N\^2/ },
    { name: 'up to 16: no fit', rows: seriesRows(16), shows: /The fit needs runs at two N of 16 or more: largest N 32 or more\./ },
    { name: 'up to 2', rows: seriesRows(2), shows: /The fit needs/ },
    { name: 'up to 100, not a power of two', rows: seriesRows(100), shows: /random swaps at N = 100 are/ },
    { name: 'up to 32: random swaps not yet judged', rows: seriesRows(32), shows: /worst swaps = N\(N-1\)\/2/ },
    { name: 'the tail sort', shows: /compares = N\(N-1\)\/2 for every N; N\(N-1\)\/2 is not exactly/, rows: seriesRows(512, {
        'worst-compares': (n) => (n * (n - 1)) / 2, 'random-compares': (n) => (n * (n - 1)) / 2, 'best-compares': (n) => (n * (n - 1)) / 2 }) },
    { name: 'the early-exit sort', shows: /best compares = N-1 for every N; N-1 is not exactly a power of N/, rows: seriesRows(512, {
        'random-compares': (n) => Math.max(0, (n - 1) * (n - 2)), 'best-compares': early }) },
    { name: 'counts that follow no formula', shows: /^(?![\s\S]*swaps)/, rows: seriesRows(512, {
        'worst-swaps': (n) => n * n, 'random-swaps': (n) => (n * n) / 8, 'best-swaps': (n) => n }) },
    { name: 'swaps beyond the pairs in the wrong order', shows: /"Random Case:" report has more swaps .* at N = 64, 256 \(at N = 64: /,
        rows: seriesRows(512, { pairs: (n, report, swaps) => (report === 'random' && (n === 64 || n === 256) ? swaps - 3 : swaps) }) },
    { name: 'a time that grew by only 2', shows: /grew by only 2\.00 .* a larger largest N gives/, rows: seriesRows(1024, {
        seconds: (n) => 0.002 * n }) },
    { name: 'a time a little above 4', shows: /grew by 4\.29 [\s\S]*It is above 4 because/, rows: seriesRows(1024, { seconds: (n) => 1e-7 * n ** 2.1 }) },
    { name: 'a time above 4 but not by 0.2', shows: /^(?![\s\S]*It is above 4)[\s\S]*grew by 4\.10 over the last doubling, near the 4/,
        rows: seriesRows(1024, { seconds: (n) => 1e-7 * n ** Math.log2(4.1) }) },
    { name: 'a time a little short of 4', shows: /grew by 3\.61 over the last doubling, near the 4/, rows: seriesRows(1024, { seconds: (n) => 1e-7 * n ** 1.85 }) },
    { name: 'a time of k near 2', shows: /^(?![\s\S]*The time's k)/, rows: seriesRows(1024, { seconds: (n) => 1e-7 * n * n }) },
];

for (const { name, rows, shows } of noteCases) {
    test('figures and notes as the lab\'s own code has them: ' + name, () => {
        const lab = labFigures(rows);
        const page = G.notes(rows, 'largest N');
        assert.deepEqual(page.map((note) => note.text), lab.notes.map((note) => note.replaceAll('--max', 'largest N')));
        assert.deepEqual(page.filter((note) => note.about === 'time').map((note) => note.text),
            lab.timeNotes.map((note) => note.replaceAll('--max', 'largest N')));
        assert.match(page.map((note) => note.text).join('\n'), shows);
        const figures = G.figures(rows);
        for (const key of G.FIGURE_KEYS) {
            const ours = figures[key];
            const theirs = lab.figures[key];
            assert.equal(ours.factor === null, theirs.factor === null, key);
            assert.equal(ours.fit === null, theirs.fit === null, key);
            const close = (a, b) => Math.abs(a - b) <= 1e-9 * Math.abs(b);
            assert.ok(ours.factor === null || close(ours.factor, theirs.factor), key + ' factor');
            assert.ok(ours.fit === null || (close(ours.fit.k, theirs.fit.k) && close(ours.fit.c, theirs.fit.c)), key + ' fit');
        }
    });
}

test('each note says what it is about', () => {
    const about = (rows) => G.notes(rows, 'largest N').map((note) => note.about + ': ' + note.text.slice(0, 12));
    assert.deepEqual(about(seriesRows(16)), ['fit: The fit need', 'compares: The compares', 'compares: compares = (',
        'swaps: worst swaps ', 'swaps: best swaps: ', 'time: The time gre']);
    assert.deepEqual(G.notes([], 'largest N'), []);
});

// Counts of other growths, for the verdicts.
const log = (n) => Math.round(Math.log2(n));
const nlog = (n) => Math.round(n * Math.log2(n));
const verdictRows = seriesRows(1024, { 'worst-swaps': log, 'random-swaps': nlog, 'best-compares': early });

const verdictCases = [
    // The plain sort's counts: any quadratic choice is right, and says what the count is.
    { key: 'worst-compares', choice: 'minusOneSquared', correct: true, says: /^Right, quadratic: the worst-case compares are exactly \(N-1\)² at every N run, 1046529 at N = 1024\. They grew by 4\.01 over the last doubling \(512 to 1024\), and their k is 2\.03\.$/ },
    { key: 'random-compares', choice: 'square', correct: true, says: /exactly \(N-1\)²/ },
    { key: 'best-compares', choice: 'half', correct: true, says: /exactly \(N-1\)²/, rows: seriesRows(1024) },
    { key: 'worst-swaps', choice: 'half', correct: true, says: /the worst-case swaps are exactly N\(N-1\)\/2 at every N run, 523776 at N = 1024/, rows: seriesRows(1024) },
    { key: 'worst-swaps', choice: 'square', correct: true, says: /exactly N\(N-1\)\/2/, rows: seriesRows(1024) },
    { key: 'random-swaps', choice: 'minusOneSquared', correct: true, says: /the random-case swaps are about N²\/4: 261888 at N = 1024, 1\.00 times N²\/4/, rows: seriesRows(1024) },
    { key: 'best-swaps', choice: 'zero', correct: true, says: /^Right: the best-case swaps are 0 at every N run, so they do not grow: sorted input needs no exchange\.$/ },
    // Wrong choices are told the factor and k, and what the choice would give.
    { key: 'worst-compares', choice: 'n', correct: false, says: /^No: the worst-case compares grew by 4\.01 over the last doubling \(512 to 1024\), and their k is 2\.03: the figures of a quadratic count\. N would grow by 2\.00 over that doubling, with k = 1\.00 at these N\.$/ },
    { key: 'worst-compares', choice: 'log', correct: false, says: /quadratic count\. Log\(N\) would grow by 1\.11 over that doubling, with k = 0\.2\d/ },
    { key: 'random-compares', choice: 'nlog', correct: false, says: /NLog\(N\) would grow by 2\.22/ },
    { key: 'random-compares', choice: 'zero', correct: false, says: /^No: the random-case compares are not 0: 1046529 at N = 1024\. They grew by 4\.01 .* quadratic count\.$/ },
    { key: 'best-swaps', choice: 'n', correct: false, says: /^No: the best-case swaps are 0 at every N run: they do not grow/ },
    { key: 'best-swaps', choice: 'square', correct: false, says: /0 at every N run/ },
    // Counts of the other growths.
    { key: 'best-compares', choice: 'n', correct: true, says: /^Right, linear: the best-case compares are exactly N-1 at every N run, 1023 at N = 1024\./ },
    { key: 'best-compares', choice: 'minusOneSquared', correct: false, says: /grew by 2\.00 .* k is 1\.0\d: the figures of a linear count\. \(N-1\)² would grow by 4\.01/ },
    { key: 'random-swaps', choice: 'nlog', correct: true, says: /^Right, linearithmic: the random-case swaps are 10240 at N = 1024\./ },
    { key: 'random-swaps', choice: 'n', correct: false, says: /linearithmic count/ },
    { key: 'worst-swaps', choice: 'log', correct: true, says: /^Right, logarithmic/ },
    { key: 'worst-swaps', choice: 'zero', correct: false, says: /are not 0: 10 at N = 1024.*logarithmic count/ },
];

test('a table of choices and their verdicts', () => {
    for (const { key, choice, correct, says, rows = verdictRows } of verdictCases) {
        const found = G.verdict(rows, key, choice);
        assert.equal(found.correct, correct, key + ' ' + choice);
        assert.match(found.text, says, key + ' ' + choice);
    }
});

test('no verdict before runs at two N of 16 or more, nor for an unknown choice', () => {
    assert.equal(G.verdict(seriesRows(16), 'worst-compares', 'square'), null);
    assert.equal(G.verdict(seriesRows(16), 'best-swaps', 'zero'), null);
    assert.equal(G.verdict(seriesRows(32), 'worst-compares', 'cubic'), null);
    assert.equal(G.verdict(seriesRows(32), 'worst-compares', 'square').correct, true);
    // No swaps at the half of the last doubling: no factor, but a fit.
    const sparse = seriesRows(64, { 'random-swaps': (n) => ({ 16: 60, 32: 0, 64: 1000 }[n] ?? 1) });
    assert.match(G.verdict(sparse, 'random-swaps', 'square').text, /have k = /);
});

test('every question offers the seven choices', () => {
    assert.deepEqual(G.CHOICES.map((choice) => choice.value), ['log', 'nlog', 'half', 'square', 'minusOneSquared', 'n', 'zero']);
    assert.deepEqual(G.COUNTS.map((count) => count.key), ['worst-compares', 'random-compares', 'best-compares',
        'worst-swaps', 'random-swaps', 'best-swaps']);
});

test('answers=after holds each kind\'s figures until its three answers, and the guides until all six', () => {
    const all = (choice) => Object.fromEntries(G.COUNTS.map((count) => [count.key, choice]));
    const cases = [
        { holdBack: false, answers: {}, kinds: [], guides: false },
        { holdBack: true, answers: {}, kinds: ['compares', 'swaps'], guides: true },
        { holdBack: true, answers: { ...all(''), 'worst-compares': 'square', 'random-compares': 'n' }, kinds: ['compares', 'swaps'], guides: true },
        { holdBack: true, answers: { 'worst-compares': 'square', 'random-compares': 'n', 'best-compares': 'zero' }, kinds: ['swaps'], guides: true },
        { holdBack: true, answers: { ...all('zero'), 'best-compares': '' }, kinds: ['compares'], guides: true },
        { holdBack: true, answers: all('half'), kinds: [], guides: false },
    ];
    for (const { holdBack, answers, kinds, guides } of cases) {
        assert.deepEqual(G.heldBack(holdBack, answers), { kinds, guides }, JSON.stringify({ holdBack, answers }));
    }
});
