// The sorts the page knows, as a learner's changed copy of the program makes
// them: how each pass goes, which part each settles, and which sort a run's
// trace lines fit. No DOM here: run-parser.js follows a run's sort as it
// reads, app.js replays and draws by it, and node tests it.
// A classic script (shared.js says why): the page gets the global Sorts, node
// gets module.exports.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');

    // Each sort, in the order that decides between sorts a run fits alike
    // (at N = 2 every one but until-quiet makes the same single pass):
    //   pass: how a pass goes, 'plain' (j from 0 on, a[j] > a[j + 1]),
    //     'equal' (the same with >=) or 'from-back' (j from N-1 down,
    //     a[j - 1] > a[j]);
    //   shrinks: pass i compares only the pairs j < N-1-i;
    //   stopsQuiet: the sort ends after a pass without exchange;
    //   capped: it makes at most N-1 passes;
    //   settles: the part a pass puts in its final order, 'tail' (after
    //     pass i the last i+1 places) or 'front' (the first i+1).
    const SORTS = {
        plain: {
            pass: 'plain', shrinks: false, stopsQuiet: false, capped: true, settles: 'tail',
            name: 'the plain sort: every pass compares all N-1 pairs',
        },
        shrinking: {
            pass: 'plain', shrinks: true, stopsQuiet: false, capped: true, settles: 'tail',
            name: 'the sort that stops each pass before the settled tail',
        },
        'early-exit': {
            pass: 'plain', shrinks: false, stopsQuiet: true, capped: true, settles: 'tail',
            name: 'the sort that stops after a pass without exchange',
        },
        both: {
            pass: 'plain', shrinks: true, stopsQuiet: true, capped: true, settles: 'tail',
            name: 'the sort that stops each pass before the settled tail and stops after a pass without exchange',
        },
        equal: {
            pass: 'equal', shrinks: false, stopsQuiet: false, capped: true, settles: 'tail',
            name: 'the sort that exchanges equal neighbours too (a[j] >= a[j + 1])',
        },
        'from-back': {
            pass: 'from-back', shrinks: false, stopsQuiet: false, capped: true, settles: 'front',
            name: 'the sort whose passes go from the back, carrying the smallest value to the front',
        },
        'until-quiet': {
            pass: 'plain', shrinks: false, stopsQuiet: true, capped: false, settles: 'tail',
            name: 'the sort that makes passes until one makes no exchange',
        },
    };
    const ORDER = Object.keys(SORTS);
    const OTHER = { name: 'a sort the page does not know' };

    function about(sort) {
        return SORTS[sort] || OTHER;
    }

    // Replays compares `from` to `end` - 1 of one pass of `kind` on `list`
    // in place (from 0 when not given). Returns the exchanges. `seen`, when
    // given, learns more of the whole pass: `tail`, the exchanges of pairs
    // j >= seen.tailFrom; `equalMet`, whether a compare met two equal values;
    // `putRight`, the exchanges of two values out of order, each of which
    // puts one pair in the wrong order right.
    function replayPass(list, kind, end, from, seen) {
        const last = list.length - 2;
        const backward = kind === 'from-back';
        const orEqual = kind === 'equal';
        let exchanges = 0;
        let tail = 0;
        let equalMet = false;
        let putRight = 0;
        for (let t = from || 0; t < end; t++) {
            const j = backward ? last - t : t;
            const left = list[j];
            const right = list[j + 1];
            if (left > right || (orEqual && left === right)) {
                list[j] = right;
                list[j + 1] = left;
                exchanges++;
                if (left !== right) {
                    putRight++;
                }
                if (seen && j >= seen.tailFrom) {
                    tail++;
                }
            }
            if (left === right) {
                equalMet = true;
            }
        }
        if (seen) {
            seen.tail = tail;
            seen.equalMet = equalMet;
            seen.putRight = putRight;
        }
        return exchanges;
    }

    // The left place of the pair compare t (from 0) of a pass compares.
    function pairAt(sort, count, t) {
        return about(sort).pass === 'from-back' ? count - 2 - t : t;
    }

    // The places a sort has settled, as { from, to } (to not included), or
    // null for none: after pass `pass`, or inside it once it compared the
    // pair at places `left` and `left` + 1.
    function settledAfterPass(sort, count, pass) {
        const settles = about(sort).settles;
        if (settles === 'tail') {
            return { from: Math.max(0, count - 1 - pass), to: count };
        }
        return settles === 'front' ? { from: 0, to: Math.min(count, pass + 1) } : null;
    }

    function settledInPass(sort, count, pass, left) {
        const settles = about(sort).settles;
        if (settles === 'tail') {
            // The pass carries its largest value to place N-1-i with the
            // compare of the pair in front of it.
            return left >= count - 2 - pass ? settledAfterPass(sort, count, pass) : settledAfterPass(sort, count, pass - 1);
        }
        if (settles === 'front') {
            return left <= pass ? settledAfterPass(sort, count, pass) : { from: 0, to: pass };
        }
        return null;
    }

    // Follows which sorts a run fits, report by report and pass by pass: a
    // run is of a sort when all its reports fit it. `count` is the length of
    // its lists.
    class SortWatch {
        constructor(count) {
            this.count = count;
            this.passes = Math.max(count - 1, 0); // the plain sort's
            this.candidates = ORDER.slice(); // the sorts every report so far fits
            this.fits = null; // those this report fits so far
            this.departure = null; // where the run first fits no sort
            this.lists = { plain: new Int32Array(count), equal: new Int32Array(count), 'from-back': new Int32Array(count) };
            this.seen = { tailFrom: 0, tail: 0, equalMet: false, putRight: 0 };
        }

        // `incoming` is the report's incoming list.
        startReport(title, incoming) {
            this.title = title;
            const sorted = Int32Array.from(incoming).sort();
            this.distinct = sorted.every((value, k) => k === 0 || value !== sorted[k - 1]);
            this.fits = this.candidates.slice();
            this.lastQuiet = false;
        }

        // Pass `pass` of the report: `before` the list before it, `list` the
        // printed one, `made` and `exchanges` the compares and swaps its line
        // adds, `line` its line number, `named` the pass number it names.
        // Returns the pairs in the wrong order it put right where a sort's
        // replay tells, else null.
        pass(pass, before, list, made, exchanges, line, named) {
            const count = this.count;
            const plainFits = this.fits.some((sort) => SORTS[sort].pass === 'plain');
            // While a sort whose passes are the plain pass's fits, the places
            // past N-1-i hold the largest values in order, and the pass
            // makes no exchange there: but for a sort that exchanges equal
            // neighbours, where the report has any.
            const settled = plainFits && (this.distinct || !this.fits.includes('equal'));
            // A pass of each kind on the list before, made once and only
            // where needed, and the first place where the printed list
            // differs from what it makes.
            const replays = {};
            const replayed = (kind) => {
                if (!replays[kind]) {
                    if (kind === 'equal' && plainFits && !replayed('plain').equalMet) {
                        replays.equal = replays.plain; // no compare met two equal values
                    } else {
                        const end = kind === 'plain' && settled ? Math.max(0, count - 1 - pass) : count - 1;
                        replays[kind] = this.replay(kind, before, pass, end);
                        replays[kind].differsAt = firstDifference(list, this.lists[kind]);
                    }
                }
                return replays[kind];
            };
            let putRight = null;
            const kept = [];
            for (const sort of this.fits) {
                const facts = SORTS[sort];
                const replay = replayed(facts.pass);
                if (replay.differsAt < 0 && putRight === null) {
                    putRight = replay.putRight;
                }
                const compares = facts.shrinks ? count - 1 - pass : this.passes;
                const fits = named === pass && replay.differsAt < 0 && made === compares && exchanges === replay.exchanges &&
                    (!facts.capped || pass < this.passes) && !(facts.stopsQuiet && this.lastQuiet) &&
                    !(facts.shrinks && replay.tail > 0);
                if (fits) {
                    kept.push(sort);
                }
            }
            if (putRight === null && replayed('plain').differsAt < 0) {
                putRight = replays.plain.putRight;
            }
            this.lastQuiet = exchanges === 0;
            this.narrow(kept, pass, line, () => 'Pass #' + pass + ' of the ' + this.title + ' report (line ' + line +
                ') is not what any sort the page knows makes: ' + this.why(pass, named, list, made, exchanges, replayed('plain')));
            return putRight;
        }

        // How a pass departs from the plain pass on the same list.
        why(pass, named, list, made, exchanges, plain) {
            const differsAt = plain.differsAt;
            if (named !== pass) {
                return 'its line names pass #' + named;
            }
            if (differsAt >= 0) {
                return 'place ' + (differsAt + 1) + ' holds ' + list[differsAt] + ' where the plain pass makes ' +
                    this.lists.plain[differsAt] + ' of the list before it';
            }
            if (made !== this.passes || exchanges !== plain.exchanges) {
                return 'its list is what the plain pass makes of the list before it, but it adds ' + made + ' compares and ' +
                    exchanges + ' swaps where the plain pass makes ' + this.passes + ' and ' + plain.exchanges;
            }
            return 'the plain pass makes the same, but no sort that fitted the run so far makes this pass';
        }

        // The trace of the report ended after `passes` passes, at `line`.
        endTrace(passes, line) {
            const kept = this.fits.filter((sort) => {
                const facts = SORTS[sort];
                if (!facts.capped) {
                    return passes >= 1 && this.lastQuiet;
                }
                return passes === this.passes || (facts.stopsQuiet && passes >= 1 && this.lastQuiet);
            });
            this.narrow(kept, passes, line, () => 'The ' + this.title + ' report\'s trace ends at line ' + line + ', after ' +
                (passes === 0 ? 'no pass' : 'pass #' + (passes - 1)) + ', where each sort the page knows that fitted it so far makes pass #' + passes);
        }

        // A report that fits no sort whatever its passes were: `message`
        // says why, `pass` is the number of its passes.
        departs(pass, line, message) {
            this.narrow([], pass, line, () => message);
        }

        endReport() {
            this.candidates = this.fits;
        }

        // Keeps the sorts `kept`; the first time none is left, `describe()`
        // says why.
        narrow(kept, pass, line, describe) {
            if (kept.length === 0 && this.fits.length > 0 && this.departure === null) {
                this.departure = { report: this.title, pass, line, message: describe() };
            }
            this.fits = kept;
        }

        // One pass of `kind` on `before`, its first `end` compares.
        replay(kind, before, pass, end) {
            const list = this.lists[kind];
            list.set(before);
            this.seen.tailFrom = this.count - 1 - pass;
            const exchanges = replayPass(list, kind, end, 0, this.seen);
            return { exchanges, tail: this.seen.tail, equalMet: this.seen.equalMet, putRight: this.seen.putRight };
        }

        // The run's sort: the first that every report read fits, or 'other'.
        get sort() {
            const fitting = this.fits === null ? this.candidates : this.fits;
            return fitting.length > 0 ? fitting[0] : 'other';
        }
    }

    function firstDifference(a, b) {
        for (let k = 0; k < a.length; k++) {
            if (a[k] !== b[k]) {
                return k;
            }
        }
        return -1;
    }

    // The pairs in the wrong order in `values`: a merge sort counts them in
    // N log N steps.
    function inversions(values) {
        let from = Int32Array.from(values);
        let to = new Int32Array(from.length);
        let count = 0;
        for (let width = 1; width < from.length; width *= 2) {
            for (let start = 0; start < from.length; start += 2 * width) {
                const middle = Math.min(start + width, from.length);
                const end = Math.min(start + 2 * width, from.length);
                let left = start;
                let right = middle;
                for (let k = start; k < end; k++) {
                    if (right >= end || (left < middle && from[left] <= from[right])) {
                        to[k] = from[left++];
                    } else {
                        count += middle - left;
                        to[k] = from[right++];
                    }
                }
            }
            [from, to] = [to, from];
        }
        return count;
    }

    Shared.publish('Sorts', {
        about,
        replayPass,
        pairAt,
        settledAfterPass,
        settledInPass,
        SortWatch,
        inversions,
    }, typeof module === 'object' ? module : null);
})();
