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
    const PASS_MARK = '\nEnd of Pass #';
    const REPORT_END_MARK = '\nNumber of swaps = ';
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
    let current = null; // the run under way, if any
    let lastRun = null; // the run last started, which Save offers once complete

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

    // Counts a mark in text that comes in pieces. The end of the text so far,
    // one character shorter than the mark, is kept, so that a mark cut
    // between two pieces is found and none is counted twice.
    function markCounter(mark) {
        let tail = '';
        let count = 0;
        return {
            add(text) {
                const joined = tail + text;
                for (let at = joined.indexOf(mark); at >= 0; at = joined.indexOf(mark, at + 1)) {
                    count++;
                }
                tail = joined.slice(-(mark.length - 1));
            },
            get count() {
                return count;
            },
        };
    }

    // The passes and the reports finished in the text so far.
    function createProgress() {
        const passes = markCounter(PASS_MARK);
        const reports = markCounter(REPORT_END_MARK);
        return {
            add(text) {
                passes.add(text);
                reports.add(text);
            },
            get passes() {
                return passes.count;
            },
            get reports() {
                return reports.count;
            },
        };
    }

    function showProgress(run) {
        const passesInAll = run.n > 1 ? 3 * (run.n - 1) : 0;
        ui.progress.max = Math.max(1, passesInAll);
        ui.progress.value = run.progress.passes;
        ui.progressText.dataset.passes = String(run.progress.passes);
        ui.progressText.dataset.reports = String(run.progress.reports);
        ui.progressText.textContent = 'Running: ' + run.progress.reports + ' of 3 reports, ' +
            run.progress.passes + (passesInAll ? ' of ' + passesInAll : '') + ' passes done';
    }

    // The viewer parses the run as a streamed file. Opened once N is known,
    // so that a run too large to show leaves the page as it was.
    function openViewer(run) {
        run.viewer = globalThis.bubblesortViewer.startStream('The run made in the page (clock value ' + run.clock + ')');
        run.viewerTakes = true;
    }

    // Once the viewer takes no more (the text does not fit, or another load
    // began), the rest is not passed on; the bytes are still kept.
    function pushToViewer(run, text) {
        if (run.viewerTakes) {
            run.viewerTakes = run.viewer.push(text);
        }
    }

    // Null when another load has taken the viewer's place.
    function finish(run, outcome) {
        return run.viewer ? run.viewer.end(outcome) : null;
    }

    function endWorker(run) {
        if (run.worker) {
            run.worker.terminate();
        }
        if (current === run) {
            current = null;
        }
    }

    function onStdout(run, bytes) {
        run.pieces.push(bytes);
        const text = run.decoder.decode(bytes, { stream: true });
        if (!run.viewer) {
            run.head += text;
            const found = REFERENCE_N.exec(run.head);
            if (!found) {
                return;
            }
            run.n = Number(found[1]);
            if (run.n > MAX_N) {
                endWorker(run);
                run.pieces = [];
                say('N = ' + run.n + ': the page shows runs up to N = ' + MAX_N + '. Type an N of ' + MAX_N +
                    ' or less and press Run again.', 'error');
                setRunState('refused');
                return;
            }
            openViewer(run);
            run.progress.add(run.head);
            pushToViewer(run, run.head);
        } else {
            run.progress.add(text);
            pushToViewer(run, text);
        }
        showProgress(run);
    }

    function onStderr(run, bytes) {
        run.stderr += new TextDecoder().decode(bytes);
        say('The program wrote on standard error: ' + run.stderr.trim(), 'error');
    }

    function onExit(run, status) {
        endWorker(run);
        if (!run.viewer) {
            // No reference block came: the parser says what it found instead.
            openViewer(run);
            pushToViewer(run, run.head);
        }
        pushToViewer(run, run.decoder.decode());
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
        ui.link.textContent = 'Link to this run';
        // For the teacher: a link no student can open.
        ui.linkWarning.hidden = !localOnly(location.href);
        ui.used.hidden = false;
    }

    function handleMessage(run, data) {
        if (data.type === 'stdout') {
            onStdout(run, data.bytes);
        } else if (data.type === 'stderr') {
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
            head: '',
            pieces: [],
            stderr: '',
            decoder: new TextDecoder(),
            progress: createProgress(),
            queue: [],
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
        run.worker = startWorker();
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
        const input = new TextEncoder().encode(run.nText + '\n');
        run.worker.postMessage({ wasm, input, clock });
    }

    // Exactly the bytes the program wrote, offered for a complete run only.
    function save() {
        if (!lastRun || !lastRun.saveName) {
            return;
        }
        const url = URL.createObjectURL(new Blob(lastRun.pieces, { type: 'text/plain' }));
        const link = document.createElement('a');
        link.href = url;
        link.download = lastRun.saveName;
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
