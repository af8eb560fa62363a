// The byte reader (line-reader.js) against the text: the same run given as
// bytes, in pieces of every size, and as one text must give the same
// outcome, down to every value, message and refusal. Runs of the program
// (BUBBLESORT), of the learner's copies (BUBBLESORT_COPIES,
// BUBBLESORT_FIXED_CLOCK), the recorded runs of test/data, and runs damaged
// by hand. Both read every list line with one routine, LineForms.readLine,
// so a fault of it would read both alike: the table of value forms at the
// end holds each form to the value it must give, or to its refusal.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');

const RunParser = require('../logic/run-parser.js');
const Stages = require('../logic/stages.js');
const LineForms = require('../logic/line-forms.js');
const { createLineReader } = require('../logic/line-reader.js');
const support = require('./support.js');

// From a byte to the worker's largest piece.
const PIECE_SIZES = [1, 2, 3, 5, 7, 13, 64, 1000, 4096, 65536, 262144];
const LARGE_PIECE_SIZES = PIECE_SIZES.filter((size) => size >= 4096);

// As a file is read: the bytes decoded whole, then parsed as text.
function parseAsText(bytes) {
    return RunParser.parseRun(new TextDecoder().decode(bytes));
}

function parseAsBytes(bytes, size) {
    const parser = RunParser.createParser();
    for (let at = 0; at < bytes.length && !parser.done; at += size) {
        parser.push(bytes.subarray(at, at + size));
    }
    return parser.end();
}

function assertSameOutcome(bytes, sizes, what) {
    const expected = parseAsText(bytes);
    for (const size of sizes) {
        assert.deepStrictEqual(parseAsBytes(bytes, size), expected, what + ', in pieces of ' + size + ' bytes');
    }
    assertRanges(expected, what);
    return expected;
}

// The range kept while reading, against every value of the stages read: the
// chart's scale, which the page no longer works out from the values.
function assertRanges(outcome, what) {
    for (const report of outcome.run ? outcome.run.reports : []) {
        let low = 0;
        let high = 0;
        const values = report.values.subarray(0, report.stageCount * report.count);
        if (values.length > 0) {
            low = values.reduce((a, b) => Math.min(a, b));
            high = values.reduce((a, b) => Math.max(a, b));
        }
        assert.deepEqual([report.low, report.high], [low, high], what + ': the range of the ' + report.title + ' report');
        assert.deepEqual(Stages.chartRange(report), { low: Math.min(0, low), high: Math.max(0, high) }, what);
    }
}

const encode = (text) => new TextEncoder().encode(text);

for (const { n, sizes } of [
    { n: '0', sizes: PIECE_SIZES },
    { n: '1', sizes: PIECE_SIZES },
    { n: '2', sizes: PIECE_SIZES },
    { n: '16', sizes: PIECE_SIZES },
    { n: '-3', sizes: PIECE_SIZES },
    { n: '300', sizes: PIECE_SIZES.filter((size) => size >= 7) },
    { n: '1000', sizes: LARGE_PIECE_SIZES },
]) {
    test('the program at N = ' + n + ': the same outcome from bytes as from text', () => {
        const outcome = assertSameOutcome(encode(support.runProgram(n).text), sizes, 'N = ' + n);
        if (Number(n) > 0) {
            assert.equal(outcome.ok, true);
            assert.equal(outcome.run.complete, true);
        }
    });
}

