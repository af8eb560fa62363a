// The pass put in order (predict mode's order-code question), with no DOM:
// the lines of the run's sort's pass (pass-code.js; the plain pass for a
// sort the page does not know), shuffled the same way for the same run,
// with two lines of other known sorts' passes that this pass does not have;
// the student's moves, and the check. questions.js asks it, the session
// drives it, views/hand-view.js draws it.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const Sorts = globalThis.Sorts || require('./sorts.js');
    const PassCode = globalThis.PassCode || require('./pass-code.js');

    // The lines that tell one sort's pass from another's: the distractors
    // are drawn from these, one of each role.
    const TELLING = ['inner', 'test'];

    // The pass a sort's question is about: its own, or the plain one.
    function passOf(sort) {
        return PassCode[sort] ? sort : 'plain';
    }

    // A line as the student sees it: without its indent, which would tell
    // how deep it stands.
    function textOf(entry) {
        return entry.text.trim();
    }

    function passTexts(sort) {
        return PassCode[passOf(sort)].lines.map(textOf);
    }

    // A whole number from a text, the same on every machine (FNV-1a, 32 bits).
    function seedOf(text) {
        let hash = 0x811c9dc5;
        for (let k = 0; k < text.length; k++) {
            hash = Math.imul(hash ^ text.charCodeAt(k), 0x01000193) >>> 0;
        }
        return hash;
    }

    // Numbers in [0, 1) drawn from `seed` (mulberry32): a small generator
    // whose draws a test can make again.
    function generator(seed) {
        let state = seed >>> 0;
        return () => {
            state = (state + 0x6d2b79f5) >>> 0;
            let t = state;
            t = Math.imul(t ^ (t >>> 15), t | 1);
            t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
            return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
        };
    }

    // The lines of other known sorts' passes that `sort`'s pass does not
    // have, of one role, each once with the first sort (in the page's order
    // of sorts) whose pass has it.
    function foreignLines(sort, role) {
        const own = new Set(passTexts(sort));
        const found = new Map();
        for (const other of Sorts.KEYS) {
            for (const entry of PassCode[other].lines) {
                const text = textOf(entry);
                if (entry.role === role && !own.has(text) && !found.has(text)) {
                    found.set(text, other);
                }
            }
        }
        return [...found].map(([text, from]) => ({ text, from }));
    }

    // The question's lines for a run of `sort`, drawn from `seed`: each
    // { line, text, from }, `line` its place in the shuffled list (what the
    // page shows as data-line, and so tells nothing), `from` null for a
    // line of the pass, else the sort whose pass has it. The shuffle is
    // drawn again while it leaves the pass's lines in order.
    function lines(sort, seed) {
        const random = generator(seed);
        const pick = (list) => list[Math.floor(random() * list.length)];
        const pass = passTexts(sort);
        const all = [...pass.map((text) => ({ text, from: null })), ...TELLING.map((role) => pick(foreignLines(sort, role)))];
        const inOrder = (order) => order.filter((k) => k < pass.length).every((k, place) => all[k].text === pass[place]);
        let order;
        do {
            order = shuffled(all.map((_, k) => k), random);
        } while (inOrder(order));
        return order.map((k, line) => ({ line, ...all[k] }));
    }

    function shuffled(list, random) {
        const out = list.slice();
        for (let k = out.length - 1; k > 0; k--) {
            const other = Math.floor(random() * (k + 1));
            [out[k], out[other]] = [out[other], out[k]];
        }
        return out;
    }

    // The student's arrangement: the lines in the order shown, each set
    // aside or kept.
    function start(sort, seed) {
        return { sort: passOf(sort), items: lines(sort, seed).map((item) => ({ ...item, aside: false })) };
    }

    // Moves line `line` (its data-line) 'up' or 'down' one place, or sets
    // it aside or back ('aside'); false where it cannot move so.
    function move(order, line, how) {
        const at = order.items.findIndex((item) => item.line === line);
        if (at < 0) {
            return false;
        }
        if (how === 'aside') {
            order.items[at].aside = !order.items[at].aside;
            return true;
        }
        const to = how === 'up' ? at - 1 : how === 'down' ? at + 1 : -1;
        if (to < 0 || to >= order.items.length) {
            return false;
        }
        [order.items[at], order.items[to]] = [order.items[to], order.items[at]];
        return true;
    }

    function kept(order) {
        return order.items.filter((item) => !item.aside);
    }

    // The answer as it is sent: the data-line numbers of the lines kept, in
    // their order, then "|" and those set aside, as "3 0 2 1 | 6 7".
    function answerText(order) {
        const aside = order.items.filter((item) => item.aside);
        return [kept(order).map((item) => item.line).join(' '), '|', aside.map((item) => item.line).join(' ')].filter(Boolean).join(' ');
    }

    function sortWords(sort) {
        // "the plain sort: every pass compares all N-1 pairs" is named by
        // what comes before its colon.
        return Sorts.about(sort).name.split(':')[0];
    }

    // The arrangement checked against the pass: { right, why }, why naming
    // the first line kept that belongs to another sort, else the first out
    // of place. Lines of the same text stand for each other.
    function check(order) {
        const pass = passTexts(order.sort);
        const given = kept(order);
        const foreign = given.find((item) => item.from !== null);
        if (foreign) {
            return { right: false, why: '"' + foreign.text + '" belongs to the pass of ' + sortWords(foreign.from) + ', not to this one.' };
        }
        const k = pass.findIndex((text, place) => !given[place] || given[place].text !== text);
        if (k < 0) {
            return { right: true, why: '' };
        }
        const there = given[k] ? 'you put "' + given[k].text + '" there.' : 'you set it aside.';
        return { right: false, why: 'Line ' + (k + 1) + ' of the pass is "' + pass[k] + '"; ' + there };
    }

    // What the feedback says whatever the answer: where the pass is, and
    // whose the two lines set aside are.
    function reason(order) {
        const foreign = order.items.filter((item) => item.from !== null);
        return 'The pass stands in order in the code beside the bars; ' + foreign.map((item) => '"' + item.text + '" is of ' + sortWords(item.from))
            .join(', and ') + '.';
    }

    Shared.publish('CodeOrder', { seedOf, generator, foreignLines, lines, start, move, answerText, check, reason, passTexts },
        typeof module === 'object' ? module : null);
})();
