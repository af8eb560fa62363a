// The run parser against runs the program makes during the test.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const support = require('./support.js');
const RunParser = require('../logic/run-parser.js');
const Stages = require('../logic/stages.js');
const Sorts = require('../logic/sorts.js');

// Fails the whole file at once, with the reason, when BUBBLESORT is missing.
support.programPath();

const { parseRun, parseStream, createParser } = RunParser;
const { stageInfo, stageValues } = Stages;

const runs = new Map();
function run(n) {
    if (!runs.has(n)) {
        runs.set(n, support.runProgram(n).text);
    }
    return runs.get(n);
}

// A run of N = 16 kept in test/data, so that its random report is the same
// every time.
const run16 = support.dataRun('run-16.txt');

// The number, from 1, of the first line of `text` after line `after` that
// starts with `start`: the tests name a line by what it holds, so that they
// hold for another fixture.
function lineNumberOf(text, start, after = 0) {
    const at = text.split('\n').findIndex((line, k) => k >= after && line.startsWith(start));
    assert.ok(at >= 0, 'no line starting "' + start + '" after line ' + after);
    return at + 1;
}

// The number of the first line of `text` that starts with `start` in the
// report titled `title`.
function lineIn(text, title, start) {
    return lineNumberOf(text, start, lineNumberOf(text, title));
}

// The lines of `text` but those numbered `from` to `to`.
function without(text, from, to = from) {
    return text.split('\n').filter((l, k) => k + 1 < from || k + 1 > to).join('\n');
}

// `text` with line `line` printed twice, or followed by `extra`.
function afterLine(text, line, extra) {
    return text.split('\n').flatMap((l, k) => (k + 1 === line ? [l, extra === undefined ? l : extra] : [l])).join('\n');
}

function lineStart(text, line) {
    let at = 0;
    for (let k = 1; k < line; k++) {
        at = text.indexOf('\n', at) + 1;
    }
    return at;
}

function listOf(line) {
    return line.split(', ').filter((v) => v !== '').map(Number);
}

function streamOf(bytes, pieceSize) {
    let at = 0;
    return new ReadableStream({
        pull(controller) {
            if (at >= bytes.length) {
                controller.close();
                return;
            }
            controller.enqueue(bytes.subarray(at, at + pieceSize));
            at += pieceSize;
        },
    });
}

test('whole runs: every stage and count as the program printed them', async (t) => {
    for (const n of [0, 1, 2, 4, 16, -3]) {
        await t.test('N = ' + n, () => {
            const text = run(n);
            const result = parseRun(text);
            assert.equal(result.ok, true, result.ok ? '' : result.error.message);
            const parsed = result.run;
            const count = Math.max(n, 0);
            assert.equal(parsed.complete, true);
            assert.equal(parsed.stop, null);
            assert.equal(parsed.n, n);
            assert.deepEqual(parsed.reports.map((r) => r.title), ['worst Case:', 'Random Case:', 'Best Case:']);
            const lines = text.split('\n');
            assert.equal(parsed.reference.half, lines[5].split(' = ').pop());
            assert.equal(parsed.reference.minusOneSquared, lines[7].split(' =  ').pop());
            for (const report of parsed.reports) {
                const own = support.reportLines(text, report.title);
                // The incoming list, one stage a pass, the sorted list.
                assert.equal(report.stageCount, Math.max(count - 1, 0) + 2, report.title);
                assert.deepEqual([...stageValues(report, 0)], listOf(own[3]), report.title + ' incoming');
                for (let pass = 0; pass < count - 1; pass++) {
                    const line = support.traceLine(text, report.title, pass);
                    assert.deepEqual(stageInfo(report, pass + 1), { kind: 'pass', pass });
                    assert.deepEqual([...stageValues(report, pass + 1)], line.values, report.title + ' pass ' + pass);
                    assert.equal(report.compares[pass + 1], line.compares);
                    assert.equal(report.swaps[pass + 1], line.swaps);
                }
                const last = report.stageCount - 1;
                assert.deepEqual(stageInfo(report, last), { kind: 'sorted', pass: null });
                assert.deepEqual([...stageValues(report, last)], listOf(own[own.length - 7]), report.title + ' sorted');
                assert.equal(report.summary.compares, Number(own[own.length - 4].split(' = ')[1]));
                assert.equal(report.summary.swaps, Number(own[own.length - 3].split(' = ')[1]));
            }
        });
    }
});

test('runs of the program pass every check, each pass replayed', async (t) => {
    for (const n of [1, 2, 40, 1000]) {
        await t.test('N = ' + n, () => {
            const result = parseRun(run(n));
            assert.equal(result.ok, true, result.ok ? '' : result.error.message);
            assert.equal(result.run.complete, true);
            assert.equal(result.run.sort, 'plain');
            assert.deepEqual(result.run.reports.map((r) => r.passesDone), [0, 1, 2].map(() => Math.max(n - 1, 0)));
        });
    }
});

test('a run read in pieces of any size gives the same run, CRLF line ends and lost trailing blanks too', async () => {
    const text = run16;
    const whole = parseRun(text).run;
    // Copied from a terminal, the list lines lose the blank after their last ",".
    const stripped = text.replace(/ +$/gm, '');
    assert.notEqual(stripped, text);
    const inputs = [
        ['LF', Buffer.from(text)],
        ['CRLF', Buffer.from(text.replace(/\n/g, '\r\n'))],
        ['no trailing blanks', Buffer.from(stripped)],
        ['no trailing blanks, CRLF', Buffer.from(stripped.replace(/\n/g, '\r\n'))],
    ];
    for (const [ends, bytes] of inputs) {
        for (const size of [1, 7, 64, 100000]) {
            const result = await parseStream(streamOf(bytes, size));
            assert.equal(result.ok, true, ends + ' in pieces of ' + size + ': ' + (result.ok ? '' : result.error.message));
            assert.equal(result.run.complete, true);
            for (let r = 0; r < 3; r++) {
                const a = result.run.reports[r];
                const b = whole.reports[r];
                assert.deepEqual(a.values, b.values, ends + ' ' + size + ' ' + b.title);
                assert.deepEqual(a.compares, b.compares);
                assert.deepEqual(a.swaps, b.swaps);
            }
        }
    }
    // A character cut in two by a piece boundary still reads as itself.
    const odd = Buffer.from('N? Bubble Sort Optimizations\nné — ü\n');
    const result = await parseStream(streamOf(odd, 1));
    assert.equal(result.ok, false);
    assert.equal(result.error.message, 'Line 2: expected a rule of 40 "-", found "né — ü"');
});

