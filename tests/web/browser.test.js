// The page in Debian's headless Chromium, loaded from a local server: the prompt on the
// bottom row, the magenta drop falling, no sound before a click and the beeper after it,
// the window's controls, Esc ending the run after the cycle. With DROPS_WEB_SCREENSHOT=FILE
// it also saves the picture of the page that the README shows.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { serve } = require("./static_server");
const chromium = require("./chromium");

const root = path.resolve(__dirname, "../..");
const site = process.env.DROPS_SITE || path.join(root, "build-web/site");
const missing = chromium.available();

// Waits for `predicate(state)` on the page's state, polling; fails after `seconds`.
async function waitFor(page, what, predicate, seconds = 30) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const state = await page.evaluate(() => window.dropsPage && window.dropsPage.state);
    if (state && predicate(state)) return state;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}: ${JSON.stringify(state)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// What the canvas shows: lit pixels on the bottom text row, and the box of magenta ones.
function looksAtCanvas() {
  const canvas = document.getElementById("screen");
  const pixels = canvas.getContext("2d").getImageData(0, 0, 640, 400).data;
  let bottomRowLit = 0;
  let top = 400, bottom = -1, left = 640, right = -1;
  for (let y = 0; y < 400; ++y) {
    for (let x = 0; x < 640; ++x) {
      const i = 4 * (y * 640 + x);
      const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]];
      if (y >= 384 && r + g + b > 0) ++bottomRowLit;
      if (r > 128 && b > 128 && g < 64) {
        top = Math.min(top, y); bottom = Math.max(bottom, y);
        left = Math.min(left, x); right = Math.max(right, x);
      }
    }
  }
  return { bottomRowLit, magenta: bottom < 0 ? null : { top, bottom, left, right } };
}