test('the values go into a Uint16Array while every value of the run fits one, and into Int32Arrays once one does not', () => {
    const text = support.runProgram('16').text;
    const fits = parseAsBytes(encode(text), 64);
    assert.deepEqual(fits.run.reports.map((report) => report.values.constructor.name), ['Uint16Array', 'Uint16Array', 'Uint16Array']);
    // The random report's largest value made 70000 wherever it stands: the
    // same sort, a value too large for 16 bits, and the worst case, read
    // before it, widened too.
    const from = text.indexOf('Random Case:');
    const to = text.indexOf('Best Case:');
    const largest = Math.max(...support.incomingList(text, 'Random Case:'));
    const wide = text.slice(0, from) + text.slice(from, to).replace(new RegExp('(?<=^|, |: )' + largest + '(?=, )', 'gm'), '70000') +
        text.slice(to);
    const outcome = assertSameOutcome(encode(wide), [1, 64, 262144], 'a value of 70000');
    assert.equal(outcome.ok, true, JSON.stringify(outcome.error));
    const reports = outcome.run.reports;
    assert.deepEqual(reports.map((report) => report.values.constructor.name), ['Int32Array', 'Int32Array', 'Int32Array']);
    assert.ok(Stages.stageValues(reports[1], 0).includes(70000));
});

// A run of N = 8, the lines after the reference block damaged one way each.
function damaged() {
    const run = support.runProgram('8').text;
    const lines = run.split('\n');
    const index = (start) => lines.findIndex((line) => line.startsWith(start));
    const incoming = index('Our original list of') + 1;
    const firstPass = index('End of Pass #0');
    const withLine = (at, change) => lines.map((line, k) => (k === at ? change(line) : line)).join('\n');
    return [
        { name: 'line ends of CR LF', text: run.replace(/\n/g, '\r\n') },
        { name: 'a list line without its trailing blank', text: withLine(incoming, (line) => line.slice(0, -1)) },
        { name: 'every list line without its trailing blank', text: run.replace(/, \n/g, ',\n').replace(/, compares/g, ',compares') },
        { name: 'a value with a leading zero', text: withLine(incoming, (line) => '0' + line) },
        { name: 'a negative value', text: withLine(firstPass, (line) => line.replace(': ', ': -')) },
        { name: 'a minus sign alone', text: withLine(incoming, () => '-') },
        { name: 'a value of 11 digits', text: withLine(incoming, (line) => '12345678901, ' + line.split(', ').slice(1).join(', ')) },
        { name: 'a value past 32 bits', text: withLine(incoming, (line) => '2147483648, ' + line.split(', ').slice(1).join(', ')) },
        { name: 'a value of 65536', text: withLine(firstPass, (line) => line.replace(': ', ': 65536, ').replace(/, (\d+), compares/, ', compares')) },
        { name: 'one value more', text: withLine(firstPass, (line) => line.replace(': ', ': 3, ')) },
        { name: 'one value fewer', text: withLine(incoming, (line) => line.split(', ').slice(1).join(', ')) },
        { name: 'a letter among the values', text: withLine(incoming, (line) => line.replace(', ', ', x, ')) },
        { name: 'a character of two bytes among the values', text: withLine(incoming, (line) => line.replace(', ', ', é, ')) },
        { name: 'a byte that is no UTF-8 among the values', byteAt: run.indexOf(lines[incoming]) + 3 },
        { name: 'a byte that is no UTF-8 in the banner', byteAt: 5 },
        { name: 'a byte order mark first', text: '\ufeff' + run },
        { name: 'a trace line where the incoming list is due', text: withLine(incoming, () => lines[firstPass]) },
        { name: 'the incoming list where a trace line is due', text: withLine(firstPass, () => lines[incoming]) },
        { name: 'a trace line numbered twice', text: withLine(firstPass + 1, (line) => line.replace('#1', '#0')) },
        { name: 'a pass number with a leading zero', text: withLine(firstPass, (line) => line.replace('#0', '#00')) },
        { name: 'counts past 2^53', text: withLine(firstPass, (line) => line.replace('compares =', 'compares =99999999999999999')) },
        { name: 'a trace line without its swaps', text: withLine(firstPass, (line) => line.replace(/, swaps = \d+$/, '')) },
        { name: 'a debug line among the passes', text: withLine(firstPass, (line) => 'j = 3\n' + line) },
        { name: 'a list line far too long, cut', text: lines.slice(0, incoming).join('\n') + '\n' + '1, '.repeat(5000) },
        { name: 'a list line far too long, whole', text: withLine(incoming, (line) => line + '1, '.repeat(5000)) },
        { name: 'only the banner', text: lines.slice(0, 1).join('\n') },
        { name: 'nothing', text: '' },
    ];
}

