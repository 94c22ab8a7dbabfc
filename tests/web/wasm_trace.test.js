// SPDX-License-Identifier: MIT
// The whole program in the WebAssembly build, with an untouched keyboard whose script is
// used up (--keys ''), standard output redirected: its trace is the native run's golden,
// line for line. Run by scripts/test-web after scripts/web:
//   node --test tests/web/wasm_trace.test.js   (DROPS_SITE: the built page's folder)
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");

const root = path.resolve(__dirname, "../..");
const site = process.env.DROPS_SITE || path.join(root, "build-web/site");
const createDropsModule = require(path.join(site, "drops.js"));
const { DropsRun } = require(path.join(site, "drops_run.js"));

async function loadModule() {
  // Node's fetch takes no file paths: the module gets its wasm bytes handed over.
  return createDropsModule({ wasmBinary: fs.readFileSync(path.join(site, "drops.wasm")) });
}

function lines(text) {
  return text.split("\n").filter((line, i, all) => line !== "" || i < all.length - 1);
}

test("the WebAssembly run's trace is the native golden, line for line", async () => {
  const module = await loadModule();
  const run = new DropsRun(module, { keysClosed: true, stdoutIsConsole: false, trace: true });
  let trace = "";
  let stops = 0;
  // Ten seconds of virtual time a step, as a page would advance it (more coarsely).
  while (run.advance(run.timeUs + 10e6)) {
    trace += run.takeTrace();
    stops += 1;
  }
  trace += run.takeTrace();
  assert.strictEqual(run.exitCode, 0);
  assert.ok(stops > 60, `the run was suspended and resumed (${stops} stops)`);
  const expected = lines(fs.readFileSync(path.join(root, "tests/expected/full_run.trace.jsonl"), "utf8"));
  const actual = lines(trace);
  for (let i = 0; i < Math.min(actual.length, expected.length); ++i) {
    assert.strictEqual(actual[i], expected[i], `first difference at line ${i + 1}`);
  }
  assert.strictEqual(actual.length, expected.length, "as many lines as the golden");
  run.destroy();
});

// The build instruments only the functions that can be on the program's stack when it
// suspends (tools/web_suspend_list.py): a function missing there aborts the run at the first
// refresh that falls inside it. Stopped at every refresh, the run passes through all of the
// program, the report and the prompt's wait for a key.
test("a run stopped at every refresh, through the report, the prompt and a key, ends well", async () => {
  const module = await loadModule();
  const run = new DropsRun(module, { trace: true });
  let stops = 0;
  while (run.advance(run.timeUs + 1) && !run.waitingForKey) ++stops;
  assert.ok(run.waitingForKey, "the prompt waits for a key");
  for (let i = 0; i < 30; ++i) assert.ok(run.advance(run.timeUs + 1), "the wait goes on");
  assert.ok(run.pressUsage(0x04));  // A
  while (run.advance(run.timeUs + 1)) ++stops;
  assert.ok(stops > 40000, `${stops} stops`);
  assert.strictEqual(run.exitCode, 0);
  const trace = lines(run.takeTrace());
  assert.match(trace[trace.length - 2], /"ev":"error"/);
  run.destroy();
});

test("Esc pressed between steps ends the run after the cycle; a run ended early frees", async () => {
  const module = await loadModule();
  const run = new DropsRun(module, { trace: true });
  assert.ok(run.advance(3e6));
  assert.ok(run.frameNumber > 0);
  assert.ok(run.pressUsage(0x29));  // Esc
  while (run.advance(run.timeUs + 100e3)) {}
  const last = lines(run.takeTrace()).pop();
  assert.match(last, /"ev":"end","exit":0,"reason":"esc"/);
  run.destroy();

  const early = new DropsRun(module, {});
  assert.ok(early.advance(2e6));
  assert.throws(() => new DropsRun(module, {}), /already has a run going/);
  early.destroy();  // ends it as the host's end request does, then frees it
  assert.strictEqual(early.handle, 0);
  const next = new DropsRun(module, {});
  assert.ok(next.advance(1e6));
  next.destroy();
});
