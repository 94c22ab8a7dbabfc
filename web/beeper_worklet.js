// SPDX-License-Identifier: MIT
// Plays the beeper's samples that the page made from virtual time: 16-bit samples come in
// by the port and go out in order. What cannot be played in time is dropped (the queue
// never grows past a fifth of a second), so the sound never drifts behind the picture;
// with nothing queued it is silent until 25 ms have come again, or more than the last
// chunk's worth (at slow speeds a refresh's samples last longer than 25 ms), so that the
// page's wakes coming a little early or late do not break the sound up. Every quarter
// second it reports its level.
class BeeperProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];  // Int16Arrays not yet played
    this.offset = 0;   // samples of chunks[0] already played
    this.queued = 0;
    this.maxQueued = Math.round(sampleRate / 5);
    this.leastStart = Math.round(sampleRate / 40);
    this.startQueued = this.leastStart;
    this.waiting = true;  // for startQueued samples before playing
    this.played = 0;   // samples played, silent or not
    this.peak = 0;     // the largest level since the last report
    this.sinceReport = 0;
    this.port.onmessage = (event) => {
      const samples = event.data;
      this.startQueued = Math.max(this.leastStart, samples.length + 1);
      this.chunks.push(samples);
      this.queued += samples.length;
      while (this.queued > this.maxQueued && this.chunks.length > 1) {
        const dropped = this.chunks.shift();
        this.queued -= dropped.length - this.offset;
        this.offset = 0;
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (this.waiting && this.queued >= this.startQueued) this.waiting = false;
    for (let i = 0; i < out.length; ++i) {
      let value = 0;
      if (!this.chunks.length) {
        this.waiting = true;
      } else if (!this.waiting) {
        value = this.chunks[0][this.offset++] / 32768;
        --this.queued;
        if (this.offset >= this.chunks[0].length) {
          this.chunks.shift();
          this.offset = 0;
        }
      }
      out[i] = value;
      const level = Math.abs(value);
      if (level > this.peak) this.peak = level;
    }
    for (let channel = 1; channel < outputs[0].length; ++channel) outputs[0][channel].set(out);
    this.played += out.length;
    this.sinceReport += out.length;
    if (this.sinceReport >= sampleRate / 4) {
      this.port.postMessage({ played: this.played, peak: this.peak, queued: this.queued });
      this.peak = 0;
      this.sinceReport = 0;
    }
    return true;
  }
}

registerProcessor("drops-beeper", BeeperProcessor);
