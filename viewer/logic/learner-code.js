// A learner's own source, read for the code panel: the function that prints
// the passes, as written with its own line numbers, and the few lines and
// names of it that can be found for certain. The source is only read, never
// run. Hand-read rather than parsed: no C++ parser library runs in a page,
// and this needs only loops, one if and a few lines, each matched exactly.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');

    const LARGEST_SOURCE = 1024 * 1024;

    // The text with comments and literals blanked out, newlines kept, so that
    // every place in it is the same place in the source.
    function blanked(text) {
        const out = text.split('');
        const blank = (from, to) => {
            for (let k = from; k < to; k++) {
                if (out[k] !== '\n') {
                    out[k] = ' ';
                }
            }
        };
        let k = 0;
        while (k < text.length) {
            const two = text.slice(k, k + 2);
            if (two === '//') {
                const end = text.indexOf('\n', k);
                const stop = end < 0 ? text.length : end;
                blank(k, stop);
                k = stop;
            } else if (two === '/*') {
                const end = text.indexOf('*/', k + 2);
                const stop = end < 0 ? text.length : end + 2;
                blank(k, stop);
                k = stop;
            } else if (text[k] === 'R' && text[k + 1] === '"' && !/\w/.test(text[k - 1] || '')) {
                const open = text.indexOf('(', k);
                const delimiter = open < 0 ? '' : text.slice(k + 2, open);
                const end = open < 0 ? -1 : text.indexOf(')' + delimiter + '"', open);
                const stop = end < 0 ? text.length : end + delimiter.length + 2;
                blank(k + 1, stop);
                k = stop;
            } else if (text[k] === '"' || (text[k] === '\'' && !/[0-9a-fA-F]/.test(text[k - 1] || ''))) {
                const quote = text[k];
                let end = k + 1;
                while (end < text.length && text[end] !== quote && text[end] !== '\n') {
                    end += text[end] === '\\' ? 2 : 1;
                }
                blank(k + 1, end);
                k = end + 1;
            } else {
                k++;
            }
        }
        return out.join('');
    }

    // Where each bracket's partner is, in the blanked text.
    function partners(code) {
        const partner = new Map();
        const open = [];
        for (let k = 0; k < code.length; k++) {
            const c = code[k];
            if (c === '(' || c === '{' || c === '[') {
                open.push(k);
            } else if (c === ')' || c === '}' || c === ']') {
                const from = open.pop();
                if (from !== undefined) {
                    partner.set(from, k);
                    partner.set(k, from);
                }
            }
        }
        return partner;
    }

    const KEYWORDS = new Set(['if', 'for', 'while', 'switch', 'catch', 'return', 'sizeof', 'decltype']);

    // The body, { from, to } at its braces, of the function whose signature
    // ends at the ')' at `close`, or null when no body follows it.
    function bodyAfter(code, partner, close) {
        const after = code.slice(close + 1).match(/^(\s*(?:const|noexcept|override)\b)*\s*\{/);
        if (!after) {
            return null;
        }
        const from = close + after[0].length;
        return partner.has(from) ? { from, to: partner.get(from) } : null;
    }

    // The function named bubbleSort, or else the one holding the trace
    // line's call: { name, start (of its name), from, to (its braces) }.
    function printingFunction(code, partner) {
        for (const match of code.matchAll(/\bbubbleSort\s*\(/g)) {
            const open = match.index + match[0].length - 1;
            const body = partner.has(open) && bodyAfter(code, partner, partner.get(open));
            if (body) {
                return { name: 'bubbleSort', start: match.index, ...body };
            }
        }
        const call = code.search(/\btraceLine\s*\(/);
        if (call < 0) {
            return null;
        }
        let found = null;
        for (const match of code.matchAll(/\b(\w+)\s*\(/g)) {
            if (match.index > call || KEYWORDS.has(match[1])) {
                continue;
            }
            const open = match.index + match[0].length - 1;
            const body = partner.has(open) && bodyAfter(code, partner, partner.get(open));
            if (body && body.from < call && call < body.to && (!found || body.from < found.from)) {
                found = { name: match[1], start: match.index, ...body };
            }
        }
        return found;
    }

    // Every loop in code[from, to): its kind, its header (a for's or a
    // while's parentheses) and its body's braces; a body without braces
    // ends at its first ';'.
    function loopsIn(code, partner, from, to) {
        const loops = [];
        const region = code.slice(from, to);
        for (const match of region.matchAll(/\b(for|while|do)\b\s*(\(|\{)?/g)) {
            const at = from + match.index;
            const bracket = at + match[0].length - 1;
            if (!match[2] || !partner.has(bracket)) {
                continue;
            }
            if (match[1] === 'do') {
                loops.push({ kind: 'do', at, header: null, from: bracket, to: partner.get(bracket) });
                continue;
            }
            const close = partner.get(bracket);
            const rest = code.slice(close + 1).match(/^\s*/)[0].length + close + 1;
            if (code[rest] === ';') {
                continue; // the end of a do loop
            }
            const header = code.slice(bracket + 1, close);
            const end = code[rest] === '{' ? partner.get(rest) : code.indexOf(';', rest);
            loops.push({ kind: match[1], at, header, from: rest, to: end });
        }
        return loops;
    }

    const within = (loop, outer) => loop !== outer && outer.from < loop.at && loop.to <= outer.to;

    // The one loop inside another, holding no loop itself, or null.
    function innerLoop(loops) {
        const inner = loops.filter((loop) => loops.some((outer) => within(loop, outer)) &&
            !loops.some((other) => within(other, loop)));
        return inner.length === 1 ? inner[0] : null;
    }

    const squeezed = (text) => text.replace(/\s+/g, '');

    // Whether two indices, spaces taken out, name neighbouring places, and
    // how far the first is from the left place of the pair: 0 for x and x+1,
    // 1 for x-1 and x.
    function neighbours(first, second) {
        if (second === first + '+1') {
            return { name: first, fromLeft: 0 };
        }
        if (first === second + '-1') {
            return { name: second, fromLeft: 1 };
        }
        return null;
    }

    // An if whose whole condition compares two neighbours of one array.
    function neighbourCompare(condition) {
        const match = condition.match(/^\s*(\w+)\s*\[([^\]]+)\]\s*(>=|<=|>|<)\s*(\w+)\s*\[([^\]]+)\]\s*$/);
        if (!match || match[1] !== match[4]) {
            return null;
        }
        const pair = neighbours(squeezed(match[2]), squeezed(match[5]));
        return pair && { array: match[1], index: pair.name, fromLeft: pair.fromLeft, greater: match[3],
            left: match[1] + '[' + match[2].trim() + ']', right: match[4] + '[' + match[5].trim() + ']' };
    }

    // The ifs in code[from, to) with their condition and their braced block.
    function ifsIn(code, partner, from, to) {
        const ifs = [];
        for (const match of code.slice(from, to).matchAll(/\bif\s*\(/g)) {
            const open = from + match.index + match[0].length - 1;
            const close = partner.get(open);
            if (close === undefined) {
                continue;
            }
            const rest = close + 1 + code.slice(close + 1).match(/^\s*/)[0].length;
            const blockEnd = code[rest] === '{' ? partner.get(rest) : code.indexOf(';', rest);
            ifs.push({ at: from + match.index, condition: code.slice(open + 1, close), from: rest, to: blockEnd });
        }
        return ifs;
    }

    // The counter of a for of the plain form for (… name = …; …; ++name).
    function plainCounter(loop) {
        if (!loop || loop.kind !== 'for') {
            return null;
        }
        const parts = loop.header.split(';');
        if (parts.length !== 3) {
            return null;
        }
        const init = parts[0].match(/(?:^|[\s*&>])(\w+)\s*=[^=]/);
        const step = parts[2].match(/^\s*\+\+\s*(\w+)\s*$/);
        return init && step && init[1] === step[1] ? step[1] : null;
    }

    // The statements `++name;`, `name++;` or `name += 1;` in code[from, to)
    // outside the ranges `skip`, as places.
    function increments(code, name, from, to, skip) {
        const pattern = new RegExp('(?:\\+\\+\\s*' + name + '|\\b' + name + '\\s*(?:\\+\\+|\\+=\\s*1))\\s*;', 'g');
        return [...code.slice(from, to).matchAll(pattern)].map((m) => from + m.index)
            .filter((at) => !skip.some((range) => range.from <= at && at <= range.to));
    }

    // The places of an exchange of `left` and `right` in code[from, to): a
    // std::swap of the two, or the three assignments through a temporary.
    function exchange(code, from, to, left, right) {
        const block = code.slice(from, to);
        const flat = (text) => squeezed(text);
        const pair = [flat(left), flat(right)];
        const statements = [];
        let start = 0;
        for (let k = 0; k < block.length; k++) {
            if (block[k] === ';') {
                const lead = block.slice(start, k).match(/^[\s{}]*/)[0].length;
                statements.push({ at: from + start + lead, text: flat(block.slice(start + lead, k)) });
                start = k + 1;
            }
        }
        for (const { at, text } of statements) {
            const swap = text.match(/^(?:std::)?swap\((.*),(.*)\)$/);
            if (swap && [swap[1], swap[2]].sort().join() === [...pair].sort().join()) {
                return [at];
            }
        }
        for (let k = 0; k + 2 < statements.length; k++) {
            const [a, b, c] = statements.slice(k, k + 3).map((s) => s.text.replace(/^(?:const)?(?:auto|int|std::int32_t|long)/, ''));
            for (const [x, y] of [pair, [pair[1], pair[0]]]) {
                const temp = a.match(new RegExp('^(\\w+)=' + escaped(x) + '$'));
                if (temp && b === x + '=' + y && c === y + '=' + temp[1]) {
                    return statements.slice(k, k + 3).map((s) => s.at);
                }
            }
        }
        return [];
    }

    function escaped(text) {
        return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    }

    // The trace line's call: its pass argument and the names of its counts.
    function traceCall(code, from, to) {
        const match = code.slice(from, to).match(/\btraceLine\s*\(\s*\w+\s*,\s*([^,]+?)\s*,\s*\{\s*\.compares\s*=\s*(\w+)\s*,\s*\.swaps\s*=\s*(\w+)\s*\}\s*\)/);
        return match && { at: from + match.index, pass: match[1], compares: match[2], swaps: match[3] };
    }

    const WHY = {
        noInner: 'The pass here has no one loop inside another, so no line is marked and no variable is named.',
        noCompare: 'No single if in the inner loop compares two neighbours of one array, so no line is marked and no variable is named.',
        noNames: 'Its loops\' counters are not of the form for (… name = …; …; ++name), so the pass and the compare are given by number, without names.',
        noPassName: 'Its outer loop\'s counter is not of the form for (… name = …; …; ++name) with the trace line printing it, so the pass is given by number, without a name.',
        noPlaceName: 'Its inner loop\'s counter is not of the form for (… name = …; …; ++name) with the if comparing a[name] and its neighbour, so the compare is given by number, without a name.',
    };

    // What the panel can show of a learner's source: { found: false, why }
    // or { found: true, name, lines: [{ line, text, role }], names: { pass,
    // place }, fromLeft, greater, left, right, why }. Roles are those of
    // pass-code.js; a role may be on no line, and 'swap' on up to three.
    function read(text) {
        if (typeof text !== 'string' || text.length > LARGEST_SOURCE) {
            return { found: false, why: 'The source is larger than 1 MB, so the panel shows the plain program\'s pass.' };
        }
        if (text.includes('\0')) {
            return { found: false, why: 'The source is not text, so the panel shows the plain program\'s pass.' };
        }
        const code = blanked(text);
        const partner = partners(code);
        const fn = printingFunction(code, partner);
        if (!fn) {
            return { found: false, why: 'No function in the source is named bubbleSort or prints the trace line, so the panel shows the plain program\'s pass.' };
        }
        const lineAt = lineNumbers(text);
        const roles = new Map(); // line number → role
        const mark = (at, role) => roles.set(lineAt(at), role);
        const trace = traceCall(code, fn.from, fn.to);
        if (trace) {
            mark(trace.at, 'trace');
        }
        const result = { found: true, name: fn.name, names: { pass: null, place: null }, fromLeft: 0,
            greater: null, left: null, right: null, why: null };
        const loops = loopsIn(code, partner, fn.from, fn.to);
        const inner = innerLoop(loops);
        const compares = inner ? ifsIn(code, partner, inner.from, inner.to).filter((one) => neighbourCompare(one.condition)) : [];
        if (!inner) {
            result.why = WHY.noInner;
        } else if (compares.length !== 1) {
            result.why = WHY.noCompare;
        } else {
            const test = compares[0];
            const pair = neighbourCompare(test.condition);
            Object.assign(result, { fromLeft: pair.fromLeft, greater: pair.greater, left: pair.left, right: pair.right });
            mark(test.at, 'test');
            markCounts(code, { inner, test, trace, mark });
            for (const at of exchange(code, test.from, test.to, pair.left, pair.right)) {
                mark(at, 'swap');
            }
            const outer = loops.filter((loop) => within(inner, loop)).sort((x, y) => y.at - x.at)[0];
            const passName = plainCounter(outer);
            const placeName = plainCounter(inner);
            result.names.pass = passName && trace && trace.pass === passName ? passName : null;
            result.names.place = placeName && placeName === pair.index ? placeName : null;
            mark(outer.at, 'outer');
            mark(inner.at, 'inner');
            result.why = !result.names.pass && !result.names.place ? WHY.noNames
                : !result.names.pass ? WHY.noPassName : !result.names.place ? WHY.noPlaceName : null;
        }
        const first = lineAt(fn.start);
        const last = lineAt(fn.to);
        result.lines = text.split('\n').slice(first - 1, last).map((line, k) =>
            ({ line: first + k, text: line.replace(/\r$/, ''), role: roles.get(first + k) || null }));
        return result;
    }

    // The count lines: the compare counted once in the inner loop outside
    // the if, the exchange counted once in the if's block.
    function markCounts(code, { inner, test, trace, mark }) {
        if (!trace) {
            return;
        }
        const compared = increments(code, trace.compares, inner.from, inner.to, [test]);
        if (compared.length === 1) {
            mark(compared[0], 'compare');
        }
        const swapped = increments(code, trace.swaps, test.from, test.to, []);
        if (swapped.length === 1) {
            mark(swapped[0], 'swapCount');
        }
    }

    // The line number (from 1) of a place in the text.
    function lineNumbers(text) {
        const starts = [0];
        for (let k = 0; k < text.length; k++) {
            if (text[k] === '\n') {
                starts.push(k + 1);
            }
        }
        return (at) => {
            let low = 0;
            let high = starts.length - 1;
            while (low < high) {
                const mid = (low + high + 1) >> 1;
                if (starts[mid] <= at) {
                    low = mid;
                } else {
                    high = mid - 1;
                }
            }
            return low + 1;
        };
    }

    Shared.publish('LearnerCode', { read, LARGEST_SOURCE }, typeof module === 'object' ? module : null);
})();
