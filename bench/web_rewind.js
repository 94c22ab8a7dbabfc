// SPDX-License-Identifier: MIT
// bench/web's rewind half: rewind held for 5 s of the page's wall time from 10, 350 and
// 700 s into the run, in the WebAssembly build under Node, as the page's loop runs it at
// 60 Hz (paced target, advance, the picture as RGBA). Pictures a second of this machine's
// time, and the longest single turn of the loop (a replay of a stretch).
"use strict";
const fs = require("node:fs");
const path = require("node:path");

const site = path.resolve(__dirname, "../build-web/site");
const createDropsModule = require(path.join(site, "drops.js"));
const { DropsRun } = require(path.join(site, "drops_run.js"));

(async () => {
  const module = await createDropsModule({ wasmBinary: fs.readFileSync(path.join(site, "drops.wasm")) });
  for (const fromSeconds of [10, 350, 700]) {
    const run = new DropsRun(module, { keysClosed: true, stdoutIsConsole: false });
    run.seekTo(fromSeconds * 1e6);
    while (run.advance(Infinity) && run.state.seeking) {}
    run.useHotkey("rewind");
    let shown = run.pictureChanges;
    let pictures = 0;
    let worstMs = 0;
    const start = process.hrtime.bigint();
    for (let wallUs = 0; wallUs <= 5e6; wallUs += 16667) {
      const turn = process.hrtime.bigint();
      run.advance(run.pacedTargetUs(wallUs / 1000));
      if (run.pictureChanges !== shown) {
        shown = run.pictureChanges;
        run.frameRgba();
        ++pictures;
      }
      worstMs = Math.max(worstMs, Number(process.hrtime.bigint() - turn) / 1e6);
    }
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    console.log(`rewind held 5 s from ${fromSeconds} s in WebAssembly (Node): ${pictures} pictures in ` +
                `${(seconds * 1000).toFixed(0)} ms, ${(pictures / seconds).toFixed(0)} pictures/s, ` +
                `worst turn ${worstMs.toFixed(1)} ms (${Math.floor(1000 / Math.max(worstMs, 1000 / 60))} pictures/s at least)`);
    run.setRewinding(false);
    while (run.advance(Infinity) && run.state.seeking) {}
    run.destroy();
  }
})();
