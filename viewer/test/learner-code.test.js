// What the code panel finds in a learner's own source, under node: a table of
// sources whose lines and names can be found, and of sources where they cannot.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const LearnerCode = require('../logic/learner-code.js');

const root = path.join(__dirname, '..', '..');

// A function around a pass, as a learner's copy of main.cpp has it.
function source(pass, { name = 'bubbleSort', before = '' } = {}) {
    return before + 'void ' + name + '(std::string title, std::int32_t* a, std::int32_t N) {\n' +
        '    std::int64_t compareCount = 0;\n' +
        '    std::int64_t swapCount = 0;\n' +
        '    const std::size_t count = elementCount(N);\n' +
        pass.trim().split('\n').map((line) => '    ' + line).join('\n') + '\n' +
        '}\n';
}

const TRACE = 'output.write(list.traceLine(a, PASS, {.compares = compareCount, .swaps = swapCount}));';
const trace = (pass) => TRACE.replace('PASS', pass);

// The plain pass with its counters renamed k and m.
const renamed = source(`
for (std::size_t k = 0; k + 1 < count; ++k) {
    for (std::size_t m = 0; m + 1 < count; ++m) {
        ++compareCount;
        if (a[m] > a[m + 1]) {
            ++swapCount;
            std::swap(a[m], a[m + 1]);
        }
    }
    ${trace('k')}
}`);

// An early exit written with a while loop, k, i and sorted.
const whileEarly = source(`
bool sorted = false;
std::size_t k = 0;
while (!sorted) {
    sorted = true;
    std::size_t i = 0;
    while (i + 1 < count - k) {
        ++compareCount;
        if (a[i] > a[i + 1]) {
            ++swapCount;
            std::swap(a[i], a[i + 1]);
            sorted = false;
        }
        ++i;
    }
    ${trace('k')}
    ++k;
}`);

// The roles found, by the text of their lines, trimmed.
function rolesOf(found) {
    const roles = {};
    for (const { role, text } of found.lines) {
        if (role) {
            (roles[role] = roles[role] || []).push(text.trim());
        }
    }
    return roles;
}

const PLAIN_ROLES = (c) => ({
    outer: [`for (std::size_t ${c[0]} = 0; ${c[0]} + 1 < count; ++${c[0]}) {`],
    inner: [`for (std::size_t ${c[1]} = 0; ${c[1]} + 1 < count; ++${c[1]}) {`],
    compare: ['++compareCount;'],
    test: [`if (a[${c[1]}] > a[${c[1]} + 1]) {`],
    swapCount: ['++swapCount;'],
    swap: [`std::swap(a[${c[1]}], a[${c[1]} + 1]);`],
    trace: [trace(c[0])],
});