test('a run cut short keeps its complete passes and says where it stops', async (t) => {
    const text = run16;
    const at = (start, after) => lineNumberOf(text, start, after);
    const random = at('Random Case:');
    const randomPass6 = at('End of Pass #6:', random);
    const randomPass5 = at('End of Pass #5:', random);
    const worstPass5 = at('End of Pass #5:');
    const lastLine = text.split('\n').length - 1;
    const cases = [
        { name: 'inside the reference block', cut: lineStart(text, at('NLog(N)')) + 3, line: at('NLog(N)'), reports: 0 },
        { name: 'right after a trace line', cut: lineStart(text, randomPass6), line: randomPass6, reports: 2, passes: 6, due: 'pass #6 of the Random Case: report' },
        { name: 'inside a trace line\'s list', cut: lineStart(text, randomPass5) + 30, line: randomPass5, reports: 2, passes: 5, due: 'pass #5 of the Random Case: report' },
        // "swaps = 75" cut to "swaps = 7" still looks like a whole line.
        { name: 'inside the last count of a trace line', cut: lineStart(text, worstPass5 + 1) - 2, line: worstPass5, reports: 1, passes: 5, due: 'pass #5 of the worst Case: report' },
        // The empty line above the random report's title.
        { name: 'between two reports', cut: lineStart(text, random - 1), line: random - 1, reports: 1, passes: 15 },
        { name: 'inside the last line', cut: text.length - 2, line: lastLine, reports: 3, passes: 15 },
    ];
    for (const c of cases) {
        await t.test(c.name, () => {
            const result = parseRun(text.slice(0, c.cut));
            assert.equal(result.ok, true, result.ok ? '' : result.error.message);
            const parsed = result.run;
            assert.equal(parsed.complete, false);
            assert.equal(parsed.stop.line, c.line);
            assert.match(parsed.stop.message, new RegExp('^The run stops at line ' + c.line + '\\b'));
            if (c.due) {
                assert.ok(parsed.stop.message.includes(', where the line of ' + c.due + ' was due'), parsed.stop.message);
            }
            assert.equal(parsed.reports.length, c.reports);
            if (c.reports > 0) {
                const report = parsed.reports[c.reports - 1];
                assert.equal(report.passesDone, c.passes);
                const lastPass = support.traceLine(text, report.title, c.passes - 1);
                assert.deepEqual([...stageValues(report, c.passes)], lastPass.values);
            }
        });
    }
    await t.test('only the last line end missing: the run is whole', () => {
        const result = parseRun(text.slice(0, -1));
        assert.equal(result.ok, true);
        assert.equal(result.run.complete, true);
    });
});

// Each change is made to one line of run-16, numbered from 1, and must
// change it.
function editLine(text, line, change) {
    const copy = text.split('\n');
    const changed = change(copy[line - 1]);
    assert.notEqual(changed, copy[line - 1], 'the edit leaves line ' + line + ' as it was');
    copy[line - 1] = changed;
    return copy.join('\n');
}

test('an altered run: the first line that does not fit, and what was expected', async (t) => {
    const text = run16;
    const lines = text.split('\n');
    const edit = (line, change) => editLine(text, line, change);
    const at = (start, after) => lineNumberOf(text, start, after);
    const worstIncoming = at('Our original list') + 1;
    const worstPass2 = at('End of Pass #2:');
    const reference = at('(1+2+...+N)');
    const heading = at('Our original list');
    const random = at('Random Case:');
    const randomPass0 = at('End of Pass #0:', random);
    const elements = at('Number of elements');
    const referenceN = at('Reference Values');
    const afterEnd = lines.length;
    const cases = [
        { name: 'a value left out of a list', text: edit(worstPass2, (l) => l.replace(' 8, ', ' ')), line: worstPass2, says: 'to have 16 values' },
        { name: 'a value that is not a number', text: edit(worstIncoming, (l) => l.replace('14, ', 'x, ')), line: worstIncoming, says: 'expected the incoming list of 16 values' },
        { name: 'a reference figure wrong', text: edit(reference, (l) => l.replace(/120$/, '121')), line: reference, says: 'N(N-1)/2 = 120 for N = 16' },
        { name: 'a report\'s N differs', text: edit(heading, (l) => l.replace('16', '15')), line: heading, says: 'Our original list of 16 numbers' },
        { name: 'reports out of order', text: edit(random, () => 'Best Case:'), line: random, says: 'the title "Random Case:"' },
        { name: 'text after the end', text: text + 'one more line\n', line: afterEnd, says: 'the end of the run' },
        { name: 'the banner missing', text: lines.slice(1).join('\n'), line: 1, says: 'the banner "N? Bubble Sort Optimizations"' },
        { name: 'a wrong number of elements', text: edit(elements, () => 'Number of elements (N) = 15'), line: elements, says: 'expected "Number of elements (N) = 16"' },
        { name: 'a value with a leading zero', text: edit(randomPass0, (l) => l.replace(': 4, 8, ', ': 04, 8, ')), line: randomPass0, says: 'expected the line "End of Pass #0: "' },
        { name: 'a count with a leading zero', text: edit(randomPass0, (l) => l.replace('compares =15', 'compares =015')), line: randomPass0, says: 'expected the line "End of Pass #0: "' },
        { name: 'N with a leading zero', text: edit(referenceN, () => 'Reference Values for N = 016'), line: referenceN, says: '"Reference Values for N = " and N' },
    ];
    for (const c of cases) {
        await t.test(c.name, () => {
            const result = parseRun(c.text);
            assert.equal(result.ok, false, c.name + ' was taken as a run');
            assert.equal(result.error.line, c.line, result.error.message);
            assert.ok(result.error.message.startsWith('Line ' + c.line + ': '), result.error.message);
            assert.ok(result.error.message.includes(c.says), result.error.message);
        });
    }
});

