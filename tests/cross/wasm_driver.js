// SPDX-License-Identifier: MIT
// tests/cross/api_driver.c for the WebAssembly build (build-web/site, from scripts/web):
// the same whole run through the C API, the same stops, the trace written to TRACE_FILE
// and the same summary on standard output, hashed the same way.
//
//   node tests/cross/wasm_driver.js SITE_FOLDER TRACE_FILE
"use strict";
const fs = require("node:fs");
const path = require("node:path");

const [site, traceFile] = process.argv.slice(2);
if (!site || !traceFile) {
  console.error("usage: node wasm_driver.js SITE_FOLDER TRACE_FILE");
  process.exit(2);
}
const createDropsModule = require(path.resolve(site, "drops.js"));
const { DropsRun } = require(path.resolve(site, "drops_run.js"));

const hashWord = (hash, word) => Math.imul((hash ^ word) >>> 0, 16777619) >>> 0;

function hashFrame(hash, rgba) {
  // Little-endian 32-bit words, as the C driver reads them.
  const words = rgba.byteOffset % 4 === 0
    ? new Uint32Array(rgba.buffer, rgba.byteOffset, rgba.length / 4)
    : new Uint32Array(rgba.slice().buffer);
  for (let i = 0; i < words.length; ++i) hash = Math.imul(hash ^ words[i], 16777619) >>> 0;
  return hash;
}

(async () => {
  const module = await createDropsModule({ wasmBinary: fs.readFileSync(path.join(site, "drops.wasm")) });
  const run = new DropsRun(module, { keysClosed: true, stdoutIsConsole: false, trace: true });
  const trace = fs.openSync(traceFile, "w");
  let stops = 0, pictures = 0, samples = 0, lastChanges = 0;
  let pictureHash = 2166136261, sampleHash = 2166136261;
  let going = true;
  while (going) {
    going = run.advance(run.timeUs + 100e3);
    if (going) ++stops;
    const changes = run.pictureChanges;
    if (changes !== lastChanges) {
      lastChanges = changes;
      ++pictures;
      pictureHash = hashWord(pictureHash, run.frameNumber);
      pictureHash = hashFrame(pictureHash, run.frameRgba());
    }
    const taken = run.takeSamples();
    for (let i = 0; i < taken.length; ++i) sampleHash = hashWord(sampleHash, taken[i] & 0xFFFF);
    samples += taken.length;
    fs.writeSync(trace, run.takeTrace());
  }
  fs.closeSync(trace);
  const exitCode = run.exitCode;
  run.destroy();
  const hex = (value) => value.toString(16).padStart(8, "0");
  process.stdout.write(`stops ${stops}\npictures ${pictures} ${hex(pictureHash)}\n` +
                       `samples ${samples} ${hex(sampleHash)}\nexit ${exitCode}\n`);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
