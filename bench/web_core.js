// SPDX-License-Identifier: MIT
// bench/wasm_core's WebAssembly half: the whole run (--keys '') in one advance under Node,
// with the trace kept and taken as text at the end, and without it. Prints one line of
// JSON: the medians in milliseconds of `runs` runs each (after one run to warm up).
//
//   node bench/web_core.js [RUNS] [SITE]     (default 9, build-web/site)
"use strict";
const fs = require("node:fs");
const path = require("node:path");

const runs = Number(process.argv[2] || 9);
const site = path.resolve(process.argv[3] || path.join(__dirname, "../build-web/site"));
const createDropsModule = require(path.join(site, "drops.js"));
const { DropsRun } = require(path.join(site, "drops_run.js"));

function wholeRun(module, trace) {
  const start = process.hrtime.bigint();
  const run = new DropsRun(module, { keysClosed: true, stdoutIsConsole: false, trace });
  run.advance(Infinity);
  const text = trace ? run.takeTrace() : "";
  const exitCode = run.exitCode;
  run.destroy();
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (exitCode !== 0 || (trace && text.length < 1e6)) throw new Error("the run did not end as it should");
  return ms;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

(async () => {
  const module = await createDropsModule({ wasmBinary: fs.readFileSync(path.join(site, "drops.wasm")) });
  const times = { trace: [], no_trace: [] };
  wholeRun(module, true);
  wholeRun(module, false);
  for (let i = 0; i < runs; ++i) {
    times.trace.push(wholeRun(module, true));
    times.no_trace.push(wholeRun(module, false));
  }
  console.log(JSON.stringify({ trace_ms: median(times.trace), no_trace_ms: median(times.no_trace) }));
})();