// What no sort by exchanges of neighbours can print, as the growth lab
// refuses it over a whole report, and nothing else: each names its line and
// what was expected there.
test('a report no sort by exchanges of neighbours can print is refused at its line', async (t) => {
    const edit = (line, change) => editLine(run16, line, change);
    const sortedWorst = lineIn(run16, 'worst Case:', 'Our Bubblesort of') + 1;
    const sortedRandom = lineIn(run16, 'Random Case:', 'Our Bubblesort of') + 1;
    const passLeftOut = without(run16, lineIn(run16, 'worst Case:', 'End of Pass #7'));
    const passesLeftOut = without(run16, lineIn(run16, 'Random Case:', 'End of Pass #6'), lineIn(run16, 'Random Case:', 'End of Pass #14'));
    const noTrace = without(run16, lineIn(run16, 'worst Case:', 'End of Pass #0'), lineIn(run16, 'worst Case:', 'End of Pass #14'));
    const cases = [
        { name: 'the sorted list out of order', text: edit(sortedWorst, (l) => l.replace('1, 2, ', '2, 1, ')), line: sortedWorst, refusal: 'unsorted',
            says: 'expected the sorted list in order, not 2 before 1 at a[0] and a[1]' },
        { name: 'a value lost from the sorted list', text: edit(sortedRandom, (l) => l.replace('3, 4, ', '4, 4, ')), line: sortedRandom, refusal: 'values-lost',
            says: 'expected the sorted list to hold the incoming values: the incoming list has 3 once, the sorted list not at all' },
        { name: 'a value doubled in the sorted list, and so one lost', text: edit(sortedRandom, (l) => l.replace('3, 4, 4, 4, ', '3, 3, 4, 4, ')), line: sortedRandom, refusal: 'values-lost',
            says: 'the incoming list has 4 3 times, the sorted list twice' },
        // Values before order: the list is out of order too.
        { name: 'a value never in the list', text: edit(sortedWorst, (l) => l.replace('1, 2, ', '2, 0, ')), line: sortedWorst, refusal: 'values-lost',
            says: 'expected the sorted list to hold the incoming values: the value 0 was never in the list' },
        { name: 'a report\'s swaps fewer than half the places its sorted list changed', text: edit(lineIn(run16, 'worst Case:', 'Number of swaps'), () => 'Number of swaps = 7'),
            line: lineIn(run16, 'worst Case:', 'Number of swaps'), refusal: 'swaps-uncounted',
            says: 'expected at least 8 swaps, as the sorted list differs from the incoming list in 16 places and an exchange changes at most two, not 7' },
        { name: 'a pass\'s swaps fewer than half the places its list changed', text: edit(lineIn(run16, 'worst Case:', 'End of Pass #0'), (l) => l.replace('swaps = 15', 'swaps = 7')),
            line: lineIn(run16, 'worst Case:', 'End of Pass #0'), refusal: 'swaps-uncounted',
            says: 'expected at least 8 swaps, as pass #0 changed its list in 16 places and an exchange changes at most two, not 7' },
        { name: 'swaps that fall', text: edit(lineIn(run16, 'worst Case:', 'End of Pass #4'), (l) => l.replace('swaps = 65', 'swaps = 50')), line: lineIn(run16, 'worst Case:', 'End of Pass #4'), refusal: 'swaps-uncounted',
            says: 'not -4: exchanges were made but not counted' },
        // A list changed where the counts say nothing was exchanged.
        { name: 'swaps one too many, then a pass that changes its list without one', text: edit(lineIn(run16, 'Random Case:', 'End of Pass #6'), (l) => l.replace('swaps = 43', 'swaps = 44')),
            line: lineIn(run16, 'Random Case:', 'End of Pass #7'), refusal: 'swaps-uncounted', says: 'as pass #7 changed its list in 2 places' },
        { name: 'the last pass left out of order', text: edit(lineIn(run16, 'Random Case:', 'End of Pass #14'), (l) => l.replace(': 3, 4, ', ': 4, 3, ')), line: lineIn(run16, 'Random Case:', 'End of Pass #14'), refusal: 'swaps-uncounted',
            says: 'as pass #14 changed its list in 2 places and an exchange changes at most two, not 0' },
        { name: 'a pass left out', text: passLeftOut, line: lineIn(passLeftOut, 'worst Case:', 'End of Pass #8'), refusal: 'pass-numbering',
            says: 'expected "End of Pass #7": the trace lines are numbered 0, 1, 2, … in order, and this one names pass #8' },
        { name: 'a trace line printed twice', text: afterLine(run16, lineIn(run16, 'worst Case:', 'End of Pass #0')), line: lineIn(run16, 'worst Case:', 'End of Pass #1'),
            refusal: 'pass-numbering', says: 'expected "End of Pass #1"' },
        { name: 'a debug line among the passes', text: afterLine(run16, lineIn(run16, 'worst Case:', 'End of Pass #0'), 'swapped 16 and 15'),
            line: lineIn(run16, 'worst Case:', 'End of Pass #1'), refusal: 'foreign-line',
            says: '"swapped 16 and 15" is not a line the program prints, where the line "End of Pass #1: " with 16 values' },
        { name: 'a debug line after the run', text: run16 + 'pass 0 done\n', line: run16.split('\n').length, refusal: 'foreign-line',
            says: 'write debug lines to std::cerr, which stays out of the run' },
        { name: 'fewer compares than swaps', text: edit(lineIn(run16, 'worst Case:', 'Number of compares'), () => 'Number of compares = 119'), line: lineIn(run16, 'worst Case:', 'Number of compares'), refusal: 'compares-below-swaps',
            says: 'expected at least 120 compares, as many as "Number of swaps = 120": every exchange follows a compare' },
        { name: 'fewer compares than N-1', text: edit(lineIn(run16, 'Best Case:', 'Number of compares'), () => 'Number of compares = 14'), line: lineIn(run16, 'Best Case:', 'Number of compares'), refusal: 'compares-below-n-1',
            says: 'expected at least N-1 = 15 compares' },
        { name: 'summary compares that are not the last trace line\'s', text: edit(lineIn(run16, 'worst Case:', 'Number of compares'), () => 'Number of compares = 224'), line: lineIn(run16, 'worst Case:', 'Number of compares'), refusal: 'pass-unprinted',
            says: 'expected "Number of compares = 225", the compares of the last trace line, "End of Pass #14": other counts mean a pass was made but not printed' },
        { name: 'passes made but left out of the trace', text: passesLeftOut, line: lineIn(passesLeftOut, 'Random Case:', 'Number of compares'), refusal: 'pass-unprinted',
            says: 'expected "Number of compares = 90", the compares of the last trace line, "End of Pass #5"' },
        { name: 'a report with no trace line at N = 16', text: noTrace, line: lineIn(noTrace, 'worst Case:', 'Number of compares'), refusal: 'pass-unprinted',
            says: 'expected a trace line before the summary: a sort of N = 16 values makes at least one pass' },
        { name: 'summary swaps that are not the last trace line\'s', text: edit(lineIn(run16, 'Random Case:', 'Number of swaps'), () => 'Number of swaps = 48'), line: lineIn(run16, 'Random Case:', 'Number of swaps'), refusal: 'pass-unprinted',
            says: 'expected "Number of swaps = 47", the swaps of the last trace line' },
    ];
    for (const c of cases) {
        await t.test(c.name, () => {
            const result = parseRun(c.text);
            assert.equal(result.ok, false, c.name + ' was taken as a run');
            assert.equal(result.error.refusal, c.refusal, result.error.message);
            assert.equal(result.error.line, c.line, result.error.message);
            assert.ok(result.error.message.startsWith('Line ' + c.line + ': '), result.error.message);
            assert.ok(result.error.message.includes(c.says), result.error.message);
        });
    }
});

