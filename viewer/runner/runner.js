// Runs made in the page: the program itself, built to WebAssembly (program.js,
// made by the wasm build), runs in a worker, and its output streams into the
// viewer as a file would. Without program.js, as in viewer/ itself, the form
// stays hidden and the page only replays saved runs.
(function () {
    'use strict';

    const program = globalThis.BubblesortProgram;
    const $ = (id) => document.getElementById(id);
    const form = $('run');
    if (!program || !form) {
        return;
    }

    const { parseClock, yieldToPage, CLOCK_RULE, localOnly } = globalThis.Shared;
    const MAX_N = globalThis.RunParser.MAX_N;
    const REFERENCE_N = /^Reference Values for N = (-?\d+)\n/m;
    const QUEUE_SLICE_MS = 8;

    const ui = {
        form,
        n: $('run-n'),
        clock: $('run-clock'),
        stop: $('run-stop'),
        save: $('run-save'),
        progress: $('run-progress'),
        progressText: $('run-progress-text'),
        message: $('run-message'),
        used: $('run-used'),
        usedText: $('run-used-text'),
        link: $('run-link'),
        linkWarning: $('run-link-warning'),
    };

    let compiled = null; // the module, compiled once for every run
    let workerUrl = null;
    let idleWorker = null; // the worker of the run last ended, for the next
    let current = null; // the run under way, if any
    let lastRun = null; // the run last started, which Save offers once complete
    let saving = false;

    function setRunState(name) {
        form.dataset.state = name;
        ui.stop.disabled = name !== 'running';
    }

    function say(text, kind) {
        ui.message.textContent = text;
        ui.message.className = kind || '';
    }

    // The clock value the field gives: empty is now; null for anything but
    // CLOCK_RULE.
    function clockValue(text) {
        const trimmed = text.trim();
        return trimmed === '' ? Math.floor(Date.now() / 1000) : parseClock(trimmed);
    }

    function compiledProgram() {
        if (!compiled) {
            const text = atob(program.wasmBase64);
            const bytes = new Uint8Array(text.length);
            for (let k = 0; k < text.length; k++) {
                bytes[k] = text.charCodeAt(k);
            }
            compiled = WebAssembly.compile(bytes);
        }
        return compiled;
    }

    // A worker from a Blob URL: Chromium starts none from a script file for a
    // page opened from file://.
    function startWorker() {
        if (!workerUrl) {
            workerUrl = URL.createObjectURL(new Blob([program.workerSource], { type: 'text/javascript' }));
        }
        return new Worker(workerUrl);
    }

    function showProgress(run) {
        const passesInAll = run.n > 1 ? 3 * (run.n - 1) : 0;
        ui.progress.max = Math.max(1, passesInAll);
        ui.progress.value = run.passes;
        ui.progressText.dataset.passes = String(run.passes);
        ui.progressText.dataset.reports = String(run.reports);
        ui.progressText.textContent = 'Running: ' + run.reports + ' of 3 reports, ' +
            run.passes + (passesInAll ? ' of ' + passesInAll : '') + ' passes done';
    }

    // The viewer parses the run as a streamed file, its bytes as the worker
    // posts them: the parser reads the list lines straight from the bytes.
    // Opened once N is known, so that a run too large to show leaves the
    // page as it was. Once another load begins, the viewer's stream is gone
    // and takes nothing more.
    function openViewer(run) {
        run.viewer = globalThis.bubblesortViewer.startStream('The run made in the page (clock value ' + run.clock + ')');
        run.viewerTakes = true;
    }

    // Once the viewer takes no more (a line does not fit, or another load
    // began), the run has nothing left to show: the program stops.
    function pushToViewer(run, bytes) {
        if (run.viewerTakes) {
            run.viewerTakes = run.viewer.push(bytes);
            if (!run.viewerTakes) {
                endUnread(run);
            }
        }
    }

    function endUnread(run) {
        endWorker(run);
        if (finish(run, 'complete') === null) {
            say('The run ended after another load had begun; it is not shown.', 'info');
            setRunState('stopped');
            return;
        }
        setRunState('error');
    }

    // Null when another load has taken the viewer's place.
    function finish(run, outcome) {
        return run.viewer ? run.viewer.end(outcome) : null;
    }

    // A worker whose run has ended is kept for the next run: starting one
    // took 14 ms of a run of N = 1000. One still running is ended.
    function endWorker(run, exited) {
        showDueProgress(run);
        if (run.worker && exited) {
            run.worker.onmessage = null;
            run.worker.onerror = null;
            idleWorker = run.worker;
        } else if (run.worker) {
            run.worker.terminate();
        }
        // Once, or a second call would end the worker now kept.
        run.worker = null;
        if (current === run) {
            current = null;
        }
    }

    function onStdout(run, bytes) {
        run.bytes += bytes.length;
        if (!run.viewer) {
            run.head += run.decoder.decode(bytes, { stream: true });
            run.headBytes.push(bytes);
            const found = REFERENCE_N.exec(run.head);
            if (!found) {
                return;
            }
            run.n = Number(found[1]);
            if (run.n > MAX_N) {
                endWorker(run);
                say('N = ' + run.n + ': the page shows runs up to N = ' + MAX_N + '. Type an N of ' + MAX_N +
                    ' or less and press Run again.', 'error');
                setRunState('refused');
                return;
            }
            openViewer(run);
            pushHead(run);
        } else {
            pushToViewer(run, bytes);
        }
        if (current === run) {
            run.progressDue = true;
        }
    }

    // The progress is drawn once a slice of the queue (see handleQueue), not
    // for every piece: the page draws only between slices, and drawing it
    // for each of the 600 pieces of N = 3000 took 12 ms of the run
    // (wasm/measure-runs.js).
    function showDueProgress(run) {
        if (run.progressDue && current === run) {
            run.progressDue = false;
            showProgress(run);
        }
    }

    // The pieces read before N was known.
    function pushHead(run) {
        const pieces = run.headBytes;
        run.headBytes = null;
        for (const piece of pieces) {
            pushToViewer(run, piece);
        }
    }

    function onStderr(run, bytes) {
        run.stderr += new TextDecoder().decode(bytes);
        say('The program wrote on standard error: ' + run.stderr.trim(), 'error');
    }

    function onExit(run, status) {
        endWorker(run, true);
        if (!run.viewer) {
            // No reference block came: the parser says what it found instead.
            openViewer(run);
            pushHead(run);
        }
        if (!run.viewerTakes) {
            return; // the viewer took no more, and the run has ended for that
        }
        if (finish(run, 'complete') === null) {
            say('The run ended after another load had begun; it is not shown.', 'info');
            setRunState('stopped');
            return;
        }
        showUsed(run);
        if (status === 0) {
            ui.save.hidden = false;
            run.saveName = 'bubblesort-n' + run.n + '-clock' + run.clock + '.txt';
            if (!run.stderr) {
                say('');
            }
            setRunState('done');
        } else {
            say((run.stderr ? 'The program wrote on standard error: ' + run.stderr.trim() + '\n' : '') +
                'The program ended with exit status ' + status + '.', 'error');
            setRunState('error');
        }
    }

    function onFailure(run, message) {
        endWorker(run);
        finish(run, 'stopped');
        say('The run failed: ' + message, 'error');
        setRunState('error');
    }

    function showUsed(run) {
        const query = '?n=' + encodeURIComponent(run.nText) + '&clock=' + run.clock;
        ui.usedText.textContent = 'N = ' + run.n + ', clock value used: ' + run.clock + '.';
        ui.used.dataset.n = String(run.n);
        ui.used.dataset.clock = String(run.clock);
        ui.link.href = query;
        globalThis.bubblesortViewer.markLink(); // predict mode's part of the link
        ui.link.textContent = 'Link to this run';
        // For the teacher: a link no student can open.
        ui.linkWarning.hidden = !localOnly(location.href);
        ui.used.hidden = false;
    }

    function handleMessage(run, data) {
        if (data.type === 'stdout') {
            run.passes = data.passes;
            run.reports = data.reports;
            onStdout(run, data.bytes);
            return;
        }
        showDueProgress(run); // what was written before it, first
        if (data.type === 'stderr') {
            onStderr(run, data.bytes);
        } else if (data.type === 'exit') {
            onExit(run, data.status);
        } else if (data.type === 'failed') {
            onFailure(run, data.message);
        }
    }

    // The worker writes faster than the page reads. Each of its messages
    // only joins the queue, and the queue is worked through a slice of time
    // at a time: a task for every message, each parsing its piece, left the
    // page 100 ms without a frame, as Chromium renders only between tasks.
    async function handleQueue(run) {
        while (current === run && run.queue.length > 0) {
            const until = performance.now() + QUEUE_SLICE_MS;
            while (current === run && run.queue.length > 0 && performance.now() < until) {
                handleMessage(run, run.queue.shift());
            }
            showDueProgress(run);
            if (run.queue.length > 0) {
                await yieldToPage();
            }
        }
    }

    function stop() {
        const run = current;
        if (!run) {
            return;
        }
        endWorker(run);
        say(stoppedWords(finish(run, 'stopped')), 'info');
        setRunState('stopped');
    }

    // Where a run stopped, in the viewer's terms: the report and its last
    // complete pass, numbered as the stage names number them.
    function stoppedWords(result) {
        if (!result) {
            return 'Stopped the run.'; // another load has the viewer
        }
        const reports = result.ok ? result.run.reports : [];
        const report = reports[reports.length - 1];
        if (!report) {
            return 'Stopped the run before its first report.';
        }
        if (report.summary) {
            return 'Stopped the run after the ' + report.title + ' report.';
        }
        return 'Stopped the run in the ' + report.title + ' report, ' +
            (report.passesDone === 0 ? 'before its first pass.' : 'after pass ' + (report.passesDone - 1) + '.');
    }

    async function start() {
        stop();
        const clock = clockValue(ui.clock.value);
        if (clock === null) {
            say('The clock value must be ' + CLOCK_RULE + ', or empty for now.', 'error');
            setRunState('refused');
            return;
        }
        const run = {
            nText: ui.n.value,
            clock,
            n: null,
            worker: null,
            viewer: null,
            viewerTakes: false,
            input: new TextEncoder().encode(ui.n.value + '\n'), // the N field's text, as typed
            head: '',
            headBytes: [],
            bytes: 0,
            stderr: '',
            decoder: new TextDecoder(),
            passes: 0, // the passes and reports finished, as the worker counted them
            reports: 0,
            queue: [],
            progressDue: false, // passes or reports counted and not yet drawn
            saveName: null,
        };
        current = run;
        lastRun = run;
        ui.save.hidden = true;
        ui.used.hidden = true;
        say('');
        setRunState('running');
        ui.progressText.textContent = 'Starting the program …';
        ui.progress.value = 0;
        let wasm;
        try {
            wasm = await compiledProgram();
        } catch (caught) {
            onFailure(run, 'the program could not be compiled (' + caught.message + ')');
            return;
        }
        if (current !== run) {
            return; // stopped or replaced meanwhile
        }
        run.worker = idleWorker || startWorker();
        idleWorker = null;
        run.worker.onmessage = (event) => {
            if (current === run) {
                run.queue.push(event.data);
                if (run.queue.length === 1) {
                    yieldToPage().then(() => handleQueue(run));
                }
            }
        };
        run.worker.onerror = (event) => {
            event.preventDefault();
            if (current === run) {
                onFailure(run, event.message || 'the worker stopped');
            }
        };
        run.worker.postMessage({ wasm, input: run.input, clock });
    }

    // Exactly the bytes the program wrote, offered for a complete run only.
    // They are not kept (152 MB at N = 3000): the program runs again with the
    // same standard input and clock value, which give the same bytes, and
    // these go straight into the file.
    async function save() {
        const run = lastRun;
        if (!run || !run.saveName || saving) {
            return;
        }
        saving = true;
        ui.save.disabled = true;
        try {
            const pieces = await runAgain(run);
            if (pieces) {
                download(new Blob(pieces, { type: 'text/plain' }), run.saveName);
            }
        } finally {
            saving = false;
            ui.save.disabled = false;
        }
    }

    // Resolves to the output's pieces, or to null once the page has said why
    // there are none.
    async function runAgain(run) {
        const wasm = await compiledProgram();
        const worker = startWorker();
        const pieces = [];
        let bytes = 0;
        const outcome = await new Promise((resolve) => {
            worker.onmessage = (event) => {
                const data = event.data;
                if (data.type === 'stdout') {
                    pieces.push(data.bytes);
                    bytes += data.bytes.length;
                } else if (data.type === 'exit') {
                    resolve(data.status === 0 ? null : 'the program ended with exit status ' + data.status);
                } else if (data.type === 'failed') {
                    resolve(data.message);
                }
            };
            worker.onerror = (event) => {
                event.preventDefault();
                resolve(event.message || 'the worker stopped');
            };
            worker.postMessage({ wasm, input: run.input, clock: run.clock });
        });
        worker.terminate();
        if (outcome === null && bytes !== run.bytes) {
            say('The run was made again to be saved, and wrote ' + bytes + ' bytes instead of ' + run.bytes +
                '; nothing was saved.', 'error');
            return null;
        }
        if (outcome !== null) {
            say('The run could not be made again to be saved: ' + outcome + '.', 'error');
            return null;
        }
        return pieces;
    }

    function download(blob, name) {
        const url = URL.createObjectURL(blob);
        const link = document.createElement('a');
        link.href = url;
        link.download = name;
        document.body.append(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(url), 60000);
    }

    // A link such as index.html?n=40&clock=1700000000 makes that run.
    function runFromAddress() {
        const params = new URLSearchParams(location.search);
        // A link to a growth series (growth-view.js) makes no single run.
        if (params.has('growth') || (!params.has('n') && !params.has('clock'))) {
            return;
        }
        ui.n.value = params.get('n') || '';
        ui.clock.value = params.get('clock') || '';
        start();
    }

    ui.form.addEventListener('submit', (event) => {
        event.preventDefault();
        start();
    });
    ui.stop.addEventListener('click', stop);
    ui.save.addEventListener('click', save);

    // The growth view (growth-view.js) runs the program as a run does, one
    // program at a time.
    globalThis.bubblesortRunner = { clockValue, compiledProgram, startWorker, stop };
    form.hidden = false;
    // Making a run comes first; a saved run is opened from the folded part.
    document.body.dataset.runs = '';
    $('load').open = false;
    setRunState('idle');
    runFromAddress();
})();
