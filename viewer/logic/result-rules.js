// The rules for a result, written by viewer/scripts/make-result-rules.js from tools/result-rules.json: change them there.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('./shared.js');

    Shared.publish('ResultRules', {
        QUESTION_KINDS: ["exchange","pass-swaps","report-compares","report-swaps","pass-list","order-code"],
        REPORTS: ["worst","random","best"],
        STEPS: ["passes","compares"],
        CHOICES: {"log":"Log(N)","nlog":"NLog(N)","half":"N(N-1)/2","square":"N²","minusOneSquared":"(N-1)²","n":"N","zero":"does not grow"},
        VERDICTS: ["right","wrong"],
        ID_RULE: /^[A-Za-z0-9][A-Za-z0-9_-]{0,63}$/,
        LONGEST_NAME: 40,
        NAME_CONTROLS: /[\u0000-\u0008\u000a-\u001f\u007f-\u009f\u2028\u2029\u202a-\u202e\u2066-\u2069]/,
        SMALLEST_N: 2,
        LARGEST_N: 3000,
        LARGEST_SERIES: 4096,
        LARGEST_CLOCK: 4294967295,
        LARGEST_COUNT: 1000000000,
        LARGEST_ANSWER: 1000000000000,
        MOST_PASS_PLACES: 32,
        MOST_CODE_LINES: 32,
        LARGEST_BODY: 65536,
        EVENT_TYPES: ["open","answer","heartbeat","end","growth"],
        RESULTS: ["right","wrong","shown"],
        MISCONCEPTIONS: ["plain","shrinking","early-exit","both","equal","until-quiet","from-back","from-back-shrinking","from-back-early-exit","from-back-both","from-back-until-quiet","one-exchange"],
        LIST_RULE: /^[0-9a-f]{16}$/,
        TOKEN_RULE: /^[0-9a-f]{64}$/,
        LARGEST_SEQ: 1000000000,
        LARGEST_SECONDS: 86400,
        MOST_EVENTS: 200,
    }, typeof module === 'object' ? module : null);
})();