// d places changed need ceil(d/2) exchanges, as an exchange changes two:
// an odd d needs the half rounded up, an even one the half.
test('a list changed in an odd number of places needs the half of them rounded up in exchanges', async (t) => {
    const best = lineNumberOf(run16, 'Best Case:');
    const lastPass = lineNumberOf(run16, 'End of Pass #14:', best);
    const bestSwaps = lineNumberOf(run16, 'Number of swaps = ', best);
    // The best report's last pass with its list and swaps changed, and the
    // summary's swaps made the last pass's.
    const lastPassMade = (list, swaps) => editLine(editLine(run16, lastPass,
        (l) => l.replace(': 1, 2, 3, ', ': ' + list + ', ').replace(/swaps = 0$/, 'swaps = ' + swaps)), bestSwaps, () => 'Number of swaps = ' + swaps);
    const random = lineNumberOf(run16, 'Random Case:');
    const randomSwaps = lineNumberOf(run16, 'Number of swaps = ', random);
    // The random report's sorted list differs from its incoming one in 13
    // places, so its summary needs at least 7 swaps; its trace says 47.
    const randomSummary = (swaps) => editLine(run16, randomSwaps, () => 'Number of swaps = ' + swaps);
    const cases = [
        { name: 'a pass that changes 3 places with 1 swap', text: lastPassMade('2, 3, 1', 1), line: lastPass, refusal: 'swaps-uncounted',
            says: 'expected at least 2 swaps, as pass #14 changed its list in 3 places and an exchange changes at most two, not 1' },
        { name: 'a pass that changes 3 places with 2 swaps', text: lastPassMade('2, 3, 1', 2), refusal: null },
        { name: 'a pass that changes 2 places with 1 swap', text: lastPassMade('2, 1, 3', 1), refusal: null },
        { name: 'a summary 1 swap short of half the 13 places, rounded up', text: randomSummary(6), line: randomSwaps, refusal: 'swaps-uncounted',
            says: 'expected at least 7 swaps, as the sorted list differs from the incoming list in 13 places and an exchange changes at most two, not 6' },
        // Enough for the places changed, and refused only as not the trace's.
        { name: 'a summary with half the 13 places, rounded up', text: randomSummary(7), line: randomSwaps, refusal: 'pass-unprinted',
            says: 'expected "Number of swaps = 47"' },
    ];
    for (const c of cases) {
        await t.test(c.name, () => {
            const result = parseRun(c.text);
            if (c.refusal === null) {
                assert.equal(result.ok, true, result.ok ? '' : result.error.message);
                assert.equal(result.run.complete, true);
                return;
            }
            assert.equal(result.ok, false, c.name + ' was taken as a run');
            assert.deepEqual([result.error.refusal, result.error.line], [c.refusal, c.line], result.error.message);
            assert.ok(result.error.message.includes(c.says), result.error.message);
        });
    }
});

// The values a sorted list lost or gained, in the order the incoming list
// first holds them: the message names the smallest, not the first met.
test('a sorted list that lost values names the smallest it lost', async (t) => {
    const random = lineNumberOf(run16, 'Random Case:');
    const sorted = lineNumberOf(run16, 'Our Bubblesort of', random) + 1;
    const sortedAs = (list) => editLine(run16, sorted, () => list);
    const cases = [
        // 12 is met before 5 in the incoming list.
        { name: 'two lost, the larger first', text: sortedAs('3, 4, 4, 4, 4, 6, 8, 9, 9, 10, 11, 11, 11, 11, 16, 16, '),
            says: 'the incoming list has 5 once, the sorted list not at all' },
        // Met in the order 8, 3, 10: the smallest neither first nor last.
        { name: 'three lost, the smallest between', text: sortedAs('4, 4, 4, 4, 5, 6, 9, 9, 9, 11, 11, 11, 11, 12, 16, 16, '),
            says: 'the incoming list has 3 once, the sorted list not at all' },
        { name: 'two never in the list, the larger first', text: sortedAs('20, 4, 4, 4, 5, 6, 8, 9, 9, 10, 11, 11, 11, 12, 16, 2, '),
            says: 'the value 2 was never in the list' },
    ];
    for (const c of cases) {
        await t.test(c.name, () => {
            const result = parseRun(c.text);
            assert.deepEqual([result.ok, result.error.refusal, result.error.line], [false, 'values-lost', sorted], result.error.message);
            assert.ok(result.error.message.includes('expected the sorted list to hold the incoming values: ' + c.says), result.error.message);
        });
    }
});

// A far exchange is noted once, at the pass that shows it: the summary,
// whose swaps fall short of the pairs too, adds no note of its own.
test('a run whose passes noted a far exchange gets no second note at its summary', () => {
    const text = support.runCopy('comb', 16);
    const lines = text.split('\n');
    const result = parseRun(text);
    assert.equal(result.ok, true, result.ok ? '' : result.error.message);
    const far = result.run.notes.filter((note) => note.kind === 'swaps-below-pairs');
    assert.ok(far.length > 0);
    for (const note of far) {
        assert.ok(lines[note.line - 1].startsWith('End of Pass #'), 'a note at line ' + note.line + ': ' + lines[note.line - 1]);
    }
    // The worst and random reports' summary swaps are below their pairs in
    // the wrong order, so each summary would note it were it not noted.
    for (const report of result.run.reports.slice(0, 2)) {
        assert.ok(far.some((note) => note.report === report.key), report.title);
        assert.ok(report.summary.swaps < Sorts.inversions(stageValues(report, 0)), report.title);
    }
});

// The chart's scale is set from the incoming list, before any pass is read:
// the page draws a report's stages as they stream in.
test('a report\'s range is its incoming list\'s from the line that lists it', async (t) => {
    for (const title of ['worst Case:', 'Random Case:', 'Best Case:']) {
        const incoming = lineNumberOf(run16, 'Our original list', lineNumberOf(run16, title)) + 1;
        const values = listOf(run16.split('\n')[incoming - 1]);
        const expected = [Math.min(...values), Math.max(...values)];
        const cut = run16.slice(0, lineStart(run16, incoming + 1));
        await t.test(title + ' as text', () => {
            const report = parseRun(cut).run.reports.at(-1);
            assert.equal(report.title, title);
            assert.deepEqual([report.low, report.high], expected);
            assert.deepEqual(Stages.chartRange(report), { low: Math.min(0, expected[0]), high: expected[1] });
        });
        await t.test(title + ' as bytes, in pieces', () => {
            const bytes = Buffer.from(cut);
            const parser = createParser();
            for (let at = 0; at < bytes.length; at += 7) {
                parser.push(bytes.subarray(at, at + 7));
            }
            const report = parser.end().run.reports.at(-1);
            assert.deepEqual([report.title, report.low, report.high], [title, ...expected]);
        });
    }
    // Told when its summary is read, the best report's range holds the 16
    // no pass moved.
    const told = [];
    await parseStream(streamOf(Buffer.from(run16), 64), null, { onReport: (report) => told.push([report.low, report.high]) });
    assert.deepEqual(told, [[1, 16], [3, 16], [1, 16]]);
});

