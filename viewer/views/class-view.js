// The room's answers on the student's page: asks the server the page came
// from whether it gathers them, and only then shows #class-notice and the
// name field, and hands the server the results that predict mode
// (app.js's onPredictionsEnded) and the growth view (onGrowthAnswered) tell
// of. ClassResults decides what is sent and how; nothing here blocks the
// page. A page from file:// asks nothing.
(function () {
    'use strict';

    const C = globalThis.ClassResults;
    const $ = (id) => document.getElementById(id);
    const ui = { box: $('class-box'), notice: $('class-notice'), name: $('student-name') };
    if (!C || !ui.box || !C.mayAsk(location.protocol)) {
        return;
    }

    function storage() {
        try {
            return globalThis.localStorage;
        } catch (caught) {
            return null; // storage refused
        }
    }

    // The address the student's browser reached, host and port: the
    // teacher's machine as the room sees it; after a result, what became of
    // it ('sent', 'failed' or 'full').
    function showNotice(outcome) {
        ui.notice.textContent = C.noticeText(location.host, outcome);
        ui.notice.dataset.failed = String(outcome === 'failed');
        ui.notice.dataset.full = String(outcome === 'full');
    }

    function start() {
        const kept = storage();
        const id = C.keptId(kept, globalThis.crypto);
        let name = C.keptName(kept);
        ui.name.value = name;
        ui.name.addEventListener('input', () => {
            name = C.keepName(kept, ui.name.value);
        });
        showNotice(null);
        ui.box.hidden = false;
        const sender = C.createSender({
            fetch: (url, options) => fetch(url, options),
            wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
            told: showNotice,
        });
        const sendIf = (result) => result && sender.send(result);
        globalThis.onPredictionsEnded = (summary) => sendIf(C.reportResult({ id, name }, summary));
        globalThis.onGrowthAnswered = (series) => sendIf(C.growthResult({ id, name }, series));
    }

    C.isGathering((url, options) => fetch(url, options)).then((gathering) => gathering && start());
})();