test('damaged runs: the same outcome, message and refusal from bytes as from text', () => {
    const run = encode(support.runProgram('8').text);
    for (const { name, text, byteAt } of damaged()) {
        let input = run;
        if (text !== undefined) {
            input = encode(text);
        } else {
            input = run.slice();
            input[byteAt] = 0xff;
        }
        assertSameOutcome(input, PIECE_SIZES, name);
    }
});

test('a run cut at every byte: the same outcome from bytes as from text', () => {
    const run = encode(support.runProgram('4').text);
    for (let end = 0; end <= run.length; end++) {
        assertSameOutcome(run.subarray(0, end), [1, 7, 262144], 'cut after ' + end + ' bytes');
    }
});

test('every copy of tests/copies: the same outcome from bytes as from text', () => {
    const names = support.copyNames();
    assert.ok(names.length > 0);
    for (const name of names) {
        for (const n of [8, 40]) {
            assertSameOutcome(encode(support.runCopy(name, n)), [1, 13, 4096, 262144], name + ' at N = ' + n);
        }
    }
});

test('the recorded runs of test/data: the same outcome from bytes as from text', () => {
    for (const name of ['run-8.txt', 'run-16.txt', 'reads-past-end.txt']) {
        assertSameOutcome(encode(support.dataRun(name)), PIECE_SIZES, name);
    }
});

// A sink that expects the given lines, a list line wherever one is given as
// an object, and writes down what reached it: text line by line, and each
// list line read with the values it wrote (room for 4, after 2 places).
function recordingSink(lines) {
    const got = [];
    let text = '';
    let target = null;
    return {
        got,
        done: false,
        text(chunk) {
            text += chunk;
            for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n')) {
                got.push({ text: text.slice(0, at) });
                text = text.slice(at + 1);
            }
        },
        listTarget() {
            const due = lines[got.length];
            target = typeof due === 'string' ? null
                : { template: due.trace ? LineForms.LINES.trace : LineForms.LINES.list, values: new Int32Array(8), at: 2, room: 4 };
            return target;
        },
        widen() {
            throw new Error('an Int32Array takes every value');
        },
        listLine(read) {
            got.push({ read, values: Array.from(target.values) });
        },
        longestLine() {
            return 200;
        },
        rest() {
            return text;
        },
    };
}

test('the reader: list lines of the program\'s form read from the bytes in pieces of any size, every other line as text', () => {
    const lines = [
        'N? Bubble Sort Optimizations',
        { text: '3, 1, 2, ', trace: false, count: 3, values: [0, 0, 3, 1, 2, 0, 0, 0] },
        { text: 'End of Pass #0: 1, 2, 3, compares =2, swaps = 2', trace: true, count: 3, values: [0, 0, 1, 2, 3, 0, 0, 0],
            pass: '0', compares: '2', swaps: '2' },
        '3, 1, 2,', // its trailing blank lost: read as text
        { text: '-7, 0, 65535, 4, 9, ', trace: false, count: 5, values: [0, 0, -7, 0, 65535, 4, 0, 0] },
        'End of Pass #01: 1, compares =2, swaps = 2', // a leading zero: text
        '',
        'é, 1, ',
        'Number of swaps = 2',
    ];
    const input = encode(lines.map((line) => (typeof line === 'string' ? line : line.text) + '\n').join('') + 'Wh');
    const expected = lines.map((line) => (typeof line === 'string' ? { text: line } : {
        read: { fields: line.trace ? [line.pass, line.count, line.compares, line.swaps] : [line.count], length: line.text.length,
            head: line.text, same: 0 },
        values: line.values,
    }));
    for (const size of [1, 2, 3, 5, 7, 13, 64, input.length]) {
        const sink = recordingSink(lines);
        const reader = createLineReader(sink);
        for (let at = 0; at < input.length; at += size) {
            reader.push(input.subarray(at, at + size));
        }
        reader.end();
        assert.deepEqual(sink.got, expected, 'in pieces of ' + size + ' bytes');
        assert.equal(sink.rest(), 'Wh', 'the cut last line, as text');
    }
});

