// bubbleSort's two loops as main.cpp has them, line for line, for the code
// panel. Made by scripts/make-pass-code.js from main.cpp: run
//     node viewer/scripts/make-pass-code.js
// again when the pass changes; test/code.test.js fails until then.
(function (root, lines) {
    'use strict';
    if (typeof module === 'object' && module && module.exports) {
        module.exports = lines;
    } else {
        root.PassCode = lines;
    }
})(typeof globalThis !== 'undefined' ? globalThis : this, [
    { line: 488, role: "outer", text: "    for (std::size_t i = 0; i + 1 < count; ++i) {" },
    { line: 489, role: "inner", text: "        for (std::size_t j = 0; j + 1 < count; ++j) {" },
    { line: 490, role: "compare", text: "            ++compareCount;" },
    { line: 491, role: "test", text: "            if (a[j] > a[j + 1]) {" },
    { line: 492, role: "swapCount", text: "                ++swapCount;" },
    { line: 493, role: "swap", text: "                std::swap(a[j], a[j + 1]);" },
    { line: 494, role: null, text: "            }" },
    { line: 495, role: null, text: "        }" },
    { line: 496, role: "trace", text: "        output.write(list.traceLine(a, i, {.compares = compareCount, .swaps = swapCount}));" },
    { line: 497, role: null, text: "    }" },
]);
