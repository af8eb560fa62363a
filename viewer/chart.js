// Draws one stage of a run as bars on a canvas. A classic script (shared.js
// says why), for the page alone: it gives the global Chart.
(function (root) {
    'use strict';

    // CSS pixels: the row over the bars that marks the settled part, and a
    // bar wide enough to carry "j + 1" under it.
    const SETTLED_MARK_ROW = 18;
    const PAIR_NAME_WIDTH = 44;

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
            label: read('--chart-label', '#1d2330'),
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

    const font = (size) => Math.round(size) + 'px sans-serif';

    // The size of the values' and places' labels in CSS pixels, the same for
    // every bar, or 0 when they do not fit the bars.
    function labelSize(context, count, low, high) {
        const ratio = root.devicePixelRatio || 1;
        const slot = context.canvas.width / count;
        const texts = root.BarLabels.widestTexts(low, high, count);
        return root.BarLabels.labelSize(slot, 2 * ratio, (size) => {
            context.font = font(size * ratio);
            return Math.max(...texts.map((text) => context.measureText(text).width));
        });
    }

    // `values` the stage's list, `previous` the stage before it (or null),
    // `settled` the places in their final order, { from, to } with `to` not
    // included, or null for none, `low` and `high` the
    // range of values over the whole report, so that the scale stays put from
    // stage to stage; `mark` ({ at, names }, or null) the pair a[at] and
    // a[at + 1] just compared, drawn in its own colour inside an outline,
    // with the code's names for the two. Each bar carries its value where
    // every value fits; the places' indices and the pair's names go in the
    // marks under the canvas.
    function drawStage(canvas, values, previous, settled, low, high, mark) {
        fitCanvas(canvas);
        const ratio = root.devicePixelRatio || 1;
        const context = canvas.getContext('2d');
        const colours = palette(canvas);
        const width = canvas.width;
        const height = canvas.height;
        context.fillStyle = colours.background;
        context.fillRect(0, 0, width, height);
        const count = values.length;
        const part = settledPart(settled, count);
        const size = count > 0 && count <= width ? labelSize(context, count, low, high) : 0;
        showLabels(canvas, values, previous, part, mark, size);
        if (count === 0) {
            context.fillStyle = colours.axis;
            context.font = font(16 * ratio);
            context.textAlign = 'center';
            context.fillText('This list has no elements.', width / 2, height / 2);
            return;
        }
        const lowest = Math.min(0, low);
        const highest = Math.max(0, high);
        const span = highest - lowest || 1;
        const pad = Math.round(4 * ratio);
        // Room over the bars for the settled part's mark and the values.
        const markRow = Math.round(SETTLED_MARK_ROW * ratio);
        const valueRow = size ? Math.round((size + 6) * ratio) : 0;
        const top = pad + markRow + valueRow;
        const bottom = pad + (lowest < 0 ? valueRow : 0);
        const usable = height - top - bottom;
        const zeroY = top + usable * (highest / span);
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
            let kind = k >= part.from && k < part.to ? 1 : 0;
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

        if (part.from < part.to) {
            // The columns wholly settled.
            const from = Math.round(Math.ceil((part.from * columns) / count) * slot);
            const to = Math.round(Math.floor((part.to * columns) / count) * slot);
            context.fillStyle = colours.settledBand;
            context.fillRect(from, 0, to - from, height);
            drawSettledMark(context, colours.label, part.to < count ? to : from, pad, part, count);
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
        if (size) {
            drawValues(context, colours.label, values, slot, y, size * ratio);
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

    // The settled places as { from, to }, `settled` as drawStage takes it.
    function settledPart(settled, count) {
        return settled || { from: count, to: count };
    }

    // "settled from a[p]" over the first place of a settled tail, or
    // "settled up to a[p]" over the last of a settled front: at the
    // band's edge `at`, inside the band where it fits, else outside with an
    // arrow to it.
    function drawSettledMark(context, colour, at, pad, part, count) {
        const ratio = root.devicePixelRatio || 1;
        const space = Math.round(4 * ratio);
        context.font = font(12 * ratio);
        context.textBaseline = 'top';
        context.fillStyle = colour;
        context.fillRect(at, pad, Math.max(1, Math.round(2 * ratio)), Math.round(14 * ratio));
        const front = part.to < count;
        const inside = front ? 'settled up to a[' + (part.to - 1) + ']' : 'settled from a[' + part.from + ']';
        const width = context.measureText(inside).width;
        const fits = front ? at - space - width >= 0 : at + space + width <= context.canvas.width;
        context.textAlign = fits === front ? 'right' : 'left';
        if (fits) {
            context.fillText(inside, front ? at - space : at + space, pad + ratio);
        } else {
            context.fillText(front ? '← ' + inside : inside + ' →', front ? at + space : at - space, pad + ratio);
        }
    }

    // Each value over its bar, or under it for a value below zero; there is
    // one place to a column here.
    function drawValues(context, colour, values, slot, y, size) {
        const ratio = root.devicePixelRatio || 1;
        context.font = font(size);
        context.textAlign = 'center';
        context.fillStyle = colour;
        for (let k = 0; k < values.length; k++) {
            const value = values[k];
            const x = (k + 0.5) * slot;
            if (value < 0) {
                context.textBaseline = 'top';
                context.fillText(String(value), x, y(value) + 2 * ratio);
            } else {
                context.textBaseline = 'bottom';
                context.fillText(String(value), x, y(value) - 2 * ratio);
            }
        }
    }

    // What goes with the drawing: #chart's data-labels, the place numbers and
    // the pair's names in the marks row right under the canvas, and the
    // colours in words in the element the canvas is described by.
    function showLabels(canvas, values, previous, part, mark, size) {
        if (size) {
            canvas.dataset.labels = 'values';
        } else {
            delete canvas.dataset.labels;
        }
        const marks = canvas.nextElementSibling;
        if (marks && marks.classList.contains('chart-marks')) {
            placeMarks(marks, canvas, values.length, mark, size);
        }
        const described = canvas.getAttribute('aria-describedby');
        const words = described && document.getElementById(described);
        if (words) {
            words.textContent = values.length ? root.BarLabels.colourWords(values, previous, part, mark) : '';
        }
    }

    // The places' indices, a[0] to a[N-1], made again only when N, the width
    // or the size changes, and the code's names for the pair compared under
    // it (`j` and `j + 1`, or `j - 1` and `j` for a pass from the back).
    function placeMarks(marks, canvas, count, mark, size) {
        if (!marks.firstElementChild) {
            const places = document.createElement('div');
            places.className = 'chart-places';
            const pair = document.createElement('div');
            pair.className = 'chart-pair';
            for (const name of ['j', 'j + 1']) {
                const label = document.createElement('span');
                label.dataset.mark = name;
                label.textContent = name;
                pair.append(label);
            }
            marks.append(places, pair);
        }
        const [places, pair] = marks.children;
        const slot = canvas.clientWidth / Math.max(1, count);
        const at = (place) => canvas.clientLeft + (place + 0.5) * slot + 'px';
        const key = size ? count + ' ' + canvas.clientWidth + ' ' + size : '';
        if (places.dataset.key !== key) {
            places.dataset.key = key;
            places.textContent = '';
            places.style.fontSize = size + 'px';
            for (let k = 0; size && k < count; k++) {
                const place = document.createElement('span');
                place.dataset.place = String(k);
                place.textContent = String(k);
                place.style.left = at(k);
                places.append(place);
            }
        }
        pair.hidden = !mark;
        if (mark) {
            (mark.names || ['j', 'j + 1']).forEach((name, k) => {
                pair.children[k].dataset.mark = name;
                pair.children[k].textContent = name;
            });
            // Side by side under their bars where "j + 1" fits a bar, else
            // either side of the line between the two.
            const wide = slot >= PAIR_NAME_WIDTH;
            const [left, right] = pair.children;
            left.style.left = wide ? at(mark.at) : canvas.clientLeft + (mark.at + 1) * slot + 'px';
            right.style.left = wide ? at(mark.at + 1) : canvas.clientLeft + (mark.at + 1) * slot + 'px';
            pair.dataset.fit = wide ? 'under' : 'beside';
        }
    }

    root.Chart = { drawStage };
})(globalThis);
