// Draws one stage of a run as bars on a canvas. A classic script, for the same
// reason as run-parser.js: pages opened from file:// run no module scripts.
(function (root) {
    'use strict';

    // The colours are read from the stylesheet, so the legend and the bars
    // cannot disagree.
    function palette(canvas) {
        const style = getComputedStyle(canvas);
        const read = (name, fallback) => style.getPropertyValue(name).trim() || fallback;
        return {
            background: read('--chart-background', '#ffffff'),
            plain: read('--bar-plain', '#3f6fb0'),
            changed: read('--bar-changed', '#e07b00'),
            settled: read('--bar-settled', '#2e8b57'),
            settledBand: read('--band-settled', '#e2f2e7'),
            compared: read('--bar-compared', '#c2185b'),
            outline: read('--pair-outline', '#1d2330'),
            axis: read('--chart-axis', '#888888'),
        };
    }

    // Keeps the drawing buffer at the element's size in device pixels.
    function fitCanvas(canvas) {
        const ratio = root.devicePixelRatio || 1;
        const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
        const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
        if (canvas.width !== width || canvas.height !== height) {
            canvas.width = width;
            canvas.height = height;
        }
    }

    // `values` the stage's list, `previous` the stage before it (or null),
    // `settledFrom` the first place of the settled tail, `low` and `high` the
    // range of values over the whole report, so that the scale stays put from
    // stage to stage; `mark` ({ at }, or null) the pair at places at and at+1
    // just compared, drawn in its own colour inside an outline.
    function drawStage(canvas, values, previous, settledFrom, low, high, mark) {
        fitCanvas(canvas);
        const context = canvas.getContext('2d');
        const colours = palette(canvas);
        const width = canvas.width;
        const height = canvas.height;
        context.fillStyle = colours.background;
        context.fillRect(0, 0, width, height);
        const count = values.length;
        if (count === 0) {
            context.fillStyle = colours.axis;
            context.font = Math.round(16 * (root.devicePixelRatio || 1)) + 'px sans-serif';
            context.textAlign = 'center';
            context.fillText('This list has no elements.', width / 2, height / 2);
            return;
        }
        const lowest = Math.min(0, low);
        const highest = Math.max(0, high);
        const span = highest - lowest || 1;
        const pad = Math.round(4 * (root.devicePixelRatio || 1));
        const usable = height - 2 * pad;
        const zeroY = pad + usable * (highest / span);
        // Bars on whole pixels: the canvas then fills plain spans, where
        // fractional edges would cost an antialiased path each (150 ms a
        // frame at N = 1000 without a GPU). Where places outnumber pixel
        // columns, a column shows the tallest of its places and the most
        // telling of their colours.
        const columns = Math.min(count, width);
        const highs = new Float64Array(columns).fill(-Infinity);
        const lows = new Float64Array(columns).fill(Infinity);
        // The larger kind wins a column: 0 plain, 1 settled, 2 changed, 3 compared.
        const kinds = new Uint8Array(columns);
        const pairFrom = mark ? mark.at : -1;
        for (let k = 0; k < count; k++) {
            const value = values[k];
            const column = Math.floor((k * columns) / count);
            let kind = k >= settledFrom ? 1 : 0;
            if (previous && previous[k] !== value) {
                kind = 2;
            }
            if (mark && (k === pairFrom || k === pairFrom + 1)) {
                kind = 3;
            }
            kinds[column] = Math.max(kinds[column], kind);
            highs[column] = Math.max(highs[column], value);
            lows[column] = Math.min(lows[column], value);
        }
        const slot = width / columns;
        const gap = slot >= 4 ? Math.max(1, Math.floor(slot * 0.15)) : 0;
        const y = (value) => Math.round(zeroY - (usable * value) / span);

        if (settledFrom < count) {
            const from = Math.round(Math.ceil((settledFrom * columns) / count) * slot);
            context.fillStyle = colours.settledBand;
            context.fillRect(from, 0, width - from, height);
        }
        const fills = [colours.plain, colours.settled, colours.changed, colours.compared];
        for (let kind = 0; kind < fills.length; kind++) {
            context.fillStyle = fills[kind];
            for (let c = 0; c < columns; c++) {
                if (kinds[c] !== kind) {
                    continue;
                }
                const left = Math.round(c * slot + gap / 2);
                const right = Math.max(left + 1, Math.round((c + 1) * slot - gap / 2));
                // From zero up to the column's tallest value, or down to its
                // lowest; a zero still gets a line.
                const top = y(Math.max(0, highs[c]));
                const foot = y(Math.min(0, lows[c]));
                context.fillRect(left, Math.min(top, foot - 1), right - left, Math.max(1, foot - top));
            }
        }
        if (lowest < 0) {
            context.fillStyle = colours.axis;
            context.fillRect(0, Math.round(zeroY), width, 1);
        }
        if (mark) {
            drawOutline(context, colours.outline, Math.floor((pairFrom * columns) / count),
                Math.floor(((pairFrom + 1) * columns) / count), slot, height);
        }
    }

    // A frame around the columns of the pair, so that the pair stands out
    // without telling it by its colour alone.
    function drawOutline(context, colour, fromColumn, toColumn, slot, height) {
        const line = Math.max(2, Math.round(2 * (root.devicePixelRatio || 1)));
        const left = Math.max(0, Math.round(fromColumn * slot) - line);
        const right = Math.round((toColumn + 1) * slot) + line;
        context.fillStyle = colour;
        context.fillRect(left, 0, right - left, line);
        context.fillRect(left, height - line, right - left, line);
        context.fillRect(left, 0, line, height);
        context.fillRect(right - line, 0, line, height);
    }

    root.Chart = { drawStage };
})(globalThis);
