// Which question's spread the teacher's view shows, and whether its right
// answer is shown. Until the teacher chooses one, it is the most missed of
// the moment; once the right answer is shown, the question stays chosen, so
// that it does not change under the room while they talk it over. Choosing
// another question hides the right answer again.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');

    function createChoice() {
        let chosen = null;
        let revealed = false;

        // The question to show when `mostMissed` (a key, or null) is the
        // most missed now.
        function current(mostMissed) {
            return chosen === null ? mostMissed : chosen;
        }

        // The teacher chose the question of `key`, the most missed being
        // `mostMissed`.
        function choose(key, mostMissed) {
            if (key !== current(mostMissed)) {
                revealed = false;
            }
            chosen = key;
        }

        // Shows or hides the right answer of the question shown.
        function toggleReveal(mostMissed) {
            chosen = current(mostMissed);
            revealed = chosen !== null && !revealed;
        }

        function reset() {
            chosen = null;
            revealed = false;
        }

        return { current, choose, toggleReveal, reset, revealed: () => revealed };
    }

    Shared.publish('QuestionChoice', { createChoice }, typeof module === 'object' ? module : null);
})();