test('the lines and names found in sources where they can be', () => {
    const cases = [
        { what: 'renamed for counters k and m', text: renamed, names: { pass: 'k', place: 'm' }, roles: PLAIN_ROLES('km'), why: null },
        { what: 'main.cpp itself', text: fs.readFileSync(path.join(root, 'main.cpp'), 'utf8'), names: { pass: 'i', place: 'j' }, roles: PLAIN_ROLES('ij'), why: null },
        {
            what: 'a while-loop early exit with k, i and sorted',
            text: whileEarly,
            names: { pass: null, place: null },
            roles: {
                outer: ['while (!sorted) {'], inner: ['while (i + 1 < count - k) {'], compare: ['++compareCount;'],
                test: ['if (a[i] > a[i + 1]) {'], swapCount: ['++swapCount;'], swap: ['std::swap(a[i], a[i + 1]);'], trace: [trace('k')],
            },
            why: /not of the form for \(… name = …; …; \+\+name\)/,
        },
        {
            what: 'from the back, a temporary for the exchange, another name, the counts after the fact',
            text: source(`
for (int p = 0; p < N - 1; p++) {
    for (int q = N - 1; q > 0; --q) {
        if (v[q - 1] >= v[q]) {   // {not a brace} "nor a ( here"
            int t = v[q - 1];
            v[q - 1] = v[q];
            v[q] = t;
            swapCount++;
        }
        compareCount += 1;
    }
    ${trace('p')}
}`, { name: 'mySort' }),
            names: { pass: null, place: null },
            fromLeft: 1,
            roles: {
                outer: ['for (int p = 0; p < N - 1; p++) {'], inner: ['for (int q = N - 1; q > 0; --q) {'],
                test: ['if (v[q - 1] >= v[q]) {   // {not a brace} "nor a ( here"'], swap: ['int t = v[q - 1];', 'v[q - 1] = v[q];', 'v[q] = t;'],
                swapCount: ['swapCount++;'], compare: ['compareCount += 1;'], trace: [trace('p')],
            },
            why: /without names/,
        },
        {
            what: 'a plain inner counter from 1, its if comparing a[m - 1] and a[m]',
            text: renamed.replace('m = 0;', 'm = 1;').replace('if (a[m] > a[m + 1])', 'if (a[m - 1] > a[m])').replace('std::swap(a[m], a[m + 1])', 'std::swap(a[m - 1], a[m])'),
            names: { pass: 'k', place: 'm' },
            fromLeft: 1,
            roles: { ...PLAIN_ROLES('km'), inner: ['for (std::size_t m = 1; m + 1 < count; ++m) {'], test: ['if (a[m - 1] > a[m]) {'], swap: ['std::swap(a[m - 1], a[m]);'] },
            why: null,
        },
        {
            what: 'a plain inner counter whose if compares through another name: the place is not named',
            text: renamed.replace('if (a[m] > a[m + 1])', 'const std::size_t p = m;\n        if (a[p] > a[p + 1])').replace('std::swap(a[m], a[m + 1])', 'std::swap(a[p], a[p + 1])'),
            names: { pass: 'k', place: null },
            roles: { ...PLAIN_ROLES('km'), test: ['if (a[p] > a[p + 1]) {'], swap: ['std::swap(a[p], a[p + 1]);'] },
            why: /the compare is given by number, without a name/,
        },
        {
            what: 'the copy that repeats the pass until it is quiet, a do loop with a plain for inside',
            text: source(fs.readFileSync(path.join(root, 'tests', 'copies', 'until-quiet.cpp'), 'utf8')),
            names: { pass: null, place: 'j' },
            roles: { ...PLAIN_ROLES('ij'), outer: ['do {'] },
            why: /the pass is given by number, without a name/,
        },
        {
            what: 'the compare counted twice: the if is marked, the count line is not',
            text: renamed.replace('++compareCount;', '++compareCount;\n        compareCount++;'),
            names: { pass: 'k', place: 'm' },
            roles: { ...PLAIN_ROLES('km'), compare: [] },
            why: null,
        },
        {
            what: 'a for whose step moves another counter than it sets: not of the plain form',
            text: renamed.replace('for (std::size_t m = 0; m + 1 < count; ++m)', 'for (std::size_t p = m = 0; m + 1 < count; ++m)'),
            names: { pass: 'k', place: null },
            roles: { ...PLAIN_ROLES('km'), inner: ['for (std::size_t p = m = 0; m + 1 < count; ++m) {'] },
            why: /the compare is given by number, without a name/,
        },
        {
            what: 'a pass counter the trace line does not print: the pass is not named',
            text: renamed.replace(trace('k'), trace('k + 1')),
            names: { pass: null, place: 'm' },
            roles: { ...PLAIN_ROLES('km'), trace: [trace('k + 1')] },
            why: /the pass is given by number, without a name/,
        },
    ];
    for (const { what, text, names, roles, why, fromLeft = 0 } of cases) {
        const found = LearnerCode.read(text);
        assert.equal(found.found, true, what);
        assert.deepEqual(found.names, names, what);
        assert.equal(found.fromLeft, fromLeft, what);
        const expected = Object.fromEntries(Object.entries(roles).filter(([, lines]) => lines.length));
        assert.deepEqual(rolesOf(found), expected, what);
        if (why) {
            assert.match(found.why, why, what);
        } else {
            assert.equal(found.why, null, what);
        }
    }
});

test('the function is shown as written, with its own line numbers, from its name to its closing brace', () => {
    const text = '#include <vector>\n// bubbleSort(a, n) is below\nint helper();\n' + renamed.replace('void bubbleSort', 'void\tbubbleSort') + '\nint main() { bubbleSort("t", a, 8); }\n';
    const found = LearnerCode.read(text);
    const lines = text.split('\n');
    assert.equal(found.lines[0].line, 4);
    assert.deepEqual(found.lines.map(({ line, text: shown }) => [line, shown]), lines.slice(3, 3 + found.lines.length).map((shown, k) => [4 + k, shown]));
    assert.equal(found.lines.at(-1).text, '}');
    // A function of another name is found by the trace line it holds; a CRLF source loses only its CRs.
    const other = LearnerCode.read(renamed.replace('bubbleSort', 'sortAndPrint').replace(/\n/g, '\r\n'));
    assert.equal(other.name, 'sortAndPrint');
    assert.ok(other.lines.every(({ text: shown }) => !shown.includes('\r')));
    assert.deepEqual(other.names, { pass: 'k', place: 'm' });
});

