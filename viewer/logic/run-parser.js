// Reads a saved bubblesort run: the banner, the reference block and the three
// reports, line by line, checking each line against the program's own wording.
// Lines come in as text, or as bytes that line-reader.js reads; the states
// and what each line due must be are run-states.js's, the line forms
// line-forms.js's, the reports' stages stages.js's.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');
    const Stages = globalThis.Stages || require('./stages.js');
    const LineForms = globalThis.LineForms || require('./line-forms.js');
    const LineReader = globalThis.LineReader || require('./line-reader.js');
    const RunStates = globalThis.RunStates || require('./run-states.js');
    const { LINES, PROMPT, BANNER, snippet } = LineForms;
    const { PHASES } = RunStates;

    // The run read so far and the state due next (run-states.js). It takes
    // text, and is the sink of the byte reader (line-reader.js says what
    // that offers).
    class Parser {
        constructor() {
            this.lineNumber = 0; // of the last line read
            this.pending = '';
            this.phase = 'banner';
            this.error = null;
            this.n = null;
            this.count = 0;
            this.reference = null;
            this.reports = [];
            this.report = null;
            this.finished = false;
            this.cutLine = undefined; // a last line the run stops inside
            this.watch = null; // which sorts the run fits, once N is known
            this.notes = []; // what a run of no sort the page knows is told
            this.wide = false; // the values in Int32Arrays: one of the run does not fit a Uint16Array
            this.reportsRead = []; // reports read whole and not yet told
            // While a list line the byte reader read is taken: how many of
            // its last values are the stage before's, which need no compare.
            this.sameTail = 0;
            this.widenValues = () => this.widen();
        }

        // True once more text cannot change the outcome: a line did not fit.
        get done() {
            return this.error !== null;
        }

        tooLong() {
            return 'a line longer than any line of a run' + (this.n === null ? '' : ' of N = ' + this.n);
        }

        longestLine() {
            // A list value takes at most 13 characters: "-2147483648, ".
            return this.n === null ? 200 : 200 + 13 * this.count;
        }

        push(chunk) {
            if (this.error || typeof chunk !== 'string' || chunk.length === 0) {
                return;
            }
            let start = 0;
            let newline = chunk.indexOf('\n');
            if (newline >= 0 && this.pending.length > 0) {
                const line = this.pending + chunk.slice(0, newline);
                this.pending = '';
                this.line(line);
                start = newline + 1;
                newline = chunk.indexOf('\n', start);
            }
            while (newline >= 0 && !this.error) {
                this.line(chunk.slice(start, newline));
                start = newline + 1;
                newline = chunk.indexOf('\n', start);
            }
            if (this.error) {
                return;
            }
            if (start < chunk.length) {
                this.pending += chunk.slice(start);
                if (this.pending.length > this.longestLine()) {
                    this.fail(this.lineNumber + 1, this.describe(), this.pending.slice(0, 60), this.tooLong());
                }
            }
        }

        // One complete line, its line end removed.
        line(text) {
            this.lineNumber++;
            if (text.length > 0 && text.charCodeAt(text.length - 1) === 13) {
                text = text.slice(0, -1);
            }
            if (text.length > this.longestLine()) {
                this.fail(this.lineNumber, this.describe(), text, this.tooLong());
                return;
            }
            this.step(text, false);
        }

        // The end of the text. Returns the outcome.
        end() {
            if (this.finished) {
                return this.result();
            }
            this.finished = true;
            if (!this.error && this.pending.length > 0) {
                // The last line has no line end: either the end of a complete
                // line of fixed text, or a line the run stops inside.
                let text = this.pending;
                this.pending = '';
                if (text.charCodeAt(text.length - 1) === 13) {
                    text = text.slice(0, -1);
                }
                this.lineNumber++;
                this.step(text, true);
            }
            return this.result();
        }

        // A refusal keeps the run up to the line it refuses, without the
        // stage of that line.
        result() {
            if (this.error) {
                const shown = this.error.refusal && this.reports.length > 0;
                return { ok: false, error: this.error, run: shown ? this.runSoFar(false, null) : null };
            }
            if (this.phase === 'banner' && this.cutLine === undefined) {
                return {
                    ok: false,
                    error: {
                        line: 1,
                        expected: 'the banner "N? Bubble Sort Optimizations"',
                        found: 'no text',
                        message: 'Line 1: expected the banner "N? Bubble Sort Optimizations", found no text',
                    },
                };
            }
            const complete = this.phase === 'end';
            let stop = null;
            if (!complete) {
                const line = this.cutLine !== undefined ? this.cutLine : this.lineNumber + 1;
                const expected = this.phase === 'trace'
                    ? 'the line of pass #' + this.report.passesDone + ' of ' + RunStates.reportName(this)
                    : this.describe();
                stop = {
                    line,
                    expected,
                    message:
                        'The run stops at line ' + line +
                        (this.cutLine !== undefined ? ', which is cut short' : '') +
                        ', where ' + expected + ' was due',
                };
            }
            return { ok: true, run: this.runSoFar(complete, stop) };
        }

        runSoFar(complete, stop) {
            return {
                n: this.n,
                count: this.count,
                reference: this.reference,
                reports: this.reports,
                sort: this.watch ? this.watch.sort : 'plain',
                departure: this.watch ? this.watch.departure : null,
                notes: this.notes,
                complete,
                stop,
            };
        }

        fail(line, expected, found, foundText) {
            const shown = foundText || snippet(found);
            this.error = {
                line,
                expected,
                found: shown,
                message: 'Line ' + line + ': expected ' + expected + ', found ' + shown,
            };
        }

        // A line of the right shape whose content is wrong: this line, or the
        // one numbered `line`.
        wrong(text, message, line) {
            const at = line || this.lineNumber;
            this.error = {
                line: at,
                expected: message,
                found: snippet(text),
                message: 'Line ' + at + ': ' + message + ', found ' + snippet(text),
            };
        }

        // What the next line should be, in words.
        describe() {
            return RunStates.describe(this);
        }

        // A report whose summary has been read: told to the caller once the
        // piece that holds it is read (see createParser).
        reportRead(report) {
            const run = this.runSoFar(false, null);
            run.reports = this.reports.slice();
            run.notes = this.notes.slice();
            this.reportsRead.push({ report, run });
        }

        // Checks a line against what the run needs next and takes it in.
        // `last` marks a final line without a line end.
        step(text, last) {
            const phase = this.phase;
            if (phase === 'banner') {
                // Piped input puts the banner straight after the prompt "N? ";
                // a terminal session has the typed N and its line end between.
                if (text === PROMPT + BANNER || text === BANNER) {
                    this.phase = 'rule';
                } else if (last && (text.startsWith(PROMPT) || PROMPT.startsWith(text) || BANNER.startsWith(text))) {
                    this.cutLine = this.lineNumber;
                } else if (text.startsWith(PROMPT)) {
                    this.phase = 'bannerAfterInput';
                } else {
                    this.fail(this.lineNumber, this.describe(), text);
                }
                return;
            }
            if (phase === 'end') {
                // Trailing empty lines, as a paste may add, change nothing.
                if (text.length > 0) {
                    this.failLine(text);
                }
                return;
            }
            if (phase === 'trace' && text.length === 0) {
                RunStates.endTrace(this);
                return;
            }
            const entry = PHASES[phase];
            const template = typeof entry.template === 'function' ? entry.template(this) : entry.template;
            const fields = [];
            const target = template === LINES.list || template === LINES.trace ? this.listTarget() : null;
            const fit = LineForms.match(text, template, fields, target, this.widenValues, last);
            if (fit === 'no') {
                this.failLine(text);
                return;
            }
            if (fit === 'prefix' || (last && !LineForms.endsInText(template) && template.length > 0)) {
                // The run stops inside this line: a number may be cut short.
                this.cutLine = this.lineNumber;
                return;
            }
            if (entry.take) {
                entry.take(this, text, fields);
            } else {
                this.phase = entry.next;
            }
        }

        // A line that is not the one due. Once the reports have begun, one
        // that begins as no line of the program does is the learner's own.
        failLine(text) {
            if (this.report === null && this.reports.length === 0) {
                this.fail(this.lineNumber, this.describe(), text);
                return;
            }
            if (LineForms.isProgramLine(text)) {
                this.fail(this.lineNumber, this.describe(), text);
                return;
            }
            this.error = {
                line: this.lineNumber,
                expected: this.describe(),
                found: snippet(text),
                refusal: 'foreign-line',
                report: (this.report || this.reports[this.reports.length - 1]).key,
                message: 'Line ' + this.lineNumber + ': ' + snippet(text) + ' is not a line the program prints, where ' + this.describe() +
                    ' was due: write debug lines to std::cerr, which stays out of the run',
            };
        }

        // For the byte reader (line-reader.js): where the values of a list
        // line due now go.
        listTarget() {
            if (this.error || (this.phase !== 'incoming' && this.phase !== 'trace' && this.phase !== 'sorted')) {
                return null;
            }
            Stages.makeRoom(this.report);
            const at = this.report.stageCount * this.count;
            // The list line before is the stage before, but for the
            // incoming list, the first of its report.
            const before = this.phase === 'incoming' ? -1 : at - this.count;
            return { template: PHASES[this.phase].template, values: this.report.values, at, room: this.count, before };
        }

        // Every report's values in Int32Arrays from now on.
        widen() {
            if (!this.wide) {
                this.wide = true;
                const reports = new Set(this.reports).add(this.report);
                for (const report of reports) {
                    Stages.widen(report);
                }
            }
            return this.report.values;
        }

        // The list line due, as the byte reader read it: taken as step()
        // takes its text.
        listLine(line) {
            this.lineNumber++;
            if (line.length > this.longestLine()) {
                this.fail(this.lineNumber, this.describe(), line.head, this.tooLong());
                return;
            }
            this.sameTail = line.same;
            PHASES[this.phase].take(this, line.head, line.fields);
            this.sameTail = 0;
        }

        text(chunk) {
            this.push(chunk);
        }
    }

    // Anything that escapes the checks above is a fault of this code; the
    // caller still gets an outcome, never an exception.
    function internalError(parser, caught) {
        const line = parser ? parser.lineNumber : 0;
        return {
            ok: false,
            error: {
                line,
                expected: '',
                found: '',
                internal: true,
                message: 'Line ' + line + ': the run could not be read (' + (caught && caught.message ? caught.message : String(caught)) + ')',
            },
        };
    }

    // Feeds text, or bytes (Uint8Arrays, read by line-reader.js), in pieces
    // of any size, one or the other; end() gives the outcome.
    //
    // `options.onReport(report, run)`, when given, is told of each report
    // as soon as its summary is read, while the rest of the run is still to
    // come: `report` has its stages and its range (report.low, report.high;
    // Stages.chartRange gives the chart's scale), and `run` is the run as
    // read so far, as the outcome's run would be: its reports those read
    // whole, `run.sort` the sort they all fit, its departure and notes so
    // far, `complete` false. It is called after the piece that holds the
    // summary is read, outside the parser, so a fault of the caller's is the
    // caller's.
    function createParser(options) {
        const onReport = options && options.onReport;
        const parser = new Parser();
        let reader = null;
        let failure = null;
        const tell = () => {
            const read = parser.reportsRead;
            parser.reportsRead = [];
            if (onReport) {
                for (const { report, run } of read) {
                    onReport(report, run);
                }
            }
        };
        return {
            push(chunk) {
                if (failure) {
                    return;
                }
                try {
                    if (chunk instanceof Uint8Array) {
                        reader = reader || LineReader.createLineReader(parser);
                        reader.push(chunk);
                    } else {
                        parser.push(String(chunk));
                    }
                } catch (caught) {
                    failure = internalError(parser, caught);
                }
                tell();
            },
            end() {
                if (!failure) {
                    try {
                        if (reader) {
                            reader.end();
                        }
                        const outcome = parser.end();
                        tell();
                        return outcome;
                    } catch (caught) {
                        failure = internalError(parser, caught);
                    }
                }
                tell();
                return failure;
            },
            get done() {
                return failure !== null || parser.done;
            },
            get lineNumber() {
                return parser.lineNumber;
            },
        };
    }

    function parseRun(text) {
        const parser = createParser();
        parser.push(text == null ? '' : text);
        return parser.end();
    }

    // Reads a stream of bytes (File.stream(), a fetch body) as UTF-8, line by
    // line across chunk boundaries, and gives the outcome. Stops reading as
    // soon as a line does not fit. `between(bytesRead)`, if given, runs after
    // every chunk: a promise it returns is awaited, which lets a page yield,
    // and a false from it (or from the promise) stops the read, which then
    // gives null. `options` as for createParser.
    async function parseStream(stream, between, options) {
        const parser = createParser(options);
        let reader = null;
        try {
            reader = stream.getReader();
            let bytes = 0;
            for (;;) {
                const { value, done } = await reader.read();
                if (done) {
                    break;
                }
                bytes += value.byteLength;
                parser.push(value);
                if (parser.done) {
                    reader.cancel().catch(() => {});
                    break;
                }
                if (between && (await between(bytes)) === false) {
                    reader.cancel().catch(() => {});
                    return null;
                }
            }
        } catch (caught) {
            if (reader) {
                reader.cancel().catch(() => {});
            }
            return {
                ok: false,
                error: {
                    line: parser.lineNumber + 1,
                    expected: '',
                    found: '',
                    readFailed: true,
                    message: 'The file could not be read after line ' + parser.lineNumber + ' (' + (caught && caught.message ? caught.message : String(caught)) + ')',
                },
            };
        }
        return parser.end();
    }

    Shared.publish('RunParser', {
        MAX_N: RunStates.MAX_N,
        createParser,
        parseRun,
        parseStream,
    }, typeof module === 'object' ? module : null);
})();
