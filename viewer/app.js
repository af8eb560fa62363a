// The page's wiring: reads a run (a file, pasted text or a stream of bytes)
// with run-parser.js, hands every event of the page to the session
// (session.js), which holds the rules, and has run-view.js draw the view it
// gives. What is left here is only what needs the page: the reads, Play's
// frames, drops, focus and scrolling.
(function () {
    'use strict';

    const { RunParser, Session, RunView, QuestionView, HandView } = globalThis;
    const { yieldToPage } = globalThis.Shared;
    const $ = (id) => document.getElementById(id);

    const session = Session.create(Session.linkOptions(location.search));
    const runView = RunView.create();
    const ui = {
        ...runView.ui,
        file: $('file'),
        drop: $('drop'),
        paste: $('paste'),
        pasteLoad: $('paste-load'),
        example: $('example'),
        progressBox: $('progress-box'),
        progress: $('progress'),
        progressText: $('progress-text'),
        cancel: $('cancel'),
        runLink: $('run-link'),
    };
    let load = 0; // bumped by every new load, so a stale one stops
    let stream = null; // the load being read
    let frame = 0;
    let shownTold = null; // what the lesson hook last heard of the mode and the question

    // Every event goes through here: the session moves on, the page draws
    // what it gives and does what it asks.
    function send(event) {
        const outcome = session.dispatch({ now: performance.now(), ...event });
        if (outcome.changed) {
            const view = session.view();
            runView.draw(view);
            for (const effect of outcome.effects) {
                perform(effect);
            }
            tellShown(view);
            markLink();
        }
        schedulePlay();
        return outcome;
    }

    function perform(effect) {
        if (effect.type === 'predictions' || effect.type === 'asked' || effect.type === 'answered') {
            tellLesson(effect);
        } else if (effect.type === 'scroll-chart') {
            // The whole chart in view, where the window is too short for it
            // under what comes before.
            ui.chart.scrollIntoView({ block: 'nearest' });
        } else if (effect.type === 'scroll-question') {
            // The question over the bars, the pair's names under them and
            // the code's marked line beside them, in view together.
            $('chart-said').scrollIntoView({ block: 'nearest' });
        }
    }

    // What predict mode tells goes to the page's one lesson hook (the
    // room's answers, class-view.js), as the session gives it:
    //   globalThis.onLessonEvent(event), event one of
    //   { type: 'asked', place: { report, steps, stage }, kind, run }: a
    //     question put to the student;
    //   { type: 'answered', place, kind, answer, result, run }: answer
    //     'yes', 'no', the number said or 'shown', result 'right', 'wrong'
    //     or 'shown';
    //   { type: 'predictions', summary: { n, clock, sort, report, steps,
    //     scores, mistakes }, run }: a report's predictions ended, once for
    //     each step kind asked in;
    //   { type: 'shown', mode, asking }: the mode shown ('watch' or
    //     'predict') and whether a question is open, when either changes.
    // run is { n, clock (null where the page did not make the run), sort,
    // reports, list (the report's incoming list's digest) }.
    function tellLesson(event) {
        try {
            globalThis.onLessonEvent?.(event);
        } catch (caught) {
            console.error(caught);
        }
    }

    function shownOf(view) {
        return { mode: view.mode, asking: Boolean(view.predict.question) };
    }

    function tellShown(view) {
        const shown = shownOf(view);
        if (!shownTold || shownTold.mode !== shown.mode || shownTold.asking !== shown.asking) {
            shownTold = shown;
            tellLesson({ type: 'shown', ...shown });
        }
    }

    // ---- Play: the session counts the stages, the page gives it frames ----

    function schedulePlay() {
        if (session.playing && !frame) {
            frame = requestAnimationFrame(tick);
        } else if (!session.playing && frame) {
            cancelAnimationFrame(frame);
            frame = 0;
        }
    }

    function tick(time) {
        frame = 0;
        send({ type: 'tick', time, speed: Number(ui.speed.value) });
    }

    // ---- Loading ----

    function size(bytes) {
        return bytes < 1e6 ? (bytes / 1e3).toFixed(1) + ' kB' : (bytes / 1e6).toFixed(1) + ' MB';
    }

    // Every load begins here: a file read, or a stream of text pushed in
    // pieces. A new load abandons the one before it.
    function beginLoad(clock) {
        const token = ++load;
        stream = null;
        send({ type: 'load', clock });
        return token;
    }

    function finishLoad(result, name, bytes, start, stopped) {
        const elapsed = performance.now() - start;
        ui.progressBox.hidden = true;
        document.documentElement.dataset.loadMs = elapsed.toFixed(0);
        send({ type: 'loaded', result, name, bytes, elapsed, stopped });
    }

    // A report read whole while the rest of the load is still to come.
    function reportRead(token, run) {
        if (token === load) {
            send({ type: 'report-read', run });
        }
    }

    // A streamed load: begin with a name, push text in pieces of any size,
    // end it. A run made in the page comes this way, and names its clock
    // value, which predict mode's results carry.
    function beginStream(name) {
        const clock = /\(clock value (\d+)\)$/.exec(name);
        const token = beginLoad(clock ? Number(clock[1]) : null);
        const onReport = (report, run) => reportRead(token, run);
        stream = { token, name, parser: RunParser.createParser({ onReport }), start: performance.now(), characters: 0 };
        return token;
    }

    // Returns false once more text cannot change the outcome.
    function pushText(text) {
        if (!stream || stream.parser.done) {
            return false;
        }
        stream.characters += text.length;
        stream.parser.push(text);
        return !stream.parser.done;
    }

    // `outcome` is 'complete', or 'stopped' for a run ended before its end.
    function endStream(outcome) {
        const ended = stream;
        if (!ended) {
            return null;
        }
        stream = null;
        const result = ended.parser.end();
        finishLoad(result, ended.name, ended.characters, ended.start, outcome === 'stopped');
        return result;
    }

    // The same as a handle that stops working once another load begins.
    function startStream(name) {
        const token = beginStream(name);
        const current = () => stream && stream.token === token;
        return {
            push: (text) => current() && pushText(text instanceof Uint8Array ? text : String(text)),
            end: (outcome) => (current() ? endStream(outcome) : null),
        };
    }

    // A file, read through RunParser.parseStream. The page yields to
    // painting and input every 16 ms meanwhile, and a new load drops this
    // one. The progress of a stream is its source's to show (a run made in
    // the page shows its own); a file's is shown here, with a Stop.
    async function loadFile(blob, name) {
        const token = beginLoad(null);
        ui.progress.value = 0;
        ui.progressText.textContent = 'Reading ' + name + ' …';
        ui.progressBox.hidden = false;
        const start = performance.now();
        const total = blob.size;
        let lastYield = start;
        const between = async (bytes) => {
            if (performance.now() - lastYield < 16) {
                return true;
            }
            ui.progress.value = total > 0 ? bytes / total : 0;
            ui.progressText.textContent = 'Reading ' + name + ': ' + size(bytes) + ' of ' + size(total);
            await yieldToPage();
            lastYield = performance.now();
            return token === load;
        };
        const onReport = (report, run) => reportRead(token, run);
        const result = await RunParser.parseStream(blob.stream(), between, { onReport });
        if (result !== null && token === load) {
            finishLoad(result, name, total, start, false);
        }
    }

    // ---- Links and keys ----

    // "Link to this run" (runner.js) carries predict mode and the step kind
    // while predict mode is on; runner.js calls this once it sets the link.
    function markLink() {
        const href = ui.runLink ? ui.runLink.getAttribute('href') : '';
        if (!href) {
            return;
        }
        const wanted = session.linkQuery(href);
        if (wanted !== href) {
            ui.runLink.setAttribute('href', wanted);
        }
    }

    // A text field, a select and the slider keep their keys for themselves;
    // a pass's row of buttons and a line of a pass put in order are told
    // apart (session.js's key).
    function keyTarget(target) {
        const tag = target && target.tagName;
        if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || (target && target.isContentEditable)) {
            return 'field';
        }
        if (target && target.closest && target.closest('#pass-bars')) {
            return 'pass-bar';
        }
        if (target && target.closest && target.closest('#code-lines li')) {
            return 'code-line';
        }
        return tag === 'BUTTON' ? 'button' : 'other';
    }

    let spaceTaken = false; // whether the session took the last space pressed

    function onKey(event) {
        const { key, altKey, ctrlKey, metaKey, repeat } = event;
        const target = keyTarget(event.target);
        const line = target === 'code-line' ? Number(event.target.closest('li').dataset.line) : undefined;
        const outcome = send({ type: 'key', key, altKey, ctrlKey, metaKey, repeat, target, line });
        // On a button, space would also click it.
        if (outcome.taken) {
            event.preventDefault();
        }
        if (key === ' ') {
            spaceTaken = outcome.taken;
        }
    }

    // Chromium clicks a button on space unless the press is taken; other
    // browsers click on the release, so that is taken too. A space the
    // session left (the shortcuts off) clicks as anywhere else.
    function onKeyUp(event) {
        if (event.key === ' ' && keyTarget(event.target) === 'button' && spaceTaken) {
            event.preventDefault();
        }
    }

    // Y, N and space on or off (#shortcuts), kept in the browser's storage;
    // where the browser refuses storage, the choice holds for this page.
    const SHORTCUTS_KEY = 'bubblesort-shortcuts';

    function storedShortcuts() {
        try {
            return localStorage.getItem(SHORTCUTS_KEY) !== 'off';
        } catch {
            return true;
        }
    }

    function storeShortcuts(on) {
        try {
            localStorage.setItem(SHORTCUTS_KEY, on ? 'on' : 'off');
        } catch {
            // kept for this page alone
        }
    }

    // The keys' names on the controls go with the keys: off, the page no
    // longer tells of keys that do nothing.
    function showShortcuts(on) {
        document.body.dataset.shortcuts = on ? 'on' : 'off';
        ui.play.title = on ? 'Play or pause (space)' : 'Play or pause';
    }

    function takeShortcuts() {
        const box = $('shortcuts');
        box.checked = storedShortcuts();
        send({ type: 'shortcuts', on: box.checked });
        showShortcuts(box.checked);
        box.addEventListener('change', () => {
            storeShortcuts(box.checked);
            send({ type: 'shortcuts', on: box.checked });
            showShortcuts(box.checked);
        });
    }

    // Play at its slowest where the system asks for less motion, as the
    // page opens and when the system's setting turns so.
    function takeMotion() {
        const lessMotion = matchMedia('(prefers-reduced-motion: reduce)');
        const slowest = () => {
            const offered = Array.from(ui.speed.options, (option) => Number(option.value));
            ui.speed.value = String(Session.startSpeed(offered, Number(ui.speed.value), lessMotion.matches));
        };
        slowest();
        lessMotion.addEventListener('change', slowest);
    }

    function exampleText() {
        return $('example-run').textContent.replace(/^\r?\n/, '');
    }

    // A learner's source comes by its name beside the run; it is read as
    // text for the code panel only, and kept nowhere else.
    function useSource(found) {
        CodePanel.useSource(found);
        send({ type: 'source', code: found });
    }

    const isSource = (file) => /\.(cpp|cc|cxx|h|hpp)$/i.test(file.name);

    function useSourceFile(file) {
        if (file.size > LearnerCode.LARGEST_SOURCE) {
            useSource(LearnerCode.read(null));
            return;
        }
        file.text().then((text) => useSource(LearnerCode.read(text)));
    }

    // The files opened or dropped at once: a run, and its source if one came.
    function openFiles(files) {
        const all = Array.from(files || []);
        const source = all.find(isSource);
        const run = all.find((file) => !isSource(file));
        if (source) {
            useSourceFile(source);
        } else if (run) {
            // A run opened alone is not the earlier source's: only pasted code stays.
            usePastedSource();
        }
        if (run) {
            loadFile(run, run.name);
        }
        return Boolean(run);
    }

    ui.file.addEventListener('change', () => openFiles(ui.file.files));
    function usePastedSource() {
        const text = $('source-text').value;
        useSource(text.trim() ? LearnerCode.read(text) : null);
    }
    $('source-text').addEventListener('input', usePastedSource);
    // The file picker names only a file it loaded itself.
    ui.pasteLoad.addEventListener('click', () => {
        ui.file.value = '';
        loadFile(new Blob([ui.paste.value]), 'The pasted text');
    });
    ui.example.addEventListener('click', () => {
        ui.file.value = '';
        loadFile(new Blob([exampleText()]), 'The example run');
    });
    // Stop, shown while a file is read: the rest is left unread.
    ui.cancel.addEventListener('click', () => {
        load++;
        ui.progressBox.hidden = true;
        send({ type: 'cancel' });
    });

    // Drops anywhere on the page; the browser would otherwise open the file.
    let dragDepth = 0;
    document.addEventListener('dragenter', (event) => {
        event.preventDefault();
        dragDepth++;
        ui.drop.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => {
        dragDepth = Math.max(0, dragDepth - 1);
        if (dragDepth === 0) {
            ui.drop.classList.remove('dragging');
        }
    });
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', (event) => {
        event.preventDefault();
        dragDepth = 0;
        ui.drop.classList.remove('dragging');
        if (event.dataTransfer && openFiles(event.dataTransfer.files)) {
            ui.file.value = '';
        }
    });

    ui.report.addEventListener('change', () => send({ type: 'report', key: ui.report.value }));
    ui.mode.addEventListener('change', () => send({ type: 'mode', mode: ui.mode.value }));
    ui.steps.addEventListener('change', () => send({ type: 'steps', kind: ui.steps.value }));
    ui.stage.addEventListener('input', () => send({ type: 'slider', stage: Number(ui.stage.value) }));
    ui.first.addEventListener('click', () => send({ type: 'first' }));
    ui.prevPass.addEventListener('click', () => send({ type: 'pass', direction: -1 }));
    ui.prev.addEventListener('click', () => send({ type: 'step', by: -1 }));
    ui.next.addEventListener('click', () => send({ type: 'step', by: 1 }));
    ui.nextPass.addEventListener('click', () => send({ type: 'pass', direction: 1 }));
    ui.last.addEventListener('click', () => send({ type: 'last' }));
    ui.play.addEventListener('click', () => send({ type: 'play' }));
    document.addEventListener('keydown', onKey);
    document.addEventListener('keyup', onKeyUp);

    if (typeof ResizeObserver === 'function') {
        new ResizeObserver(() => {
            if (session.shown) {
                runView.forget();
                runView.draw(session.view());
            }
        }).observe(ui.chart);
    }

    takeShortcuts();
    takeMotion();
    QuestionView.init({
        answer: (value) => send({ type: 'answer', value }),
        show: () => send({ type: 'show' }),
        undo: () => send({ type: 'undo' }),
        mistake: (entry) => send({ type: 'mistake', entry }),
    });
    HandView.init({
        exchange: (place) => send({ type: 'exchange', place }),
        move: (line, how) => send({ type: 'move', line, how }),
    });
    runView.draw(session.view());
    // shown(): the mode shown and whether a question is open, for a hook
    // set after the page started.
    const shown = () => shownOf(session.view());
    globalThis.bubblesortViewer = { beginStream, pushText, endStream, startStream, markLink, shown };
})();
