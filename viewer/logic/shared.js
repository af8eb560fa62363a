// What the page's scripts, the worker and node share: how a classic script
// hands over what it makes, and small helpers more than one of them needs.
//
// Every script of the page, and the worker's, is a classic script rather
// than an ES module: Chromium runs no module script on a page opened from
// file://. Each hands over what it makes as a global of the page or the
// worker, or as its exports to node, by publish() below; pages.json says in
// which order the pages load them.
(function () {
    'use strict';

    // Gives `api` to a page or a worker as the global `name`, and to node as
    // the exports of `module`, the calling script's own (null outside node).
    // A script calls it as
    //   Shared.publish('Name', api, typeof module === 'object' ? module : null);
    function publish(name, api, module) {
        if (module && module.exports) {
            module.exports = api;
        } else {
            globalThis[name] = api;
        }
        return api;
    }

    // The program's three reports in the order it prints them: `key` names
    // one in the page's hooks, `title` is its first line, `phrase` the words
    // for its case in the notes.
    const REPORTS = [
        { key: 'worst', title: 'worst Case:', phrase: 'worst-case' },
        { key: 'random', title: 'Random Case:', phrase: 'random-case' },
        { key: 'best', title: 'Best Case:', phrase: 'best-case' },
    ];

    // "1 pass", "2 passes": `words` where adding an s is not enough.
    function plural(count, word, words) {
        return count + ' ' + (count === 1 ? word : words || word + 's');
    }

    // Lets the page paint and take input between pieces of a long job. A
    // message is a new task, queued behind what came meanwhile (a worker's
    // messages, input); scheduler.yield() resumes ahead of painting and left
    // 133 ms without a frame while reading N = 3000, this 50 ms.
    function yieldToPage() {
        return new Promise((resolve) => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => resolve();
            channel.port2.postMessage(null);
        });
    }

    // The clock value: the seconds the program reads as the time, which seed
    // its random case. The C library's time_t there is 32 bits wide and the
    // program reads it as unsigned.
    const LARGEST_CLOCK = 4294967295;
    const CLOCK_RULE = 'a whole number of seconds from 0 to ' + LARGEST_CLOCK;

    // The clock value `text` gives, or null when it is not CLOCK_RULE.
    function parseClock(text) {
        if (!/^[0-9]+$/.test(text)) {
            return null;
        }
        const value = Number(text);
        return value <= LARGEST_CLOCK ? value : null;
    }

    // Whether a page at `url` (a URL or its text) has an address that only
    // its own machine can open: a file, or a host of the loopback or the
    // unspecified address, by name or by number.
    function localOnly(url) {
        const { protocol, hostname } = new URL(url);
        if (protocol === 'file:') {
            return true;
        }
        const host = hostname.toLowerCase();
        return host === 'localhost' || host.endsWith('.localhost') || /^127\.\d+\.\d+\.\d+$/.test(host) ||
            host === '0.0.0.0' || host === '[::1]' || host === '[::]';
    }

    publish('Shared', { publish, REPORTS, plural, yieldToPage, CLOCK_RULE, parseClock, localOnly },
        typeof module === 'object' ? module : null);
})();