// List lines against the reader's four-byte path and its byte-at-a-time
// one: each read from the bytes with the values given, or, where its form
// is not the program's, handed over as text. Each line is also read as the
// last of the bytes, and in pieces of any size, so that its values meet the
// end of a piece at every place.
test('the reader: values of every length, and forms near the program\'s, read from the bytes or handed over as text', () => {
    const cases = [
        { line: '1, 22, 333, 4444, 55555, ', values: [1, 22, 333, 4444, 55555] },
        { line: '0, 10, 100, 1000, 10000, 0, ', values: [0, 10, 100, 1000, 10000, 0] },
        { line: '9, 99, 999, 9999, 99999, 999999, ', values: [9, 99, 999, 9999, 99999, 999999] },
        { line: '-1, -22, -333, -4444, 4444, ', values: [-1, -22, -333, -4444, 4444] },
        { line: '2147483647, 3000, 7, ', values: [2147483647, 3000, 7] },
        { line: '3000, ', values: [3000] },
        { line: '01, 2, ' },
        { line: '0123, 2, ' },
        { line: '12, 0999, ' },
        { line: '1,2, ' },
        { line: '12,3, ' },
        { line: '123,4, ' },
        { line: '1234,5, ' },
        { line: '1,23, ' },
        { line: '12,34, ' },
        { line: '123,45, ' },
        { line: '1234,56, ' },
        { line: '1234 , ' },
        { line: '1234, 5' },
        { line: '123é, 4, ' },
        { line: '12\u00ff3, 4, ' },
        { line: '4444, 1x, ' },
        { line: '4444, x, 12, ' },
        { line: '4444, -, 5, ' },
        { bytes: [0x31, 0x32, 0x33, 0xba, 0x2c, 0x20, 0x35, 0x2c, 0x20] }, // "123", a byte that is no UTF-8, ", 5, "
        { line: '12345678901, 1, ' },
    ];
    for (const { line: given, bytes, values } of cases) {
        const input = bytes ? Uint8Array.from(bytes.concat(10)) : encode(given + '\n');
        const line = new TextDecoder().decode(input.subarray(0, -1));
        for (const size of [1, 2, 3, 4, 5, 6, 7, input.length]) {
            const got = [];
            let target = null;
            const reader = createLineReader({
                done: false,
                text: (chunk) => got.push(chunk),
                listTarget: () => (target = { template: LineForms.LINES.list, values: new Int32Array(8), at: 0, room: 8 }),
                widen: () => target.values,
                listLine: (read) => got.push({ count: read.fields[0], values: Array.from(target.values.subarray(0, read.fields[0])) }),
                longestLine: () => 200,
            });
            for (let at = 0; at < input.length; at += size) {
                reader.push(input.subarray(at, at + size));
            }
            reader.end();
            const expected = values ? [{ count: values.length, values }] : [line + '\n'];
            assert.deepEqual(values ? got : [got.join('')], expected, line + ', in pieces of ' + size + ' bytes');
        }
    }
});