test("the page runs drops in headless Chromium", { skip: missing || false, timeout: 120000 }, async () => {
  const server = await serve(site);
  const { browser, close } = await chromium.launch();
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(`${server.url}?trace`);

    // The prompt is on the bottom row as the first fall starts; the drop falls. (Paused
    // for the look and the picture: a screenshot takes longer than the fall.)
    await waitFor(page, "the first fall", (s) => s.timeUs > 1.75e6 && s.frame > 0);
    await page.evaluate(() => window.dropsPage.setPaused(true));
    const first = await page.evaluate(looksAtCanvas);
    assert.ok(first.bottomRowLit > 100, `the prompt on the bottom row: ${JSON.stringify(first)}`);
    assert.ok(first.magenta, "a magenta drop");
    assert.ok(first.magenta.left > 250 && first.magenta.right < 390, JSON.stringify(first.magenta));
    if (process.env.DROPS_WEB_SCREENSHOT) {
      await page.screenshot({ path: process.env.DROPS_WEB_SCREENSHOT });
    }
    assert.match(await page.$eval("#status", (s) => s.textContent), /Paused/);
    await page.evaluate(() => window.dropsPage.setPaused(false));
    // A step of the fall every 19 ms or so, 21 pixels down, until the landing 0.2 s on
    // (between two steps a refresh may show the drop taken off).
    let later = null;
    for (let look = 0; look < 20 && !(later && later.magenta && later.magenta.top > first.magenta.bottom); ++look) {
      await new Promise((resolve) => setTimeout(resolve, 10));
      later = await page.evaluate(looksAtCanvas);
    }
    assert.ok(later.magenta && later.magenta.top > first.magenta.bottom,
              `the drop fell: ${JSON.stringify(first.magenta)} then ${JSON.stringify(later.magenta)}`);

    // No sound before a click: the page has not even made its audio context.
    let state = await page.evaluate(() => window.dropsPage.state);
    assert.strictEqual(state.audio.state, "off");
    assert.strictEqual(state.audio.played, 0);
    assert.ok(await page.$eval("#sound-note", (note) => !note.hidden && note.textContent.includes("Click")));

    // After a click the beeper plays: the next landing's tone reaches the worklet's output.
    await page.click("#screen");
    await waitFor(page, "the audio running", (s) => s.audio.state === "running", 10);
    assert.ok(await page.$eval("#sound-note", (note) => note.hidden));
    await waitFor(page, "a tone played", (s) => s.audio.peak > 0.1, 30);

    // The window's controls, on combinations the program never reads.
    const combo = async (...keys) => {
      for (const key of keys) await page.keyboard.down(key);
      for (const key of keys.reverse()) await page.keyboard.up(key);
    };
    await combo("Control", "Alt", "KeyM");
    assert.strictEqual((await page.evaluate(() => window.dropsPage.state)).muted, true);
    await combo("Control", "Alt", "KeyM");
    assert.strictEqual((await page.evaluate(() => window.dropsPage.state)).muted, false);
    await combo("Control", "Alt", "KeyP");
    const pausedAt = (await waitFor(page, "the pause", (s) => s.paused)).timeUs;
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.strictEqual((await page.evaluate(() => window.dropsPage.state)).timeUs, pausedAt);
    await combo("Control", "Alt", "KeyN");  // one refresh on: 1/56.42 s
    const stepped = (await page.evaluate(() => window.dropsPage.state)).timeUs - pausedAt;
    assert.ok(stepped > 17000 && stepped < 18000, `a refresh forward: ${stepped} us`);
    await combo("Control", "Alt", "Equal");
    assert.strictEqual((await page.evaluate(() => window.dropsPage.state)).speed, 2);
    await combo("Control", "Alt", "Minus");
    await combo("Control", "Alt", "Minus");
    assert.strictEqual((await page.evaluate(() => window.dropsPage.state)).speed, 0.5);
    await combo("Control", "Alt", "Equal");
    assert.strictEqual(await page.$eval("#speed", (select) => select.value), "1");
    await combo("Control", "Alt", "KeyP");
    await waitFor(page, "the run going on", (s) => !s.paused && s.timeUs > pausedAt);
    const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "drops-downloads-"));
    try {
      const cdp = await page.createCDPSession();
      await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
      await combo("Control", "Alt", "KeyS");
      const deadline = Date.now() + 10000;
      let shots = [];
      while (Date.now() < deadline && !(shots.length && shots.every((name) => name.endsWith(".png")))) {
        await new Promise((resolve) => setTimeout(resolve, 100));
        shots = fs.readdirSync(downloads);
      }
      assert.strictEqual(shots.length, 1, `one screenshot downloaded: ${shots}`);
      assert.match(shots[0], /^drops-\d{8}-\d{6}\.png$/);
      const png = fs.readFileSync(path.join(downloads, shots[0]));
      assert.deepStrictEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [640, 400]);
    } finally {
      fs.rmSync(downloads, { recursive: true, force: true });
    }
    await combo("Alt", "Enter");
    await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 });
    await combo("Alt", "Enter");
    await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 5000 });

    // Esc: seen at the poll after the cycle's tone and splashes, then the run ends.
    const before = await page.evaluate(() => window.dropsPage.state);
    await page.keyboard.press("Escape");
    state = await waitFor(page, "the end of the run", (s) => s.ended, 30);
    assert.strictEqual(state.exitCode, 0);
    const lines = (await page.evaluate(() => window.dropsPage.trace())).trim().split("\n");
    const keyLine = lines.findIndex((line) => line.includes('"ev":"key","key":"1b"'));
    assert.ok(keyLine > 0, "the Esc was read");
    assert.match(lines[keyLine - 1], /"ev":"splash","n":\d+,"i":4/, "after the cycle's fourth splash");
    assert.match(lines[lines.length - 1], /"ev":"end","exit":0,"reason":"esc"/);
    assert.ok(JSON.parse(lines[keyLine]).t >= before.timeUs, "read after it was pressed");
    assert.match(await page.$eval("#status", (s) => s.textContent), /ended/);
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
    await server.close();
  }
});
