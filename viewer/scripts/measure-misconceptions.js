// Measures, under node, what naming a wrong answer costs at N (default
// 3000): every known sort's totals on a report's incoming list (the
// descending list, whose passes go on the longest, a shuffled one and the
// ascending one), and every sort's pass on a list before it, each taken
// `rounds` times (default 21). Told: the median, in ms.
// Usage: node scripts/measure-misconceptions.js [N] [rounds]
'use strict';

const Misconceptions = require('../logic/misconceptions.js');

const n = Number(process.argv[2] || 3000);
const rounds = Number(process.argv[3] || 21);

const median = (list) => list.slice().sort((a, b) => a - b)[Math.floor(list.length / 2)];

// A shuffle with a fixed seed, so that every run measures the same list.
function shuffled(count) {
    const list = Array.from({ length: count }, (_, k) => k % 1000);
    let seed = 12345;
    for (let k = count - 1; k > 0; k--) {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        const other = seed % (k + 1);
        [list[k], list[other]] = [list[other], list[k]];
    }
    return list;
}

function timed(work) {
    const times = [];
    for (let round = 0; round < rounds; round++) {
        const start = process.hrtime.bigint();
        work();
        times.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    return median(times).toFixed(2) + ' ms';
}

const lists = {
    descending: Int32Array.from({ length: n }, (_, k) => n - k),
    shuffled: Int32Array.from(shuffled(n)),
    ascending: Int32Array.from({ length: n }, (_, k) => k + 1),
};
for (const [name, list] of Object.entries(lists)) {
    console.log('N = ' + n + ', ' + name + ': a report\'s totals ' + timed(() => Misconceptions.reportCounts(list)) +
        ', a pass ' + timed(() => Misconceptions.passCounts(list, 0)));
}