// A message shows a found line of up to 60 characters whole, and a longer
// one cut to its first 60 and "…": a line the program never prints, and a
// list line the bytes' reader takes whole and keeps only the start of.
test('a line of 60 characters is shown whole in a message, one of 61 cut', async (t) => {
    const lines = run16.split('\n');
    const pass0 = lineNumberOf(run16, 'End of Pass #0:');
    const sorted = lineNumberOf(run16, 'Our Bubblesort of', lineNumberOf(run16, 'Random Case:')) + 1;
    const debugLine = (line) => lines.flatMap((l, k) => (k === pass0 - 1 ? [l, line] : [l])).join('\n');
    const sortedLine = (line) => editLine(run16, sorted, () => line);
    // 16 values never in the list, `twoDigits` of them of two digits.
    const list = (twoDigits) => Array.from({ length: 16 }, (_, k) => (k < 16 - twoDigits ? k + 1 : 20 + k) + ', ').join('');
    const sixty = 'debug: ' + 'x'.repeat(53);
    assert.deepEqual([sixty.length, list(12).length, list(13).length], [60, 60, 61]);
    const cases = [
        { name: 'a debug line of 60 characters', text: debugLine(sixty), line: pass0 + 1, found: sixty, cut: false },
        { name: 'a debug line of 61 characters', text: debugLine(sixty + 'y'), line: pass0 + 1, found: sixty, cut: true },
        { name: 'a debug line of 59 characters', text: debugLine(sixty.slice(1)), line: pass0 + 1, found: sixty.slice(1), cut: false },
        { name: 'a sorted list of 60 characters', text: sortedLine(list(12)), line: sorted, found: list(12), cut: false },
        { name: 'a sorted list of 61 characters', text: sortedLine(list(13)), line: sorted, found: list(13).slice(0, 60), cut: true },
    ];
    for (const c of cases) {
        await t.test(c.name, async () => {
            const shown = '"' + c.found + (c.cut ? '…"' : '"');
            for (const result of [parseRun(c.text), await parseStream(streamOf(Buffer.from(c.text), 16))]) {
                assert.equal(result.error.line, c.line, result.error.message);
                assert.ok(result.error.message.includes(shown), result.error.message);
            }
        });
    }
});

// Shown as printed, with the pass where it leaves every sort the page knows
// and what the plain pass makes there instead; a pass with fewer compares
// than swaps, or fewer swaps than the pairs it put right, gets a note.
test('a run of no sort the page knows is shown as printed: where it departs, and notes on its lines', async (t) => {
    const text = run16;
    const lines = text.split('\n');
    const edit = (line, change) => editLine(text, line, change);
    const ofLines = (all) => all.join('\n');
    const plain = lines;
    const shrinking = support.remakeRun(run16, 'shrinking').split('\n');
    const early = support.remakeRun(run16, 'early-exit').split('\n');
    const bestAt = (all) => all.indexOf('Best Case:') - 1;
    const randomAt = (all) => all.indexOf('Random Case:') - 1;
    // The trace lines the cases change, by the pass and the report.
    const [worst0, worst1, worst2, worst3] = [0, 1, 2, 3].map((pass) => lineIn(text, 'worst Case:', 'End of Pass #' + pass + ':'));
    const [random0, random1, random3] = [0, 1, 3].map((pass) => lineIn(text, 'Random Case:', 'End of Pass #' + pass + ':'));
    const cases = [
        { name: 'compares altered', text: edit(worst3, (l) => l.replace('compares =60', 'compares =61')), report: 'worst Case:', pass: 3, line: worst3,
            says: 'Pass #3 of the worst Case: report (line ' + worst3 + ') departs from the plain sort: every pass compares all N-1 pairs; it adds 16 compares and 12 swaps where that sort\'s pass makes 15 and 12' },
        { name: 'more swaps than compares in a pass', text: edit(worst0, (l) => l.replace('swaps = 15', 'swaps = 16')), report: 'worst Case:', pass: 0, line: worst0,
            says: 'adds 15 compares and 16 swaps where that sort\'s pass makes 15 and 15',
            note: 'Line ' + worst0 + ': pass #0 adds 15 compares and 16 swaps: fewer compares than swaps, though every exchange follows a compare' },
        { name: 'fewer swaps than the pairs a pass put right', text: edit(worst1, (l) => l.replace('swaps = 29', 'swaps = 28')), report: 'worst Case:', pass: 1, line: worst1,
            says: 'adds 15 compares and 13 swaps where that sort\'s pass makes 15 and 14',
            note: 'Line ' + worst1 + ': an exchange here put right more than one pair in the wrong order: this sort exchanges values that are not neighbours' },
        { name: 'two values of a trace line exchanged', text: edit(random3, (l) => l.replace(': 4, 3, 4, 6, 8, ', ': 4, 3, 4, 8, 6, ')), report: 'Random Case:', pass: 3, line: random3,
            says: 'Pass #3 of the Random Case: report (line ' + random3 + ') departs from the plain sort: every pass compares all N-1 pairs; a[3] holds 8 where that sort\'s pass makes 6 of the list before it' },
        { name: 'a trace line\'s list one place shifted', text: edit(worst2, (l) => l.replace(': 13, 12, ', ': 16, 13, 12, ').replace('14, 15, 16, ', '14, 15, ')),
            report: 'worst Case:', pass: 2, line: worst2, says: 'a[0] holds 16 where that sort\'s pass makes 13' },
        { name: 'the last place of a trace line altered', text: edit(random0, (l) => l.replace('5, 16, compares', '5, 15, compares')), report: 'Random Case:', pass: 0, line: random0,
            says: 'a[15] holds 15 where that sort\'s pass makes 16' },
        { name: 'passes that stop at the settled tail, then passes that do not', text: ofLines(shrinking.slice(0, randomAt(shrinking)).concat(plain.slice(randomAt(plain)))),
            report: 'Random Case:', pass: 1, line: random1, says: 'departs from the sort that stops each pass before the settled tail; it adds 15 compares' },
        { name: 'a report that stops after a pass without exchange, then one that goes on', text: ofLines(early.slice(0, bestAt(early)).concat(plain.slice(bestAt(plain)))),
            report: 'Best Case:', pass: 1, line: bestAt(early) + 7,
            says: 'departs from the sort that stops after a pass without exchange; that sort ended after the pass before, which made no exchange' },
        { name: 'a report that goes on after a pass without exchange, then one that stops', text: ofLines(plain.slice(0, bestAt(plain)).concat(early.slice(bestAt(early)))),
            report: 'Best Case:', pass: 1, line: bestAt(plain) + 7,
            says: 'The Best Case: report\'s trace (it ends at line ' + (bestAt(plain) + 7) + ', after pass #0) departs from the plain sort: every pass compares all N-1 pairs; that sort makes pass #1' },
    ];
    for (const c of cases) {
        await t.test(c.name, () => {
            const result = parseRun(c.text);
            assert.equal(result.ok, true, result.ok ? '' : result.error.message);
            const run = result.run;
            assert.equal(run.complete, true);
            assert.equal(run.sort, 'other');
            assert.deepEqual([run.departure.report, run.departure.pass, run.departure.line], [c.report, c.pass, c.line], run.departure.message);
            assert.ok(run.departure.message.includes(c.says), run.departure.message);
            if (c.note) {
                assert.ok(run.notes.some((note) => note.message === c.note), run.notes.map((note) => note.message).join('\n'));
            }
            // Every stage is drawn from its own line.
            const shownLines = c.text.split('\n');
            const random = run.reports[1];
            const incomingAt = shownLines.indexOf('Random Case:') + 3;
            for (let k = 1; k < random.stageCount - 1; k++) {
                const line = shownLines[incomingAt + k];
                const printed = line.slice(line.indexOf(': ') + 2).split('compares =')[0];
                assert.deepEqual([...stageValues(random, k)], listOf(printed), 'random stage ' + k);
            }
        });
    }
});

