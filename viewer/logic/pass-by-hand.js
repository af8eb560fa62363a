// The pass made by hand (predict mode's pass-list question), with no DOM:
// the list the student makes by exchanging neighbours, undo, and the grading
// of what was made against the pass. Where the page replays the run's
// compares, the exchanges themselves are graded, in order; for a sort the
// page does not know, only the list made, against the printed one.
// questions.js asks it, the session drives it, views/hand-view.js draws it.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const Sorts = globalThis.Sorts || require('./sorts.js');
    const Rules = globalThis.ResultRules || require('./result-rules.js');
    const { plural } = Shared;

    // The question is asked up to this N, and takes at most this many
    // exchanges: the most places the server takes in an answer. A pass of
    // N = 32 makes at most 31, so one too many still fits.
    const MOST = Rules.MOST_PASS_PLACES;

    // A pass to make on `values` (the list before it). The button at place k
    // exchanges a[k] and a[k + 1]; `backward`, for a pass from the back,
    // a[k - 1] and a[k], as that code's j does.
    function start(values, backward) {
        return { before: Array.from(values), list: Array.from(values), exchanges: [], backward: Boolean(backward) };
    }

    // The left place of the pair the button at `place` exchanges, or -1 for
    // the button with no neighbour (or no such button).
    function leftOf(making, place) {
        const left = making.backward ? place - 1 : place;
        return Number.isInteger(place) && left >= 0 && left + 1 < making.list.length ? left : -1;
    }

    // Exchanges the pair of the button at `place`; false where it has no
    // neighbour or the pass already holds the most exchanges.
    function exchange(making, place) {
        const left = leftOf(making, place);
        if (left < 0 || making.exchanges.length >= MOST) {
            return false;
        }
        swap(making.list, left);
        making.exchanges.push(place);
        return true;
    }

    // Takes the last exchange back; false when there is none.
    function undo(making) {
        if (making.exchanges.length === 0) {
            return false;
        }
        swap(making.list, leftOf(making, making.exchanges.pop()));
        return true;
    }

    function swap(list, left) {
        const value = list[left];
        list[left] = list[left + 1];
        list[left + 1] = value;
    }

    // The row of buttons: one per place, with its value and the places of
    // the pair it exchanges; the one with no neighbour disabled, its pair
    // null.
    function buttons(making) {
        return making.list.map((value, place) => {
            const left = leftOf(making, place);
            return { place, value, disabled: left < 0, pair: left < 0 ? null : [left, left + 1] };
        });
    }

    // The button ← (by -1) or → (by 1) goes to in `row` (buttons()) from
    // the one at `place`, past the disabled one; the same place at either
    // end.
    function nextButton(row, place, by) {
        for (let k = place + by; k >= 0 && k < row.length; k += by) {
            if (!row[k].disabled) {
                return k;
            }
        }
        return place;
    }

    // The answer as it is sent: the places of the buttons pressed, "2 3 5",
    // "" for none.
    function answerText(making) {
        return making.exchanges.join(' ');
    }

    // ---- Grading ----

    // The pass of a sort the page knows, compare by compare, on `values`:
    // `compares` compares, as the run printed them. Each: the button place
    // of its pair, the pair's left place, its values then, and whether it
    // exchanged them.
    function passCompares(values, sort, compares) {
        const kind = Sorts.about(sort).pass;
        const list = Array.from(values);
        const steps = [];
        for (let t = 0; t < compares; t++) {
            const left = Sorts.pairAt(sort, list.length, t);
            const [a, b] = [list[left], list[left + 1]];
            const exchanged = a > b || (kind === 'equal' && a === b);
            if (exchanged) {
                swap(list, left);
            }
            steps.push({ place: kind === 'from-back' ? left + 1 : left, left, values: [a, b], exchanged });
        }
        return steps;
    }

    function pairWords(left, values) {
        return 'a[' + left + '] and a[' + (left + 1) + '] (' + values[0] + ' and ' + values[1] + ')';
    }

    // `made` graded against the pass's compares (passCompares), `greater`
    // the if's test ('>' or '>='): { right, why }, why naming the first
    // exchange that differs.
    function gradeExchanges(made, compares, greater) {
        const list = made.before.slice();
        let next = 0; // the pass's compare the list has reached
        const nextExchange = () => {
            let t = next;
            while (t < compares.length && !compares[t].exchanged) {
                t++;
            }
            return t < compares.length ? t : -1;
        };
        const exchanged = (step) => step.values[0] + ' ' + greater + ' ' + step.values[1];
        for (let i = 0; i < made.exchanges.length; i++) {
            const place = made.exchanges[i];
            const d = nextExchange();
            if (d >= 0 && compares[d].place === place) {
                swap(list, compares[d].left);
                next = d + 1;
                continue;
            }
            const left = leftOf(made, place);
            const said = 'You exchanged ' + pairWords(left, [list[left], list[left + 1]]) + '; ';
            // The compares the pass makes before its next exchange meet the
            // list as it is now.
            const upTo = d >= 0 ? d : compares.length;
            const leftAlone = compares.slice(next, upTo).find((step) => step.place === place);
            if (leftAlone) {
                return { right: false, why: said + 'the pass leaves them, as ' + exchanged(leftAlone) + ' is false.' };
            }
            if (d >= 0) {
                return { right: false, why: said + 'the pass exchanges ' + pairWords(compares[d].left, compares[d].values) + ' ' +
                    (i === 0 ? 'first' : 'next') + ', as ' + exchanged(compares[d]) + '.' };
            }
            return { right: false, why: said + (i === 0 ? 'the pass makes no exchange.' : 'the pass makes only ' + plural(i, 'exchange') + '.') };
        }
        const d = nextExchange();
        if (d >= 0) {
            const stopped = made.exchanges.length === 0 ? 'You made no exchange; ' : 'You stopped after ' + plural(made.exchanges.length, 'exchange') + '; ';
            return { right: false, why: stopped + 'the pass exchanges ' + pairWords(compares[d].left, compares[d].values) + ' ' +
                (made.exchanges.length === 0 ? 'first' : 'next') + ', as ' + exchanged(compares[d]) + '.' };
        }
        return { right: true, why: '' };
    }

    // `made` graded against the list the run printed after the pass:
    // { right, why }, why naming the first place that differs.
    function gradeList(made, printed) {
        const k = made.list.findIndex((value, place) => value !== printed[place]);
        if (k < 0) {
            return { right: true, why: '' };
        }
        return { right: false, why: 'In your list a[' + k + '] holds ' + made.list[k] + '; after the pass it holds ' + printed[k] + '.' };
    }

    Shared.publish('PassByHand', { MOST, start, leftOf, exchange, undo, buttons, nextButton, answerText, passCompares, gradeExchanges, gradeList },
        typeof module === 'object' ? module : null);
})();
