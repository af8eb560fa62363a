// bubbleSort's two loops as main.cpp has them, line for line, for the code
// panel. Made by scripts/make-pass-code.js from main.cpp: run
//     node viewer/scripts/make-pass-code.js
// again when the pass changes; test/code.test.js fails until then.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    Shared.publish('PassCode', [
        { line: 493, role: "outer", text: "    for (std::size_t i = 0; i + 1 < count; ++i) {" },
        { line: 494, role: "inner", text: "        for (std::size_t j = 0; j + 1 < count; ++j) {" },
        { line: 495, role: "compare", text: "            ++compareCount;" },
        { line: 496, role: "test", text: "            if (a[j] > a[j + 1]) {" },
        { line: 497, role: "swapCount", text: "                ++swapCount;" },
        { line: 498, role: "swap", text: "                std::swap(a[j], a[j + 1]);" },
        { line: 499, role: null, text: "            }" },
        { line: 500, role: null, text: "        }" },
        { line: 501, role: "trace", text: "        output.write(list.traceLine(a, i, {.compares = compareCount, .swaps = swapCount}));" },
        { line: 502, role: null, text: "    }" },
    ], typeof module === 'object' ? module : null);
})();
