// The growth view: runs the program in the page's worker for N = 1, 2, 4, ...
// up to a largest N, as the growth lab does, and shows the program's two
// questions first, with a verdict on every answer, then a row per run, the
// figures and the notes under them, and log-log charts (growth-chart.js draws
// them). Each run's output only streams
// past: a row keeps its summary counts, and a run of N = 4096 prints 290 MB.
// Only on the site that has the program (runner.js sets bubblesortRunner).
(function () {
    'use strict';

    const Figures = globalThis.GrowthFigures;
    const Chart = globalThis.GrowthChart;
    const runner = globalThis.bubblesortRunner;
    const $ = (id) => document.getElementById(id);
    const section = $('growth');
    if (!section || !runner || !Figures || !Chart) {
        return;
    }

    // What the notes call the field the lab calls --max.
    const MAX_NAME = 'largest N';
    const ANSWERS_AFTER = 'after';

    const ui = {
        tabs: $('view-tabs'),
        runTab: $('tab-run'),
        growthTab: $('tab-growth'),
        form: $('growth-form'),
        max: $('growth-max'),
        clock: $('growth-clock'),
        answersAfter: $('growth-answers-after'),
        start: $('growth-start'),
        stop: $('growth-stop'),
        progressBox: $('growth-progress-box'),
        progress: $('growth-progress'),
        progressText: $('growth-progress-text'),
        used: $('growth-used'),
        link: $('growth-link'),
        linkWarning: $('run-link-warning'),
        message: $('growth-message'),
        tableBody: $('growth-table').tBodies[0],
        doubling: $('growth-doubling'),
        figuresBody: $('growth-figures').tBodies[0],
        chart: $('growth-chart'),
        timeChart: $('growth-time-chart'),
        legend: $('growth-legend'),
        notes: $('growth-notes'),
        questions: $('growth-questions'),
        // The words that name the guides, held back with them.
        guideWords: section.querySelectorAll('.growth-guide-words'),
    };

    let series = null; // the series shown, under way or ended
    const answers = {}; // count key -> the choice made, '' for none

    function say(text, kind) {
        ui.message.textContent = text;
        ui.message.className = kind || '';
    }

    function setState(name) {
        section.dataset.state = name;
        const running = name === 'running';
        ui.stop.hidden = !running;
        ui.stop.disabled = !running;
        ui.progressBox.hidden = !running;
        ui.start.disabled = running;
    }

    // ---- Tabs: the single run, or the growth view ----

    function showTab(name) {
        const growth = name === 'growth';
        document.querySelector('main').dataset.tab = growth ? 'growth' : 'run';
        section.hidden = !growth;
        ui.growthTab.setAttribute('aria-selected', String(growth));
        ui.runTab.setAttribute('aria-selected', String(!growth));
        ui.growthTab.tabIndex = growth ? 0 : -1;
        ui.runTab.tabIndex = growth ? -1 : 0;
        placeLinkWarning(growth);
    }

    // The single run's link warning (runner.js) stands beside the link the
    // tab shows: a growth link, too, may be one no student can open.
    function placeLinkWarning(growth) {
        const warning = ui.linkWarning;
        if (!warning) {
            return;
        }
        if (growth) {
            ui.link.after(warning);
            warning.hidden = !globalThis.Shared.localOnly(location.href);
        } else {
            $('run-link').after(warning);
        }
    }

    function onTabKey(event) {
        const order = [ui.runTab, ui.growthTab];
        const at = order.indexOf(event.target);
        const to = { ArrowLeft: at - 1, ArrowRight: at + 1, Home: 0, End: order.length - 1 }[event.key];
        if (at < 0 || to === undefined) {
            return;
        }
        // The single run's viewer takes arrows on a button for its own steps.
        event.preventDefault();
        event.stopPropagation();
        const tab = order[(to + order.length) % order.length];
        tab.focus();
        tab.click();
    }

    // ---- The series ----

    function weight(n) {
        return Math.max(1, n * n); // what a run prints grows with N²
    }

    function showProgress(current) {
        const { sizes, index } = series;
        const done = sizes.slice(0, index).reduce((sum, n) => sum + weight(n), 0);
        const passesInAll = current.n > 1 ? 3 * (current.n - 1) : 0;
        const part = passesInAll ? Math.min(1, current.reader.passes / passesInAll) : 0;
        ui.progress.max = sizes.reduce((sum, n) => sum + weight(n), 0);
        ui.progress.value = done + part * weight(current.n);
        ui.progressText.dataset.n = String(current.n);
        ui.progressText.textContent = 'Running N = ' + current.n + ', run ' + (index + 1) + ' of ' + sizes.length +
            (passesInAll ? ': ' + current.reader.passes + ' of ' + passesInAll + ' passes' : '');
    }

    function endRun(current) {
        if (current.worker) {
            current.worker.terminate();
            current.worker = null;
        }
    }

    function fail(text) {
        if (series.current) {
            endRun(series.current);
            series.current = null;
        }
        say(text, 'error');
        setState('error');
        render();
    }

    function onExit(current, status) {
        const seconds = (performance.now() - current.started) / 1000;
        if (status !== 0) {
            fail('The run at N = ' + current.n + ' ended with exit status ' + status +
                (current.stderr ? ', writing: ' + current.stderr.trim() : '') + '. The series stops there.');
            return;
        }
        let row;
        try {
            row = current.reader.end();
        } catch (caught) {
            fail('The series stops: ' + caught.message + '.');
            return;
        }
        row.seconds = seconds;
        series.rows.push(row);
        series.index++;
        addTableRow(row);
        render();
        nextRun();
    }

    function onMessage(current, data) {
        if (series.current !== current) {
            return; // stopped meanwhile
        }
        if (data.type === 'stdout') {
            current.reader.push(data.bytes);
            showProgress(current);
        } else if (data.type === 'stderr') {
            current.stderr += new TextDecoder().decode(data.bytes);
        } else if (data.type === 'exit') {
            onExit(current, data.status);
        } else if (data.type === 'failed') {
            fail('The run at N = ' + current.n + ' failed: ' + data.message);
        }
    }

    function nextRun() {
        const previous = series.current;
        if (series.index === series.sizes.length) {
            endRun(previous);
            series.current = null;
            say('');
            setState('done');
            return;
        }
        const n = series.sizes[series.index];
        // One worker for the whole series: starting one took most of a small run's time.
        const worker = previous ? previous.worker : runner.startWorker();
        const current = { n, reader: Figures.createReader(n), stderr: '', worker, started: 0 };
        series.current = current;
        current.worker.onmessage = (event) => onMessage(current, event.data);
        current.worker.onerror = (event) => {
            event.preventDefault();
            if (series.current === current) {
                fail('The run at N = ' + n + ' failed: ' + (event.message || 'the worker stopped'));
            }
        };
        showProgress(current);
        current.started = performance.now();
        current.worker.postMessage({ wasm: series.wasm, input: new TextEncoder().encode(n + '\n'), clock: series.clock });
    }

    function linkOf(largest, clock, holdBack) {
        return '?growth=' + largest + '&clock=' + clock + (holdBack ? '&answers=' + ANSWERS_AFTER : '');
    }

    function showUsed() {
        ui.used.textContent = 'N = 1 to ' + series.largest + ', clock value used for every run: ' + series.clock + '. ';
        ui.used.dataset.clock = String(series.clock);
        ui.used.dataset.max = String(series.largest);
        ui.link.href = linkOf(series.largest, series.clock, series.holdBack);
        ui.link.textContent = 'Link to this series';
        ui.used.append(ui.link);
        placeLinkWarning(true);
        ui.used.hidden = false;
    }

    async function startSeries() {
        stopSeries(true);
        const largest = Figures.parseLargest(ui.max.value);
        if (largest === null) {
            say('The largest N must be a whole number from ' + Figures.SMALLEST_MAX + ' to ' + Figures.LARGEST_MAX +
                ' (empty for ' + Figures.DEFAULT_MAX + ').', 'error');
            setState('refused');
            return;
        }
        const clock = runner.clockValue(ui.clock.value);
        if (clock === null) {
            say('The clock value must be ' + globalThis.Shared.CLOCK_RULE + ', or empty for now.', 'error');
            setState('refused');
            return;
        }
        runner.stop(); // one program at a time: a single run under way ends
        const mine = { largest, clock, holdBack: ui.answersAfter.checked, sizes: Figures.sizes(largest), index: 0,
            rows: [], current: null, wasm: null };
        series = mine;
        ui.tableBody.replaceChildren();
        say('');
        showUsed();
        setState('running');
        render();
        ui.progressText.textContent = 'Starting the program …';
        try {
            mine.wasm = await runner.compiledProgram();
        } catch (caught) {
            if (series === mine) {
                fail('The program could not be compiled (' + caught.message + ').');
            }
            return;
        }
        if (series === mine && section.dataset.state === 'running') {
            nextRun();
        }
    }

    // Ends the series under way, keeping its rows; `quietly` when another
    // takes its place.
    function stopSeries(quietly) {
        if (!series || section.dataset.state !== 'running') {
            return;
        }
        const current = series.current;
        if (current) {
            endRun(current);
        }
        series.current = null;
        setState('stopped');
        if (!quietly) {
            const rows = series.rows;
            const at = current ? current.n : series.sizes[series.index];
            say('Stopped the series during the run at N = ' + at + (rows.length ? '; the table holds the runs up to N = ' +
                rows[rows.length - 1].n : '') + '.', 'info');
        }
        render();
    }

    // ---- What is shown ----

    function cell(row, text, className) {
        const td = document.createElement('td');
        td.textContent = String(text);
        if (className) {
            td.className = className;
        }
        row.append(td);
        return td;
    }

    function addTableRow(row) {
        const n = row.n;
        const tr = document.createElement('tr');
        tr.dataset.n = String(n);
        const triple = (kind) => globalThis.Shared.REPORTS.map((report) => row[report.key + '-' + kind]);
        tr.dataset.compares = triple('compares').join(',');
        tr.dataset.swaps = triple('swaps').join(',');
        const head = document.createElement('th');
        head.scope = 'row';
        head.textContent = String(n);
        tr.append(head);
        cell(tr, (n - 1) * (n - 1), 'guide-compares');
        triple('compares').forEach((value) => cell(tr, value));
        cell(tr, (n * (n - 1)) / 2, 'guide-swaps');
        triple('swaps').forEach((value) => cell(tr, value));
        cell(tr, Figures.fixed(row.seconds, 4));
        ui.tableBody.append(tr);
    }

    // Under answers=after, a count's figures wait for its three answers, and
    // the guides for all six.
    function holds() {
        return Figures.heldBack(Boolean(series && series.holdBack), answers);
    }

    function renderHolds() {
        const held = holds();
        const groupHeads = ui.tableBody.parentElement.tHead.rows[0].querySelectorAll('th[scope="colgroup"]');
        Figures.KINDS.forEach((kind, index) => {
            const hold = held.kinds.includes(kind);
            groupHeads[index].colSpan = hold ? 3 : 4; // the reports, and the reference column unless held
            for (const element of section.querySelectorAll('.guide-' + kind + ', [data-kind="' + kind + '"] .held')) {
                element.hidden = hold;
            }
            for (const note of ui.notes.querySelectorAll('[data-about="' + kind + '"]')) {
                note.hidden = hold;
            }
        });
        for (const words of ui.guideWords) {
            words.hidden = held.guides;
        }
        // The time's notes read it against N², as the guides do.
        for (const note of ui.notes.querySelectorAll('[data-about="time"]')) {
            note.hidden = held.guides;
        }
        section.dataset.held = held.kinds.join(' ');
    }

    function renderFigures(rows) {
        const last = Figures.lastDoubling(rows);
        ui.doubling.textContent = last === null ? '-' : last / 2 + ' to ' + last;
        const fitted = rows.length ? Figures.figures(rows) : null;
        for (const tr of ui.figuresBody.rows) {
            const figure = fitted ? fitted[tr.dataset.fit] : { factor: null, fit: null };
            tr.dataset.factor = figure.factor === null ? '' : String(figure.factor);
            tr.dataset.k = figure.fit ? String(figure.fit.k) : '';
            tr.dataset.c = figure.fit ? String(figure.fit.c) : '';
            const texts = Figures.figureTexts(figure);
            tr.cells[1].textContent = texts.factor;
            tr.cells[2].textContent = texts.k;
            tr.cells[3].textContent = texts.c;
        }
    }

    function renderNotes(rows) {
        ui.notes.replaceChildren(...Figures.notes(rows, MAX_NAME).map((note) => {
            const li = document.createElement('li');
            li.dataset.about = note.about;
            li.textContent = note.text;
            return li;
        }));
    }

    function renderVerdicts(rows) {
        const verdicts = [];
        for (const count of Figures.COUNTS) {
            const box = ui.questions.querySelector('[data-verdict="' + count.key + '"]');
            const choice = answers[count.key];
            const found = choice ? Figures.verdict(rows, count.key, choice) : null;
            if (found) {
                box.dataset.correct = String(found.correct);
                box.textContent = found.text;
                verdicts.push({ report: count.report, count: count.kind, choice, verdict: found.correct ? 'right' : 'wrong' });
            } else {
                delete box.dataset.correct;
                box.textContent = choice ? 'The runs so far cannot tell: the figures need runs at two N of ' +
                    Figures.FIT_FROM + ' or more (' + MAX_NAME + ' ' + 2 * Figures.FIT_FROM + ' or more).' : '';
            }
        }
        tellAnswered(verdicts);
    }

    // The page's hook hears once of a series whose every run has ended and
    // whose six questions all have a verdict (class-view.js sends it on).
    function tellAnswered(verdicts) {
        if (!series || series.told || series.rows.length !== series.sizes.length || verdicts.length !== Figures.COUNTS.length) {
            return;
        }
        series.told = true;
        try {
            globalThis.onGrowthAnswered?.({ largest: series.largest, clock: series.clock, questions: verdicts });
        } catch (caught) {
            console.error(caught);
        }
    }

    function render() {
        const rows = series ? series.rows : [];
        renderFigures(rows);
        renderNotes(rows);
        renderVerdicts(rows);
        const xHigh = Math.max(2, series ? series.largest : Figures.DEFAULT_MAX);
        Chart.drawCounts(ui.chart, ui.legend, rows, xHigh, !holds().guides);
        Chart.drawTimes(ui.timeChart, rows, xHigh, !holds().guides);
        renderHolds();
    }

    // ---- The figures' table and the questions ----

    function buildFiguresTable() {
        for (const key of Figures.FIGURE_KEYS) {
            const count = Figures.COUNTS.find((c) => c.key === key);
            const tr = document.createElement('tr');
            tr.dataset.fit = key;
            if (count) {
                tr.dataset.kind = count.kind;
            }
            const head = document.createElement('th');
            head.scope = 'row';
            head.textContent = count ? count.name : key;
            tr.append(head);
            cell(tr, '-', 'held');
            cell(tr, '-', 'held');
            cell(tr, '-', 'held');
            ui.figuresBody.append(tr);
        }
    }

    function buildQuestions() {
        for (const kind of Figures.KINDS) {
            const group = document.createElement('fieldset');
            group.dataset.kind = kind;
            const legend = document.createElement('legend');
            legend.textContent = 'What behavior in terms of N does your # of ' + kind + ' imply????';
            group.append(legend);
            for (const count of Figures.COUNTS.filter((c) => c.kind === kind)) {
                const report = globalThis.Shared.REPORTS.find((r) => r.key === count.report);
                const label = document.createElement('label');
                label.textContent = report.title + ' ';
                const select = document.createElement('select');
                select.dataset.question = count.key;
                select.append(new Option('choose …', ''));
                for (const choice of Figures.CHOICES) {
                    select.append(new Option(choice.label, choice.value));
                }
                select.addEventListener('change', () => {
                    answers[count.key] = select.value;
                    render();
                });
                label.append(select);
                const verdict = document.createElement('p');
                verdict.className = 'verdict';
                verdict.dataset.verdict = count.key;
                verdict.setAttribute('aria-live', 'polite');
                group.append(label, verdict);
                answers[count.key] = '';
            }
            ui.questions.append(group);
        }
    }

    // ---- Wiring ----

    function fromAddress() {
        const params = new URLSearchParams(location.search);
        if (!params.has('growth')) {
            return;
        }
        showTab('growth');
        ui.max.value = params.get('growth');
        ui.clock.value = params.get('clock') || '';
        ui.answersAfter.checked = params.get('answers') === ANSWERS_AFTER;
        startSeries();
    }

    buildFiguresTable();
    buildQuestions();
    ui.runTab.addEventListener('click', () => showTab('run'));
    ui.growthTab.addEventListener('click', () => showTab('growth'));
    ui.tabs.addEventListener('keydown', onTabKey);
    ui.form.addEventListener('submit', (event) => {
        event.preventDefault();
        startSeries();
    });
    ui.stop.addEventListener('click', () => stopSeries(false));
    // A single run takes the program's place.
    const runForm = $('run');
    if (runForm) {
        runForm.addEventListener('submit', () => stopSeries(false));
    }
    // The single run's viewer takes the keys of the page for its steps.
    for (const type of ['keydown', 'keyup']) {
        section.addEventListener(type, (event) => event.stopPropagation());
    }
    ui.tabs.hidden = false;
    setState('idle');
    showTab('run');
    render();
    fromAddress();
})();