// One table of value forms, the program's and near ones, read as text
// (LineForms.match, as the parser reads a line of text) and as bytes (the
// reader, in pieces of every size): each must give the value it names, or be
// refused, alike. A value is placed first, among and last of the values of
// a list line and of a trace line, so that it meets both the reading of
// four bytes at once and the reading a byte at a time, and the start and
// the end of the line.
const VALUE_FORMS = [
    // The program's, and what else is taken: the value each gives.
    ['0', 0], ['7', 7], ['10', 10], ['99', 99], ['100', 100], ['999', 999], ['1000', 1000], ['9999', 9999],
    ['10000', 10000], ['65535', 65535], ['65536', 65536], ['-1', -1], ['-22', -22], ['-333', -333], ['-4444', -4444],
    ['-0', 0], ['2147483647', 2147483647], ['-2147483648', -2147483648],
    // Refused: leading zeros of every length, signs, the int32 bounds
    // passed, blanks, what is no digit.
    ['00'], ['05'], ['000'], ['012'], ['0000'], ['0123'], ['00000'], ['01234'], ['0000000000'], ['02147483647'],
    ['-00'], ['-05'], ['-0123'], ['+5'], ['+0'], ['--5'], ['-'], ['5-'], ['2147483648'], ['-2147483649'],
    ['9999999999'], ['12345678901'], ['99999999999999999999'], [' 5'], ['5 '], [''], ['x'], ['1x'], ['12a4'], ['é'],
    ['\u0663'], ['1.5'], ['1e3'], ['0x10'], ['5\t'],
];

// Whole list lines whose blanks and commas are near the program's.
const LIST_FORMS = [
    ['1234, 5,', [1234, 5]], ['1234,', [1234]], ['', []], ['7, 1234, -5,', [7, 1234, -5]],
    ['1234, 5'], ['1234,5, '], ['1234 , 5, '], ['1234,, 5, '], ['1234, , '], ['1234,  5, '], [', '], [','], [' '],
    ['1234, 5, ,'], ['1234, 5,  '], [' 1234, '], ['1234;, '], ['1234, 5, \u00a0'], ['1234,\u00a0'],
];

// The list lines of VALUE_FORMS and LIST_FORMS: { list, values }, values
// null where it is refused.
function listForms() {
    const forms = [];
    for (const [form, value] of VALUE_FORMS) {
        for (const [before, after] of [[[], [1234, 5]], [[12, 345], [6789, 1]], [[1, 22], []]]) {
            const list = [...before, form, ...after].map((v) => v + ', ').join('');
            forms.push({ list, values: value === undefined ? null : [...before, value, ...after] });
        }
    }
    for (const [list, values] of LIST_FORMS) {
        forms.push({ list, values: values || null });
    }
    return forms;
}

// The values array of a report before any is wide, widened as the parser
// widens it.
function listTarget(template) {
    const target = { template, values: new Uint16Array(16), at: 0, room: 16 };
    const widen = () => (target.values = Int32Array.from(target.values));
    return { target, widen };
}

// What reading `line` as text gives: { fields, values }, or null.
function readAsText(line, template) {
    const { target, widen } = listTarget(template);
    const fields = [];
    if (LineForms.match(line, template, fields, target, widen, false) !== 'full') {
        return null;
    }
    return { fields, values: Array.from(target.values.subarray(0, fields[template === LineForms.LINES.trace ? 1 : 0])) };
}

// What the reader gives for `line` in pieces of `size` bytes: { fields,
// values }, or the line handed over as text.
function readAsBytes(line, template, size) {
    const input = encode(line + '\n');
    const got = [];
    let reading = null;
    const reader = createLineReader({
        done: false,
        text: (chunk) => got.push(chunk),
        listTarget: () => (reading = listTarget(template)).target,
        widen: () => reading.widen(),
        listLine: (read) => got.push({ fields: read.fields,
            values: Array.from(reading.target.values.subarray(0, read.fields[template === LineForms.LINES.trace ? 1 : 0])) }),
        longestLine: () => 200,
    });
    for (let at = 0; at < input.length; at += size) {
        reader.push(input.subarray(at, at + size));
    }
    reader.end();
    return got.every((part) => typeof part === 'string') ? got.join('') : got.length === 1 ? got[0] : got;
}

