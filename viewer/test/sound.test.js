// The page's sound under node: the #sound switch on a page made up of that switch alone, with
// a stand-in for Web Audio that keeps the tones asked for; and the pitch of a pass.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const soundPath = path.join(__dirname, '..', 'views', 'sound.js');

// A checkbox as the page has it, which keeps its listeners.
function makeSwitch(checked) {
    const listeners = {};
    return {
        checked,
        addEventListener: (type, listener) => { listeners[type] = listener; },
        flip(checked) {
            this.checked = checked;
            listeners.change();
        },
    };
}

// Web Audio's part that sound.js uses; each voice started is kept with its pitches.
function makeAudio() {
    const voices = [];
    const param = () => ({ value: 0, setValueAtTime() {}, linearRampToValueAtTime() {}, exponentialRampToValueAtTime() {} });
    const node = (extra) => ({ connect: (next) => next, disconnect() {}, ...extra });
    class AudioContext {
        constructor() {
            this.currentTime = 0;
            this.destination = node();
        }
        resume() {}
        suspend() {}
        createGain() {
            return node({ gain: param() });
        }
        createOscillator() {
            const voice = node({ frequency: param(), start() { voices.push(voice); }, stop() {} });
            return voice;
        }
    }
    return { AudioContext, voices };
}

// sound.js loaded afresh, as the page loads it, with `control` as its #sound.
function loadOnPage(control, audio) {
    const saved = { document: globalThis.document, AudioContext: globalThis.AudioContext };
    globalThis.document = { getElementById: (id) => (id === 'sound' ? control : null) };
    globalThis.AudioContext = audio.AudioContext;
    delete require.cache[require.resolve(soundPath)];
    const Sound = require(soundPath);
    return {
        Sound,
        restore() {
            for (const [name, value] of Object.entries(saved)) {
                if (value === undefined) {
                    delete globalThis[name];
                } else {
                    globalThis[name] = value;
                }
            }
        },
    };
}

const range = { low: 1, high: 9 };
const compare = { kind: 'compare', left: 3, right: 8, exchanged: false };

test('the switch is off when the page loads, though the browser kept it on from before', (t) => {
    const control = makeSwitch(true);
    const audio = makeAudio();
    const page = loadOnPage(control, audio);
    t.after(page.restore);
    assert.equal(control.checked, false, 'expected #sound unchecked at load');
    page.Sound.show(compare, range, 'first');
    assert.equal(audio.voices.length, 0, 'expected silence until the switch is turned on');
});

test('turned on, a stage shown sounds; turned off, none does', (t) => {
    const control = makeSwitch(false);
    const audio = makeAudio();
    const page = loadOnPage(control, audio);
    t.after(page.restore);
    control.flip(true);
    page.Sound.show(compare, range, 'first');
    assert.equal(audio.voices.length, 1);
    page.Sound.show(compare, range, 'first');
    assert.equal(audio.voices.length, 1, 'the same stage drawn again makes no sound');
    control.flip(false);
    page.Sound.show(compare, range, 'second');
    assert.equal(audio.voices.length, 1, 'expected no tone once the switch is off');
});

// A pass of N values makes at most N-1 exchanges: a quiet pass sounds the lowest pitch, one
// that exchanged every pair the highest, two octaves up.
const passPitches = [
    { count: 8, exchanges: 0, hz: 220 },
    { count: 8, exchanges: 7, hz: 880 },
    { count: 5, exchanges: 2, hz: 440 },
    { count: 2, exchanges: 1, hz: 880 },
    { count: 1, exchanges: 0, hz: 220 },
];

for (const { count, exchanges, hz } of passPitches) {
    test('a pass of N = ' + count + ' with ' + exchanges + ' exchanges sounds at ' + hz + ' Hz', () => {
        const Sound = require(soundPath);
        const [tone] = Sound.tones({ kind: 'pass', count, exchanges }, range);
        assert.ok(Math.abs(tone.from - hz) < 1e-9 && tone.to === tone.from,
            'expected ' + hz + ' Hz, out of N-1 = ' + (count - 1) + ' exchanges a pass can make, got ' + tone.from);
    });
}
