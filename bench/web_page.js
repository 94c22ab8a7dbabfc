// SPDX-License-Identifier: MIT
// bench/web's browser half: time to the first frame over a few fresh loads, then the CPU
// time of every Chromium process over a stretch at speed 1, for the page and for an empty
// one. Run by bench/web.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { serve } = require("../tests/web/static_server");
const browsers = require("../tests/web/browsers");

const site = path.resolve(__dirname, "../build-web/site");
const seconds = Number(process.env.DROPS_BENCH_SECONDS || 10);
const ticksPerSecond = 100;  // USER_HZ of /proc/PID/stat on Linux

// The browser's process and all its descendants.
function processTree(root) {
  const children = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch { /* gone meanwhile */ }
  }
  const tree = [];
  const walk = (pid) => { tree.push(pid); for (const child of children.get(pid) || []) walk(child); };
  walk(root);
  return tree;
}

function cpuTicks(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const fields = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(")")[1].trim().split(" ");
      ticks += Number(fields[11]) + Number(fields[12]);  // utime, stime
    } catch { /* gone meanwhile */ }
  }
  return ticks;
}

async function cpuShare(browser, url) {
  const page = await browser.newPage();
  await page.goto(url);
  await new Promise((resolve) => setTimeout(resolve, 2000));  // start-up left out
  const pids = processTree(browser.process().pid);
  const scriptMs = () => page.evaluate(() => (window.dropsPage ? window.dropsPage.state.scriptMs : 0));
  const scriptBefore = await scriptMs();
  const before = cpuTicks(pids);
  const start = Date.now();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const used = (cpuTicks(pids) - before) / ticksPerSecond;
  const script = (await scriptMs()) - scriptBefore;
  const state = await page.evaluate(() => window.dropsPage && window.dropsPage.state);
  await page.close();
  const elapsed = (Date.now() - start) / 1000;
  return { share: used / elapsed, scriptShare: script / 1000 / elapsed, state };
}

(async () => {
  const server = await serve(site);
  const { browser, close } = await browsers.launch("chromium");
  try {
    const firstFrames = [];
    for (let load = 0; load < 5; ++load) {
      const page = await browser.newPage();
      await page.goto(`${server.url}?load=${load}`);
      await page.waitForFunction(() => window.dropsPage && window.dropsPage.state.firstFrameMs !== null);
      firstFrames.push(await page.evaluate(() => window.dropsPage.state.firstFrameMs));
      await page.close();
    }
    firstFrames.sort((a, b) => a - b);
    console.log(`time to the first frame: median ${firstFrames[2].toFixed(0)} ms ` +
                `(of 5 loads: ${firstFrames.map((ms) => ms.toFixed(0)).join(", ")} ms)`);

    const idle = await cpuShare(browser, "about:blank");
    const running = await cpuShare(browser, server.url);
    console.log(`CPU at speed 1 over ${seconds} s, all Chromium processes: ` +
                `${(100 * running.share).toFixed(1)}% of a core ` +
                `(an empty page: ${(100 * idle.share).toFixed(1)}%; the run reached ` +
                `${(running.state.timeUs / 1e6).toFixed(1)} s of virtual time)`);
    console.log(`  of which the page's own script (its loop: the core, the sound, the canvas calls): ` +
                `${(100 * running.scriptShare).toFixed(1)}% of a core`);
    console.log(`CPU goal (all Chromium processes at most 22% of a core): ` +
                `${running.share <= 0.22 ? "met" : "NOT MET"}`);
  } finally {
    await close();
    await server.close();
  }
})();