test('one table of value forms: each taken with its value, or refused, alike as text and as bytes in pieces of every size', () => {
    const { LINES } = LineForms;
    let taken = 0;
    let refused = 0;
    for (const { list, values } of listForms()) {
        const lines = [
            { line: list, template: LINES.list, fields: values && [values.length] },
            // A trace line takes no list whose last blank is lost.
            { line: 'End of Pass #0: ' + list + 'compares =1, swaps = 0', template: LINES.trace,
                fields: values && (list === '' || list.endsWith(', ')) ? ['0', values.length, '1', '0'] : null },
        ];
        for (const { line, template, fields } of lines) {
            const expected = fields ? { fields, values } : null;
            assert.deepStrictEqual(readAsText(line, template), expected, JSON.stringify(line) + ' as text');
            // The empty line, which begins no value, goes as text.
            const fromBytes = expected && line !== '' ? expected : line + '\n';
            for (const size of [1, 2, 3, 4, 5, 6, 7, 8, 1 << 16]) {
                assert.deepStrictEqual(readAsBytes(line, template, size), fromBytes,
                    JSON.stringify(line) + ' as bytes, in pieces of ' + size);
            }
            expected ? taken++ : refused++;
        }
    }
    assert.ok(taken > 50 && refused > 100, taken + ' taken, ' + refused + ' refused');
});

const listLine = (values) => values.map((v) => v + ', ').join('');

test('the table\'s value forms in a whole run: taken or refused at their line, alike as text and as bytes in pieces of every size', () => {
    const head = support.runProgram('8').text.split('\n').slice(0, 9);
    const others = [3, 1, 2, 7001, 5, 61, 8];
    for (const [form, value] of VALUE_FORMS) {
        // A refused form where 4444 stands.
        const incoming = [value === undefined ? 4444 : value, ...others];
        const model = support.modelSort(incoming, 'plain');
        for (const where of ['incoming', 'pass']) {
            // The form where its value stands in that list.
            const listed = where === 'incoming' ? incoming : model.passes[0].values;
            const place = listed.indexOf(incoming[0]);
            const list = listed.map((v, k) => (k === place ? form : v) + ', ').join('');
            const lines = [...head];
            for (const title of ['worst Case:', 'Random Case:', 'Best Case:']) {
                lines.push('', ...support.modelReport(title, 8, incoming, 'plain'));
            }
            const at = lines.indexOf(where === 'incoming' ? listLine(incoming) : 'End of Pass #0: ' + listLine(listed) +
                'compares =' + model.passes[0].compares + ', swaps = ' + model.passes[0].swaps);
            assert.ok(at > 0);
            lines[at] = where === 'incoming' ? list : lines[at].replace(listLine(listed), list);
            const what = JSON.stringify(form) + ' in the ' + (where === 'incoming' ? 'incoming list' : 'list of pass #0');
            const outcome = assertSameOutcome(encode(lines.join('\n') + '\n'), PIECE_SIZES, what);
            if (value === undefined) {
                assert.equal(outcome.ok, false, what);
                assert.equal(outcome.error.line, at + 1, what);
                // A line that begins as no line of the program is the learner's.
                assert.ok(outcome.error.refusal === 'foreign-line' || outcome.error.message.startsWith('Line ' + (at + 1) + ': expected the ' +
                    (where === 'incoming' ? 'incoming list of 8 values' : 'line "End of Pass #0: " with 8 values')), what + ': ' + outcome.error.message);
            } else {
                assert.equal(outcome.ok, true, what + ': ' + JSON.stringify(outcome.error));
                assert.equal(outcome.run.complete, true, what);
                const stage = Stages.stageValues(outcome.run.reports[0], where === 'incoming' ? 0 : 1);
                assert.deepEqual(Array.from(stage), listed, what);
            }
        }
    }
});

