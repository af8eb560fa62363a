// The sorts the page knows, as a learner's changed copy of the program makes
// them: how each pass goes, which part each settles, and which sort a run's
// trace lines fit. No DOM here: run-parser.js follows a run's sort as it
// reads, app.js replays and draws by it, and node tests it.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const Stages = globalThis.Stages || require('./stages.js');

    // Each sort, in the order that decides between sorts a run fits alike
    // (at N = 2 every one but the until-quiet ones makes the same single
    // pass), each the pass of its copy in tests/copies/:
    //   pass: how a pass goes, 'plain' (j from 0 on, a[j] > a[j + 1]),
    //     'equal' (the same with >=) or 'from-back' (j from N-1 down,
    //     a[j - 1] > a[j]);
    //   shrinks: pass i compares only N-1-i pairs, leaving out the settled
    //     part;
    //   stopsQuiet: the sort ends after a pass without exchange;
    //   capped: it makes at most N-1 passes;
    //   settles: the part a pass puts in its final order, 'tail' (after
    //     pass i the last i+1 places) or 'front' (the first i+1).
    const TAIL = 'stops each pass before the settled tail';
    const FRONT = 'stops each pass at the settled front';
    const QUIET = 'stops after a pass without exchange';
    const BACK = 'passes from the back, carrying the smallest value to the front';
    const SORTS = {
        plain: {
            pass: 'plain', shrinks: false, stopsQuiet: false, capped: true, settles: 'tail',
            name: 'the plain sort: every pass compares all N-1 pairs',
        },
        shrinking: {
            pass: 'plain', shrinks: true, stopsQuiet: false, capped: true, settles: 'tail',
            name: 'the sort that ' + TAIL,
        },
        'early-exit': {
            pass: 'plain', shrinks: false, stopsQuiet: true, capped: true, settles: 'tail',
            name: 'the sort that ' + QUIET,
        },
        both: {
            pass: 'plain', shrinks: true, stopsQuiet: true, capped: true, settles: 'tail',
            name: 'the sort that ' + TAIL + ' and ' + QUIET,
        },
        equal: {
            pass: 'equal', shrinks: false, stopsQuiet: false, capped: true, settles: 'tail',
            name: 'the sort that exchanges equal neighbours too (a[j] >= a[j + 1])',
        },
        'until-quiet': {
            pass: 'plain', shrinks: false, stopsQuiet: true, capped: false, settles: 'tail',
            name: 'the sort that makes passes until one makes no exchange',
        },
        'from-back': {
            pass: 'from-back', shrinks: false, stopsQuiet: false, capped: true, settles: 'front',
            name: 'the sort whose passes go from the back, carrying the smallest value to the front',
        },
        'from-back-shrinking': {
            pass: 'from-back', shrinks: true, stopsQuiet: false, capped: true, settles: 'front',
            name: 'the sort that ' + BACK + ', and ' + FRONT,
        },
        'from-back-early-exit': {
            pass: 'from-back', shrinks: false, stopsQuiet: true, capped: true, settles: 'front',
            name: 'the sort that ' + BACK + ', and ' + QUIET,
        },
        'from-back-both': {
            pass: 'from-back', shrinks: true, stopsQuiet: true, capped: true, settles: 'front',
            name: 'the sort that ' + BACK + ', ' + FRONT + ' and ' + QUIET,
        },
        'from-back-until-quiet': {
            pass: 'from-back', shrinks: false, stopsQuiet: true, capped: false, settles: 'front',
            name: 'the sort that ' + BACK + ', and makes passes until one makes no exchange',
        },
    };
    const ORDER = Object.keys(SORTS);
    const OTHER = { name: 'a sort the page does not know' };

    function about(sort) {
        return SORTS[sort] || OTHER;
    }

    // Replays compares `from` to `end` - 1 of one pass of `kind` on `list`
    // in place (from 0 when not given). Returns the exchanges. `seen`, when
    // given, learns more of the whole pass: `equalMet`, whether a compare met
    // two equal values; `putRight`, the exchanges of two values out of order,
    // each of which puts one pair in the wrong order right.
    function replayPass(list, kind, end, from, seen) {
        const last = list.length - 2;
        const backward = kind === 'from-back';
        const orEqual = kind === 'equal';
        let exchanges = 0;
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
            }
            if (left === right) {
                equalMet = true;
            }
        }
        if (seen) {
            seen.equalMet = equalMet;
            seen.putRight = putRight;
        }
        return exchanges;
    }

    // Compares 0 to `end` - 1 of a pass that exchanges only neighbours out
    // of order, forward (j from 0 on) or `backward` (from the back),
    // replayed on `list` in place. `seen` learns the exchanges, the compares
    // that met two equal values (`equalMet`), the last compare that
    // exchanged (`lastMove`, -1 for none) and the compares after it that met
    // two equal values (`equalAfterMove`).
    function replayMoves(list, backward, end, seen) {
        const last = list.length - 2;
        let exchanges = 0;
        let equalMet = 0;
        let lastMove = -1;
        let equalAfterMove = 0;
        for (let t = 0; t < end; t++) {
            const j = backward ? last - t : t;
            const left = list[j];
            const right = list[j + 1];
            if (left > right) {
                list[j] = right;
                list[j + 1] = left;
                exchanges++;
                lastMove = t;
                equalAfterMove = 0;
            } else if (left === right) {
                equalMet++;
                equalAfterMove++;
            }
        }
        seen.exchanges = exchanges;
        seen.equalMet = equalMet;
        seen.lastMove = lastMove;
        seen.equalAfterMove = equalAfterMove;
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
    // run is of a sort when all its reports fit it. Where each sort stops
    // fitting is kept, so that a run of none is told where it departs from
    // the one it followed longest. `count` is the length of its lists.
    class SortWatch {
        constructor(count) {
            this.count = count;
            this.passes = Math.max(count - 1, 0); // the plain sort's
            this.candidates = ORDER.slice(); // the sorts every report so far fits
            this.fits = null; // those this report fits so far
            this.reportIndex = -1;
            this.left = new Map(); // sort: where it stopped fitting
            this.departure = null; // where the run departs from the last sort it fitted
            // The list the last pass of each kind made; and by kind, for a
            // pass whose list was the one printed, where it last exchanged:
            // `settled` for the pass being read, `settledBefore` for the one
            // before it, which lets this pass be replayed in part (replay).
            this.lists = { plain: new Int32Array(count), 'from-back': new Int32Array(count) };
            this.settledBefore = {};
            this.settled = {};
            this.seen = { exchanges: 0, equalMet: 0, lastMove: -1, equalAfterMove: 0 };
            // Counts no pass can make: the sorts whose lists and swaps every
            // pass so far makes with twice their compares, whether every pass
            // so far made the list of a pass in one direction, and the first
            // pass that compares more than the N-1 neighbouring pairs.
            this.doubled = ORDER.slice();
            this.oneWay = true;
            this.overPairs = null;
        }

        startReport(title) {
            this.title = title;
            this.reportIndex++;
            this.fits = this.candidates.slice();
            this.lastQuiet = false;
            this.settled = {}; // pass #0 starts from the incoming list
        }

        // Pass `pass` of the report: `before` the list before it (the list
        // the pass before printed, or the incoming list for pass #0), `list`
        // the printed one, `made` and `exchanges` the compares and swaps its
        // line adds, `line` its line number, `same` how many of the last
        // places of `list` are known to hold the values of `before` (0 for
        // none known). Returns the pairs in the wrong order it put right
        // where a sort's replay tells, else null.
        pass(pass, before, list, made, exchanges, line, same) {
            const count = this.count;
            this.settledBefore = this.settled;
            this.settled = {};
            // A pass of each kind on the list before, made once and only
            // where needed, and the first place where the printed list
            // differs from what it makes. A pass that leaves out a settled
            // part makes no exchange there, so the whole pass stands for it.
            const replays = {};
            const replayed = (kind) => {
                if (!replays[kind]) {
                    replays[kind] = this.replay(kind, before, list, replayed, same || 0);
                }
                return replays[kind];
            };
            let putRight = null;
            const kept = [];
            const dropped = [];
            for (const sort of this.fits) {
                const facts = SORTS[sort];
                const replay = replayed(facts.pass);
                if (replay.differsAt < 0 && putRight === null) {
                    putRight = replay.putRight;
                }
                const compares = facts.shrinks ? count - 1 - pass : this.passes;
                const why = replay.differsAt >= 0
                    ? 'a[' + replay.differsAt + '] holds ' + list[replay.differsAt] + ' where that sort\'s pass makes ' +
                        replay.made[replay.differsAt] + ' of the list before it'
                    : made !== compares || exchanges !== replay.exchanges
                        ? 'it adds ' + made + ' compares and ' + exchanges + ' swaps where that sort\'s pass makes ' + compares +
                            ' and ' + replay.exchanges
                        : facts.capped && pass >= this.passes
                            ? 'that sort makes no pass #' + pass + ', as it makes N-1 passes at most'
                            : facts.stopsQuiet && this.lastQuiet ? 'that sort ended after the pass before, which made no exchange' : '';
                if (why === '') {
                    kept.push(sort);
                } else {
                    dropped.push({ sort, place: replay.differsAt >= 0 ? replay.differsAt : null, why });
                }
            }
            if (putRight === null && replayed('plain').differsAt < 0) {
                putRight = replays.plain.putRight;
            }
            this.checkCounts(pass, made, exchanges, line, replayed, replays);
            this.lastQuiet = exchanges === 0;
            for (const { sort, place, why } of dropped) {
                this.leaves(sort, pass, line, place, 'Pass #' + pass + ' of the ' + this.title + ' report (line ' + line + ')', why);
            }
            this.narrow(kept);
            return putRight;
        }

        // Keeps the sorts this pass fits with its compares counted twice,
        // and keeps the first pass whose compares exceed N-1. A pass of two
        // directions, as the cocktail sort's, may compare 2(N-1) pairs: only
        // a run whose every pass makes the list of a one-way pass is held to
        // N-1.
        // `replays` holds the kinds of pass already replayed, tried first.
        checkCounts(pass, made, exchanges, line, replayed, replays) {
            this.doubled = this.doubled.filter((sort) => {
                const facts = SORTS[sort];
                const compares = facts.shrinks ? this.count - 1 - pass : this.passes;
                const stopped = (facts.capped && pass >= this.passes) || (facts.stopsQuiet && this.lastQuiet);
                if (stopped || made !== 2 * compares) {
                    return false; // without replaying the pass
                }
                const replay = replayed(facts.pass);
                return replay.differsAt < 0 && exchanges === replay.exchanges;
            });
            const oneWay = ['plain', 'from-back'];
            const madeBy = (kinds, replay) => kinds.some((kind) => replay(kind) && replay(kind).differsAt < 0);
            if (this.oneWay && !madeBy(oneWay, (kind) => replays[kind]) && !madeBy(oneWay, replayed)) {
                this.oneWay = false;
            }
            if (this.overPairs === null && made > this.count - 1) {
                this.overPairs = { report: this.title, pass, line, made };
            }
        }

        // What the run's counts tell, once it is read: a note on compares
        // counted twice, or on a pass comparing more pairs than there are
        // ({ kind, message }), else null.
        countsNote() {
            if (this.doubled.length > 0 && this.count >= 3) {
                return { kind: 'compares-twice', message: 'every pass adds exactly twice the compares of the ' + this.doubled[0] +
                    ' sort\'s pass, whose lists and swaps it makes: a compare may be counted twice' };
            }
            if (this.overPairs === null || !this.oneWay) {
                return null;
            }
            const { report, pass, line, made } = this.overPairs;
            return { kind: 'compares-over-pairs', message: 'pass #' + pass + ' of the ' + report + ' report (line ' + line + ') adds ' + made + ' compares, more than the N-1 = ' +
                (this.count - 1) + ' neighbouring pairs a pass in one direction can compare: a compare may be counted more than once' };
        }

        // The trace of the report ended after `passes` passes, at `line`.
        endTrace(passes, line) {
            this.doubled = this.doubled.filter((sort) => {
                const facts = SORTS[sort];
                return !facts.capped ? passes >= 1 && this.lastQuiet
                    : passes === this.passes || (facts.stopsQuiet && passes >= 1 && this.lastQuiet);
            });
            const kept = [];
            for (const sort of this.fits) {
                const facts = SORTS[sort];
                const ends = !facts.capped
                    ? passes >= 1 && this.lastQuiet
                    : passes === this.passes || (facts.stopsQuiet && passes >= 1 && this.lastQuiet);
                if (ends) {
                    kept.push(sort);
                } else {
                    this.leaves(sort, passes, line, null, 'The ' + this.title + ' report\'s trace (it ends at line ' + line + ', after ' +
                        (passes === 0 ? 'no pass' : 'pass #' + (passes - 1)) + ')', 'that sort makes pass #' + passes);
                }
            }
            this.narrow(kept);
        }

        // Whether the report's every pass fitted a sort that stops after a
        // quiet pass, and its trace ended after `passes` where that sort makes
        // one more.
        stoppedEarlyExit(passes) {
            return ORDER.some((sort) => {
                const left = this.left.get(sort);
                return SORTS[sort].stopsQuiet && left !== undefined && left.report === this.title && left.pass === passes &&
                    left.place === null && left.message.endsWith('that sort makes pass #' + passes);
            });
        }

        // A report that fits no sort whatever its passes were: `message`
        // says why, `pass` is the number of its passes.
        departs(pass, line, message) {
            for (const sort of this.fits) {
                this.left.set(sort, { report: this.title, order: [this.reportIndex, pass], pass, line, place: null, sort, message });
            }
            this.narrow([]);
        }

        endReport() {
            this.candidates = this.fits;
        }

        // Where `sort` stops fitting: `where` names the pass or trace, `why`
        // how it departs from that sort.
        leaves(sort, pass, line, place, where, why) {
            this.left.set(sort, {
                report: this.title,
                order: [this.reportIndex, pass],
                pass,
                line,
                place,
                sort,
                message: where + ' departs from ' + SORTS[sort].name + '; ' + why,
            });
        }

        // Keeps the sorts `kept`; the first time none is left, the run
        // departs where the last sort it fitted stopped fitting (the first in
        // ORDER of those that stopped together).
        narrow(kept) {
            if (kept.length === 0 && this.fits.length > 0 && this.departure === null) {
                let latest = null;
                for (const sort of ORDER) {
                    const left = this.left.get(sort);
                    if (left && (latest === null || left.order[0] > latest.order[0] ||
                        (left.order[0] === latest.order[0] && left.order[1] > latest.order[1]))) {
                        latest = left;
                    }
                }
                const { order, ...departure } = latest;
                this.departure = departure;
            }
            this.fits = kept;
        }

        // A pass of `kind` replayed on `before`: its exchanges, those of
        // two values out of order (`putRight`, each of which puts one pair in
        // the wrong order right), the list it makes (`made`) and the first
        // place where the printed list differs from it (`differsAt`, -1 for
        // none), and for the plain pass the compares that met two equal
        // values (`equalMet`). `replayed(kind)` gives this pass of another
        // kind. The last `same` places of `printed` hold the values of
        // `before`.
        replay(kind, before, printed, replayed, same) {
            if (kind === 'equal') {
                // Exchanging two equal values leaves the list as it was: this
                // pass makes the plain pass's lists, with one exchange more
                // for each compare that meets two equal values.
                const plain = replayed('plain');
                return { exchanges: plain.exchanges + plain.equalMet, putRight: plain.exchanges, made: plain.made, differsAt: plain.differsAt };
            }
            const made = this.lists[kind];
            const backward = kind === 'from-back';
            const seen = this.seen;
            const known = this.settledBefore[kind];
            // When this report's pass before was replayed as this kind and
            // made the printed list, the list before is the one it made,
            // which `made` still holds. That pass left every place past its
            // last exchange in its final order, each value there at least as
            // large as any before it (from the back: at most as small as any
            // after it), so this pass exchanges nothing from that compare
            // on, and only the compares before it are replayed.
            const partial = known !== undefined;
            const end = partial ? Math.max(known.lastMove, 0) : this.passes;
            if (!partial) {
                made.set(before);
            }
            replayMoves(made, backward, end, seen);
            // The plain pass's compares of two equal values are the exchanges
            // the equal pass makes besides; those of the pass from the back
            // are never read. The compares from the end on meet the neighbours
            // that the pass before left: those past its last exchange were
            // counted then, and the one at it is looked at here.
            let equalMet = null;
            let equalAfterMove = null;
            if (!backward) {
                const atEnd = partial && known.lastMove >= 0 && made[end] === made[end + 1] ? 1 : 0;
                const counted = partial ? known.equalAfterMove : 0;
                equalMet = seen.equalMet + atEnd + counted;
                equalAfterMove = seen.equalAfterMove + atEnd + counted;
            }
            const exchanges = seen.exchanges;
            // A forward pass leaves the places past its last compare as
            // they were before it (made held the list before it, as the
            // pass before made it, or as copied); the printed list keeps its
            // last `same` places so: where both hold, neither differs.
            const upTo = backward ? this.count : Math.min(Math.max(end + 1, this.count - same), this.count);
            const differsAt = firstDifference(printed, made, upTo);
            if (differsAt < 0) {
                this.settled[kind] = { lastMove: seen.lastMove, equalAfterMove };
            }
            return { exchanges, putRight: exchanges, equalMet, made, differsAt };
        }

        // The run's sort: the first that every report read fits, or 'other'.
        get sort() {
            const fitting = this.fits === null ? this.candidates : this.fits;
            return fitting.length > 0 ? fitting[0] : 'other';
        }
    }

    // The first place before `end` where a and b differ, or -1.
    function firstDifference(a, b, end) {
        for (let k = 0; k < end; k++) {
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

    // ---- The replay analysis of a report read: what the optimised sorts
    // make of its incoming list, for the figures beside the chart.

    // The first pass of a report without exchange, or null if none was read.
    function firstQuietPass(report) {
        const last = report.hasSorted ? report.stageCount - 2 : report.stageCount - 1;
        for (let k = 1; k <= last; k++) {
            if (report.swaps[k] === report.swaps[k - 1]) {
                return k - 1;
            }
        }
        return null;
    }

    // The compares the plain sort and its three optimised forms make on a
    // report's incoming list, and the sort that passes until a pass makes no
    // exchange: all make the same exchanges and the same lists, pass by
    // pass. The early-stopping ones end after the first pass without
    // exchange, or after the last pass (N-2); until-quiet makes that quiet
    // pass, the N-th one if need be. A run whose lists are the plain pass's
    // tells the quiet pass from its trace (null where the run stops before
    // that is known), another is replayed.
    function optimisedCompares(report, sort) {
        const passes = report.passes;
        const quiet = about(sort).pass === 'plain' ? quietPassFromTrace(report) : quietPassReplayed(report);
        const lastPass = quiet === null ? null : Math.min(quiet, passes - 1);
        const early = lastPass === null ? null : (lastPass + 1) * passes;
        return {
            plain: passes * passes,
            shrinking: (passes * (passes + 1)) / 2,
            earlyExit: early,
            both: lastPass === null ? null : early - (lastPass * (lastPass + 1)) / 2,
            untilQuiet: quiet === null ? null : (quiet + 1) * passes,
            lastPass,
        };
    }

    // After N-1 passes the list is sorted: the next pass is quiet.
    function quietPassFromTrace(report) {
        const quiet = firstQuietPass(report);
        if (quiet !== null) {
            return quiet;
        }
        return report.traceDone && report.passesDone >= report.passes ? report.passes : null;
    }

    function quietPassReplayed(report) {
        const list = Int32Array.from(Stages.stageValues(report, 0));
        let pass = 0;
        while (pass < report.passes && replayPass(list, 'plain', report.passes) > 0) {
            pass++;
        }
        return pass;
    }

    const replayAnalysis = { firstQuietPass, optimisedCompares };
    // ---- end of the replay analysis.

    Shared.publish('Sorts', {
        KEYS: ORDER,
        about,
        replayPass,
        pairAt,
        settledAfterPass,
        settledInPass,
        SortWatch,
        inversions,
        ...replayAnalysis,
    }, typeof module === 'object' ? module : null);
})();
