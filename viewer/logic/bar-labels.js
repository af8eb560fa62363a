// What the bars say besides their colours: whether their values and place
// numbers fit, and the colours of a stage in words. No DOM here: chart.js
// draws and places what these decide, and node tests them.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');

    // Font sizes tried for the labels, in CSS pixels, the largest first.
    const SIZES = [16, 13, 11];

    // The texts a bar or a place can carry: the widest value is the lowest
    // or the highest of the report, the widest index the last.
    function widestTexts(low, high, count) {
        return [String(low), String(high), String(Math.max(count - 1, 0))];
    }

    // The largest size at which every label fits a bar `slot` pixels wide,
    // with `margin` pixels on each side, or 0: one answer for all bars.
    // `widthAt(size)` is the widest text's width at that size.
    function labelSize(slot, margin, widthAt) {
        return SIZES.find((size) => widthAt(size) + 2 * margin <= slot) || 0;
    }

    // Places `from` to `to` as the code names them: "a[7]", "a[7] and a[8]",
    // "a[7] to a[9]".
    function spanWords(from, to) {
        if (from === to) {
            return 'a[' + from + ']';
        }
        return 'a[' + from + ']' + (to === from + 1 ? ' and ' : ' to ') + 'a[' + to + ']';
    }

    // Places (ascending) as the code names them: "a[3] to a[5], a[7] and
    // a[9]"; past `most` runs, how many more places there are.
    function placeWords(places, most = 6) {
        const runs = [];
        for (const place of places) {
            const last = runs[runs.length - 1];
            if (last && place === last.to + 1) {
                last.to = place;
            } else {
                runs.push({ from: place, to: place });
            }
        }
        // A run of two is two items, so that "and" only ever ends the list.
        const shown = runs.slice(0, most).flatMap((run) => (run.to === run.from + 1
            ? [spanWords(run.from, run.from), spanWords(run.to, run.to)] : [spanWords(run.from, run.to)]));
        const rest = runs.slice(most).reduce((sum, run) => sum + run.to - run.from + 1, 0);
        if (rest > 0) {
            return shown.join(', ') + ' and ' + rest + ' more';
        }
        return shown.length > 1 ? shown.slice(0, -1).join(', ') + ' and ' + shown[shown.length - 1] : shown[0];
    }

    // What the colours of a stage show, in the legend's words: the pair
    // compared (`mark.at`, its left place, and `mark.names`, the code's
    // names for the two), the places changed since `previous`,
    // the settled places `settled`, { from, to } with `to` not included.
    function colourWords(values, previous, settled, mark) {
        const count = values.length;
        const parts = [];
        if (mark) {
            const [left, right] = mark.names || ['j', 'j + 1'];
            parts.push('the pair just compared, framed: ' + spanWords(mark.at, mark.at + 1) + ', ' + left + ' and ' + right + ' in the code');
        }
        if (previous) {
            const changed = [];
            for (let k = 0; k < count; k++) {
                if (values[k] !== previous[k]) {
                    changed.push(k);
                }
            }
            parts.push('changed since the previous stage: ' + (changed.length ? placeWords(changed) : 'none'));
        }
        const { from, to } = settled;
        if (from >= to) {
            parts.push('settled: none yet');
        } else if (from <= 0 && to >= count) {
            parts.push('settled: every place');
        } else {
            parts.push('settled: ' + spanWords(from, to - 1));
        }
        const text = parts.join('; ');
        return text.charAt(0).toUpperCase() + text.slice(1) + '.';
    }

    Shared.publish('BarLabels', { widestTexts, labelSize, placeWords, colourWords }, typeof module === 'object' ? module : null);
})();
