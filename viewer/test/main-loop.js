// bubbleSort's outer loop in main.cpp, read on its own terms: from the first
// `for` after the function's head to the `}` at that line's indent. What the
// code panel shows is held against it.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

function mainLoop() {
    const lines = fs.readFileSync(path.join(__dirname, '..', '..', 'main.cpp'), 'utf8').split('\n');
    const head = lines.findIndex((line) => line.startsWith('void bubbleSort('));
    if (head < 0) {
        throw new Error('main.cpp has no line starting "void bubbleSort("');
    }
    const first = lines.findIndex((line, k) => k > head && line.trimStart().startsWith('for ('));
    const indent = lines[first].slice(0, lines[first].length - lines[first].trimStart().length);
    const last = lines.findIndex((line, k) => k > first && line === indent + '}');
    return lines.slice(first, last + 1).map((text, k) => ({ line: first + k + 1, text }));
}

module.exports = { mainLoop };
