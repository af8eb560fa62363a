// The growth view's figures, with no DOM: a series of runs at N = 1, 2, 4, ...,
// each run read from the program's output as it streams past, keeping only its
// summary lines and incoming lists; for every count its factor over the last
// doubling of N and the least-squares fit count = c * N^k; the notes on what
// the figures show, under the same conditions and in the same words as the
// growth lab (tools/bubblesort-growth); and the verdicts on the answers to the
// program's two questions.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');

    const SMALLEST_MAX = 2;
    // A run at N = 4096 prints some 290 MB, which only streams past.
    const LARGEST_MAX = 4096;
    const DEFAULT_MAX = 1024;
    const FIT_FROM = 16;

    const { REPORTS } = Shared;
    const KINDS = ['compares', 'swaps'];
    // The six counts in the lab's order, keyed as the page's data-fit names;
    // `name` is the lab's.
    const COUNTS = [];
    for (const kind of KINDS) {
        for (const report of REPORTS) {
            COUNTS.push({ key: report.key + '-' + kind, report: report.key, kind, name: report.key + ' ' + kind });
        }
    }
    const SECONDS = 'seconds';
    const FIGURE_KEYS = COUNTS.map((count) => count.key).concat([SECONDS]);

    // Formulas a count may follow at every N, with the power of N each tends
    // to, as the lab's notes name them.
    const FORMULAS = [
        { name: '(N-1)^2', value: (n) => (n - 1) * (n - 1), power: 2 },
        { name: 'N(N-1)/2', value: (n) => (n * (n - 1)) / 2, power: 2 },
        { name: 'N-1', value: (n) => n - 1, power: 1 },
    ];

    // ---- Numbers as the lab prints them ----

    // Python formats the exact binary value, rounding half to even; toFixed
    // rounds a tie up. toFixed(100) is exact for every value the figures take.
    function roundDigits(digits, keep) {
        const head = digits.slice(0, keep);
        const next = digits.charAt(keep);
        const beyond = /[1-9]/.test(digits.slice(keep + 1));
        const odd = Number(head.charAt(head.length - 1) || '0') % 2 === 1;
        if (next > '5' || (next === '5' && (beyond || odd))) {
            return (BigInt(head || '0') + 1n).toString().padStart(head.length, '0');
        }
        return head;
    }

    function exactDigits(x) {
        const [whole, fraction] = Math.abs(x).toFixed(100).split('.');
        return { digits: whole + fraction, point: whole.length };
    }

    // Python's f'{x:.{places}f}'.
    function fixed(x, places) {
        const { digits, point } = exactDigits(x);
        const rounded = roundDigits(digits, point + places);
        const whole = rounded.slice(0, rounded.length - places).replace(/^0+(?=\d)/, '') || '0';
        const text = places > 0 ? whole + '.' + rounded.slice(rounded.length - places) : whole;
        return (x < 0 ? '-' : '') + text;
    }

    // Python's f'{x:.{precision}g}'.
    function general(x, precision) {
        if (x === 0) {
            return '0';
        }
        const { digits, point } = exactDigits(x);
        const first = digits.search(/[1-9]/);
        let exponent = point - first - 1;
        const rounded = roundDigits(digits, first + precision).replace(/^0+/, '');
        if (rounded.length > precision) {
            exponent++; // 9.99 became 10.0
        }
        const significant = rounded.slice(0, precision);
        const sign = x < 0 ? '-' : '';
        const trim = (text) => text.replace(/\.?0+$/, '');
        if (exponent < -4 || exponent >= precision) {
            const mantissa = precision > 1 ? trim(significant[0] + '.' + significant.slice(1)) : significant;
            const power = String(Math.abs(exponent)).padStart(2, '0');
            return sign + mantissa + 'e' + (exponent < 0 ? '-' : '+') + power;
        }
        if (exponent >= 0) {
            const whole = significant.slice(0, exponent + 1);
            const fraction = significant.slice(exponent + 1);
            return sign + (fraction ? trim(whole + '.' + fraction) : whole);
        }
        return sign + trim('0.' + '0'.repeat(-exponent - 1) + significant);
    }

    // ---- The series ----

    // The largest N as typed: a whole number from 2 to 4096, empty for the
    // default; null for anything else.
    function parseLargest(text) {
        const trimmed = String(text).trim();
        if (trimmed === '') {
            return DEFAULT_MAX;
        }
        if (!/^[0-9]+$/.test(trimmed)) {
            return null;
        }
        const value = Number(trimmed);
        return value >= SMALLEST_MAX && value <= LARGEST_MAX ? value : null;
    }

    // N = 1, 2, 4, ... up to the largest, which is run last when it is not a
    // power of two.
    function sizes(largest) {
        const ns = [];
        for (let n = 1; n <= largest; n *= 2) {
            ns.push(n);
        }
        if (ns[ns.length - 1] !== largest) {
            ns.push(largest);
        }
        return ns;
    }

    // The pairs in the wrong order, i < j with values[i] > values[j], by a
    // merge sort.
    function inversions(values) {
        let items = values.slice();
        let count = 0;
        for (let width = 1; width < items.length; width *= 2) {
            const merged = [];
            for (let low = 0; low < items.length; low += 2 * width) {
                const middle = Math.min(low + width, items.length);
                const high = Math.min(low + 2 * width, items.length);
                let i = low;
                let j = middle;
                while (i < middle && j < high) {
                    if (items[j] < items[i]) {
                        count += middle - i; // items[j] comes before each of them
                        merged.push(items[j++]);
                    } else {
                        merged.push(items[i++]);
                    }
                }
                while (i < middle) {
                    merged.push(items[i++]);
                }
                while (j < high) {
                    merged.push(items[j++]);
                }
            }
            items = merged;
        }
        return count;
    }

    const TITLE_LINE = /^(worst Case:|Random Case:|Best Case:)$/;
    const COUNT_LINE = /^Number of (elements \(N\)|compares|swaps) = (-?\d+)$/;
    const INCOMING_HEAD = /^Our original list of (-?\d+) numbers \(unsorted\):$/;
    const PASS_START = 'End of Pass #';
    const FIELD_OF = { 'elements (N)': 'elements', compares: 'compares', swaps: 'swaps' };
    const ITEM_NAMES = { elements: '"Number of elements (N)" line', compares: '"Number of compares" line',
        swaps: '"Number of swaps" line', incoming: 'incoming list' };
    // Longer than any line kept whole but a list: a longer line is only looked
    // at for its start.
    const LONGEST_LINE = 64;
    const NEWLINE = 10;

    // Reads one run of N from its output in pieces of bytes, as the worker
    // posts them: only its report titles, summary counts and incoming lists
    // are kept, and the trace lines are counted. end() gives the run's row,
    // without its seconds, or throws what is missing.
    function createReader(n) {
        const reports = {};
        let current = null;
        let head = ''; // the current line's first bytes
        let long = false; // the current line is longer than those
        let listNext = false; // the current line is the incoming list
        let listParts = [];
        let passes = 0;

        function fail(text) {
            throw new Error('the run at N = ' + n + ' ' + text);
        }

        function take(bytes) {
            if (listNext) {
                listParts.push(bytes.slice());
            } else if (!long) {
                const room = LONGEST_LINE - head.length;
                head += String.fromCharCode.apply(null, bytes.subarray(0, room));
                long = bytes.length > room;
            }
        }

        function endList() {
            const text = new TextDecoder().decode(concat(listParts));
            const values = text === '' ? [] : text.replace(/, $/, '').split(', ').map(Number);
            if (values.length !== n || values.some((v) => !Number.isInteger(v))) {
                fail('printed a "' + titleOf(current) + '" incoming list that is not N numbers');
            }
            reports[current].incoming = values;
        }

        function endLine() {
            const isList = listNext;
            listNext = false;
            if (isList) {
                endList();
            } else if (head.startsWith(PASS_START)) {
                passes++;
            } else if (!long) {
                lookAt(head); // a list's heading sets listNext for the next line
            }
            head = '';
            long = false;
            listParts = [];
        }

        function lookAt(line) {
            let found = TITLE_LINE.exec(line);
            if (found) {
                current = REPORTS.find((report) => report.title === found[1]).key;
                if (reports[current]) {
                    fail('printed two "' + found[1] + '" reports');
                }
                reports[current] = {};
                return;
            }
            found = COUNT_LINE.exec(line) || INCOMING_HEAD.exec(line);
            if (found && current) {
                if (found.length === 3) {
                    reports[current][FIELD_OF[found[1]]] = Number(found[2]);
                } else {
                    listNext = true;
                }
            }
        }

        return {
            push(bytes) {
                let at = 0;
                for (;;) {
                    const end = bytes.indexOf(NEWLINE, at);
                    take(bytes.subarray(at, end < 0 ? bytes.length : end));
                    if (end < 0) {
                        return;
                    }
                    endLine();
                    at = end + 1;
                }
            },
            get passes() {
                return passes;
            },
            end() {
                if (head !== '' || long || listParts.length > 0) {
                    endLine(); // a last line without its line end
                }
                const row = { n, pairs: {} };
                for (const report of REPORTS) {
                    const found = reports[report.key];
                    if (!found) {
                        fail('printed no "' + report.title + '" report');
                    }
                    for (const [item, what] of Object.entries(ITEM_NAMES)) {
                        if (found[item] === undefined) {
                            fail('printed a "' + report.title + '" report without its ' + what);
                        }
                    }
                    if (found.elements !== n) {
                        fail('printed a "' + report.title + '" report of N = ' + found.elements);
                    }
                    row[report.key + '-compares'] = found.compares;
                    row[report.key + '-swaps'] = found.swaps;
                    row.pairs[report.key] = inversions(found.incoming);
                }
                return row;
            },
        };
    }

    function concat(parts) {
        const size = parts.reduce((sum, part) => sum + part.length, 0);
        const whole = new Uint8Array(size);
        let at = 0;
        for (const part of parts) {
            whole.set(part, at);
            at += part.length;
        }
        return whole;
    }

    function titleOf(key) {
        return REPORTS.find((report) => report.key === key).title;
    }

    // ---- The figures ----

    // k and c of the least-squares line log y = log c + k log N over the
    // points with N >= 16 and y > 0, or null.
    function fit(points) {
        const logs = points.filter(([n, y]) => n >= FIT_FROM && y > 0).map(([n, y]) => [Math.log(n), Math.log(y)]);
        if (logs.length < 2) {
            return null;
        }
        const meanX = logs.reduce((sum, [x]) => sum + x, 0) / logs.length;
        const meanY = logs.reduce((sum, [, y]) => sum + y, 0) / logs.length;
        let across = 0;
        let spread = 0;
        for (const [x, y] of logs) {
            across += (x - meanX) * (y - meanY);
            spread += (x - meanX) * (x - meanX);
        }
        const k = across / spread;
        return { k, c: Math.exp(meanY - k * meanX) };
    }

    // The largest N whose half was run too, or null.
    function lastDoubling(rows) {
        const ns = new Set(rows.map((row) => row.n));
        let last = null;
        for (const n of ns) {
            if (n % 2 === 0 && ns.has(n / 2) && (last === null || n > last)) {
                last = n;
            }
        }
        return last;
    }

    // The factor over the last doubling (null when there is none, or the count
    // was 0 at its start) and the fit (null) of one quantity of the rows.
    function figuresOf(rows, valueOf) {
        const last = lastDoubling(rows);
        let factor = null;
        if (last !== null) {
            const before = valueOf(rows.find((row) => row.n === last / 2));
            if (before > 0) {
                factor = valueOf(rows.find((row) => row.n === last)) / before;
            }
        }
        return { factor, fit: fit(rows.map((row) => [row.n, valueOf(row)])) };
    }

    // Every count's figures, and the seconds'.
    function figures(rows) {
        const result = {};
        for (const key of FIGURE_KEYS) {
            result[key] = figuresOf(rows, (row) => row[key]);
        }
        return result;
    }

    // The table's texts of one quantity's figures, '-' where there is none.
    function figureTexts(figure) {
        return {
            factor: figure.factor === null ? '-' : fixed(figure.factor, 2),
            k: figure.fit ? fixed(figure.fit.k, 2) : '-',
            c: figure.fit ? general(figure.fit.c, 3) : '-',
        };
    }

    // ---- The notes, as the lab words them ----

    function formulaOf(rows, key) {
        if (Math.max(...rows.map((row) => row.n)) < 4) {
            return null; // up to N = 2 the formulas agree
        }
        return FORMULAS.find((formula) => rows.every((row) => row[key] === formula.value(row.n))) || null;
    }

    function compareNotes(rows, fitted) {
        const same = rows.every((row) => row['worst-compares'] === row['random-compares'] &&
            row['random-compares'] === row['best-compares']);
        const notes = [];
        if (same && rows.length > 1) {
            notes.push('The compares are the same in all three reports: they depend on N alone, not on the input.');
        } else if (!same) {
            notes.push('The compares differ between the reports: this sort does less work on some inputs, ' +
                'so each report has a growth of its own.');
        }
        for (const count of COUNTS.slice(0, 3)) {
            const found = formulaOf(rows, count.key);
            if (!found) {
                continue;
            }
            const k = fitted[count.key].fit ? fitted[count.key].fit.k : null;
            let text = (same ? 'compares' : count.name) + ' = ' + found.name + ' for every N';
            if (k !== null && found.power < k && k < found.power + 0.1) {
                text += '; ' + found.name + ' is not exactly a power of N, so its k comes out a few hundredths above ' +
                    found.power + ' at these N and tends to ' + found.power + ' as N grows';
            }
            notes.push(text + '.');
            if (same) {
                break;
            }
        }
        return notes;
    }

    function swapNotes(rows) {
        const notes = [];
        if (rows.length > 1 && rows.every((row) => row['worst-swaps'] === (row.n * (row.n - 1)) / 2)) {
            notes.push('worst swaps = N(N-1)/2 for every N: every pair of the descending list is in the wrong order, ' +
                'and each exchange of neighbours puts one pair right.');
        }
        const last = rows[rows.length - 1];
        const quarter = last.n >= 64 ? last['random-swaps'] / ((last.n * last.n) / 4) : null;
        if (quarter !== null && quarter >= 0.9 && quarter <= 1.1) {
            notes.push('random swaps at N = ' + last.n + ' are ' + fixed(quarter, 2) + ' times N^2/4: on average ' +
                'half of a random list\'s N(N-1)/2 pairs are in the wrong order.');
        }
        if (rows.every((row) => row['best-swaps'] === 0)) {
            notes.push('best swaps: 0 for every N, as sorted input needs no exchange; not fitted.');
        }
        return notes;
    }

    function timeNotes(rows, fitted, maxName) {
        const { factor, fit: secondsFit } = fitted[SECONDS];
        if (factor === null) {
            return [];
        }
        const first = rows[0];
        const startUp = fixed(1000 * first.seconds, 1) + ' ms at N = ' + first.n;
        if (factor < 3.5) {
            return ['The time grew by only ' + fixed(factor, 2) + ' over the last doubling, short of the 4 of N^2: ' +
                'runs this short are mostly starting the program (' + startUp + '); a larger ' + maxName +
                ' gives runs long enough to show how the sorting grows.'];
        }
        const notes = ['The time grew by ' + fixed(factor, 2) + ' over the last doubling, near the 4 of N^2: these ' +
            'runs are long enough for the sorting and its output, both growing as N^2, to outweigh starting ' +
            'the program (' + startUp + ').'];
        if (factor > 4.2) {
            notes.push('It is above 4 because the numbers printed get longer as N grows.');
        }
        if (secondsFit && secondsFit.k < 1.8) {
            notes.push('The time\'s k, ' + fixed(secondsFit.k, 2) + ', is lower: the fit takes in the short runs too, ' +
                'which are mostly starting the program, so the factor is the figure to read.');
        }
        return notes;
    }

    function extraSwapNotes(rows) {
        const notes = [];
        for (const report of REPORTS) {
            const found = rows.filter((row) => row[report.key + '-swaps'] > row.pairs[report.key]);
            if (found.length === 0) {
                continue;
            }
            const first = found[0];
            notes.push('The "' + report.title + '" report has more swaps than its incoming list has pairs in the ' +
                'wrong order, at N = ' + found.map((row) => row.n).join(', ') + ' (at N = ' + first.n + ': ' +
                first[report.key + '-swaps'] + ' swaps, ' + first.pairs[report.key] + ' pairs): the sort ' +
                'exchanges equal neighbours, which changes nothing in the list.');
        }
        return notes;
    }

    // What the figures of the rows show, each note only when they bear it
    // out, in the lab's order and words; `maxName` names what the lab calls
    // --max. Each note says what it is about: 'fit', 'compares', 'swaps' or
    // 'time'.
    function notes(rows, maxName) {
        if (rows.length === 0) {
            return [];
        }
        const fitted = figures(rows);
        const about = (subject) => (text) => ({ about: subject, text });
        const found = [];
        if (fitted['worst-compares'].fit === null) {
            found.push({ about: 'fit', text: 'The fit needs runs at two N of ' + FIT_FROM + ' or more: ' + maxName +
                ' ' + 2 * FIT_FROM + ' or more.' });
        }
        return found.concat(
            compareNotes(rows, fitted).map(about('compares')),
            swapNotes(rows).map(about('swaps')),
            timeNotes(rows, fitted, maxName).map(about('time')),
            extraSwapNotes(rows).map(about('swaps')),
        );
    }

    // ---- The two questions ----

    // The growth classes, each with a formula of its own to measure the
    // rows' N by.
    const GROWTHS = {
        logarithmic: (n) => Math.log2(n),
        linearithmic: (n) => n * Math.log2(n),
        linear: (n) => n,
        quadratic: (n) => n * n,
    };

    // The choices of every question: the program's reference block, and two
    // figures it does not print.
    const CHOICES = [
        { value: 'log', label: 'Log(N), logarithmic', name: 'Log(N)', growth: 'logarithmic', formula: GROWTHS.logarithmic },
        { value: 'nlog', label: 'NLog(N), linearithmic', name: 'NLog(N)', growth: 'linearithmic', formula: GROWTHS.linearithmic },
        { value: 'half', label: 'N(N-1)/2', name: 'N(N-1)/2', growth: 'quadratic', formula: (n) => (n * (n - 1)) / 2 },
        { value: 'square', label: 'N²', name: 'N²', growth: 'quadratic', formula: GROWTHS.quadratic },
        { value: 'minusOneSquared', label: '(N-1)²', name: '(N-1)²', growth: 'quadratic', formula: (n) => (n - 1) * (n - 1) },
        { value: 'n', label: 'N, linear', name: 'N', growth: 'linear', formula: GROWTHS.linear },
        { value: 'zero', label: 'does not grow, 0 for every N', name: '0', growth: 'none', formula: () => 0 },
    ];

    // Formulas the verdicts name when a count follows one at every N.
    const EXACT = [
        { name: '(N-1)²', value: (n) => (n - 1) * (n - 1) },
        { name: 'N(N-1)/2', value: (n) => (n * (n - 1)) / 2 },
        { name: 'N-1', value: (n) => n - 1 },
        { name: 'N', value: (n) => n },
        { name: 'N²', value: (n) => n * n },
    ];

    function formulaFigures(rows, formula) {
        return figuresOf(rows, (row) => formula(row.n));
    }

    // How a count grows by its figures: 'none' when it is 0 at every N, else
    // the class whose own k over the same N is nearest; null until the series
    // has runs at two N of 16 or more.
    function growthOf(rows, key) {
        if (rows.filter((row) => row.n >= FIT_FROM).length < 2) {
            return null;
        }
        if (rows.every((row) => row[key] === 0)) {
            return 'none';
        }
        const own = figuresOf(rows, (row) => row[key]).fit;
        if (!own) {
            return null;
        }
        let nearest = null;
        for (const [growth, formula] of Object.entries(GROWTHS)) {
            const distance = Math.abs(formulaFigures(rows, formula).fit.k - own.k);
            if (nearest === null || distance < nearest.distance) {
                nearest = { growth, distance };
            }
        }
        return nearest.growth;
    }

    function countOf(key) {
        return COUNTS.find((count) => count.key === key);
    }

    function phraseOf(key) {
        const count = countOf(key);
        return 'the ' + REPORTS.find((report) => report.key === count.report).phrase + ' ' + count.kind;
    }

    function doublingText(rows) {
        const last = lastDoubling(rows);
        return last / 2 + ' to ' + last;
    }

    // "grew by 4.00 over the last doubling (1024 to 2048), and their k is 2.02"
    function evidence(rows, figure) {
        const k = fixed(figure.fit.k, 2);
        if (figure.factor === null) {
            return 'have k = ' + k;
        }
        return 'grew by ' + fixed(figure.factor, 2) + ' over the last doubling (' + doublingText(rows) +
            '), and their k is ' + k;
    }

    // What the count is: exactly a formula, about N²/4, or its last value.
    function whatItIs(rows, key, growth) {
        const last = rows[rows.length - 1];
        const at = last[key] + ' at N = ' + last.n;
        const exact = Math.max(...rows.map((row) => row.n)) >= 4 &&
            EXACT.find((formula) => rows.every((row) => row[key] === formula.value(row.n)));
        if (exact) {
            return 'are exactly ' + exact.name + ' at every N run, ' + at;
        }
        if (growth === 'quadratic') {
            const quarter = last[key] / ((last.n * last.n) / 4);
            if (quarter >= 0.9 && quarter <= 1.1) {
                return 'are about N²/4: ' + at + ', ' + fixed(quarter, 2) + ' times N²/4';
            }
            return 'are about ' + general(last[key] / (last.n * last.n), 2) + ' times N²: ' + at;
        }
        return 'are ' + at;
    }

    // Whether the rows bear out a choice for a count, and why, in figures:
    // { correct, text }, or null while the figures cannot tell.
    function verdict(rows, key, value) {
        const choice = CHOICES.find((c) => c.value === value);
        const growth = growthOf(rows, key);
        if (!choice || growth === null) {
            return null;
        }
        const phrase = phraseOf(key);
        const last = rows[rows.length - 1];
        if (growth === 'none') {
            if (choice.growth === 'none') {
                const why = key === 'best-swaps' ? ': sorted input needs no exchange' : '';
                return { correct: true, text: 'Right: ' + phrase + ' are 0 at every N run, so they do not grow' + why + '.' };
            }
            return { correct: false, text: 'No: ' + phrase + ' are 0 at every N run: they do not grow, so there is ' +
                'no factor and no k to measure.' };
        }
        const figure = figuresOf(rows, (row) => row[key]);
        const shows = evidence(rows, figure) + ': the figures of a ' + growth + ' count.';
        if (choice.growth === growth) {
            return { correct: true, text: 'Right, ' + growth + ': ' + phrase + ' ' + whatItIs(rows, key, growth) +
                '. They ' + evidence(rows, figure) + '.' };
        }
        if (choice.growth === 'none') {
            return { correct: false, text: 'No: ' + phrase + ' are not 0: ' + last[key] + ' at N = ' + last.n +
                '. They ' + shows };
        }
        const own = formulaFigures(rows, choice.formula);
        const would = own.factor === null ? ' has' : ' would grow by ' + fixed(own.factor, 2) + ' over that doubling, with';
        return { correct: false, text: 'No: ' + phrase + ' ' + shows + ' ' + choice.name + would + ' k = ' +
            fixed(own.fit.k, 2) + ' at these N.' };
    }

    // What a series held back for a class (answers=after) keeps hidden, given
    // `answers`, count key -> the choice made ('' or missing for none): each
    // kind's figures until its three questions are answered, and the guides
    // (N², N²/2, N²/4 and N, which tell how every count grows) until all are.
    function heldBack(holdBack, answers) {
        const open = (count) => !answers[count.key];
        const kinds = holdBack ? KINDS.filter((kind) => COUNTS.some((count) => count.kind === kind && open(count))) : [];
        return { kinds, guides: holdBack && COUNTS.some(open) };
    }

    Shared.publish('GrowthFigures', {
        SMALLEST_MAX,
        LARGEST_MAX,
        DEFAULT_MAX,
        FIT_FROM,
        KINDS,
        COUNTS,
        SECONDS,
        FIGURE_KEYS,
        CHOICES,
        fixed,
        general,
        parseLargest,
        sizes,
        inversions,
        createReader,
        fit,
        lastDoubling,
        figures,
        figureTexts,
        notes,
        verdict,
        heldBack,
    }, typeof module === 'object' ? module : null);
})();
