// Sound for the stages shown, made with Web Audio: a compare sounds a short
// tone gliding from the pitch of a[j] to that of a[j + 1], and an exchange a
// second one back; a pass or a list sounds one tone. Off until the #sound
// switch is turned on. Which tones a stage makes has no audio in it and is
// tested under node.
(function () {
    'use strict';

    const Shared = globalThis.Shared || require('../logic/shared.js');

    // Two octaves up from A3: the lowest value of the report to the highest.
    const LOWEST_HZ = 220;
    const OCTAVES = 2;
    // Seconds: a tone by hand, and the shortest one, when stages come fast.
    const TONE = 0.08;
    const SHORTEST = 0.015;
    const LOUDNESS = 0.12;

    function pitch(value, low, high) {
        const share = high > low ? (value - low) / (high - low) : 0.5;
        return LOWEST_HZ * 2 ** (OCTAVES * Math.min(1, Math.max(0, share)));
    }

    // The tones of a stage (see code-panel.js for its fields), each
    // { from, to } in hertz and { start, length } in seconds, all within
    // `room` seconds, the time the stage is shown while the run plays.
    // `range` the values' { low, high } over the report. A pass's pitch
    // follows the exchanges it made, out of the N-1 a pass can make, so quiet
    // passes sound low. A stage `asked` about in predict mode sounds
    // nothing of its outcome: a compare only its first tone, a pass none.
    function tones(stage, range, room = Infinity) {
        if (stage.asked) {
            return stage.kind === 'compare' ? tones({ ...stage, asked: false, exchanged: false }, range, room) : [];
        }
        const count = stage.kind === 'compare' && stage.exchanged ? 2 : 1;
        const length = Math.max(SHORTEST, Math.min(TONE, room / count));
        const tone = (from, to, start) => ({ from, to, start, length });
        if (stage.kind === 'compare') {
            const left = pitch(stage.left, range.low, range.high);
            const right = pitch(stage.right, range.low, range.high);
            return stage.exchanged ? [tone(left, right, 0), tone(right, left, length)] : [tone(left, right, 0)];
        }
        if (stage.kind === 'pass') {
            const hz = pitch(stage.exchanges, 0, Math.max(1, stage.count - 1));
            return [tone(hz, hz, 0)];
        }
        const hz = LOWEST_HZ * (stage.kind === 'sorted' ? 2 ** OCTAVES : 1);
        return [tone(hz, hz, 0)];
    }

    // ---- The page ----

    const audio = { on: false, context: null, output: null, voices: new Set(), shown: null };

    function turnOn() {
        if (!audio.context) {
            audio.context = new AudioContext();
        }
        audio.context.resume();
        audio.output = audio.context.createGain();
        audio.output.gain.value = LOUDNESS;
        audio.output.connect(audio.context.destination);
        audio.on = true;
    }

    // Silent at once: every voice stopped and cut off from the speakers.
    function turnOff() {
        audio.on = false;
        stopVoices();
        if (audio.output) {
            audio.output.disconnect();
            audio.output = null;
        }
        if (audio.context) {
            audio.context.suspend();
        }
    }

    function stopVoices() {
        for (const voice of audio.voices) {
            voice.stop();
        }
        audio.voices.clear();
    }

    // A new stage cuts the tones of the one before, so that fast play makes
    // one voice, not a pile of them.
    function play(list) {
        stopVoices();
        const context = audio.context;
        const now = context.currentTime;
        for (const { from, to, start, length } of list) {
            const at = now + start;
            const voice = context.createOscillator();
            voice.type = 'triangle';
            voice.frequency.setValueAtTime(from, at);
            voice.frequency.linearRampToValueAtTime(to, at + length);
            const envelope = context.createGain();
            envelope.gain.setValueAtTime(0.0001, now);
            envelope.gain.setValueAtTime(0.0001, at);
            envelope.gain.exponentialRampToValueAtTime(1, at + 0.01);
            envelope.gain.exponentialRampToValueAtTime(0.0001, at + length);
            voice.connect(envelope).connect(audio.output);
            voice.onended = () => audio.voices.delete(voice);
            voice.start(at);
            voice.stop(at + length);
            audio.voices.add(voice);
        }
    }

    // The page shows a stage; `key` names it (report, kind of steps, stage),
    // so that drawing the same stage again, on a resize, makes no sound.
    function show(stage, range, key) {
        if (key === audio.shown) {
            return;
        }
        audio.shown = key;
        if (audio.on) {
            play(tones(stage, range, stageTime()));
        }
    }

    // Seconds a stage is shown while the page plays, at the speed chosen and
    // at most a frame's worth of stages; by hand there is no hurry.
    function stageTime() {
        const playing = document.getElementById('play');
        const speed = document.getElementById('speed');
        if (!playing || playing.getAttribute('aria-pressed') !== 'true' || !speed) {
            return Infinity;
        }
        return Math.max(1 / 60, 1 / Number(speed.value));
    }

    function attach(control) {
        if (!control) {
            return;
        }
        control.checked = false;
        control.addEventListener('change', () => (control.checked ? turnOn() : turnOff()));
    }

    Shared.publish('Sound', { pitch, tones, show }, typeof module === 'object' ? module : null);
    if (typeof document === 'object') {
        attach(document.getElementById('sound'));
    }
})();