test('text that is not a run gets a message, never an exception', async (t) => {
    const noise = Buffer.alloc(5000);
    let seed = 12345;
    for (let k = 0; k < noise.length; k++) {
        seed = (seed * 1103515245 + 12345) & 0x7fffffff;
        noise[k] = seed & 0xff;
    }
    const cases = [
        { name: 'nothing', text: '', line: 1 },
        { name: 'a word', text: 'hello', line: 1 },
        { name: 'empty lines', text: '\n\n\n', line: 1 },
        { name: 'bytes of noise', text: noise.toString('utf8'), line: 1 },
        { name: 'JSON', text: '{"N": 16, "passes": []}\n', line: 1 },
        { name: 'the program\'s error message', text: 'bubblesort: N = 20000001 is too large; the largest N this program sorts is 10000000\n', line: 1 },
        { name: 'a banner and then something else', text: 'N? Bubble Sort Optimizations\n' + '-'.repeat(40) + '\nReference Values for N = sixteen\n', line: 3 },
        { name: 'an N beyond 32 bits', text: 'N? Bubble Sort Optimizations\n' + '-'.repeat(40) + '\nReference Values for N = -99999999999\n', line: 3 },
    ];
    for (const c of cases) {
        await t.test(c.name, () => {
            const result = parseRun(c.text);
            assert.equal(result.ok, false);
            assert.equal(result.error.line, c.line, result.error.message);
            assert.ok(result.error.message.startsWith('Line ' + c.line + ': expected '), result.error.message);
        });
    }
    await t.test('a line without end stops the parser before it fills memory', () => {
        const parser = createParser();
        parser.push('N? Bubble Sort Optimizations\n');
        for (let k = 0; k < 100 && !parser.done; k++) {
            parser.push('x'.repeat(10000));
        }
        assert.equal(parser.done, true);
        const result = parser.end();
        assert.equal(result.error.line, 2);
        assert.match(result.error.message, /longer than any line/);
    });
});

test('damaged runs never throw and always name a line', () => {
    const text = support.dataRun('run-8.txt');
    let seed = 7;
    const next = (limit) => {
        seed = (seed * 1103515245 + 12345) & 0x7fffffff;
        return seed % limit;
    };
    const characters = '0123456789-, =#\n\r:*?Nx';
    for (let k = 0; k < 3000; k++) {
        let damaged = text;
        for (let e = 1 + next(3); e > 0; e--) {
            const at = next(damaged.length + 1);
            const what = next(3);
            const c = characters[next(characters.length)];
            if (what === 0) {
                damaged = damaged.slice(0, at) + damaged.slice(at + 1);
            } else if (what === 1) {
                damaged = damaged.slice(0, at) + c + damaged.slice(at);
            } else {
                damaged = damaged.slice(0, at) + c + damaged.slice(at + 1);
            }
        }
        const result = parseRun(damaged);
        if (result.ok) {
            assert.ok(result.run.complete || result.run.stop.line >= 1);
        } else {
            assert.equal(result.error.internal, undefined, result.error.message);
            assert.ok(result.error.line >= 1 && /^Line \d+: /.test(result.error.message), result.error.message);
        }
    }
});

test('runs of each sort the page knows are read as that sort', async (t) => {
    for (const [name, base] of [['N = 8', support.dataRun('run-8.txt')], ['N = 16', run16]]) {
        for (const sort of ['shrinking', 'early-exit', 'both', 'equal', 'from-back', 'until-quiet']) {
            await t.test(name + ', ' + sort, () => {
                const text = support.remakeRun(base, sort);
                const result = parseRun(text);
                assert.equal(result.ok, true, result.ok ? '' : result.error.message);
                assert.equal(result.run.sort, sort);
                assert.equal(result.run.complete, true);
                assert.deepEqual(result.run.notes, []);
                for (const report of result.run.reports) {
                    const model = support.modelSort(support.incomingList(base, report.title), sort);
                    assert.equal(report.passesDone, model.passes.length, report.title);
                    assert.deepEqual(report.summary, { compares: model.compares, swaps: model.swaps }, report.title);
                    model.passes.forEach((pass, k) => assert.deepEqual([...stageValues(report, k + 1)], pass.values, report.title + ' pass ' + k));
                }
            });
        }
    }
    await t.test('N = 2: one pass, which every sort but until-quiet makes alike, is the plain sort', () => {
        for (const sort of ['both', 'from-back']) {
            assert.equal(parseRun(support.remakeRun(run(2), sort)).run.sort, 'plain', sort);
        }
        assert.equal(parseRun(support.remakeRun(run(2), 'until-quiet')).run.sort, 'until-quiet');
    });
});

