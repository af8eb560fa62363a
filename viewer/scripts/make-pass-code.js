// Writes viewer/pass-code.js: the pass of each sort the page knows, as its
// copy in tests/copies/ holds it, numbered as its lines stand in main.cpp
// once the copy takes the place of main.cpp's pass (tests/copies/plain.cpp,
// which main.cpp holds word for word). The page cannot read these files from
// file://, so the lines travel in a classic script. Run it again whenever
// main.cpp or a copy changes:
//     node viewer/scripts/make-pass-code.js
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const passCodeJs = path.resolve(__dirname, '..', 'logic', 'pass-code.js');

// Each sort's copy in tests/copies/.
const COPIES = {
    plain: 'plain.cpp',
    shrinking: 'tail.cpp',
    'early-exit': 'early.cpp',
    both: 'both.cpp',
    equal: 'equal.cpp',
    'until-quiet': 'until-quiet.cpp',
    'from-back': 'from-back.cpp',
    'from-back-shrinking': 'from-back-shrinking.cpp',
    'from-back-early-exit': 'from-back-early-exit.cpp',
    'from-back-both': 'from-back-both.cpp',
    'from-back-until-quiet': 'from-back-until-quiet.cpp',
};

// The lines the panel marks, each found by what only it holds.
const ROLES = [
    ['outer', /^\s*(for \(std::size_t i |do \{|while \()/],
    ['inner', /^\s*for \(std::size_t j /],
    ['compare', /\+\+compareCount;/],
    ['test', /^\s*if \(a\[/],
    ['swapCount', /\+\+swapCount;/],
    ['swap', /std::swap\(/],
    ['trace', /traceLine\(/],
];

function fail(file, message) {
    throw new Error(file + ': ' + message + '; update scripts/make-pass-code.js to the new pass');
}

function read(relative) {
    return fs.readFileSync(path.join(root, relative), 'utf8');
}

// The line of main.cpp on which its pass, plain.cpp's text, begins.
function passStart(mainCpp, plainCpp) {
    const at = mainCpp.indexOf(plainCpp);
    if (at < 0) {
        fail('main.cpp', 'the pass of tests/copies/plain.cpp is not in it word for word');
    }
    return mainCpp.slice(0, at).split('\n').length;
}

// A copy's lines, each with its role or null, and the names of the pair its
// test compares: `left` and `right` as the code spells them, and where j
// stands, `jFromLeft` places right of the pair's left place.
function passCode(file, text, start) {
    const lines = text.replace(/\n$/, '').split('\n').map((line, k) => ({ line: start + k, role: null, text: line }));
    for (const [role, pattern] of ROLES) {
        const found = lines.filter((entry) => entry.role === null && pattern.test(entry.text));
        if (found.length !== 1) {
            fail(file, found.length + ' lines of the pass match ' + pattern + ', where one should');
        }
        found[0].role = role;
    }
    const test = /if \(a\[(j(?: [-+] 1)?)\] (>=?) a\[(j(?: [-+] 1)?)\]\)/.exec(lines.find((entry) => entry.role === 'test').text);
    if (!test) {
        fail(file, 'its test is not "if (a[…] > a[…])" of j and its neighbour');
    }
    return {
        copy: 'tests/copies/' + path.basename(file),
        left: 'a[' + test[1] + ']',
        right: 'a[' + test[3] + ']',
        greater: test[2],
        jFromLeft: test[1] === 'j - 1' ? 1 : 0,
        lines,
    };
}

function allSorts() {
    const start = passStart(read('main.cpp'), read('tests/copies/plain.cpp'));
    const sorts = {};
    for (const [sort, copy] of Object.entries(COPIES)) {
        const file = 'tests/copies/' + copy;
        sorts[sort] = passCode(file, read(file), start);
    }
    return sorts;
}

function script(sorts) {
    const out = [
        "// The pass of each sort the page knows, as its copy in tests/copies/ holds",
        "// it, line for line with its line numbers in main.cpp, for the code panel.",
        '// Made by scripts/make-pass-code.js from main.cpp and the copies: run',
        '//     node viewer/scripts/make-pass-code.js',
        '// again when either changes; test/code.test.js fails until then.',
        '(function () {',
        "    'use strict';",
        '',
        "    const Shared = globalThis.Shared || require('./shared.js');",
        "    Shared.publish('PassCode', {",
    ];
    for (const [sort, code] of Object.entries(sorts)) {
        out.push('        ' + JSON.stringify(sort) + ': {');
        for (const key of ['copy', 'left', 'right', 'greater', 'jFromLeft']) {
            out.push('            ' + key + ': ' + JSON.stringify(code[key]) + ',');
        }
        out.push('            lines: [');
        for (const entry of code.lines) {
            out.push('                { line: ' + entry.line + ', role: ' + JSON.stringify(entry.role) + ', text: ' +
                JSON.stringify(entry.text) + ' },');
        }
        out.push('            ],', '        },');
    }
    out.push("    }, typeof module === 'object' ? module : null);", '})();', '');
    return out.join('\n');
}

if (require.main === module) {
    fs.writeFileSync(passCodeJs, script(allSorts()));
    console.log('wrote ' + path.relative(process.cwd(), passCodeJs));
}

module.exports = { COPIES, allSorts, script };