// A run whose first report has the given lists, the incoming one first, then
// a trace line for each of the others, and stops there; the counts large
// enough for any change unless `counts` gives them ([compares, swaps] of each
// trace line). `crlf`, the lines (0 the incoming list) that end in CR LF.
function runOfLists(lists, crlf, counts) {
    const n = lists[0].length;
    const lines = support.runProgram(String(n)).text.split('\n').slice(0, 9);
    lines.push('', 'worst Case:', '*'.repeat(34), 'Our original list of ' + n + ' numbers (unsorted):');
    const line = (list) => list.map((v) => v + ', ').join('');
    const [compares, swaps] = counts ? [(k) => counts[k][0], (k) => counts[k][1]] : [(k) => 100 * (k + 1), (k) => 100 * (k + 1)];
    const listLines = [line(lists[0]), ...lists.slice(1).map((list, k) => 'End of Pass #' + k + ': ' + line(list) +
        'compares =' + compares(k) + ', swaps = ' + swaps(k))];
    return lines.join('\n') + '\n' + listLines.map((text, k) => text + ((crlf || []).includes(k) ? '\r\n' : '\n')).join('');
}

// A list line is mostly the line before it: the values it shares at its end
// with that line are copied from that line's stage (LineForms.ListBefore).
// Lines that share such an end, or seem to, each in a run read as bytes in
// pieces of every size, as text, and against the values each list holds.
test('list lines that end as the line before: the values each holds, alike as bytes in pieces of every size and as text', () => {
    const base = [1, 22, 333, 4444, 5, 66, 777, 8888, 9, 1000, 2, 30];
    const cases = [
        { name: 'the same list on every line', lists: [base, base, base, base] },
        { name: 'a settled tail growing', lists: [[5, 4, 3, 2, 1], [4, 3, 2, 1, 5], [3, 2, 1, 4, 5], [2, 1, 3, 4, 5], [1, 2, 3, 4, 5]] },
        // "1, 2, " is the end of both, but the value before it is 11 in one.
        { name: 'the shared end beginning inside a value', lists: [[7, 3, 1, 2], [7, 3, 11, 2], [7, 3, 1, 2], [7, 31, 1, 2]] },
        { name: 'the shared end beginning after a minus sign', lists: [[7, 3, -1, 2], [7, 3, 1, 2], [7, 3, -1, 2]] },
        // Of other lengths in bytes: the list ends elsewhere, and the places
        // of the values copied move.
        { name: 'lists of other lengths', lists: [[1, 22, 333, 4444, 5, 66], [10, 22, 333, 4444, 5, 66], [10, 2, 333, 4444, 5, 66],
            [1, 2, 333, 4444, 5, 66], [1000, 2, 333, 4444, 5, 66], [1000, 2000, 333, 4444, 5, 66]] },
        // The places of the second list moved by one: in the third, "2, 3, "
        // starts where the second list's 22 has its second digit.
        { name: 'the places moved, then a shared end at one of them', lists: [[111, 22, 3], [11, 22, 3], [7, 2, 3]] },
        // The last 16 bytes of the second list are those before the last 8
        // of the first.
        { name: 'a list whose end is the line before\'s eight bytes earlier', lists: [[567, 8, 123, 4, 123, 4], [11, 22, 567, 8, 123, 4]] },
        { name: 'a value of 32 bits in the shared end', lists: [[1, 2, 70000, 3], [2, 1, 70000, 3], [1, 2, 70000, 3]] },
        { name: 'a value of 32 bits before the shared end', lists: [[1, 2, 3, 4], [70000, 2, 3, 4], [2, 70000, 3, 4], [-1, 2, 3, 4]] },
        { name: 'values of every form', lists: [[-2147483648, 2147483647, '-0', 0, 65535, 65536], [2147483647, -2147483648, '-0', 0, 65535, 65536],
            [0, -2147483648, 2147483647, '-0', 65535, 65536]] },
        // Read as text, the line between is the one before the next.
        { name: 'a list line in CR LF between', lists: [[1, 2, 3, 4], [2, 1, 4, 3], [1, 2, 3, 4], [1, 2, 4, 3]], crlf: [1] },
        { name: 'the incoming list in CR LF', lists: [[4, 3, 2, 1], [4, 3, 2, 1], [3, 4, 2, 1]], crlf: [0] },
        // A line read as text shares nothing it was not seen to: here 9 at
        // the end, which the range must take.
        { name: 'a list line in CR LF after one that shares its end', lists: [[1, 2, 3, 4], [2, 1, 3, 4], [1, 2, 3, 9]], crlf: [2] },
        // Pass #1 as the sort from the back makes it would exchange 9 and 5
        // at the end, first of its compares; printed, it keeps the list
        // before whole: the run departs from that sort there.
        { name: 'a pass from the back that leaves out its exchange at the end', lists: [[1, 2, 9, 3, 5], [1, 2, 3, 9, 5], [1, 2, 3, 9, 5]],
            counts: [[4, 1], [8, 2]] },
    ];
    // One byte of the list before differs, in every place, in the shared
    // end: a digit made another.
    const text = base.join(', ');
    for (let at = 0; at < text.length; at++) {
        if (/[0-9]/.test(text[at])) {
            const changed = (text.slice(0, at) + (text[at] === '9' ? '8' : String(Number(text[at]) + 1)) + text.slice(at + 1)).split(', ').map(Number);
            cases.push({ name: 'the byte at ' + at + ' changed', lists: [base, changed, base, changed] });
        }
    }
    for (const { name, lists, crlf, counts } of cases) {
        const outcome = assertSameOutcome(encode(runOfLists(lists, crlf, counts)), PIECE_SIZES, name);
        assert.equal(outcome.ok, true, name + ': ' + JSON.stringify(outcome.error));
        const report = outcome.run.reports[0];
        assert.equal(report.stageCount, lists.length, name);
        lists.forEach((list, k) => assert.deepStrictEqual(Array.from(Stages.stageValues(report, k)), list.map((v) => Number(v) + 0),
            name + ', stage ' + k));
    }
});