test('sources whose lines cannot be found: the code alone, or nothing, and one line why', () => {
    const plainIf = `
for (std::size_t k = 0; k + 1 < count; ++k) {
    for (std::size_t m = 0; m + 1 < count; ++m) {
        ++compareCount;
        IF
    }
    ${trace('k')}
}`;
    const withIf = (ifs) => source(plainIf.replace('IF', ifs));
    const cases = [
        { what: 'no pass function', text: 'int main() { return 0; }\n', found: false, why: /No function in the source is named bubbleSort/ },
        { what: 'only a declaration and a call', text: 'void bubbleSort(std::string, int*, int);\nint main() { bubbleSort("x", a, 3); }\n', found: false, why: /No function/ },
        { what: 'larger than 1 MB', text: renamed + ' '.repeat(LearnerCode.LARGEST_SOURCE), found: false, why: /larger than 1 MB/ },
        { what: 'not text', text: renamed + '\0', found: false, why: /not text/ },
        { what: 'one loop only', text: source(`for (std::size_t m = 0; m + 1 < count; ++m) {\n    if (a[m] > a[m + 1]) { std::swap(a[m], a[m + 1]); }\n}\n${trace('0')}`), found: true, why: /no one loop inside another/ },
        { what: 'two inner loops, as the cocktail copy has', text: source(fs.readFileSync(path.join(root, 'tests', 'copies', 'cocktail.cpp'), 'utf8')), found: true, why: /no one loop inside another/ },
        { what: 'two ifs comparing neighbours', text: withIf('if (a[m] > a[m + 1]) { std::swap(a[m], a[m + 1]); }\n        if (a[m] < a[m + 1]) { }'), found: true, why: /No single if/ },
        { what: 'an if comparing two arrays', text: withIf('if (a[m] > b[m + 1]) { std::swap(a[m], b[m + 1]); }'), found: true, why: /No single if/ },
        { what: 'an if comparing places two apart', text: withIf('if (a[m] > a[m + 2]) { std::swap(a[m], a[m + 2]); }'), found: true, why: /No single if/ },
        { what: 'a condition with more than the compare', text: withIf('if (a[m] > a[m + 1] && m > 0) { std::swap(a[m], a[m + 1]); }'), found: true, why: /No single if/ },
        { what: 'the compare in a comment only', text: withIf('// if (a[m] > a[m + 1]) {'), found: true, why: /No single if/ },
    ];
    for (const { what, text, found, why } of cases) {
        const read = LearnerCode.read(text);
        assert.equal(read.found, found, what);
        assert.match(read.why, why, what);
        if (found) {
            assert.deepEqual(read.names, { pass: null, place: null }, what);
            assert.ok(!read.lines.some(({ role }) => ['test', 'swap', 'compare', 'swapCount'].includes(role)), what + ': no line marked');
        }
    }
});

test('the panel\'s variables from a learner\'s code: its names where found, the place as its if has it, and back to the page\'s own without one', () => {
    globalThis.PassCode = require('../logic/pass-code.js');
    const CodePanel = require('../views/code-panel.js');
    const stage = { kind: 'compare', pass: 1, j: 2, left: 7, right: 2, compares: 10, swaps: 6, exchanged: true };
    const fromOne = renamed.replace('m = 0;', 'm = 1;').replace('if (a[m] > a[m + 1])', 'if (a[m - 1] > a[m])').replace('std::swap(a[m], a[m + 1])', 'std::swap(a[m - 1], a[m])');
    const cases = [
        [renamed, { k: '1', m: '2', 'a[m]': '7', 'a[m + 1]': '2', compares: '10', swaps: '6' }],
        [fromOne, { k: '1', m: '3', 'a[m - 1]': '7', 'a[m]': '2', compares: '10', swaps: '6' }],
        [whileEarly, { pass: '1', place: '2', 'a[i]': '7', 'a[i + 1]': '2', compares: '10', swaps: '6' }],
        [null, { i: '1', j: '2', 'a[j]': '7', 'a[j + 1]': '2', compareCount: '10', swapCount: '6' }],
    ];
    for (const [text, vars] of cases) {
        CodePanel.useSource(text && LearnerCode.read(text));
        assert.deepEqual(Object.fromEntries(CodePanel.variables(stage, 'plain').map(({ name, value }) => [name, value])), vars);
    }
    CodePanel.useSource(LearnerCode.read(renamed));
    const lines = (role) => LearnerCode.read(renamed).lines.find((entry) => entry.role === role).line;
    assert.equal(CodePanel.runningWords(stage, 'plain'), 'Lines ' + lines('compare') + ' and ' + lines('test') + ' count the compare and ask whether 7 > 2: it is, so lines ' +
        lines('swapCount') + ' and ' + lines('swap') + ' count the exchange and make it.');
    CodePanel.useSource(LearnerCode.read(renamed.replace('++compareCount;', '')));
    assert.equal(CodePanel.runningWords(stage, 'plain'), 'The pass compares 7 and 2: they are exchanged.');
    CodePanel.useSource(null);
});
