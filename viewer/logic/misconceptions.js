// A wrong answer of predict mode, named for what would have given it: the
// sorts the page knows (sorts.js), each run on the list the question is
// about, and one more misconception that no sort of the page makes. No DOM:
// questions.js asks it as it records an answer, node tests it.
//
// Keys. A sort the answer fits is named by its own key (Sorts.KEYS): the
// misconceptions "the early stop", "the pass that shrinks", "both", "the
// pass from the back" and "exchanging equal neighbours" are those sorts, and
// share their keys. "One exchange a pass, moving the largest value to the
// end at once" is no sort of the page, and has its own key, 'one-exchange',
// after the sorts' keys. KEYS is that order: every list of keys is in it.
//
// What is compared, by the question's kind:
//   pass-swaps: each sort's pass #i on the list before it as the run printed
//     it (the pass that shrinks compares N-1-i pairs);
//   report-compares, report-swaps: each sort run whole on the report's
//     incoming list ('one-exchange' counts exchanges alone: it says nothing
//     of compares);
//   exchange: each sort's test (a[j] > a[j + 1], or >= for 'equal') on the
//     pair asked about.
// The right answer is never taken from here: it comes from the run's
// printed lines, and a key names only what another sort would make.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const Sorts = globalThis.Sorts || require('./sorts.js');

    const ONE_EXCHANGE = 'one-exchange';
    const KEYS = [...Sorts.KEYS, ONE_EXCHANGE];

    // ---- Counting, in place ----

    // Compares 0 to `end` - 1 of a pass that exchanges neighbours out of
    // order, forward or `backward` (from the back), made on `list` in place.
    // Returns its exchanges, those of its first `cut` compares (the same pass
    // shrunk: it leaves out the last compares either way, so one pass counts
    // both), and the compares that met two equal values (the exchanges the
    // pass with >= makes besides: exchanging two equal values leaves the
    // list as it was).
    function sweep(list, backward, end, cut) {
        const last = list.length - 2;
        let exchanges = 0;
        let beforeCut = 0;
        let equalMet = 0;
        for (let t = 0; t < end; t++) {
            if (t === cut) {
                beforeCut = exchanges;
            }
            const j = backward ? last - t : t;
            const left = list[j];
            const right = list[j + 1];
            if (left > right) {
                list[j] = right;
                list[j + 1] = left;
                exchanges++;
            } else if (left === right) {
                equalMet++;
            }
        }
        return { exchanges, beforeCut: cut >= end ? exchanges : beforeCut, equalMet };
    }

    // The exchanges of one pass that moves the largest value of places 0
    // to `end` to place `end` at once, made on `list` in place: none when it
    // is there already.
    function oneExchange(list, end) {
        let largest = 0;
        for (let k = 1; k <= end; k++) {
            if (list[k] > list[largest]) {
                largest = k;
            }
        }
        if (list[largest] === list[end]) {
            return 0;
        }
        const value = list[largest];
        list[largest] = list[end];
        list[end] = value;
        return 1;
    }

    // The exchanges pass #`pass` of each key makes on `before` (the list
    // before it), by key. One copy of the list a direction.
    function passCounts(before, pass) {
        const count = before.length;
        const passes = Math.max(count - 1, 0);
        const cut = Math.max(passes - pass, 0);
        const forward = sweep(Int32Array.from(before), false, passes, cut);
        const backward = sweep(Int32Array.from(before), true, passes, cut);
        const counts = {};
        for (const key of Sorts.KEYS) {
            const facts = Sorts.about(key);
            const made = facts.pass === 'from-back' ? backward : forward;
            counts[key] = facts.shrinks ? made.beforeCut : made.exchanges + (facts.pass === 'equal' ? made.equalMet : 0);
        }
        counts[ONE_EXCHANGE] = count < 2 ? 0 : oneExchange(Int32Array.from(before), Math.max(count - 1 - pass, 0));
        return counts;
    }

    // The passes of one direction on `incoming` until one makes no exchange
    // (after N-1 passes the list is sorted, and the next makes none): that
    // pass's number `quiet` (N-1 when it comes only then), the exchanges in
    // all, and the compares of two equal values of the first N-1 passes.
    // A pass after the quiet one meets the sorted list as it did.
    function directionCounts(incoming, backward) {
        const list = Int32Array.from(incoming);
        const passes = Math.max(list.length - 1, 0);
        let exchanges = 0;
        let equalMet = 0;
        for (let pass = 0; pass < passes; pass++) {
            const made = sweep(list, backward, passes, passes);
            if (made.exchanges === 0) {
                return { quiet: pass, exchanges, equalMet: equalMet + (passes - pass) * made.equalMet };
            }
            exchanges += made.exchanges;
            equalMet += made.equalMet;
        }
        return { quiet: passes, exchanges, equalMet };
    }

    // The compares and exchanges each key makes of the report whose incoming
    // list is `incoming`, by key ('one-exchange' with compares null).
    function reportCounts(incoming) {
        const passes = Math.max(incoming.length - 1, 0);
        const forward = directionCounts(incoming, false);
        const backward = directionCounts(incoming, true);
        const counts = {};
        for (const key of Sorts.KEYS) {
            const facts = Sorts.about(key);
            const made = facts.pass === 'from-back' ? backward : forward;
            counts[key] = { compares: comparesOf(facts, passes, made.quiet),
                swaps: made.exchanges + (facts.pass === 'equal' ? made.equalMet : 0) };
        }
        const list = Int32Array.from(incoming);
        let swaps = 0;
        for (let pass = 0; pass < passes; pass++) {
            swaps += oneExchange(list, passes - pass);
        }
        counts[ONE_EXCHANGE] = { compares: null, swaps };
        return counts;
    }

    // A sort's compares when its first pass without exchange is `quiet`: a
    // sort that stops after it makes passes 0 to `quiet` (no more than N-1,
    // unless it has no cap), pass i of one that shrinks N-1-i compares.
    function comparesOf(facts, passes, quiet) {
        const made = !facts.stopsQuiet ? passes : facts.capped ? Math.min(quiet + 1, passes) : quiet + 1;
        if (!facts.shrinks) {
            return made * passes;
        }
        return made * passes - (made * (made - 1)) / 2;
    }

    // ---- Which keys fit ----

    // The keys, in KEYS's order, whose count in `counts` is `said`.
    function keysMaking(counts, said) {
        return KEYS.filter((key) => counts[key] === said);
    }

    function passFits(before, pass, said) {
        return keysMaking(passCounts(before, pass), said);
    }

    // The places of the neighbours pass #`pass` of `key`'s sort exchanges on
    // `before`, in the order it exchanges them, each the left one's.
    function passPlaces(before, pass, key) {
        const facts = Sorts.about(key);
        const list = Int32Array.from(before);
        const passes = Math.max(list.length - 1, 0);
        const end = facts.shrinks ? Math.max(passes - pass, 0) : passes;
        const places = [];
        for (let t = 0; t < end; t++) {
            const j = facts.pass === 'from-back' ? list.length - 2 - t : t;
            if (facts.pass === 'equal' ? list[j] >= list[j + 1] : list[j] > list[j + 1]) {
                const left = list[j];
                list[j] = list[j + 1];
                list[j + 1] = left;
                places.push(j);
            }
        }
        return places;
    }

    // The sorts whose pass makes the exchanges `said`, a pass made by hand
    // as its answer names them: the buttons pressed, each the left place of
    // its pair, or the right one where the run's pass goes from the back
    // (`runBackward`), as its code has it.
    function madeFits(before, pass, said, runBackward) {
        return Sorts.KEYS.filter((key) => passPlaces(before, pass, key).map((j) => (runBackward ? j + 1 : j)).join(' ') === said);
    }

    // `counts` as reportCounts gives them; `which` 'compares' or 'swaps'.
    function reportFits(counts, which, said) {
        return keysMaking(Object.fromEntries(KEYS.map((key) => [key, counts[key][which]])), said);
    }

    // The sorts whose test says `said` ('yes' or 'no') of the pair.
    function compareFits(pair, said) {
        return Sorts.KEYS.filter((key) => {
            const exchanges = Sorts.about(key).pass === 'equal' ? pair.left >= pair.right : pair.left > pair.right;
            return (exchanges ? 'yes' : 'no') === said;
        });
    }

    // ---- In the learner's words ----

    // What makes a key's sort: its pass's direction, whether it shrinks,
    // whether it stops after a pass without exchange, with or without the
    // cap of N-1 passes, and its test; or one exchange a pass.
    const TRAITS = ['from-back', 'shrinks', 'stops', 'uncapped', 'equal', ONE_EXCHANGE];

    function traitsOf(key) {
        if (key === ONE_EXCHANGE) {
            return [ONE_EXCHANGE];
        }
        const facts = Sorts.about(key);
        if (facts.pass === undefined) {
            return null; // a sort the page does not know
        }
        const has = {
            'from-back': facts.pass === 'from-back',
            shrinks: facts.shrinks,
            stops: facts.stopsQuiet,
            uncapped: facts.stopsQuiet && !facts.capped,
            equal: facts.pass === 'equal',
        };
        return TRAITS.filter((trait) => has[trait]);
    }

    // What a sort with the trait does, and what the run's pass does instead
    // where it lacks the trait (`lacks`) or has it (`has`).
    const WORDS = {
        'from-back': { does: 'passes from the back', lacks: 'this pass goes from the front', has: 'this pass goes from the back' },
        shrinks: { does: 'stops each pass before the settled part', lacks: 'this pass compares the settled part too',
            has: 'this pass stops before the settled part' },
        stops: { does: 'stops after a pass without exchange', lacks: 'this pass has no such stop',
            has: 'this sort stops after a pass without exchange' },
        uncapped: { does: 'makes passes until one makes no exchange', lacks: 'this sort makes N-1 passes at most',
            has: 'this sort makes passes until one makes no exchange' },
        equal: { does: 'exchanges equal neighbours too', lacks: 'this pass leaves equal neighbours as they are',
            has: 'this pass exchanges equal neighbours too' },
        [ONE_EXCHANGE]: { does: 'makes one exchange a pass, moving the largest value to the end at once',
            lacks: 'this pass exchanges each pair it finds out of order' },
    };

    function describe(traits) {
        if (traits.length === 0) {
            return 'the plain sort';
        }
        // Without the cap is said in the words of the stop.
        const words = traits.filter((trait) => !(trait === 'stops' && traits.includes('uncapped'))).map((trait) => WORDS[trait].does);
        const last = words.pop();
        return 'a sort that ' + (words.length > 0 ? words.join(', ') + ' and ' : '') + last;
    }

    // Of the keys that fit, those whose traits hold no other fitting key's
    // and more: 7 compares at N = 8 on the ascending list fits the sort that
    // stops and the one that stops and shrinks, and it is the stop that
    // makes it.
    function simplest(keys) {
        const traits = keys.map(traitsOf);
        const within = (small, large) => small.length < large.length && small.every((trait) => large.includes(trait));
        return keys.filter((key, k) => !traits.some((other) => within(other, traits[k])));
    }

    // The traits that a question's answer turns on: a compare's on the
    // test alone, a pass's on how it goes, not on when the sort stops.
    const RELEVANT = {
        exchange: ['equal'],
        'pass-swaps': ['from-back', 'shrinks', 'equal', ONE_EXCHANGE],
        'pass-list': ['from-back', 'shrinks', 'equal'],
    };

    // One sentence: the right answer, and what the simplest of the keys
    // would make of it; then how the run's sort (`runSort`) differs, in what
    // the question's `kind` turns on. `said` and `right` as the question
    // takes them ('yes', 'no' or a count).
    function sentence(keys, said, right, runSort, kind) {
        const named = simplest(keys);
        const yesNo = typeof said === 'string';
        const told = (value) => (yesNo ? value.charAt(0).toUpperCase() + value.slice(1) : String(value));
        const verb = yesNo ? 'does' : 'makes';
        const ways = named.map((key) => describe(traitsOf(key)) + ' ' + verb);
        // A pass made by hand is told by its exchanges, which the feedback
        // has named already.
        let text = kind === 'pass-list' ? 'Your exchanges are what ' + named.map((key) => describe(traitsOf(key)) + ' makes').join(', and what ')
            : told(right) + ' is right. ' + told(said) + ' is what ' + ways.join(', and what ');
        const runTraits = traitsOf(runSort);
        if (runTraits !== null) {
            const differences = [];
            for (const trait of RELEVANT[kind] || TRAITS) {
                const inNamed = named.some((key) => traitsOf(key).includes(trait));
                if (inNamed && !runTraits.includes(trait)) {
                    differences.push(WORDS[trait].lacks);
                } else if (!inNamed && runTraits.includes(trait) && !(trait === 'stops' && runTraits.includes('uncapped'))) {
                    differences.push(WORDS[trait].has);
                }
            }
            if (differences.length > 0) {
                text += ': ' + differences.join(', and ');
            }
        }
        return text + '.';
    }

    // ---- A run's answers ----

    // The namer of one run's answers: `sort`, the run's sort's key ('other'
    // for none the page knows); `listOf(report, stage)`, the values of a
    // pass stage of a report as the run printed them (stage 0 its incoming
    // list). name() takes a question as questions.js asks it, the answer
    // said and the right one, and gives { keys, text } or null. Never a
    // guess: nothing is named for a right answer or 0, and a compare's yes
    // or no only once two answers of its report fit the same key.
    function createNamer({ sort, listOf }) {
        const reportCountsOf = new Map(); // report: reportCounts of its incoming list, made once
        const compareFitsOf = new Map(); // report: Map of key to the answers that fit it

        function fitsOf(question, said) {
            const { report, stage } = question.place;
            if (question.kind === 'pass-swaps') {
                return passFits(listOf(report, stage - 1), stage - 1, said);
            }
            if (question.kind === 'report-compares' || question.kind === 'report-swaps') {
                if (!reportCountsOf.has(report)) {
                    reportCountsOf.set(report, reportCounts(listOf(report, 0)));
                }
                return reportFits(reportCountsOf.get(report), question.kind === 'report-compares' ? 'compares' : 'swaps', said);
            }
            if (question.kind === 'exchange') {
                return twice(report, compareFits(question.pair, said));
            }
            if (question.kind === 'pass-list') {
                return madeFits(listOf(report, stage - 1), stage - 1, said, Sorts.about(sort).pass === 'from-back');
            }
            return [];
        }

        // The keys that fit this answer and one before it of the same report.
        function twice(report, keys) {
            if (!compareFitsOf.has(report)) {
                compareFitsOf.set(report, new Map());
            }
            const seen = compareFitsOf.get(report);
            return keys.filter((key) => {
                seen.set(key, (seen.get(key) || 0) + 1);
                return seen.get(key) >= 2;
            });
        }

        function name(question, said, right) {
            // A pass made by hand with no exchange is the 0 of its kind; and
            // one of a sort the page does not know has no right exchanges.
            if (said === right || said === 0 || said === '' || said === 'shown' || right === null) {
                return null;
            }
            const keys = fitsOf(question, said);
            return keys.length > 0 ? { keys, text: sentence(keys, said, right, sort, question.kind) } : null;
        }

        return { name };
    }

    Shared.publish('Misconceptions', {
        KEYS,
        ONE_EXCHANGE,
        passCounts,
        reportCounts,
        passFits,
        madeFits,
        reportFits,
        compareFits,
        sentence,
        createNamer,
    }, typeof module === 'object' ? module : null);
})();
