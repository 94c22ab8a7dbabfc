// SPDX-License-Identifier: MIT
// The page's sound: the beeper's samples played in order, with a word for each state it is
// in. An AudioWorklet where the browser has one (a secure context: https or localhost);
// elsewhere (plain http on a LAN) AudioBufferSourceNodes scheduled one after another. The
// audio context is made at the first click or key (browsers allow sound only then); a
// resume() that never settles (no sound device) times out with a message, and the next
// click or key tries again.
(function (root) {
  "use strict";
  // Its words in the page's language (page_language.js), where there is one.
  const tr = root.dropsLanguage ? root.dropsLanguage.tr : (text, ...values) => {
    let next = 0;
    return text.replace(/\{\}/g, () => String(values[next++]));
  };

  const SAMPLE_RATE = 48000;
  const RESUME_TIMEOUT_MS = 3000;
  // The buffered path: samples go out in chunks of at least this many, scheduled this far
  // ahead, and what would play later than MAX_AHEAD_S is dropped (no drift behind the
  // picture).
  const CHUNK_SAMPLES = 2048;
  const LEAD_S = 0.05;
  const MAX_AHEAD_S = 0.2;

  class PageSound {
    // `onchange(state, note)`: called with the state ("off", "starting", "running",
    // "suspended", "interrupted", "stalled", "failed") and a note for the person, or "".
    constructor(onchange, { forceBuffered = false } = {}) {
      this.onchange = onchange;
      this.forceBuffered = forceBuffered;
      this.context = null;
      this.node = null;       // the worklet's node
      this.gain = null;
      this.state = "off";
      this.way = null;        // "worklet" or "buffers"
      this.played = 0;        // samples played so far (reported by the worklet, or scheduled)
      this.peak = 0;          // the largest level played
      this.level = 1;         // the gain: volume squared, 0 when muted
      this.paused = false;    // the run is paused: the sound stays suspended
      this.pending = [];      // the buffered path's samples not yet scheduled
      this.pendingCount = 0;
      this.nextTime = 0;
      this.attempt = 0;
    }

    // At a click or key: makes the context, or tries again where it did not start.
    async start() {
      if (this.state === "off") return this.create();
      if (this.state === "stalled" || this.state === "interrupted" ||
          (this.state === "suspended" && !this.paused)) {
        return this.resume();
      }
      return undefined;
    }

    async create() {
      this.set("starting", "");
      try {
        const Context = root.AudioContext || root.webkitAudioContext;
        if (!Context) throw new Error("this browser has no Web Audio");
        this.context = new Context({ sampleRate: SAMPLE_RATE, latencyHint: "interactive" });
        this.gain = this.context.createGain();
        this.gain.gain.value = this.level;
        this.gain.connect(this.context.destination);
        const worklet = !this.forceBuffered && root.isSecureContext && this.context.audioWorklet &&
                        typeof root.AudioWorkletNode === "function";
        if (worklet) {
          await this.context.audioWorklet.addModule("beeper_worklet.js");
          this.node = new AudioWorkletNode(this.context, "drops-beeper", { outputChannelCount: [1] });
          this.node.connect(this.gain);
          this.node.port.onmessage = (event) => {
            this.played = event.data.played;
            this.peak = Math.max(this.peak, event.data.peak);
          };
          this.way = "worklet";
        } else {
          this.way = "buffers";
        }
        this.context.onstatechange = () => this.contextChanged();
      } catch (error) {
        this.set("failed", tr("No sound: {}", error.message || error));
        return;
      }
      if (this.paused) {
        // Paused before the sound joined: it stays paused until the run goes on.
        this.context.suspend().catch(() => {});
        this.set("suspended", "");
        return;
      }
      await this.resume();
    }

    async resume() {
      if (!this.context) return;
      const attempt = ++this.attempt;
      let timer = null;
      const timeout = new Promise((resolve) => { timer = setTimeout(() => resolve("timeout"), RESUME_TIMEOUT_MS); });
      const result = await Promise.race([this.context.resume().then(() => "resumed", (error) => error), timeout]);
      clearTimeout(timer);
      if (attempt !== this.attempt) return;
      if (result === "timeout") {
        this.set("stalled", tr("No sound yet: the browser did not start its audio (is there a sound device?). " +
                               "Click or press a key to try again."));
      } else if (result !== "resumed") {
        this.set("stalled", tr("No sound yet: {}. Click or press a key to try again.", result.message || result));
      } else {
        this.contextChanged();
      }
    }

    contextChanged() {
      const state = this.context.state;
      if (state === "running") {
        this.nextTime = 0;
        this.set("running", "");
      } else if (state === "interrupted") {
        this.set("interrupted", tr("The sound was interrupted by the system; click or press a key to bring it back."));
      } else if (state === "suspended") {
        this.set("suspended", this.paused ? "" : tr("The sound is suspended; click or press a key to bring it back."));
      } else if (state === "closed") {
        this.set("failed", tr("No sound: the audio was closed."));
      }
    }

    set(state, note) {
      this.state = state;
      this.onchange(state, note);
    }

    // The run paused or going on: the sound with it.
    setPaused(paused) {
      this.paused = paused;
      if (!this.context || this.state === "failed" || this.state === "starting") return;
      if (paused) this.context.suspend().then(() => this.contextChanged(), () => {});
      else this.resume();
    }

    setLevel(level) {
      this.level = level;
      if (this.gain) this.gain.gain.value = level;
    }

    // Samples (Int16Array, 48 kHz, already at the speed) to play next. Dropped before the
    // sound has joined.
    feed(samples) {
      if (!this.context || samples.length === 0 || this.state !== "running") return;
      if (this.way === "worklet") {
        this.node.port.postMessage(samples, [samples.buffer]);
        return;
      }
      this.pending.push(samples);
      this.pendingCount += samples.length;
      if (this.pendingCount < CHUNK_SAMPLES) return;
      const buffer = this.context.createBuffer(1, this.pendingCount, SAMPLE_RATE);
      const out = buffer.getChannelData(0);
      let at = 0;
      let peak = 0;
      for (const chunk of this.pending) {
        for (let i = 0; i < chunk.length; ++i) {
          const value = chunk[i] / 32768;
          out[at++] = value;
          if (Math.abs(value) > peak) peak = Math.abs(value);
        }
      }
      this.pending = [];
      this.pendingCount = 0;
      const now = this.context.currentTime;
      if (this.nextTime < now + LEAD_S / 2) this.nextTime = now + LEAD_S;
      if (this.nextTime > now + MAX_AHEAD_S) return;  // too far behind: dropped
      const source = this.context.createBufferSource();
      source.buffer = buffer;
      source.connect(this.gain);
      source.start(this.nextTime);
      const length = buffer.length;
      source.onended = () => {
        this.played += length;
        this.peak = Math.max(this.peak, peak);
      };
      this.nextTime += buffer.duration;
    }
  }

  root.PageSound = PageSound;
})(typeof self !== "undefined" ? self : this);