// The reader's values, stage after stage as the parser keeps them, against
// each line read alone as text: `room` places a stage, fewer than some
// lines' values.
test('list lines that end as the line before, with more values than the room: no value written past it, and what is shared told', () => {
    const room = 3;
    const lines = ['1, 2, 3, ', '9, 1, 2, 3, ', '9, 1, 2, 3, ', '8, 2, 3, ', '8, 2, 3, ', '7, 8, 2, 3, '];
    const input = encode(lines.map((line) => line + '\n').join(''));
    const expected = new Int32Array(room * (lines.length + 1));
    const fields = lines.map((line, k) => {
        const got = [];
        LineForms.match(line, LineForms.LINES.list, got, { values: expected, at: room * k, room }, null, false);
        return got;
    });
    for (const size of PIECE_SIZES) {
        const values = new Int32Array(expected.length);
        const read = [];
        const sames = [];
        const reader = createLineReader({
            done: false,
            text: (chunk) => assert.fail('handed over as text: ' + chunk),
            listTarget: () => ({ template: LineForms.LINES.list, values, at: room * read.length, room,
                before: read.length === 0 ? -1 : room * (read.length - 1) }),
            widen: () => values,
            listLine: (line) => {
                read.push(line.fields);
                sames.push(line.same);
            },
            longestLine: () => 200,
        });
        for (let at = 0; at < input.length; at += size) {
            reader.push(input.subarray(at, at + size));
        }
        reader.end();
        assert.deepEqual(read, fields, 'in pieces of ' + size);
        assert.deepEqual(Array.from(values), Array.from(expected), 'in pieces of ' + size);
        // The values shared at the places they had: only where the lines
        // have as many values before them.
        assert.deepEqual(sames, [0, 0, 0, 0, 3, 0], 'in pieces of ' + size);
    }
});
