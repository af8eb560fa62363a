// Writes the rules for the events the page sends, tools/result-rules.json, as the page and the
// server each read them: viewer/logic/result-rules.js, a script (the page
// cannot fetch a file from file://), and tools/bubblesort_class/rules.py.
// Run it again whenever the rules change:
//     node viewer/scripts/make-result-rules.js
// class-results.test.js holds both files to what this writes.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const SOURCE = path.join(root, 'tools', 'result-rules.json');
const PAGE = path.join(root, 'viewer', 'logic', 'result-rules.js');
const SERVER = path.join(root, 'tools', 'bubblesort_class', 'rules.py');

function rules() {
    return JSON.parse(fs.readFileSync(SOURCE, 'utf8'));
}

const HEADER = 'The rules for a result, written by viewer/scripts/make-result-rules.js from tools/result-rules.json: change them there.';

function pageScript(r) {
    const json = (value) => JSON.stringify(value);
    return [
        '// ' + HEADER,
        '(function () {',
        '    \'use strict\';',
        '',
        '    const Shared = globalThis.Shared || require(\'./shared.js\');',
        '',
        '    Shared.publish(\'ResultRules\', {',
        '        QUESTION_KINDS: ' + json(r.questionKinds) + ',',
        '        REPORTS: ' + json(r.reports) + ',',
        '        STEPS: ' + json(r.steps) + ',',
        '        CHOICES: ' + json(r.choices) + ',',
        '        VERDICTS: ' + json(r.verdicts) + ',',
        '        ID_RULE: /^' + r.idPattern + '$/,',
        '        LONGEST_NAME: ' + r.longestName + ',',
        '        NAME_CONTROLS: /' + r.nameControls + '/,',
        '        SMALLEST_N: ' + r.smallestN + ',',
        '        LARGEST_N: ' + r.largestN + ',',
        '        LARGEST_SERIES: ' + r.largestSeries + ',',
        '        LARGEST_CLOCK: ' + r.largestClock + ',',
        '        LARGEST_COUNT: ' + r.largestCount + ',',
        '        LARGEST_ANSWER: ' + r.largestAnswer + ',',
        '        MOST_PASS_PLACES: ' + r.mostPassPlaces + ',',
        '        MOST_CODE_LINES: ' + r.mostCodeLines + ',',
        '        LARGEST_BODY: ' + r.largestBody + ',',
        '        EVENT_TYPES: ' + json(r.eventTypes) + ',',
        '        RESULTS: ' + json(r.results) + ',',
        '        MISCONCEPTIONS: ' + json(r.misconceptions) + ',',
        '        LIST_RULE: /^' + r.listPattern + '$/,',
        '        TOKEN_RULE: /^' + r.tokenPattern + '$/,',
        '        LARGEST_SEQ: ' + r.largestSeq + ',',
        '        LARGEST_SECONDS: ' + r.largestSeconds + ',',
        '        MOST_EVENTS: ' + r.mostEvents + ',',
        '    }, typeof module === \'object\' ? module : null);',
        '})();',
        '',
    ].join('\n');
}

// A Python literal of a list of texts, or of an object of texts.
function python(value) {
    if (Array.isArray(value)) {
        return '(' + value.map((v) => JSON.stringify(v)).join(', ') + (value.length === 1 ? ',)' : ')');
    }
    return '{' + Object.entries(value).map(([k, v]) => JSON.stringify(k) + ': ' + JSON.stringify(v)).join(', ') + '}';
}

function serverModule(r) {
    return [
        '"""' + HEADER + '"""',
        '',
        'import re',
        '',
        'QUESTION_KINDS = ' + python(r.questionKinds),
        'REPORTS = ' + python(r.reports),
        'STEPS = ' + python(r.steps),
        'CHOICES = ' + python(r.choices),
        'VERDICTS = ' + python(r.verdicts),
        'ID = re.compile(r"' + r.idPattern + '")',
        'LONGEST_NAME = ' + r.longestName,
        'NAME_CONTROLS = re.compile(r"' + r.nameControls + '")',
        'SMALLEST_N = ' + r.smallestN,
        'LARGEST_N = ' + r.largestN,
        'LARGEST_SERIES = ' + r.largestSeries,
        'LARGEST_CLOCK = ' + r.largestClock,
        'LARGEST_COUNT = ' + r.largestCount,
        'LARGEST_ANSWER = ' + r.largestAnswer,
        'MOST_PASS_PLACES = ' + r.mostPassPlaces,
        'MOST_CODE_LINES = ' + r.mostCodeLines,
        'LARGEST_BODY = ' + r.largestBody,
        'EVENT_TYPES = ' + python(r.eventTypes),
        'RESULTS = ' + python(r.results),
        'MISCONCEPTIONS = ' + python(r.misconceptions),
        'LIST = re.compile(r"' + r.listPattern + '")',
        'TOKEN = re.compile(r"' + r.tokenPattern + '")',
        'LARGEST_SEQ = ' + r.largestSeq,
        'LARGEST_SECONDS = ' + r.largestSeconds,
        'MOST_EVENTS = ' + r.mostEvents,
        '',
    ].join('\n');
}

if (require.main === module) {
    const r = rules();
    fs.writeFileSync(PAGE, pageScript(r));
    fs.writeFileSync(SERVER, serverModule(r));
}

module.exports = { rules, pageScript, serverModule, PAGE, SERVER };
