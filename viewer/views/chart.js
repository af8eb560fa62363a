// Draws one stage of a run as bars on a canvas.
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

    // The last drawing of each canvas. A stage that differs from it in a few
    // columns repaints only those: a compare step, or the answer to one in
    // predict mode, changes two bars, and painting all of them again, drawn
    // and rastered in the frame, was a sixth of a step's time at N = 1000
    // (viewer/scripts/measure-predict.js; figures in bench/README.md).
    const lastDrawn = new WeakMap();
    // Past this share of the columns changed, one paint of the whole canvas
    // is the cheaper.
    const REPAINT_ALL_SHARE = 0.25;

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
        const context = canvas.getContext('2d');
        const colours = palette(canvas);
        const count = values.length;
        const part = settledPart(settled, count);
        const size = count > 0 && count <= canvas.width ? labelSize(context, count, low, high) : 0;
        showLabels(canvas, values, previous, part, mark, size);
        watchForReset(canvas);
        if (count === 0) {
            lastDrawn.delete(canvas);
            drawEmpty(context, colours);
            return;
        }
        const scene = sceneOf(canvas, colours, values, previous, part, low, high, mark, size);
        const before = lastDrawn.get(canvas);
        const changed = before ? changedColumns(before, scene) : null;
        if (changed === null) {
            paint(context, scene, null);
        } else if (changed.some(Boolean)) {
            paintOnly(context, scene, changed);
        }
        lastDrawn.set(canvas, scene);
    }

    function drawEmpty(context, colours) {
        const { width, height } = context.canvas;
        context.fillStyle = colours.background;
        context.fillRect(0, 0, width, height);
        context.fillStyle = colours.axis;
        context.font = font(16 * (root.devicePixelRatio || 1));
        context.textAlign = 'center';
        // Set here, or the words would sit where the last stage's text left it.
        context.textBaseline = 'middle';
        context.fillText('This list has no elements.', width / 2, height / 2);
    }

    // A canvas whose context was lost comes back blank: the next stage is
    // then painted whole.
    const watched = new WeakSet();
    function watchForReset(canvas) {
        if (!watched.has(canvas)) {
            watched.add(canvas);
            canvas.addEventListener('contextrestored', () => lastDrawn.delete(canvas));
        }
    }

    // What a stage paints, worked out before any of it is painted: the
    // scale, and for each pixel column the tallest and lowest of its places
    // and the most telling of their colours. Where places outnumber pixel
    // columns, a column shows the tallest of its places.
    function sceneOf(canvas, colours, values, previous, part, low, high, mark, size) {
        const ratio = root.devicePixelRatio || 1;
        const width = canvas.width;
        const height = canvas.height;
        const count = values.length;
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
        const outline = mark ? outlineOf(Math.floor((pairFrom * columns) / count), Math.floor(((pairFrom + 1) * columns) / count), slot) : null;
        return {
            ratio, width, height, colours, values, count, part, low, high, size,
            lowest, pad, usable, zeroY, span, columns, slot, kinds, highs, lows, outline,
        };
    }

    // Null where the two scenes differ in more than their columns (the
    // canvas, the colours, the scale, the settled part, many columns), else
    // a flag for each column whose pixels may differ.
    function changedColumns(before, scene) {
        const same = ['width', 'height', 'ratio', 'count', 'low', 'high', 'size', 'columns'].every((key) => before[key] === scene[key]) &&
            before.part.from === scene.part.from && before.part.to === scene.part.to &&
            Object.keys(scene.colours).every((key) => before.colours[key] === scene.colours[key]);
        if (!same) {
            return null;
        }
        const columns = scene.columns;
        const changed = new Uint8Array(columns);
        let total = 0;
        for (let c = 0; c < columns; c++) {
            if (before.kinds[c] !== scene.kinds[c] || before.highs[c] !== scene.highs[c] || before.lows[c] !== scene.lows[c]) {
                changed[c] = 1;
                total++;
            }
        }
        if (total > columns * REPAINT_ALL_SHARE) {
            return null;
        }
        // The outline reaches past its columns; a column more either side
        // takes in where the pixels are rounded.
        for (const outline of [before.outline, scene.outline]) {
            if (outline) {
                const from = Math.max(0, Math.floor(outline.left / scene.slot) - 1);
                const to = Math.min(columns - 1, Math.floor((outline.right - 1) / scene.slot) + 1);
                changed.fill(1, from, to + 1);
            }
        }
        return changed;
    }

    // The changed columns painted again, the rest of the canvas as it is:
    // the scene is painted under a clip to their pixels. A bar and its value
    // keep inside their column, so every pixel inside ends as a whole paint
    // leaves it.
    function paintOnly(context, scene, changed) {
        const x = (column) => Math.round(column * scene.slot);
        context.save();
        context.beginPath();
        for (let c = 0; c < scene.columns; c++) {
            if (changed[c] && !changed[c - 1]) {
                let end = c;
                while (end + 1 < scene.columns && changed[end + 1]) {
                    end++;
                }
                context.rect(x(c), 0, x(end + 1) - x(c), scene.height);
            }
        }
        context.clip();
        paint(context, scene, changed);
        context.restore();
    }

    // The whole scene, or with `only` (a flag for each column) the bars and
    // values of those columns alone.
    function paint(context, scene, only) {
        const { ratio, width, height, colours, count, part, size, columns, slot, kinds, highs, lows } = scene;
        context.fillStyle = colours.background;
        context.fillRect(0, 0, width, height);
        // Bars on whole pixels: the canvas then fills plain spans, where
        // fractional edges would cost an antialiased path each (150 ms a
        // frame at N = 1000 without a GPU).
        const gap = slot >= 4 ? Math.max(1, Math.floor(slot * 0.15)) : 0;
        const y = (value) => Math.round(scene.zeroY - (scene.usable * value) / scene.span);

        if (part.from < part.to) {
            // The columns wholly settled.
            const from = Math.round(Math.ceil((part.from * columns) / count) * slot);
            const to = Math.round(Math.floor((part.to * columns) / count) * slot);
            context.fillStyle = colours.settledBand;
            context.fillRect(from, 0, to - from, height);
            drawSettledMark(context, colours.label, part.to < count ? to : from, scene.pad, part, count);
        }
        const fills = [colours.plain, colours.settled, colours.changed, colours.compared];
        for (let kind = 0; kind < fills.length; kind++) {
            context.fillStyle = fills[kind];
            for (let c = 0; c < columns; c++) {
                if (kinds[c] !== kind || (only && !only[c])) {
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
        if (scene.lowest < 0) {
            context.fillStyle = colours.axis;
            context.fillRect(0, Math.round(scene.zeroY), width, 1);
        }
        if (size) {
            drawValues(context, colours.label, scene.values, slot, y, size * ratio, only);
        }
        if (scene.outline) {
            drawOutline(context, colours.outline, scene.outline, height);
        }
    }

    // The pixels the frame around the pair's columns spans, from `left` to
    // `right` (not included).
    function outlineOf(fromColumn, toColumn, slot) {
        const line = Math.max(2, Math.round(2 * (root.devicePixelRatio || 1)));
        return { line, left: Math.max(0, Math.round(fromColumn * slot) - line), right: Math.round((toColumn + 1) * slot) + line };
    }

    // A frame around the columns of the pair, so that the pair stands out
    // without telling it by its colour alone.
    function drawOutline(context, colour, { line, left, right }, height) {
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
    // one place to a column here; with `only`, those of its places alone.
    function drawValues(context, colour, values, slot, y, size, only) {
        const ratio = root.devicePixelRatio || 1;
        context.font = font(size);
        context.textAlign = 'center';
        context.fillStyle = colour;
        for (let k = 0; k < values.length; k++) {
            if (only && !only[k]) {
                continue;
            }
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
