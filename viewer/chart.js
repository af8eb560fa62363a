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
    // stage to stage.
    function drawStage(canvas, values, previous, settledFrom, low, high) {
        fitCanvas(canvas);
        const context = canvas.getContext('2d');
        const colours = palette(canvas);
        const width = canvas.width;
        const height = canvas.height;
        context.fillStyle = colours.background;
        context.fillRect(0, 0, width, height);
        const count = values.length;
        if (count === 0) {
            return;
        }
        const bottom = Math.min(0, low);
        const top = Math.max(0, high);
        const span = top - bottom || 1;
        const pad = Math.round(4 * (root.devicePixelRatio || 1));
        const usable = height - 2 * pad;
        const zeroY = pad + usable * (top / span);
        const slot = width / count;
        // A gap between bars only where there is room for one.
        const gap = slot >= 4 ? Math.max(1, Math.floor(slot * 0.15)) : 0;

        if (settledFrom < count) {
            context.fillStyle = colours.settledBand;
            context.fillRect(settledFrom * slot, 0, width - settledFrom * slot, height);
        }

        // One path a colour: far fewer fill calls at N = 3000.
        const groups = [
            { colour: colours.plain, path: new Path2D(), used: false },
            { colour: colours.settled, path: new Path2D(), used: false },
            { colour: colours.changed, path: new Path2D(), used: false },
        ];
        for (let k = 0; k < count; k++) {
            const value = values[k];
            let group = k >= settledFrom ? 1 : 0;
            if (previous && previous[k] !== value) {
                group = 2;
            }
            const barHeight = (usable * Math.abs(value)) / span;
            const y = value >= 0 ? zeroY - barHeight : zeroY;
            const g = groups[group];
            g.path.rect(k * slot + gap / 2, y, Math.max(slot - gap, 0.5), Math.max(barHeight, 1));
            g.used = true;
        }
        for (const g of groups) {
            if (g.used) {
                context.fillStyle = g.colour;
                context.fill(g.path);
            }
        }
        if (bottom < 0) {
            context.fillStyle = colours.axis;
            context.fillRect(0, Math.round(zeroY), width, 1);
        }
    }

    root.Chart = { drawStage };
})(globalThis);
