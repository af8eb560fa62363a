// Draws the growth view's two log-log charts as SVG: the counts of each run
// against N with the guides N², N²/2, N²/4 and N, and the seconds of each
// run; growth-view.js says what to draw.
(function (root) {
    'use strict';

    const SVG = 'http://www.w3.org/2000/svg';
    const Figures = root.GrowthFigures;

    const STYLE = {
        worst: { colour: '#9b1c1c', marker: 'circle' },
        random: { colour: '#1f4e9c', marker: 'square' },
        best: { colour: '#17663a', marker: 'triangle' },
        compares: { dash: '', open: false },
        swaps: { dash: '7 4', open: true },
        guide: { colour: '#767676', dash: '1.5 4' },
    };
    const BOX = { width: 720, height: 400, left: 64, right: 16, top: 14, bottom: 44 };

    const COUNTS_LABEL = 'Compares and swaps against N, log-log';
    const GUIDES_LABEL = ', with the guides N², N²/2, N²/4 and N';

    function make(tag, attributes, parent) {
        const element = document.createElementNS(SVG, tag);
        for (const [name, value] of Object.entries(attributes)) {
            element.setAttribute(name, String(value));
        }
        if (parent) {
            parent.append(element);
        }
        return element;
    }

    // A log scale from low to high onto from..to.
    function logScale(low, high, from, to) {
        const span = Math.log(high) - Math.log(low) || 1;
        return (value) => from + ((Math.log(value) - Math.log(low)) / span) * (to - from);
    }

    function marker(parent, shape, x, y, colour, open) {
        const fill = open ? '#ffffff' : colour;
        const common = { fill, stroke: colour, 'stroke-width': 1.5 };
        if (shape === 'circle') {
            return make('circle', { cx: x, cy: y, r: 4, ...common }, parent);
        }
        if (shape === 'square') {
            return make('rect', { x: x - 3.6, y: y - 3.6, width: 7.2, height: 7.2, ...common }, parent);
        }
        return make('path', { d: 'M' + x + ' ' + (y - 5) + 'L' + (x + 4.6) + ' ' + (y + 3.5) + 'L' + (x - 4.6) + ' ' +
            (y + 3.5) + 'Z', ...common }, parent);
    }

    const SUPERSCRIPTS = '⁰¹²³⁴⁵⁶⁷⁸⁹';
    function powerOfTen(exponent) {
        if (exponent >= 0 && exponent <= 3) {
            return String(10 ** exponent);
        }
        const digits = String(Math.abs(exponent)).split('').map((d) => SUPERSCRIPTS[Number(d)]).join('');
        return '10' + (exponent < 0 ? '⁻' : '') + digits;
    }

    // Axes, grid and tick labels of a panel; returns its scales and the
    // group the lines go in, clipped to the plot.
    function axes(svg, xHigh, yLow, yHigh, yTicks, yLabel) {
        svg.replaceChildren();
        svg.setAttribute('viewBox', '0 0 ' + BOX.width + ' ' + BOX.height);
        const right = BOX.width - BOX.right;
        const bottom = BOX.height - BOX.bottom;
        const x = logScale(1, xHigh, BOX.left, right);
        const y = logScale(yLow, yHigh, bottom, BOX.top);
        make('rect', { x: BOX.left, y: BOX.top, width: right - BOX.left, height: bottom - BOX.top, fill: '#ffffff', stroke: '#888888' }, svg);
        for (let n = 1; n <= xHigh; n *= 2) {
            make('line', { x1: x(n), x2: x(n), y1: BOX.top, y2: bottom, stroke: '#e4e6ea' }, svg);
            const label = make('text', { x: x(n), y: bottom + 16, 'text-anchor': 'middle', 'font-size': 11, fill: '#1d2330' }, svg);
            label.textContent = String(n);
        }
        for (const tick of yTicks) {
            make('line', { x1: BOX.left, x2: right, y1: y(tick.value), y2: y(tick.value), stroke: '#e4e6ea' }, svg);
            const label = make('text', { x: BOX.left - 6, y: y(tick.value) + 4, 'text-anchor': 'end', 'font-size': 11, fill: '#1d2330' }, svg);
            label.textContent = tick.text;
        }
        const xName = make('text', { x: (BOX.left + right) / 2, y: BOX.height - 6, 'text-anchor': 'middle', 'font-size': 12, fill: '#1d2330' }, svg);
        xName.textContent = 'N';
        const yName = make('text', { x: 14, y: (BOX.top + bottom) / 2, 'text-anchor': 'middle', 'font-size': 12, fill: '#1d2330',
            transform: 'rotate(-90 14 ' + (BOX.top + bottom) / 2 + ')' }, svg);
        yName.textContent = yLabel;
        const clip = make('clipPath', { id: svg.id + '-clip' }, make('defs', {}, svg));
        make('rect', { x: BOX.left, y: BOX.top, width: right - BOX.left, height: bottom - BOX.top }, clip);
        const plot = make('g', { 'clip-path': 'url(#' + svg.id + '-clip)' }, svg);
        return { x, y, plot, right };
    }

    // A straight line in log-log axes, named at its right end.
    function guide(panel, name, value, xHigh, labelAt) {
        const group = make('g', { 'data-guide': name }, panel.plot);
        make('line', { x1: panel.x(1), y1: panel.y(value(1)), x2: panel.x(xHigh), y2: panel.y(value(xHigh)),
            stroke: STYLE.guide.colour, 'stroke-width': 1.5, 'stroke-dasharray': STYLE.guide.dash, 'stroke-linecap': 'round' }, group);
        const at = labelAt || xHigh;
        const label = make('text', { x: panel.x(at) - 4, y: panel.y(value(at)) - 5, 'text-anchor': 'end', 'font-size': 11,
            fill: '#595959' }, group);
        label.textContent = name;
    }

    function series2d(panel, points, style, key) {
        const group = make('g', { 'data-series': key }, panel.plot);
        if (points.length > 1) {
            make('polyline', { points: points.map(([n, v]) => panel.x(n) + ',' + panel.y(v)).join(' '), fill: 'none',
                stroke: style.colour, 'stroke-width': 2, 'stroke-dasharray': style.dash || 'none' }, group);
        }
        for (const [n, v] of points) {
            marker(group, style.marker, panel.x(n), panel.y(v), style.colour, style.open).dataset.n = String(n);
        }
        return group;
    }

    function countStyle(count) {
        return { ...STYLE[count.report], ...STYLE[count.kind], colour: STYLE[count.report].colour };
    }

    const GUIDES = [
        { name: 'N²', value: (n) => n * n },
        { name: 'N²/2', value: (n) => (n * n) / 2 },
        { name: 'N²/4', value: (n) => (n * n) / 4 },
        { name: 'N', value: (n) => n },
    ];

    // The counts of `rows` up to N = xHigh in `svg`, and its legend in the
    // list `legend`. The guides, and every name of them, only `withGuides`:
    // they tell how the counts grow before the questions are answered.
    function drawCounts(svg, legend, rows, xHigh, withGuides) {
        const highest = Math.max(xHigh * xHigh, ...rows.map((row) => Math.max(...Figures.COUNTS.map((c) => row[c.key]))));
        const top = Math.ceil(Math.log10(highest));
        const ticks = [];
        for (let e = 0; e <= top; e++) {
            ticks.push({ value: 10 ** e, text: powerOfTen(e) });
        }
        const panel = axes(svg, xHigh, 1, 10 ** top, ticks, 'compares and swaps');
        svg.setAttribute('aria-label', COUNTS_LABEL + (withGuides ? GUIDES_LABEL : ''));
        if (withGuides) {
            // The names of the three quadratic guides, close together, each a
            // quarter of the way further left.
            GUIDES.forEach((g, index) => guide(panel, g.name, g.value, xHigh, g.name === 'N' ? xHigh : xHigh / 4 ** index));
        }
        const unshown = [];
        for (const count of Figures.COUNTS) {
            const points = rows.filter((row) => row[count.key] > 0).map((row) => [row.n, row[count.key]]);
            if (rows.length && points.length === 0) {
                unshown.push(count);
            }
            series2d(panel, points, countStyle(count), count.key);
        }
        drawLegend(legend, unshown, withGuides);
    }

    function sample(style) {
        const svg = make('svg', { width: 34, height: 12, viewBox: '0 0 34 12', 'aria-hidden': 'true' });
        make('line', { x1: 1, x2: 33, y1: 6, y2: 6, stroke: style.colour, 'stroke-width': 2,
            'stroke-dasharray': style.dash || 'none', 'stroke-linecap': style.cap || 'butt' }, svg);
        if (style.marker) {
            marker(svg, style.marker, 17, 6, style.colour, style.open);
        }
        return svg;
    }

    function legendItem(style, text) {
        const li = document.createElement('li');
        li.append(sample(style), ' ' + text);
        return li;
    }

    function drawLegend(legend, unshown, withGuides) {
        const items = Figures.COUNTS.map((count) => {
            const phrase = root.Shared.REPORTS.find((r) => r.key === count.report).phrase;
            const line = count.kind === 'compares' ? 'solid line, filled ' : 'dashed line, open ';
            const zero = unshown.includes(count) ? ': 0 for every N, not drawn' : '';
            const li = legendItem(countStyle(count), phrase + ' ' + count.kind + ' (' + line + STYLE[count.report].marker + ')' + zero);
            li.dataset.series = count.key;
            return li;
        });
        if (withGuides) {
            items.push(legendItem({ colour: STYLE.guide.colour, dash: STYLE.guide.dash, cap: 'round' },
                'guides, dotted grey: N², N²/2, N²/4 and N, each named at its end'));
        }
        const zero = document.createElement('li');
        zero.textContent = 'N = 1 has counts of 0, which log axes cannot show.';
        items.push(zero);
        legend.replaceChildren(...items);
    }

    // The seconds of `rows` in `svg`, with an N² line through the last run
    // only `withGuide`: held back with the counts chart's guides, it would
    // name the answer as they would.
    function drawTimes(svg, rows, xHigh, withGuide) {
        const seconds = rows.map((row) => row.seconds).filter((s) => s > 0);
        const low = seconds.length ? Math.min(...seconds) / 1.5 : 0.001;
        const high = seconds.length ? Math.max(...seconds) * 1.5 : 1;
        const ticks = [];
        for (let e = Math.floor(Math.log10(low)); e <= Math.ceil(Math.log10(high)); e++) {
            for (const step of [1, 2, 5]) {
                const value = step * 10 ** e;
                if (value >= low && value <= high) {
                    ticks.push({ value, text: Figures.general(value, 3) });
                }
            }
        }
        const panel = axes(svg, xHigh, low, high, ticks, 'seconds');
        const points = rows.filter((row) => row.seconds > 0).map((row) => [row.n, row.seconds]);
        if (points.length && withGuide) {
            const [lastN, lastSeconds] = points[points.length - 1];
            guide(panel, 'N² through the last run', (n) => (lastSeconds * n * n) / (lastN * lastN), lastN);
        }
        series2d(panel, points, { colour: '#1d2330', marker: 'circle' }, 'seconds');
    }

    root.GrowthChart = { drawCounts, drawTimes };
})(globalThis);
