// The page: loads a run, then shows one stage of one report at a time.
(function () {
    'use strict';

    const Parser = globalThis.RunParser;
    const Chart = globalThis.Chart;
    const $ = (id) => document.getElementById(id);

    const ui = {
        file: $('file'),
        drop: $('drop'),
        paste: $('paste'),
        pasteLoad: $('paste-load'),
        example: $('example'),
        progressBox: $('progress-box'),
        progress: $('progress'),
        progressText: $('progress-text'),
        cancel: $('cancel'),
        message: $('message'),
        view: $('view'),
        report: $('report'),
        stage: $('stage'),
        stageName: $('stage-name'),
        first: $('first'),
        prev: $('prev'),
        play: $('play'),
        next: $('next'),
        last: $('last'),
        speed: $('speed'),
        chart: $('chart'),
        figuresTitle: $('figures-title'),
        counts: $('counts'),
        added: $('added'),
        refCompares: $('ref-compares'),
        refSwaps: $('ref-swaps'),
        totals: $('totals'),
        stageText: $('stage-text'),
        listText: $('list-text'),
    };

    const state = {
        run: null,
        report: null,
        range: { low: 0, high: 0 },
        stage: 0,
        playing: false,
        frame: 0,
        lastTime: 0,
        carry: 0,
        load: 0, // bumped by every new load, so a stale one stops
    };

    function setState(name) {
        document.body.dataset.state = name;
    }

    function say(text, kind) {
        ui.message.textContent = text;
        ui.message.className = kind || '';
    }

    function size(bytes) {
        if (bytes < 1e6) {
            return (bytes / 1e3).toFixed(1) + ' kB';
        }
        return (bytes / 1e6).toFixed(1) + ' MB';
    }

    // Lets the page paint and take input between pieces of a long read. A
    // message is a new task; scheduler.yield() resumes ahead of painting and
    // left 133 ms without a frame while reading N = 3000, this 50 ms.
    function yieldToPage() {
        return new Promise((resolve) => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => resolve();
            channel.port2.postMessage(null);
        });
    }

    class Cancelled extends Error {}

    async function load(blob, name) {
        const token = ++state.load;
        pause();
        state.run = null;
        state.report = null;
        ui.view.hidden = true;
        ui.chart.dataset.values = '';
        ui.chart.dataset.stage = '';
        say('');
        setState('loading');
        const total = blob.size;
        ui.progress.value = 0;
        ui.progressText.textContent = 'Reading ' + name + ' …';
        ui.progressBox.hidden = false;
        const start = performance.now();
        let lastYield = start;
        let result;
        try {
            result = await Parser.parseStream(blob.stream(), (bytes) => {
                if (token !== state.load) {
                    throw new Cancelled();
                }
                const now = performance.now();
                if (now - lastYield < 16) {
                    return null;
                }
                ui.progress.value = total > 0 ? bytes / total : 0;
                ui.progressText.textContent = 'Reading ' + name + ': ' + size(bytes) + ' of ' + size(total);
                lastYield = now;
                return yieldToPage();
            });
        } catch (caught) {
            result = { ok: false, error: { message: 'The run could not be read: ' + caught.message } };
        }
        if (token !== state.load) {
            return;
        }
        const elapsed = performance.now() - start;
        ui.progressBox.hidden = true;
        document.documentElement.dataset.loadMs = elapsed.toFixed(0);
        show(result, name, total, elapsed);
    }

    function show(result, name, bytes, elapsed) {
        if (!result.ok) {
            say(name + ': ' + result.error.message, 'error');
            setState('error');
            return;
        }
        const run = result.run;
        if (run.reports.length === 0) {
            say(name + ': ' + run.stop.message + '. It stops before any list, so there is nothing to show.', 'error');
            setState('error');
            return;
        }
        state.run = run;
        let text = name + ': N = ' + run.n + ', ' + size(bytes) + ', read in ' + formatTime(elapsed) + '.';
        if (run.stop) {
            text += ' ' + run.stop.message + '. Shown are the complete passes: ' +
                run.reports.map((r) => r.title + ' ' + describePasses(r)).join('; ') + '.';
        }
        say(text, run.stop ? 'warning' : 'info');
        ui.report.textContent = '';
        for (const report of run.reports) {
            const option = document.createElement('option');
            option.value = report.key;
            option.textContent = report.title;
            ui.report.append(option);
        }
        ui.refCompares.textContent = run.reference.minusOneSquared;
        ui.refSwaps.textContent = run.reference.half;
        ui.view.hidden = false;
        chooseReport(run.reports[0].key, 0);
        setState('ready');
    }

    function formatTime(ms) {
        return ms < 1000 ? ms.toFixed(0) + ' ms' : (ms / 1000).toFixed(2) + ' s';
    }

    function describePasses(report) {
        const done = report.passesDone;
        if (done === report.passes) {
            return report.passes === 1 ? 'its one pass' : 'all ' + report.passes + ' passes';
        }
        if (done === 0) {
            return 'only the incoming list';
        }
        return done === 1 ? 'pass 0' : 'passes 0 to ' + (done - 1);
    }

    function chooseReport(key, stage) {
        const report = state.run.reports.find((r) => r.key === key) || state.run.reports[0];
        state.report = report;
        ui.report.value = report.key;
        // One scale for every stage of the report.
        let low = 0;
        let high = 0;
        const values = report.values;
        const used = report.stageCount * report.count;
        for (let k = 0; k < used; k++) {
            const v = values[k];
            if (v < low) {
                low = v;
            }
            if (v > high) {
                high = v;
            }
        }
        state.range = { low, high };
        ui.stage.max = String(report.stageCount - 1);
        ui.figuresTitle.textContent = report.title + ' N = ' + report.n;
        ui.totals.textContent = report.summary
            ? 'compares = ' + report.summary.compares + ', swaps = ' + report.summary.swaps
            : 'not in this run: it stops before the end of this report';
        goTo(stage);
    }

    function goTo(stage) {
        const report = state.report;
        if (!report) {
            return;
        }
        state.stage = Math.max(0, Math.min(report.stageCount - 1, Math.round(stage) || 0));
        render();
    }

    function stageWords(report, k) {
        const name = Parser.stageName(report, k);
        if (name === 'incoming') {
            return 'the incoming list';
        }
        if (name === 'sorted') {
            return 'the sorted list';
        }
        return 'after pass ' + name + ' (of passes 0 to ' + (report.passes - 1) + ')';
    }

    function render() {
        const report = state.report;
        const k = state.stage;
        const count = report.count;
        const values = Parser.stageValues(report, k);
        const previous = k > 0 ? Parser.stageValues(report, k - 1) : null;
        const name = Parser.stageName(report, k);
        let settledFrom = count;
        if (name === 'sorted') {
            settledFrom = 0;
        } else if (name !== 'incoming') {
            settledFrom = count - (Number(name) + 1);
        }
        Chart.drawStage(ui.chart, values, previous, settledFrom, state.range.low, state.range.high);

        const list = values.join(', ');
        ui.chart.dataset.values = values.join(',');
        ui.chart.dataset.stage = name;
        ui.chart.setAttribute('aria-label', report.title + ' ' + stageWords(report, k) + ': ' + (count === 0 ? 'no values' : count + ' bars'));

        const compares = report.compares[k];
        const swaps = report.swaps[k];
        ui.counts.textContent = 'compares = ' + compares + ', swaps = ' + swaps;
        ui.counts.dataset.compares = String(compares);
        ui.counts.dataset.swaps = String(swaps);
        if (name === 'incoming') {
            ui.added.textContent = 'nothing yet: the list before the first pass';
        } else if (name === 'sorted') {
            ui.added.textContent = 'nothing: the sorted list is the list after the last pass';
        } else {
            const exchanges = swaps - report.swaps[k - 1];
            ui.added.textContent = 'N-1 = ' + (count - 1) + ' compares and ' + exchanges + (exchanges === 1 ? ' exchange' : ' exchanges');
        }

        ui.stage.value = String(k);
        ui.stageName.textContent = stageWords(report, k);
        ui.stageText.textContent = report.title + ' ' + stageWords(report, k) + ': compares = ' + compares + ', swaps = ' + swaps;
        ui.listText.value = list;
        const atStart = k === 0;
        const atEnd = k === report.stageCount - 1;
        ui.first.disabled = atStart;
        ui.prev.disabled = atStart;
        ui.next.disabled = atEnd;
        ui.last.disabled = atEnd;
    }

    function step(by) {
        pause();
        goTo(state.stage + by);
    }

    function play() {
        const report = state.report;
        if (!report || report.stageCount < 2) {
            return;
        }
        if (state.stage >= report.stageCount - 1) {
            goTo(0);
        }
        state.playing = true;
        state.lastTime = 0;
        state.carry = 0;
        ui.play.textContent = 'Pause';
        ui.play.setAttribute('aria-pressed', 'true');
        // Reading out every stage while playing would drown the reader.
        ui.stageText.setAttribute('aria-live', 'off');
        state.frame = requestAnimationFrame(tick);
    }

    function pause() {
        if (state.frame) {
            cancelAnimationFrame(state.frame);
            state.frame = 0;
        }
        state.playing = false;
        ui.play.textContent = 'Play';
        ui.play.setAttribute('aria-pressed', 'false');
        ui.stageText.setAttribute('aria-live', 'polite');
    }

    function tick(time) {
        state.frame = 0;
        if (!state.playing || !state.report) {
            return;
        }
        if (state.lastTime) {
            // Elapsed time, not frames, sets the pace; a long frame skips
            // stages rather than slowing down.
            state.carry += ((time - state.lastTime) / 1000) * Number(ui.speed.value);
        } else {
            state.carry = 1;
        }
        state.lastTime = time;
        const steps = Math.floor(state.carry);
        if (steps > 0) {
            state.carry -= steps;
            goTo(state.stage + steps);
        }
        if (state.stage >= state.report.stageCount - 1) {
            pause();
            return;
        }
        state.frame = requestAnimationFrame(tick);
    }

    function togglePlay() {
        if (state.playing) {
            pause();
        } else {
            play();
        }
    }

    // Keys for the whole page, except where the focused control has a use
    // for them itself: the slider steps on arrows, a button takes space.
    function onKey(event) {
        if (!state.report || event.altKey || event.ctrlKey || event.metaKey) {
            return;
        }
        const target = event.target;
        const tag = target && target.tagName;
        if (tag === 'TEXTAREA' || tag === 'SELECT' || (target && target.isContentEditable)) {
            return;
        }
        if (tag === 'INPUT' && target.type !== 'range') {
            return;
        }
        const onSlider = tag === 'INPUT';
        switch (event.key) {
            case 'ArrowRight':
            case 'ArrowLeft':
            case 'Home':
            case 'End':
                if (onSlider) {
                    return; // the slider moves itself and reports it
                }
                event.preventDefault();
                if (event.key === 'ArrowRight') {
                    step(1);
                } else if (event.key === 'ArrowLeft') {
                    step(-1);
                } else if (event.key === 'Home') {
                    step(-state.stage);
                } else {
                    step(state.report.stageCount);
                }
                return;
            case ' ':
                if (tag === 'BUTTON') {
                    return;
                }
                event.preventDefault();
                togglePlay();
                return;
            default:
        }
    }

    function exampleText() {
        return $('example-run').textContent.replace(/^\r?\n/, '');
    }

    ui.file.addEventListener('change', () => {
        const file = ui.file.files && ui.file.files[0];
        if (file) {
            load(file, file.name);
        }
    });
    // The file picker names only a file it loaded itself.
    ui.pasteLoad.addEventListener('click', () => {
        ui.file.value = '';
        load(new Blob([ui.paste.value]), 'The pasted text');
    });
    ui.example.addEventListener('click', () => {
        ui.file.value = '';
        load(new Blob([exampleText()]), 'The example run');
    });
    ui.cancel.addEventListener('click', () => {
        state.load++;
        ui.progressBox.hidden = true;
        say('Stopped reading.', 'info');
        setState('idle');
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
        const file = event.dataTransfer && event.dataTransfer.files[0];
        if (file) {
            ui.file.value = '';
            load(file, file.name);
        }
    });

    ui.report.addEventListener('change', () => {
        pause();
        chooseReport(ui.report.value, state.stage);
    });
    ui.stage.addEventListener('input', () => {
        pause();
        goTo(Number(ui.stage.value));
    });
    ui.first.addEventListener('click', () => step(-state.stage));
    ui.prev.addEventListener('click', () => step(-1));
    ui.next.addEventListener('click', () => step(1));
    ui.last.addEventListener('click', () => step(state.report ? state.report.stageCount : 0));
    ui.play.addEventListener('click', togglePlay);
    document.addEventListener('keydown', onKey);

    if (typeof ResizeObserver === 'function') {
        new ResizeObserver(() => {
            if (state.report) {
                render();
            }
        }).observe(ui.chart);
    }

    setState('idle');
})();
