// Draws the session's view state (session.js) on the page: the message, the
// controls, the stage as bars with its counts and words, the figures, the
// sort's notes and predict mode's question and score. It decides nothing; it
// remembers what it drew last only to leave alone what has not changed,
// since laying the page out again costs more than the stage itself at
// N = 1000.
(function () {
    'use strict';

    const { Chart, QuestionView, HandView } = globalThis;
    const $ = (id) => document.getElementById(id);

    function create() {
        const ui = {
            message: $('message'),
            view: $('view'),
            report: $('report'),
            steps: $('steps'),
            stepsNote: $('steps-note'),
            mode: $('mode'),
            stage: $('stage'),
            stageName: $('stage-name'),
            first: $('first'),
            prevPass: $('prev-pass'),
            prev: $('prev'),
            play: $('play'),
            next: $('next'),
            nextPass: $('next-pass'),
            last: $('last'),
            speed: $('speed'),
            chart: $('chart'),
            figuresTitle: $('figures-title'),
            counts: $('counts'),
            addedTitle: $('added-title'),
            added: $('added'),
            refComparesFormula: $('ref-compares-formula'),
            refCompares: $('ref-compares'),
            refComparesWords: $('ref-compares-words'),
            refSwaps: $('ref-swaps'),
            refSwapsFormula: $('ref-swaps-formula'),
            refSwapsWords: $('ref-swaps-words'),
            totals: $('totals'),
            optimised: $('optimised'),
            optimisedList: $('optimised-list'),
            optimisedNote: $('optimised-note'),
            sortName: $('sort-name'),
            sortRelation: $('sort-relation'),
            runNotes: $('run-notes'),
            legendSettled: $('legend-settled'),
            comparesOption: document.querySelector('#steps option[value="compares"]'),
            stageText: $('stage-text'),
            listText: $('list-text'),
            predict: $('predict'),
            predictNote: $('predict-note'),
            predictScore: $('predict-score'),
            code: $('code'),
        };
        // What was drawn last, by part.
        const drawn = { reports: null, sort: null, figures: null, question: null, problem: '', feedback: undefined, score: null, steps: null, mode: null };

        function draw(view) {
            document.body.dataset.state = view.phase;
            drawMessage(view.message);
            drawModes(view);
            drawPlay(view.playing);
            ui.view.hidden = !view.shown;
            if (view.complete === null) {
                delete ui.view.dataset.complete;
            } else {
                ui.view.dataset.complete = view.complete;
            }
            if (!view.shown) {
                ui.chart.dataset.values = '';
                ui.chart.dataset.stage = '';
                drawPredict(view.predict, view.focus);
                return;
            }
            drawReports(view.reports, view.report);
            drawSort(view.sort);
            drawStage(view.stage);
            drawFigures(view.figures);
            drawControls(view);
            ui.code.hidden = view.codeHeld;
            drawPredict(view.predict, view.focus);
            if (view.focus === 'next' && !ui.next.disabled) {
                ui.next.focus({ preventScroll: true });
            }
        }

        // `refusal`: what no sort by exchanges of neighbours prints, named as
        // the parser names it; `line`: the number of the line it names.
        function drawMessage(message) {
            ui.message.textContent = message.text;
            ui.message.className = message.kind || '';
            ui.message.dataset.refusal = message.refusal || '';
            ui.message.dataset.line = message.line ? String(message.line) : '';
        }

        function drawModes(view) {
            if (drawn.steps !== view.steps) {
                drawn.steps = view.steps;
                document.body.dataset.steps = view.steps;
                const unit = view.steps === 'compares' ? 'compare' : 'stage';
                for (const option of ui.speed.options) {
                    option.textContent = globalThis.Shared.plural(Number(option.value), unit) + ' a second';
                }
            }
            // A script may have set the choices to what the run does not allow.
            ui.steps.value = view.steps;
            ui.mode.value = view.mode;
            if (drawn.mode !== view.mode) {
                drawn.mode = view.mode;
                document.body.dataset.mode = view.mode;
                ui.predict.hidden = view.mode !== 'predict';
                ui.predictScore.hidden = view.mode !== 'predict';
            }
        }

        function drawPlay(playing) {
            ui.play.textContent = playing ? 'Pause' : 'Play';
            ui.play.setAttribute('aria-pressed', String(playing));
            // Reading out every stage while playing would drown the reader.
            ui.stageText.setAttribute('aria-live', playing ? 'off' : 'polite');
        }

        // The choices rebuilt only when the reports offered change; a
        // report read meanwhile is enabled in place, as laying the page out
        // again cost a tenth of a run of N = 1000.
        function drawReports(reports, key) {
            const keys = reports.map((report) => report.key).join(' ');
            if (drawn.reports !== keys) {
                drawn.reports = keys;
                ui.report.textContent = '';
                for (const report of reports) {
                    const option = document.createElement('option');
                    option.value = report.key;
                    option.textContent = report.title;
                    ui.report.append(option);
                }
            }
            reports.forEach((report, k) => {
                ui.report.options[k].disabled = report.disabled;
            });
            ui.report.value = key;
        }

        function drawSort(sort) {
            if (drawn.sort === sort) {
                return;
            }
            drawn.sort = sort;
            ui.sortName.textContent = sort.name;
            ui.optimised.dataset.sort = sort.key;
            if (sort.departs === null) {
                delete ui.optimised.dataset.departs;
            } else {
                ui.optimised.dataset.departs = sort.departs;
            }
            ui.runNotes.replaceChildren(...sort.notes.map(item));
            ui.legendSettled.textContent = sort.legend;
            ui.comparesOption.disabled = !sort.compares;
            ui.comparesOption.textContent = sort.comparesLabel;
            ui.stepsNote.textContent = sort.stepsNote;
        }

        function item(text) {
            const li = document.createElement('li');
            li.textContent = text;
            return li;
        }

        function drawStage(stage) {
            const range = stage.range;
            Chart.drawStage(ui.chart, stage.values, stage.previous, stage.settled, range.low, range.high, stage.pair);
            ui.chart.dataset.values = stage.values.join(',');
            ui.chart.dataset.stage = stage.name;
            ui.chart.dataset.compare = stage.compare;
            ui.chart.dataset.exchanged = stage.exchanged;
            ui.chart.dataset.skipped = stage.skipped;
            ui.chart.setAttribute('aria-label', stage.label);
            const { compares, swaps } = stage.counts;
            ui.counts.textContent = 'compares = ' + compares + (swaps === null ? '' : ', swaps = ' + swaps);
            ui.counts.dataset.compares = String(compares);
            ui.counts.dataset.swaps = swaps === null ? '' : String(swaps);
            ui.addedTitle.textContent = stage.addedTitle;
            ui.added.textContent = stage.added;
            ui.optimisedNote.textContent = stage.note;
            ui.stageName.textContent = stage.stageName;
            ui.stageText.textContent = stage.stageText;
            ui.listText.value = stage.values.join(', ');
            const sort = drawn.sort.key;
            // The code beside the bars and the sound follow the stage shown;
            // a stage asked about sounds again once answered.
            globalThis.CodePanel.show(stage.lesson, sort);
            globalThis.Sound.show(stage.lesson, range, stage.sound);
        }

        function drawFigures(figures) {
            if (drawn.figures === figures.key) {
                return;
            }
            drawn.figures = figures.key;
            ui.figuresTitle.textContent = figures.title;
            const reference = figures.reference;
            ui.refComparesFormula.textContent = reference.comparesFormula;
            ui.refCompares.textContent = reference.compares;
            ui.refComparesWords.textContent = reference.comparesWords;
            ui.refSwapsFormula.textContent = reference.swapsFormula;
            ui.refSwaps.textContent = reference.swaps;
            ui.refSwapsWords.textContent = reference.swapsWords;
            ui.totals.textContent = figures.totals;
            ui.sortRelation.textContent = figures.relation;
            for (const [name, value] of Object.entries(figures.optimised.data)) {
                ui.optimised.dataset[name] = value;
            }
            ui.optimisedList.replaceChildren(...figures.optimised.rows.map(item));
        }

        function drawControls(view) {
            ui.stage.max = String(view.slider.max);
            ui.stage.value = String(view.slider.value);
            ui.stage.disabled = view.slider.disabled;
            ui.play.disabled = view.controls.play;
            for (const name of ['first', 'prev', 'prevPass', 'next', 'nextPass', 'last']) {
                ui[name].disabled = view.controls[name];
            }
        }

        function drawPredict(predict, focus) {
            if (predict.note !== null) {
                ui.predictNote.textContent = predict.note;
            }
            // What the student makes, drawn before its question puts the
            // focus on it.
            HandView.draw(predict.work);
            if (drawn.question !== predict.question) {
                drawn.question = predict.question;
                drawn.problem = '';
                if (predict.question) {
                    QuestionView.ask(predict.question);
                } else {
                    QuestionView.close();
                }
            }
            if (drawn.problem !== predict.problem && predict.question) {
                drawn.problem = predict.problem;
                QuestionView.problem(predict.problem);
            }
            if (focus === 'question') {
                QuestionView.focus();
            }
            if (drawn.feedback !== predict.feedback) {
                drawn.feedback = predict.feedback;
                QuestionView.feedback(predict.feedback);
            }
            // No quiz in predict mode (a run refused, or still being read):
            // nothing asked, and none of the run before's mistakes. In watch
            // mode the score is hidden and kept as it is, for the run's quiz
            // when predict mode comes back on.
            if (predict.score || predict.on) {
                const key = predict.score ? predict.score.asked + ' ' + predict.score.right + ' ' + predict.mistakes.length : 'none';
                if (drawn.score !== key) {
                    drawn.score = key;
                    QuestionView.score(predict.score, predict.mistakes);
                }
            }
        }

        // Everything drawn again, as after the chart's size changed.
        function forget() {
            drawn.figures = null;
        }

        // The page's elements, which app.js binds its events to.
        return { draw, forget, ui };
    }

    globalThis.RunView = { create };
})();