// The learner's copies the build makes (BUBBLESORT_COPIES), with the clock
// fixed, as the contract of the copies gives their sorts.
const COPY_SORTS = {
    plain: 'plain', tail: 'shrinking', early: 'early-exit', both: 'both', equal: 'equal', 'until-quiet': 'until-quiet',
    'from-back': 'from-back', 'from-back-shrinking': 'from-back-shrinking', 'from-back-early-exit': 'from-back-early-exit',
    'from-back-both': 'from-back-both', 'from-back-until-quiet': 'from-back-until-quiet',
    'even-odd': 'other', cocktail: 'other', comb: 'other', 'compare-twice': 'other',
    'no-swap-count': { refusal: 'swaps-uncounted' }, loses: { refusal: 'values-lost' }, 'loses-smaller': { refusal: 'values-lost' }, unsorted: { refusal: 'unsorted', hint: /^the run stops after pass #1, which still made exchanges: often an early exit that looks at the pass's last compare only, instead of at all of them \(its flag reset inside the inner loop\)$/ },
    'quiet-unprinted': { refusal: 'pass-unprinted' }, 'compare-on-exchange': { refusal: 'compares-below-n-1' },
    'trace-twice': { refusal: 'pass-numbering' }, 'debug-cout': { refusal: 'foreign-line' }, 'late-start': { refusal: 'unsorted', hint: /^$/ },
    descending: { refusal: 'unsorted', hint: /^this run sorts into descending order, or makes no exchange$/ },
};
// The one copy whose counts no pass can make: it counts each compare twice.
const COUNTS_NOTED = { 'compare-twice': 'compares-twice' };
const COUNTS_KINDS = ['compares-twice', 'compares-over-pairs'];

test('the learner\'s copies: each read as its sort, or refused for what it cannot print', async (t) => {
    assert.deepEqual(support.copyNames(), Object.keys(COPY_SORTS).sort());
    for (const [name, expected] of Object.entries(COPY_SORTS)) {
        await t.test(name, () => {
            for (const n of [8, 16, 40]) {
                const result = parseRun(support.runCopy(name, n));
                if (typeof expected === 'string') {
                    assert.equal(result.ok, true, 'N = ' + n + ': ' + (result.ok ? '' : result.error.message));
                    assert.equal(result.run.sort, expected, 'N = ' + n);
                    assert.equal(result.run.departure !== null, expected === 'other', 'N = ' + n);
                    const counted = result.run.notes.filter((note) => COUNTS_KINDS.includes(note.kind));
                    assert.deepEqual(counted.map((note) => note.kind), COUNTS_NOTED[name] ? [COUNTS_NOTED[name]] : [], 'N = ' + n);
                } else {
                    assert.equal(result.ok, false, 'N = ' + n);
                    assert.equal(result.error.refusal, expected.refusal, result.error.message);
                    if (expected.hint) {
                        assert.match(result.error.hint, expected.hint, 'N = ' + n);
                        assert.ok(result.error.message.includes(result.error.hint), result.error.message);
                    }
                }
            }
        });
    }
});

test('a refused run is kept up to the line it breaks, with where it departs from the sort it followed longest', async (t) => {
    await t.test('a shrinking pass that starts one place late', () => {
        const text = support.runCopy('late-start', 8);
        const result = parseRun(text);
        assert.equal(result.error.refusal, 'unsorted');
        const lines = text.split('\n');
        assert.equal(lines[result.error.line - 2], 'Our Bubblesort of 8 numbers:');
        const worst = result.run.reports[0];
        // The incoming list and every pass, not the sorted list it refuses.
        assert.equal(worst.stageCount, 8);
        assert.equal(worst.hasSorted, false);
        assert.deepEqual([...stageValues(worst, 7)], [8, 1, 2, 3, 4, 5, 6, 7]);
        const departure = result.run.departure;
        assert.deepEqual([departure.report, departure.pass, departure.place, departure.sort], ['worst Case:', 0, 0, 'plain']);
        assert.match(departure.message, /^Pass #0 of the worst Case: report \(line 15\) departs from the plain sort: every pass compares all N-1 pairs; a\[0\] holds 8 where that sort's pass makes 7 of the list before it$/);
    });
    await t.test('a copy that reads a[count]: the value it read is named before the order', () => {
        const result = parseRun(support.dataRun('reads-past-end.txt'));
        assert.equal(result.error.refusal, 'values-lost');
        assert.equal(result.error.line, 24);
        assert.match(result.error.message, /^Line 24: expected the sorted list to hold the incoming values: the value 0 was never in the list, found "1, 0, 2,/);
        assert.equal(result.run.reports[0].stageCount, 8);
    });
    await t.test('a comb sort is measured, with a note where an exchange put right more than one pair', () => {
        const result = parseRun(support.runCopy('comb', 16));
        assert.equal(result.ok, true);
        assert.equal(result.run.sort, 'other');
        const far = result.run.notes.filter((note) => note.kind === 'swaps-below-pairs');
        assert.ok(far.length > 0);
        assert.ok(far.every((note) => note.message.endsWith(': an exchange here put right more than one pair in the wrong order: this sort exchanges values that are not neighbours')));
    });
    await t.test('a sort into descending order, once a report it changed shows it', () => {
        // The worst report of the plain sort, then the descending copy's
        // reports: its random list, sorted the other way round.
        const plain = support.runCopy('plain', 8);
        const descending = support.runCopy('descending', 8);
        const text = plain.slice(0, plain.indexOf('Random Case:')) + descending.slice(descending.indexOf('Random Case:'));
        const result = parseRun(text);
        assert.equal(result.error.refusal, 'unsorted');
        assert.equal(result.error.report, 'random');
        assert.equal(result.error.hint, 'this run sorts into descending order');
    });
    await t.test('every compare counted three times: a pass compares more than the N-1 pairs', () => {
        const thrice = support.runCopy('plain', 16)
            .replace(/compares =(\d+),/g, (_, count) => 'compares =' + 3 * Number(count) + ',')
            .replace(/^Number of compares = (\d+)$/gm, (_, count) => 'Number of compares = ' + 3 * Number(count));
        const result = parseRun(thrice);
        assert.equal(result.ok, true, result.ok ? '' : result.error.message);
        const counted = result.run.notes.filter((note) => note.kind.startsWith('compares-'));
        assert.deepEqual(counted.map((note) => note.kind), ['compares-over-pairs']);
        assert.match(counted[0].message, /: pass #0 of the worst Case: report \(line 15\) adds 45 compares, more than the N-1 = 15 neighbouring pairs a pass in one direction can compare: a compare may be counted more than once$/);
    });
    await t.test('a copy that counts each compare twice is measured, with a note saying so', () => {
        const result = parseRun(support.runCopy('compare-twice', 16));
        assert.equal(result.ok, true);
        const [twice] = result.run.notes.filter((note) => note.kind === 'compares-twice');
        assert.match(twice.message, /^Line \d+: every pass adds exactly twice the compares of the plain sort's pass, whose lists and swaps it makes: a compare may be counted twice$/);
    });
    await t.test('a damaged line is no refusal, and keeps no run', () => {
        const result = parseRun(run16.replace('Number of elements (N) = 16', 'Number of elephants (N) = 16'));
        assert.equal(result.error.refusal, undefined);
        assert.equal(result.run, null);
    });
});

test('the compares of the plain sort\'s optimised forms on a report\'s list, from its trace or replayed', () => {
    const runs = [support.dataRun('run-8.txt'), run16, run(40)];
    const sorted = ['early-exit', 'until-quiet', 'equal', 'from-back'].map((sort) => support.remakeRun(run16, sort));
    for (const text of runs.concat(sorted)) {
        const parsed = parseRun(text).run;
        for (const report of parsed.reports) {
            const incoming = support.incomingList(text, report.title);
            const totals = Sorts.optimisedCompares(report, parsed.sort);
            assert.deepEqual(
                { plain: totals.plain, shrinking: totals.shrinking, earlyExit: totals.earlyExit, both: totals.both },
                {
                    plain: support.modelSort(incoming, 'plain').compares,
                    shrinking: support.modelSort(incoming, 'shrinking').compares,
                    earlyExit: support.modelSort(incoming, 'early-exit').compares,
                    both: support.modelSort(incoming, 'both').compares,
                },
                'N = ' + parsed.n + ', ' + parsed.sort + ', ' + report.title);
        }
    }
});

test('N above what the viewer shows is refused at its line, without reading on', async (t) => {
    await t.test('N = 3000, the largest it shows, is read', async () => {
        const head = await support.runProgramHead(3000, 200000);
        const result = parseRun(head);
        assert.equal(result.ok, true, result.ok ? '' : result.error.message);
        assert.equal(result.run.n, 3000);
        assert.equal(result.run.reports[0].passesDone > 0, true);
    });
    await t.test('N = 3001', async () => {
        const head = await support.runProgramHead(3001, 4000);
        const result = parseRun(head);
        assert.equal(result.ok, false);
        assert.equal(result.error.tooLarge, true);
        assert.equal(result.error.line, 3);
        assert.match(result.error.message, /N = 3001; the viewer shows runs up to N = 3000$/);
    });
    await t.test('N = 20000000, which the program does not sort', () => {
        const whole = support.runProgram(20000000);
        assert.equal(whole.status, 1);
        const result = parseRun(whole.text);
        assert.equal(result.error.line, 3);
        assert.match(result.error.message, /the program sorts no N above 10000000/);
    });
    await t.test('a long stream is left unread after the line that does not fit', async () => {
        const head = Buffer.from('N? Bubble Sort Optimizations\n' + '-'.repeat(40) + '\nReference Values for N = 5000\n');
        let pulls = 0;
        let cancelled = false;
        // It ends after 1000 pieces, so that a reader that never stops fails
        // here instead of hanging.
        const long = new ReadableStream({
            pull(controller) {
                if (pulls === 1000) {
                    controller.close();
                    return;
                }
                controller.enqueue(pulls++ === 0 ? head : Buffer.from('1, 2, 3, \n'.repeat(1000)));
            },
            cancel() {
                cancelled = true;
            },
        });
        const result = await parseStream(long);
        assert.equal(result.error.tooLarge, true);
        assert.equal(cancelled, true);
        assert.ok(pulls < 10, pulls + ' pieces read');
    });
});

test('the example run in the page is a whole run of N = 12', () => {
    const html = fs.readFileSync(path.join(support.viewerDir, 'index.html'), 'utf8');
    const found = /<script type="text\/plain" id="example-run">\n([\s\S]*?)<\/script>/.exec(html);
    assert.ok(found, 'no example in index.html');
    const result = parseRun(found[1]);
    assert.equal(result.ok, true, result.ok ? '' : result.error.message);
    assert.equal(result.run.complete, true);
    assert.equal(result.run.n, 12);
});

// Where each report's summary ends: the line end of its "Number of swaps = ".
function summaryEnds(bytes) {
    const ends = [];
    const text = Buffer.from(bytes).toString('latin1');
    for (let at = text.indexOf('\nNumber of swaps = '); at >= 0; at = text.indexOf('\nNumber of swaps = ', at + 1)) {
        ends.push(text.indexOf('\n', at + 1));
    }
    return ends;
}

// The run read in pieces of `size`, or as one text when `size` is null;
// what onReport was told, and in which piece.
function readTelling(input, size) {
    const told = [];
    let piece = 0;
    const parser = createParser({ onReport: (report, run) => told.push({ report, run, piece }) });
    if (size === null) {
        parser.push(input);
    } else {
        for (let at = 0; at < input.length; at += size, piece++) {
            parser.push(input.subarray(at, at + size));
        }
    }
    return { told, outcome: parser.end() };
}

test('each report is told as soon as its summary is read, with its stages, its range and the sort the run fits so far', async () => {
    // The sort that stops after a quiet pass makes the plain sort's passes
    // on the worst case: the run fits the plain sort until the random one.
    const text = support.remakeRun(run16, 'early-exit');
    const bytes = new TextEncoder().encode(text);
    const ends = summaryEnds(bytes);
    assert.equal(ends.length, 3);
    const fromText = readTelling(text, null).told.map(({ report, run }) => ({ report, run }));
    for (const size of [1, 7, 4096, bytes.length]) {
        const { told, outcome } = readTelling(bytes, size);
        assert.equal(outcome.run.sort, 'early-exit');
        assert.deepEqual(told.map(({ run }) => run.sort), ['plain', 'early-exit', 'early-exit'], 'in pieces of ' + size);
        told.forEach(({ report, run, piece }, k) => {
            assert.equal(piece, Math.floor(ends[k] / size), report.title + ' told in the piece of its summary, pieces of ' + size);
            assert.equal(report, outcome.run.reports[k]);
            assert.deepEqual(report.summary, outcome.run.reports[k].summary);
            assert.deepEqual(run.reports, outcome.run.reports.slice(0, k + 1));
            assert.equal(run.complete, false);
            assert.equal(run.n, 16);
        });
        assert.deepStrictEqual(told.map(({ report, run }) => ({ report, run })), fromText, 'from text as from bytes');
    }
    const streamed = [];
    const result = await parseStream(streamOf(bytes, 512), null, { onReport: (report) => streamed.push(report.key) });
    assert.equal(result.run.complete, true);
    assert.deepEqual(streamed, ['worst', 'random', 'best']);
});

test('a report is told only once its summary is taken: not when the run stops or is refused before it', () => {
    const best = run16.indexOf('Best Case:');
    const bestSwaps = run16.indexOf('Number of swaps = ', best);
    const cases = [
        { name: 'a run cut in the random report', text: run16.slice(0, run16.indexOf('Number of compares', run16.indexOf('Random Case:'))), told: 1 },
        { name: 'the best report\'s swaps not its last pass\'s', told: 2,
            text: run16.slice(0, bestSwaps) + 'Number of swaps = 99\n' + run16.slice(run16.indexOf('\n', bestSwaps) + 1) },
        { name: 'a line not the program\'s after the first summary', told: 1,
            text: run16.replace('What behavior in terms of N does your # of compares imply????', 'j = 3') },
    ];
    for (const c of cases) {
        const { told, outcome } = readTelling(new TextEncoder().encode(c.text), 64);
        assert.deepEqual(told.map(({ report }) => report.key), ['worst', 'random', 'best'].slice(0, c.told), c.name);
        assert.equal(outcome.ok && outcome.run.complete, false, c.name);
    }
});

test('the range of a report holds the values of the stages read and not of a line refused', () => {
    const lines = run16.split('\n');
    const pass = lines.findIndex((line) => line.startsWith('End of Pass #3:'));
    const withLine = (at, change) => lines.map((line, k) => (k === at ? change(line) : line)).join('\n');
    const worst = (text) => {
        const outcome = parseRun(text);
        const report = outcome.run.reports[0];
        return [report.low, report.high];
    };
    assert.deepEqual(worst(run16), [1, 16]);
    // A value the list never held, brought in by a counted exchange: shown
    // up to the sorted list, which is refused for it.
    assert.deepEqual(worst(withLine(pass, (line) => line.replace(/: \d+, /, ': -40, '))), [-40, 16]);
    // Trace lines refused, for their number or for a change no swap made,
    // are no stages.
    assert.deepEqual(worst(withLine(pass, (line) => line.replace('#3', '#4').replace(/: \d+, /, ': 900, '))), [1, 16]);
    const swapsBefore = /swaps = (\d+)$/.exec(lines[pass - 1])[1];
    const uncounted = withLine(pass, (line) => line.replace(/: \d+, /, ': 900, ').replace(/swaps = \d+$/, 'swaps = ' + swapsBefore));
    assert.equal(parseRun(uncounted).error.refusal, 'swaps-uncounted');
    assert.deepEqual(worst(uncounted), [1, 16]);
});
