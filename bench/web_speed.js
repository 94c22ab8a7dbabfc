// SPDX-License-Identifier: MIT
// bench/web's speed half: the whole run (--keys '') in the WebAssembly build under Node,
// unpaced, stopped every 17.7 ms of virtual time as the page stops it at each refresh.
"use strict";
const fs = require("node:fs");
const path = require("node:path");

const site = path.resolve(__dirname, "../build-web/site");
const createDropsModule = require(path.join(site, "drops.js"));
const { DropsRun } = require(path.join(site, "drops_run.js"));

(async () => {
  const module = await createDropsModule({ wasmBinary: fs.readFileSync(path.join(site, "drops.wasm")) });
  const run = new DropsRun(module, { keysClosed: true, stdoutIsConsole: false });
  const start = process.hrtime.bigint();
  let stops = 0;
  while (run.advance(run.timeUs + 1)) {
    run.frameRgba();
    run.takeSamples();
    ++stops;
  }
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const virtual = run.timeUs / 1e6;
  console.log(`the whole run in WebAssembly (Node, a stop at every refresh): ${seconds.toFixed(2)} s ` +
              `for ${virtual.toFixed(1)} s of virtual time, ${stops} stops: ` +
              `${(100 * seconds / virtual).toFixed(2)}% of a core at speed 1`);
  run.destroy();
})();
