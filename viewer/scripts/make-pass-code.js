// Writes viewer/pass-code.js: bubbleSort's two loops as main.cpp has them,
// line for line with their line numbers, for the page's code panel. The page
// cannot read main.cpp from file://, so the lines travel in a classic script.
// Run it again whenever the pass in main.cpp changes:
//     node viewer/scripts/make-pass-code.js
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const mainCpp = path.resolve(__dirname, '..', '..', 'main.cpp');
const passCodeJs = path.resolve(__dirname, '..', 'pass-code.js');

// The lines the panel marks, each found by what only it holds.
const ROLES = [
    ['inner', /^\s*for \(/],
    ['compare', /\+\+compareCount;/],
    ['test', /^\s*if \(/],
    ['swapCount', /\+\+swapCount;/],
    ['swap', /std::swap\(/],
    ['trace', /traceLine\(/],
];

function fail(message) {
    throw new Error('main.cpp: ' + message + '; update scripts/make-pass-code.js to the new pass');
}

// The outer loop of bubbleSort, from its `for` to the brace that closes it.
function loopLines(source) {
    const lines = source.split('\n');
    const start = lines.findIndex((line) => line.startsWith('void bubbleSort('));
    if (start < 0) {
        fail('no line starting "void bubbleSort("');
    }
    const first = lines.findIndex((line, k) => k > start && /^\s*for \(/.test(line));
    if (first < 0) {
        fail('no for loop in bubbleSort');
    }
    let depth = 0;
    for (let k = first; k < lines.length; k++) {
        for (const c of lines[k]) {
            depth += c === '{' ? 1 : c === '}' ? -1 : 0;
        }
        if (depth === 0) {
            return lines.slice(first, k + 1).map((text, n) => ({ line: first + n + 1, text }));
        }
    }
    return fail('the for loop in bubbleSort does not close');
}

// The loop's lines, each with its role or null; the outer `for` is 'outer'.
function passCode(source) {
    const lines = loopLines(source).map((entry, k) => ({ ...entry, role: k === 0 ? 'outer' : null }));
    for (const [role, pattern] of ROLES) {
        const found = lines.filter((entry) => entry.role === null && pattern.test(entry.text));
        if (found.length !== 1) {
            fail(found.length + ' lines of the pass match ' + pattern + ', where one should');
        }
        found[0].role = role;
    }
    return lines;
}

function script(lines) {
    const entries = lines.map((entry) => '    { line: ' + entry.line + ', role: ' + JSON.stringify(entry.role) +
        ', text: ' + JSON.stringify(entry.text) + ' },');
    return [
        "// bubbleSort's two loops as main.cpp has them, line for line, for the code",
        '// panel. Made by scripts/make-pass-code.js from main.cpp: run',
        '//     node viewer/scripts/make-pass-code.js',
        '// again when the pass changes; test/code.test.js fails until then.',
        '(function () {',
        "    'use strict';",
        '',
        "    const Shared = globalThis.Shared || require('./shared.js');",
        "    Shared.publish('PassCode', [",
        ...entries.map((entry) => '    ' + entry),
        "    ], typeof module === 'object' ? module : null);",
        '})();',
        '',
    ].join('\n');
}

if (require.main === module) {
    fs.writeFileSync(passCodeJs, script(passCode(fs.readFileSync(mainCpp, 'utf8'))));
    console.log('wrote ' + path.relative(process.cwd(), passCodeJs));
}

module.exports = { passCode };
