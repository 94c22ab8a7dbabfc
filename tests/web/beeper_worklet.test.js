// SPDX-License-Identifier: MIT
// The page's beeper worklet, run in Node on a simulated audio clock: chunks of samples come
// at each refresh of the run at its speed, each up to 10 ms late as timers are, and once
// the sound has started no render quantum goes silent for want of samples.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const site = process.env.DROPS_SITE || path.resolve(__dirname, "../../build-web/site");
const SAMPLE_RATE = 48000;
const QUANTUM = 128;  // samples an AudioWorkletProcessor renders a call
const REFRESH_MS = 1000 / 56.4241;

// A fresh processor from the worklet's source, and a way to post to it.
function newProcessor() {
  const context = { sampleRate: SAMPLE_RATE, processors: {} };
  context.AudioWorkletProcessor = class { constructor() { this.port = { postMessage() {} }; } };
  context.registerProcessor = (name, type) => { context.processors[name] = type; };
  vm.runInNewContext(fs.readFileSync(path.join(site, "beeper_worklet.js"), "utf8"), context);
  const processor = new context.processors["drops-beeper"]();
  return { processor, post: (samples) => processor.port.onmessage({ data: samples }) };
}

test("the worklet plays on without gaps at every speed, chunks coming a little late", () => {
  for (const speed of [4, 1, 0.5, 0.25]) {
    const { processor, post } = newProcessor();
    const chunkMs = REFRESH_MS / speed;  // a refresh's samples last this long at this speed
    let seed = 12345;
    const lateness = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648 * 10;
    const arrivals = [];
    for (let k = 1; k * chunkMs < 20000; ++k) arrivals.push(k * chunkMs + lateness());
    arrivals.sort((a, b) => a - b);
    let next = 0;
    let started = false;
    let gaps = 0;
    for (let rendered = 0; rendered < SAMPLE_RATE * 19; rendered += QUANTUM) {
      const now = (rendered / SAMPLE_RATE) * 1000;
      while (next < arrivals.length && arrivals[next] <= now) {
        post(new Int16Array(Math.round((chunkMs / 1000) * SAMPLE_RATE)).fill(8000));
        ++next;
      }
      const out = new Float32Array(QUANTUM);
      processor.process([], [[out]]);
      const silent = out.some((value) => value === 0);
      if (!started && out.some((value) => value !== 0)) started = true;
      else if (started && silent) ++gaps;
    }
    assert.ok(started, `sound at ${speed}x`);
    assert.strictEqual(gaps, 0, `render quanta with a gap at ${speed}x`);
  }
});
