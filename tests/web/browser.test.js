// SPDX-License-Identifier: MIT
// The page in Debian's headless Chromium and Firefox ESR, loaded from a local server: the
// prompt on the bottom row, the magenta drop falling, no sound before a click and the
// beeper after it, the window's controls, Esc ending the run after the cycle; the picture
// on every screen; the keyboard and the browser's own keys; the sound's states; the run's
// end; the address's options; the page offline. With DROPS_WEB_SCREENSHOT=FILE it also
// saves the picture of the page that the README shows.
"use strict";
const { describe, test, before, after } = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { serve } = require("./static_server");
const browsers = require("./browsers");

const root = path.resolve(__dirname, "../..");
const site = process.env.DROPS_SITE || path.join(root, "build-web/site");
const only = process.env.DROPS_BROWSERS ? process.env.DROPS_BROWSERS.split(",") : browsers.names;
// The run's end: the error report at 712.76 s, its key prompt 0.14 s later.
const PROMPT_US = 712.95e6;
// Headless Firefox here has no sound device it can open (not even ALSA's null one: it
// finds no output channels), so its audio never starts; the page says so, and the tests
// check that there in place of the tones.
const soundDevice = (name) => name === "chromium";

// The native program, for the replays that must give its trace (scripts/test builds it).
const nativeDrops = process.env.DROPS_BINARY || path.join(root, "build/drops");
const golden = new Set(fs.readFileSync(path.join(root, "tests/expected/full_run.trace.jsonl"), "utf8")
  .split("\n").filter((line) => line !== ""));

// The trace of drops --headless --keys SCRIPT (a script, or @FILE), unpaced.
function nativeTrace(keys) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "drops-web-native-"));
  try {
    const trace = path.join(scratch, "trace.jsonl");
    // On a terminal of its own (script(1)), as the page's console is: the end of a run
    // takes the console's time.
    const quote = (text) => `'${text.replace(/'/g, "'\\''")}'`;
    const command = [nativeDrops, "--headless", "--no-config", "--speed", "max", "--keys", keys, "--trace", trace]
      .map(quote).join(" ");
    require("node:child_process").execFileSync("script", ["-qec", command, path.join(scratch, "typescript")],
      { stdio: ["ignore", "ignore", "pipe"], cwd: scratch, timeout: 30000 });
    return fs.readFileSync(trace, "utf8");
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits for `predicate(state)` on the page's state, polling; fails after `seconds`.
async function waitFor(page, what, predicate, seconds = 30) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const state = await page.evaluate(() => window.dropsPage && window.dropsPage.state);
    if (state && predicate(state)) return state;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}: ${JSON.stringify(state)}`);
    await pause(50);
  }
}

const stateOf = (page) => page.evaluate(() => window.dropsPage.state);
const textOf = (page, selector) => page.$eval(selector, (element) => element.textContent);

// What the run's picture shows: lit pixels on the bottom text row, and the box of magenta
// ones.
function looksAtPicture() {
  const pixels = window.dropsPage.picture.getContext("2d").getImageData(0, 0, 640, 400).data;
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

// In the page: a screenshot of the canvas (PNG, base64, device pixels) against the run's
// picture at the page's whole scale: the emulated pixels that differ, none if each is a
// square of `scale` device pixels of its colour.
async function compareShot(base64, scale) {
  const blob = await (await fetch(`data:image/png;base64,${base64}`)).blob();
  const bitmap = await createImageBitmap(blob);
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext("2d");
  context.drawImage(bitmap, 0, 0);
  const shot = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
  const picture = window.dropsPage.picture.getContext("2d").getImageData(0, 0, 640, 400).data;
  let wrong = 0;
  let lit = 0;
  const firstWrong = [];
  for (let y = 0; y < 400 * scale; ++y) {
    for (let x = 0; x < 640 * scale; ++x) {
      const s = 4 * (y * bitmap.width + x);
      const p = 4 * (Math.floor(y / scale) * 640 + Math.floor(x / scale));
      if (shot[s] !== picture[p] || shot[s + 1] !== picture[p + 1] || shot[s + 2] !== picture[p + 2]) {
        if (wrong < 3) firstWrong.push([x, y, [...shot.slice(s, s + 3)], [...picture.slice(p, p + 3)]]);
        ++wrong;
      }
      if (picture[p] + picture[p + 1] + picture[p + 2] > 0) ++lit;
    }
  }
  return { width: bitmap.width, height: bitmap.height, wrong, lit, firstWrong };
}

for (const name of only) {
  const missing = browsers.missing(name);
  describe(`the page in ${name}`, { skip: missing || false, timeout: 300000 }, () => {
    let server;
    let session;
    const pages = [];
    const errors = [];

    before(async () => {
      server = await serve(site);
      session = await browsers.launch(name);
    });
    after(async () => {
      if (session) await session.close();
      if (server) await server.close();
    });

    async function open(query = "", viewport = null) {
      const page = await session.browser.newPage();
      pages.push(page);
      page.on("pageerror", (error) => errors.push(`${query}: ${error.message}`));
      if (viewport) await page.setViewport(viewport);
      await page.goto(`${server.url}${query}`);
      await waitFor(page, "the run", (s) => s.ready && s.frame > 0, 20);
      return page;
    }
    async function closePage(page) {
      await page.close();
      assert.deepStrictEqual(errors, []);
    }

    test("the run, its picture, its sound and the window's controls", async () => {
      const page = await open("?trace&no-offline");

      // The prompt is on the bottom row as the first fall starts; the drop falls. (Paused
      // for the look and the picture: a screenshot takes longer than the fall.)
      await waitFor(page, "the first fall", (s) => s.timeUs > 1.75e6 && s.frame > 0);
      await page.evaluate(() => window.dropsPage.setPaused(true));
      let first = await page.evaluate(looksAtPicture);
      // A refresh between two steps of the fall may show the drop taken off.
      for (let step = 0; step < 10 && !first.magenta; ++step) {
        await page.evaluate(() => window.dropsPage.step());
        first = await page.evaluate(looksAtPicture);
      }
      assert.ok(first.bottomRowLit > 100, `the prompt on the bottom row: ${JSON.stringify(first)}`);
      assert.ok(first.magenta, "a magenta drop");
      assert.ok(first.magenta.left > 250 && first.magenta.right < 390, JSON.stringify(first.magenta));
      if (process.env.DROPS_WEB_SCREENSHOT && name === "chromium") {
        await page.evaluate(() => document.getElementById("keys").click());  // the legend shown
        await page.screenshot({ path: process.env.DROPS_WEB_SCREENSHOT });
        await page.evaluate(() => document.getElementById("keys").click());
      }
      assert.match(await textOf(page, "#status"), /Paused/);
      // The about line names the core's version, the project's one.
      const version = fs.readFileSync(path.join(root, "CMakeLists.txt"), "utf8")
        .match(/project\(drops VERSION ([0-9.]+)/)[1];
      const about = await textOf(page, "#about");
      assert.ok(about.startsWith(`drops ${version}, under the MIT licence`), about);
      await page.evaluate(() => window.dropsPage.setPaused(false));
      assert.match(await textOf(page, "#status"), /Running/);
      // A step of the fall every 19 ms or so, 21 pixels down, until the landing 0.2 s on
      // (between two steps a refresh may show the drop taken off).
      let later = null;
      for (let look = 0; look < 40 && !(later && later.magenta && later.magenta.top > first.magenta.bottom); ++look) {
        await pause(10);
        later = await page.evaluate(looksAtPicture);
      }
      assert.ok(later.magenta && later.magenta.top > first.magenta.bottom,
                `the drop fell: ${JSON.stringify(first.magenta)} then ${JSON.stringify(later.magenta)}`);

      // No sound before a click: the page has not even made its audio context.
      let state = await stateOf(page);
      assert.strictEqual(state.audio.state, "off");
      assert.strictEqual(state.audio.played, 0);
      assert.match(await textOf(page, "#sound-note"), /Click/);

      // After a click the beeper plays: the next landing's tone reaches the output.
      await page.click("#screen");
      if (soundDevice(name)) {
        await waitFor(page, "the audio running", (s) => s.audio.state === "running", 10);
        assert.ok(await page.$eval("#sound-note", (note) => note.hidden));
        await waitFor(page, "a tone played", (s) => s.audio.peak > 0.1, 30);
      } else {
        await waitFor(page, "no sound said", (s) => s.audio.state === "stalled", 10);
        assert.match(await textOf(page, "#sound-note"), /No sound yet.*try again/);
      }

      // The window's controls, on combinations the program never reads.
      const combo = async (...keys) => {
        for (const key of keys) await page.keyboard.down(key);
        for (const key of keys.reverse()) await page.keyboard.up(key);
      };
      await combo("Control", "Alt", "KeyM");
      assert.strictEqual((await stateOf(page)).muted, true);
      await combo("Control", "Alt", "KeyM");
      assert.strictEqual((await stateOf(page)).muted, false);
      await combo("Control", "Alt", "KeyP");
      const pausedAt = (await waitFor(page, "the pause", (s) => s.paused)).timeUs;
      if (soundDevice(name)) {
        await waitFor(page, "the sound paused with the run", (s) => s.audio.state === "suspended", 5);
      }
      await pause(200);
      assert.strictEqual((await stateOf(page)).timeUs, pausedAt);
      // A key pressed while paused is the program's, at the paused moment, as natively.
      await page.focus("#screen");
      await page.keyboard.press("KeyQ");
      assert.match(await page.evaluate(() => window.dropsPage.keyRecording()), /\nq@[\d.]+\n/);
      await combo("Control", "Alt", "KeyN");  // one refresh on: 1/56.42 s
      const stepped = (await waitFor(page, "a step", (s) => s.timeUs > pausedAt, 5)).timeUs - pausedAt;
      assert.ok(stepped > 17000 && stepped < 18000, `a refresh forward: ${stepped} us`);
      await combo("Control", "Alt", "Equal");
      assert.strictEqual((await stateOf(page)).speed, 2);
      await combo("Control", "Alt", "Minus");
      await combo("Control", "Alt", "Minus");
      assert.strictEqual((await stateOf(page)).speed, 0.5);
      await combo("Control", "Alt", "Equal");
      assert.strictEqual(await page.$eval("#speed", (select) => select.value), "1");
      await combo("Control", "Alt", "KeyP");
      await waitFor(page, "the run going on", (s) => !s.paused && s.timeUs > pausedAt);
      if (soundDevice(name)) await waitFor(page, "the sound going on", (s) => s.audio.state === "running", 5);
      if (name === "chromium") {
        const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "drops-downloads-"));
        try {
          const cdp = await page.createCDPSession();
          await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
          await combo("Control", "Alt", "KeyS");
          const deadline = Date.now() + 10000;
          let shots = [];
          while (Date.now() < deadline && !(shots.length && shots.every((file) => file.endsWith(".png")))) {
            await pause(100);
            shots = fs.readdirSync(downloads);
          }
          assert.strictEqual(shots.length, 1, `one screenshot downloaded: ${shots}`);
          assert.match(shots[0], /^drops-\d{8}-\d{6}\.png$/);
          const png = fs.readFileSync(path.join(downloads, shots[0]));
          assert.deepStrictEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [640, 400]);
        } finally {
          fs.rmSync(downloads, { recursive: true, force: true });
        }
        // Fullscreen: the picture and the key row fill the screen.
        await combo("Alt", "Enter");
        await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 });
        assert.ok(await page.$eval("#esc", (button) => button.getBoundingClientRect().height > 0),
                  "the Esc button in fullscreen");
        await combo("Alt", "Enter");
        await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 5000 });
      }

      // After landings, rings and their clears, each put on as its changed rectangle only:
      // the page's picture is the core's, and the canvas shows it (at a whole scale, each
      // pixel a square of its colour).
      await waitFor(page, "landings and rings", (s) => s.timeUs > 4.5e6, 20);
      await page.evaluate(() => window.dropsPage.setPaused(true));
      const fromCore = await page.evaluate(() => {
        const core = window.dropsPage.corePicture();
        const picture = window.dropsPage.picture.getContext("2d").getImageData(0, 0, 640, 400).data;
        let differing = 0;
        for (let i = 0; i < core.length; ++i) differing += (i % 4 !== 3) && picture[i] !== core[i];
        return differing;
      });
      assert.strictEqual(fromCore, 0, "the page's picture is the core's");
      const { layout } = await stateOf(page);
      if (layout.whole) {
        await page.evaluate(() => document.activeElement.blur());
        const box = await page.evaluate(() => document.getElementById("screen").getBoundingClientRect().toJSON());
        const shot = await page.screenshot({ encoding: "base64",
                                             clip: { x: box.left, y: box.top, width: box.width, height: box.height } });
        const seen = await page.evaluate(compareShot, shot, layout.scale);
        assert.strictEqual(seen.wrong, 0, `the canvas shows the picture: ${JSON.stringify(seen)}`);
      }
      await page.evaluate(() => window.dropsPage.setPaused(false));

      // Esc: seen at the poll after the cycle's tone and splashes, then the run ends.
      await page.focus("#screen");
      const before = await stateOf(page);
      await page.keyboard.press("Escape");
      state = await waitFor(page, "the end of the run", (s) => s.ended, 30);
      assert.strictEqual(state.exitCode, 0);
      const lines = (await page.evaluate(() => window.dropsPage.trace())).trim().split("\n");
      const keyLine = lines.findIndex((line) => line.includes('"ev":"key","key":"1b"'));
      assert.ok(keyLine > 0, "the Esc was read");
      assert.match(lines[keyLine - 1], /"ev":"splash","n":\d+,"i":4/, "after the cycle's fourth splash");
      assert.match(lines[lines.length - 1], /"ev":"end","exit":0,"reason":"esc"/);
      assert.ok(JSON.parse(lines[keyLine]).t >= before.timeUs, "read after it was pressed");
      assert.match(await textOf(page, "#status"), /ended/);
      await closePage(page);
    });

    test("every screen: the whole picture inside, phones filled, whole scales even", async () => {
      const screens = [
        { width: 360, height: 640, deviceScaleFactor: 3, hasTouch: true, isMobile: true, phone: true },
        { width: 390, height: 844, deviceScaleFactor: 3, phone: true },
        // A phone held sideways: the picture takes its height, the bar below.
        { width: 640, height: 360, deviceScaleFactor: 2, hasTouch: true, isMobile: true, landscape: true },
        { width: 800, height: 450, deviceScaleFactor: 1 },
        { width: 1366, height: 768, deviceScaleFactor: 1 },
        { width: 2560, height: 1440, deviceScaleFactor: 2 },
        { width: 1536, height: 864, deviceScaleFactor: 1.25 },  // a laptop at 125 %
      ];
      const page = await open("?no-offline");
      for (const screen of screens) {
        const what = `${screen.width}x${screen.height}@${screen.deviceScaleFactor}`;
        await page.setViewport(screen);
        await page.reload();
        await waitFor(page, "the first fall", (s) => s.timeUs > 1.8e6 && s.frame > 0);
        await page.evaluate(() => window.dropsPage.setPaused(true));
        await pause(100);  // the resize settled
        const { state, rect, view } = await page.evaluate(() => ({
          state: window.dropsPage.state,
          rect: document.getElementById("screen").getBoundingClientRect().toJSON(),
          view: { width: innerWidth, height: innerHeight },
        }));
        assert.ok(rect.left >= 0 && rect.top >= 0 && rect.right <= view.width + 0.01 &&
                  rect.bottom <= view.height + 0.01, `${what}: inside ${JSON.stringify(rect)}`);
        if (screen.phone) assert.ok(rect.width >= 0.9 * view.width, `${what}: ${rect.width} wide`);
        if (screen.landscape && state.touch) {
          assert.ok(rect.height >= 0.9 * Math.min(view.width, view.height), `${what}: ${rect.height} high`);
        }
        if (state.layout.whole) {
          await page.evaluate(() => document.activeElement.blur());  // no focus ring over it
          const shot = await page.screenshot({ encoding: "base64",
                                               clip: { x: rect.left, y: rect.top, width: rect.width, height: rect.height } });
          const seen = await page.evaluate(compareShot, shot, state.layout.scale);
          assert.strictEqual(seen.wrong, 0, `${what}: every pixel ${state.layout.scale} x ${state.layout.scale}: ${JSON.stringify(seen)}`);
          assert.ok(seen.lit > 1000, `${what}: the prompt and the drop seen`);
        } else {
          assert.ok(screen.width * screen.deviceScaleFactor < 1280 || screen.height * screen.deviceScaleFactor < 1000,
                    `${what}: a whole scale of 2 or more fits: ${JSON.stringify(state.layout)}`);
        }
        if (screen.hasTouch && state.touch) {
          const small = await page.$$eval("button:not([hidden]), select", (controls) => controls
            .map((control) => [control.id || control.tagName, control.getBoundingClientRect()])
            .filter(([, box]) => box.width > 0 && (box.width < 44 || box.height < 44))
            .map(([id, box]) => `${id} ${box.width}x${box.height}`));
          assert.deepStrictEqual(small, [], `${what}: controls of 44 CSS px`);
        }
      }

      // In a frame of 640 x 400 and of 320 x 200, as the README's snippet embeds it.
      await page.setViewport({ width: 1000, height: 700, deviceScaleFactor: 1 });
      for (const [width, height] of [[640, 400], [320, 200]]) {
        await page.setContent(`<body style="margin:0"><iframe src="${server.url}?embed=1&no-offline"
          width="${width}" height="${height}" style="border:0;display:block" allow="fullscreen"></iframe>`);
        const frame = await (await page.$("iframe")).contentFrame();
        await frame.waitForFunction(() => window.dropsPage && window.dropsPage.state.frame > 0, { timeout: 20000 });
        const rect = await frame.evaluate(() => document.getElementById("screen").getBoundingClientRect().toJSON());
        assert.ok(rect.left >= 0 && rect.top >= 0 && rect.right <= width && rect.bottom <= height,
                  `a ${width}x${height} frame: ${JSON.stringify(rect)}`);
        assert.ok(rect.width >= width - 1 || rect.height >= height - 1, `fills the frame: ${JSON.stringify(rect)}`);
        assert.ok(await frame.$eval("#bar", (bar) => bar.getBoundingClientRect().height === 0), "the picture alone");
      }
      await closePage(page);
    });

    test("keyboard: Tab reaches every control, the browser keeps its keys", async () => {
      const page = await open("?no-offline");
      assert.strictEqual(await page.evaluate(() => document.activeElement.id), "screen", "the picture has focus");
      await page.evaluate(() => {
        window.seen = [];
        window.addEventListener("keydown", (event) => window.seen.push([event.code, event.defaultPrevented]));
      });
      for (const [modifier, code] of [["Control", "KeyR"], ["Control", "Equal"], ["Control", "KeyF"],
                                      ["Alt", "ArrowLeft"]]) {
        await page.keyboard.down(modifier);
        await page.keyboard.press(code);
        await page.keyboard.up(modifier);
      }
      await page.keyboard.press("ArrowDown");  // the program's alone (not a scroll)
      const seen = await page.evaluate(() => window.seen.filter(([code]) => !/Control|Alt/.test(code)));
      assert.deepStrictEqual(seen, [["KeyR", false], ["Equal", false], ["KeyF", false], ["ArrowLeft", false],
                                    ["ArrowDown", true]]);

      // Forward from the picture to the last control, and back from it to the first (not
      // out of the page: Firefox leaves the page unfocused then).
      const reached = [];
      for (const [direction, last] of [["back", "esc"], ["forward", "keys"]]) {
        await page.focus("#screen");
        for (let press = 0; press < 20; ++press) {
          if (direction === "back") await page.keyboard.down("Shift");
          await page.keyboard.press("Tab");
          if (direction === "back") await page.keyboard.up("Shift");
          const focus = await page.evaluate(() => {
            const element = document.activeElement;
            const style = getComputedStyle(element);
            return { id: element.id || element.tagName.toLowerCase(), inPage: document.hasFocus(),
                     ring: style.outlineStyle !== "none" && style.outlineWidth !== "0px" };
          });
          if (!focus.inPage || focus.id === "body" || focus.id === "screen") break;  // out of the page
          reached.push(focus.id);
          assert.ok(focus.ring, `a focus ring on ${focus.id}`);
          if (focus.id === last) break;
        }
      }
      for (const id of ["esc", "anykey", "pause", "fullscreen", "speed", "mute", "volume", "shot", "copy-link",
                        "save-keys", "load-keys", "keys"]) {
        assert.ok(reached.includes(id), `Tab reaches ${id}: ${reached}`);
      }
      // The speed list by keyboard; a program's key there is the list's.
      await page.focus("#speed");
      await page.keyboard.press("ArrowDown");
      await waitFor(page, "the next speed", (s) => s.speed === 2, 5);
      await closePage(page);
    });

    test("sound: paused first, no device answering, no worklet", async () => {
      // Paused before the first click: the sound joins paused, and goes on with the run.
      let page = await open("?no-offline");
      await page.click("#pause");
      await waitFor(page, "sound paused", (s) => s.paused && s.audio.state === "suspended", 10);
      await page.click("#pause");
      await waitFor(page, "sound going", (s) => !s.paused && s.audio.state === (soundDevice(name) ? "running" : "stalled"), 10);
      await closePage(page);
      if (!soundDevice(name)) return;

      // A resume() that never settles: said on the page, tried again at the next click.
      page = await session.browser.newPage();
      pages.push(page);
      await page.evaluateOnNewDocument(() => {
        const resume = AudioContext.prototype.resume;
        AudioContext.prototype.resume = function () {
          return window.soundDevice ? resume.call(this) : new Promise(() => {});
        };
      });
      await page.goto(`${server.url}?no-offline`);
      await waitFor(page, "the run", (s) => s.frame > 0, 20);
      await page.click("#screen");
      await waitFor(page, "the stall said", (s) => s.audio.state === "stalled", 10);
      assert.match(await textOf(page, "#sound-note"), /try again/);
      await page.evaluate(() => { window.soundDevice = true; });
      await page.click("#screen");
      await waitFor(page, "the sound on the second try", (s) => s.audio.state === "running", 10);
      await closePage(page);

      // Without an AudioWorklet (as on plain http away from localhost): scheduled buffers.
      page = await open("?no-offline&sound=buffers");
      await page.click("#screen");
      await waitFor(page, "a tone through buffers", (s) => s.audio.way === "buffers" && s.audio.peak > 0.1, 20);
      await closePage(page);
    });

    test("the end: the prompt at real time, a tap ends it, the page offers to run again", async () => {
      const page = await open("?speed=16&no-offline", name === "chromium" ?
        { width: 360, height: 640, deviceScaleFactor: 3, hasTouch: true, isMobile: true } : null);
      await page.evaluate((us) => window.dropsPage.seekTo(us), PROMPT_US);
      let state = await waitFor(page, "the prompt", (s) => s.runState === "prompt", 10);
      assert.match(await textOf(page, "#status"), /prompt/);
      // Virtual time against the page's own clock (a loaded machine delays the test's).
      const clock = () => page.evaluate(() => [window.dropsPage.state.timeUs, performance.now()]);
      const [atUs, atMs] = await clock();
      await pause(500);
      const [laterUs, laterMs] = await clock();
      assert.ok(laterUs - atUs <= (laterMs - atMs) * 1000 * 1.1 + 40e3,
                `real time at the prompt: ${(laterUs - atUs) / 1e3} ms in ${(laterMs - atMs).toFixed(0)}`);
      if (name === "chromium") await page.tap("#screen");
      else await page.click("#anykey");
      state = await waitFor(page, "the end", (s) => s.ended, 10);
      assert.strictEqual(state.exitCode, 0);
      assert.match(await textOf(page, "#status"), /ended/);
      assert.ok(await page.$eval("#ended", (panel) => !panel.hidden));
      assert.deepStrictEqual(await page.$$eval("#esc, #anykey, #pause", (all) => all.map((b) => b.disabled)),
                             [true, true, true]);
      await page.click("#again");
      await waitFor(page, "a new run", (s) => !s.ended && s.runState === "running" && s.timeUs < 5e6, 10);
      assert.ok(await page.$eval("#ended", (panel) => panel.hidden));
      await closePage(page);
    });

    test("the address: speed checked, the machine's options, remembered settings", async () => {
      for (const bad of ["garbage", "0", "-1", "1e9"]) {
        const page = await open(`?speed=${bad}&no-offline`);
        assert.match(await textOf(page, "#message"), /is not a speed/);
        assert.strictEqual((await stateOf(page)).speed, 1);
        await page.close();
      }
      let page = await open("?speed=3&no-offline");
      const speeds = await page.$$eval("#speed option", (options) => options.map((o) => Number(o.value)));
      assert.deepStrictEqual(speeds, [...speeds].sort((a, b) => a - b));
      assert.ok(speeds.includes(3));
      await page.close();
      // 20 text lines: the program stops at once with its error report and prompt.
      page = await open("?text-lines=20&colors=8&no-offline");
      await waitFor(page, "the prompt of 20 lines", (s) => s.runState === "prompt", 10);
      assert.strictEqual(await page.$eval("#message", (m) => m.hidden), true);
      await page.close();
      page = await open("?colors=7&dos-version=5&no-offline");
      assert.match(await textOf(page, "#message"), /colors=7 .*dos-version=5 /);
      // Volume, mute and speed are remembered by this browser.
      await page.click("#mute");
      await page.evaluate(() => { document.getElementById("speed").value = "4";
                                  document.getElementById("speed").dispatchEvent(new Event("change")); });
      await page.reload();
      await waitFor(page, "the run", (s) => s.frame > 0, 20);
      const state = await stateOf(page);
      assert.deepStrictEqual([state.muted, state.speed], [true, 4]);
      await page.evaluate(() => localStorage.clear());
      await closePage(page);
    });

    test("seeks: ?t=712 shows the report at once, the window's seek keys, every line the golden's", async () => {
      let page = await open("?t=712&trace&no-offline");
      const shown = await waitFor(page, "the report", (s) => s.timeUs > 712.77e6, 5);
      const trace = await page.evaluate(() => window.dropsPage.trace());
      assert.match(trace, /"ev":"error","code":5/);
      assert.ok(shown.firstFrameMs !== null);
      const reportMs = await page.evaluate(() => performance.now());
      assert.ok(reportMs < 5000, `the report ${reportMs.toFixed(0)} ms after the page's start`);
      await page.close();

      page = await open("?trace&speed=4&no-offline");
      await waitFor(page, "a few cycles", (s) => s.cycle >= 3, 20);
      const combo = async (...keys) => {
        for (const key of keys) await page.keyboard.down(key);
        for (const key of keys.reverse()) await page.keyboard.up(key);
      };
      let before = await stateOf(page);
      await combo("Control", "Alt", "BracketLeft");  // 10 s back: to the start
      await waitFor(page, "back", (s) => !s.seeking && s.timeUs < before.timeUs, 10);
      await combo("Control", "Alt", "BracketRight");  // 10 s on
      await waitFor(page, "on", (s) => !s.seeking && s.timeUs > 9e6, 10);
      before = await stateOf(page);
      await combo("Control", "Alt", "Period");  // the next cycle
      await waitFor(page, "the next cycle", (s) => !s.seeking && s.cycle > before.cycle, 10);
      before = await stateOf(page);
      await combo("Control", "Alt", "KeyL");  // the next landing
      await waitFor(page, "the next landing", (s) => !s.seeking && s.timeUs > before.timeUs, 10);
      await combo("Control", "Alt", "KeyR");  // back to the start
      await waitFor(page, "the start", (s) => !s.seeking && s.timeUs < 3e6, 10);
      await pause(300);
      const lines = (await page.evaluate(() => window.dropsPage.trace())).split("\n").filter((l) => l !== "");
      const strange = lines.filter((line) => !golden.has(line) && !/"ev":"seek"/.test(line));
      assert.deepStrictEqual(strange.slice(0, 3), [], "every line of the run's is the golden's");
      assert.ok(lines.length > 50, `${lines.length} lines: ${lines.slice(0, 5).join("\n")}`);
      await closePage(page);
    });

    test("the timeline: a slider the keyboard moves by a refresh and by a landing", async () => {
      const page = await open("?speed=4&no-offline");
      await waitFor(page, "the first landing", (s) => s.cycle >= 1 && s.timeUs > 2.5e6, 20);
      const slider = () => page.$eval("#timeline", (element) => ({
        role: element.getAttribute("role"), now: Number(element.getAttribute("aria-valuenow")),
        max: Number(element.getAttribute("aria-valuemax")), text: element.getAttribute("aria-valuetext"),
      }));
      const { landings, endUs } = await page.evaluate(() => window.dropsPage.foreseen());
      assert.strictEqual(landings.length, 395);
      // Paused, so that where a seek lands stays to be read.
      await page.evaluate(() => window.dropsPage.setPaused(true));
      await page.focus("#timeline");
      // Page Down: back to the landing before; Page Up: on to the next one.
      await page.keyboard.press("PageDown");
      let state = await waitFor(page, "the landing before", (s) => !s.seeking && s.timeUs < 2.5e6, 20);
      const before = landings.filter((time) => time <= state.timeUs).pop();
      assert.ok(state.timeUs - before < 1e6 / 56.42 + 1, `at a landing: ${state.timeUs} after ${before}`);
      await page.keyboard.press("PageUp");
      await page.keyboard.press("PageUp");
      const second = landings[landings.indexOf(before) + 2];
      state = await waitFor(page, "two landings on", (s) => !s.seeking && s.timeUs >= second, 20);
      // The arrows: a refresh back and on.
      state = await waitFor(page, "paused", (s) => s.paused && !s.seeking, 10);
      const paused = state.refresh;
      await page.keyboard.press("ArrowLeft");
      state = await waitFor(page, "a refresh back", (s) => !s.seeking && s.refresh === paused - 1, 10);
      await page.keyboard.press("ArrowRight");
      state = await waitFor(page, "a refresh on", (s) => s.refresh === paused, 10);
      const shown = await waitFor(page, "the slider says so", () => true);
      const read = await slider();
      assert.strictEqual(read.role, "slider");
      assert.ok(Math.abs(read.max - endUs / 1e6) < 0.001, `${read.max} of ${endUs}`);
      assert.ok(Math.abs(read.now - shown.timeUs / 1e6) < 0.02, `${read.now} at ${shown.timeUs}`);
      assert.match(read.text, new RegExp(`^${(shown.timeUs / 1e6).toFixed(1)} s, cycle ${shown.cycle} of 395$`));
      await closePage(page);
      // In Japanese, the slider's name and value text are the page's Japanese.
      const japanese = await open("?speed=4&no-offline&lang=ja");
      await waitFor(japanese, "the first cycle", (s) => s.cycle >= 1, 20);
      const said = await japanese.$eval("#timeline", (element) => [element.getAttribute("aria-label"),
                                                                    element.getAttribute("aria-valuetext")]);
      assert.strictEqual(said[0], "実行のタイムライン");
      assert.match(said[1], /^\d+\.\d 秒、395 サイクル中の \d+ サイクル目$/);
      await closePage(japanese);
    });

    test("keys: a ?keys= link, a saved key file and a loaded one replay as the native program", {
      skip: fs.existsSync(nativeDrops) ? false : `${nativeDrops} is not built`,
    }, async () => {
      let page;
      // Esc in the script, and a recording's end@ where the host ended its session.
      for (const script of ["a@1,ctrl+c@1.5,x1B@5", "q@0.5,end@2.25"]) {
        page = await open(`?keys=${encodeURIComponent(script)}&trace&speed=16&no-offline`);
        await waitFor(page, "the replay's end", (s) => s.ended, 20);
        const pageTrace = await page.evaluate(() => window.dropsPage.trace());
        assert.strictEqual(pageTrace, nativeTrace(script), script);
        // The page's own address as --keys LINK: the same run.
        assert.strictEqual(nativeTrace(await page.evaluate(() => location.href)), pageTrace, "as a link");
        await page.close();
      }
      page = await open(`?no-offline#keys=${encodeURIComponent("bogus@1")}`);
      assert.match(await textOf(page, "#message"), /keys of the link, item 1 "bogus@1": unknown key/);
      await page.close();
      // The parser's own message, in the page's Japanese.
      page = await open(`?no-offline&lang=ja#keys=${encodeURIComponent("a@2,b@1")}`);
      assert.match(await textOf(page, "#message"), /項目 2 "b@1": 1 秒で、その前のキー \(2 秒\) より前です/);
      await page.close();

      // Keys pressed on the page, saved as a key file: the native program replays them.
      page = await open("?trace&speed=4&no-offline");
      await waitFor(page, "a second", (s) => s.timeUs > 1e6, 10);
      await page.focus("#screen");
      await page.keyboard.press("KeyQ");
      // A Japanese keyboard's 変換 and 無変換: XFER and NFER, which the program never reads.
      // (Firefox's remote protocol has no such keys: there they come as the events alone.)
      for (const code of ["Convert", "NonConvert"]) {
        if (name === "chromium") {
          await page.keyboard.press(code);
        } else {
          await page.$eval("#screen", (canvas, code) => {
            for (const type of ["keydown", "keyup"]) {
              canvas.dispatchEvent(new KeyboardEvent(type, { code, key: code, bubbles: true, cancelable: true }));
            }
          }, code);
        }
      }
      await waitFor(page, "two seconds", (s) => s.timeUs > 2.5e6, 10);
      await page.keyboard.press("Escape");
      await waitFor(page, "the end", (s) => s.ended, 20);
      const recording = await page.evaluate(() => window.dropsPage.keyRecording());
      assert.match(recording, /^# drops key recording.*\nq@[\d.]+\nxfer@[\d.]+\nnfer@[\d.]+\nesc@[\d.]+\n$/s);
      const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "drops-web-keys-"));
      try {
        const file = path.join(scratch, "keys.txt");
        fs.writeFileSync(file, recording);
        const pageTrace = await page.evaluate(() => window.dropsPage.trace());
        assert.strictEqual(nativeTrace(`@${file}`), pageTrace);
        // The same file loaded into the page replays it there.
        await page.click("#again");
        const input = await page.$("#key-file");
        await input.uploadFile(file);
        await waitFor(page, "the file's replay", (s) => /Replaying the keys of keys.txt/.test(s.notes), 10);
        await waitFor(page, "its end", (s) => s.ended, 20);
      } finally {
        fs.rmSync(scratch, { recursive: true, force: true });
      }

      await closePage(page);
    });

    // In another page's frame: the host keeps its focus until the frame is clicked, and
    // the key row over the picture takes clicks.
    test("embedded: the host keeps its focus, the key row clicks in small and large frames", async () => {
      const host = await session.browser.newPage();
      pages.push(host);
      await host.setViewport({ width: 1000, height: 700, deviceScaleFactor: 1 });
      for (const [width, height] of [[320, 200], [800, 450]]) {
        const what = `a ${width}x${height} frame`;
        await host.setContent(`<body style="margin:0"><input id="host"><iframe src="${server.url}?embed=1&no-offline"
          width="${width}" height="${height}" style="border:0;display:block" allow="fullscreen"></iframe></body>`);
        await host.focus("#host");
        const frame = await (await host.$("iframe")).contentFrame();
        await frame.waitForFunction(() => window.dropsPage && window.dropsPage.state.frame > 0, { timeout: 20000 });
        await pause(200);
        assert.strictEqual(await host.evaluate(() => document.activeElement.id), "host", `${what}: the host's focus`);
        assert.strictEqual(await frame.evaluate(() => document.hasFocus()), false, `${what}: the frame unfocused`);
        await host.keyboard.press("PageDown");
        assert.doesNotMatch(await frame.evaluate(() => window.dropsPage.keyRecording()), /\n[^#\n][^\n]*@/,
                            `${what}: no key reached the frame`);
        // Every button of the key row is what a click at its centre meets.
        const covered = await frame.evaluate(() => [...document.querySelectorAll("#keyrow button")].map((button) => {
          const box = button.getBoundingClientRect();
          const at = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
          return at === button ? null : `${button.id} under ${at && (at.id || at.tagName)}`;
        }).filter((seen) => seen !== null));
        assert.deepStrictEqual(covered, [], what);
        await frame.click("#pause");
        await frame.waitForFunction(() => window.dropsPage.state.paused, { timeout: 5000 });
        await frame.click("#pause");
        await frame.waitForFunction(() => !window.dropsPage.state.paused, { timeout: 5000 });
      }
      await closePage(host);
    });

    // ?pause-on-focus-loss=1 is the window's --pause-on-focus-loss, by the session's rule:
    // a hidden tab or a frame that lost the focus pauses and goes on when it comes back; a
    // pause of the person's stands; without it, the run never pauses for the focus.
    test("the focus pause: hidden or blurred it pauses where asked, and goes on as the window does", async () => {
      const other = await session.browser.newPage();
      pages.push(other);
      const away = async (page) => {
        await other.bringToFront();
        await page.waitForFunction(() => document.visibilityState === "hidden", { timeout: 5000 });
      };
      let page = await open("?no-offline&pause-on-focus-loss=1");
      await page.bringToFront();
      await waitFor(page, "a second", (s) => s.timeUs > 1e6, 10);
      await away(page);
      const stopped = await waitFor(page, "the focus pause", (s) => s.paused, 5);
      assert.match(stopped.notes, /not in focus/);
      await pause(300);
      assert.strictEqual((await stateOf(page)).timeUs, stopped.timeUs, "virtual time stands");
      await page.bringToFront();
      const going = await waitFor(page, "going on", (s) => !s.paused && s.timeUs > stopped.timeUs, 5);
      assert.strictEqual(going.notes, "");
      // Paused by hand: the focus coming back leaves it paused.
      await page.evaluate(() => window.dropsPage.setPaused(true));
      await away(page);
      await page.bringToFront();
      await pause(300);
      assert.strictEqual((await stateOf(page)).paused, true, "the person's pause stands");
      await page.close();
      // Without it, never paused for the focus.
      page = await open("?no-offline&pause-on-focus-loss=0");
      await page.bringToFront();
      await away(page);
      await pause(300);
      assert.strictEqual((await stateOf(page)).paused, false);
      await page.bringToFront();
      await page.close();
      // In a frame: clicked, then the host's field clicked (the frame blurred, still shown).
      const host = await session.browser.newPage();
      pages.push(host);
      await host.setContent(`<body style="margin:0"><input id="host"><iframe
        src="${server.url}?embed=1&no-offline&pause-on-focus-loss=1" width="640" height="400"
        style="border:0;display:block"></iframe></body>`);
      const frame = await (await host.$("iframe")).contentFrame();
      await frame.waitForFunction(() => window.dropsPage && window.dropsPage.state.frame > 0, { timeout: 20000 });
      const framePaused = () => frame.evaluate(() => window.dropsPage.state.paused);
      assert.strictEqual(await framePaused(), false, "an embed never clicked runs");
      await frame.click("#screen");
      await frame.waitForFunction(() => document.hasFocus(), { timeout: 5000 });
      await host.click("#host");
      await frame.waitForFunction(() => window.dropsPage.state.paused, { timeout: 5000 });
      assert.strictEqual(await frame.evaluate(() => document.visibilityState), "visible");
      await frame.click("#screen");
      await frame.waitForFunction(() => !window.dropsPage.state.paused, { timeout: 5000 });
      await other.close();
      await closePage(host);
    });

    // At 1366 x 768, before any sound: a note goes at the first click, and nothing moves
    // under the pointer (that first click is the control's).
    test("the bar: the first click on a control is the control's", async () => {
      const laptop = { width: 1366, height: 768, deviceScaleFactor: 1 };
      const places = (page) => page.$$eval("#bar button, #bar select, #bar input, #keyrow button", (all) =>
        all.map((control) => [control.id, JSON.stringify(control.getBoundingClientRect())]));
      let page = await open("?no-offline", laptop);
      assert.strictEqual(await page.$eval("#sound-note", (note) => note.getAttribute("aria-live")), "polite");
      const before = await places(page);
      await page.click("#screen");
      await pause(500);  // the sound starting (or saying it could not), its note gone or changed
      assert.deepStrictEqual(await places(page), before);
      await page.close();
      const clicked = {
        keys: (p) => p.$eval("#keys", (button) => button.getAttribute("aria-expanded") === "true"),
        mute: async (p) => (await stateOf(p)).muted,
        "copy-link": async (p) => /link/.test(await textOf(p, "#message")),
      };
      for (const [id, done] of Object.entries(clicked)) {
        page = await open("?no-offline", laptop);
        await page.click(`#${id}`);
        await pause(300);
        assert.ok(await done(page), `the first click on #${id}`);
        await page.close();
      }
      assert.deepStrictEqual(errors, []);
    });

    test("the page's own keys never reach the program, nor its saved keys", async () => {
      const page = await open("?no-offline");
      await page.focus("#screen");
      // Each with what it does, seen before the next (from what earlier tests left
      // remembered).
      const first = await stateOf(page);
      const up = Math.min(100, first.volume + 10);
      const steps = [["KeyP", (s) => s.paused], ["KeyP", (s) => !s.paused],
                     ["Equal", (s) => s.speed === first.speed * 2], ["Minus", (s) => s.speed === first.speed],
                     ["KeyM", (s) => s.muted !== first.muted], ["KeyM", (s) => s.muted === first.muted],
                     ["Digit0", (s) => s.volume === up], ["Digit9", (s) => s.volume === up - 10]];
      for (const [code, done] of steps) {
        await page.keyboard.down("Control");
        await page.keyboard.down("Alt");
        await page.keyboard.press(code);
        await page.keyboard.up("Alt");
        await page.keyboard.up("Control");
        await waitFor(page, `Ctrl+Alt+${code}`, done, 5);
      }
      await page.keyboard.press("Pause");
      await waitFor(page, "Pause", (s) => s.paused, 5);
      await page.keyboard.press("Pause");
      await waitFor(page, "Pause again", (s) => !s.paused, 5);
      const recording = await page.evaluate(() => window.dropsPage.keyRecording());
      assert.deepStrictEqual(recording.split("\n").filter((line) => line !== "" && !line.startsWith("#")), [],
                             recording);
      await closePage(page);
    });

    test("links: the keys in the fragment, the time to the microsecond, paused where copied paused", async () => {
      let page = await open("?no-offline&speed=4");
      await page.focus("#screen");
      await page.keyboard.press("KeyZ");
      await waitFor(page, "two seconds", (s) => s.timeUs > 2e6, 10);
      await page.click("#pause");
      const { link, timeUs } = await page.evaluate(() => ({ link: window.dropsPage.momentLink(),
                                                            timeUs: window.dropsPage.state.timeUs }));
      const url = new URL(link);
      assert.ok(!url.searchParams.has("keys"), link);
      assert.match(new URLSearchParams(url.hash.slice(1)).get("keys"), /^z@[\d.]+$/, link);
      assert.strictEqual(url.searchParams.get("t"), String(Math.floor(timeUs) / 1e6), link);
      assert.strictEqual(url.searchParams.get("paused"), "1", link);
      await page.close();
      page = await open(`${url.search}${url.hash}`);
      const opened = await waitFor(page, "the moment", (s) => !s.seeking && s.timeUs >= Math.floor(timeUs), 10);
      assert.ok(opened.paused, "opened paused");
      assert.ok(opened.timeUs - timeUs < 40e3, `${opened.timeUs} for ${timeUs}`);
      assert.match(await page.evaluate(() => window.dropsPage.keyRecording()), /\nz@/);
      await page.close();

      // Run again starts from 0, not from the address's ?t=.
      page = await open("?no-offline&t=711&speed=16");
      await waitFor(page, "the prompt", (s) => s.runState === "prompt", 10);
      await page.click("#anykey");
      await waitFor(page, "the end", (s) => s.ended, 10);
      await page.click("#again");
      await waitFor(page, "a new run from the start", (s) => !s.ended && s.timeUs > 0 && s.timeUs < 5e6, 10);
      await closePage(page);
    });

    // A file of the site missing (or the program's broken): a clear message where the
    // picture would be, and no control that could not work.
    test("a missing or broken file: a clear message and disabled controls", async () => {
      const cases = [
        ...["hid_usages.js", "drops_run.js", "sound.js", "key_script.js", "drops.js", "page.js", "drops.wasm"]
          .map((file) => ({ what: `${file} missing`, missing: [file], file })),
        { what: "drops.wasm broken", replaced: { "drops.wasm": "not a program" }, file: "drops.wasm" },
        { what: "drops.wasm missing, embedded", missing: ["drops.wasm"], file: "drops.wasm", embed: true },
        // In Japanese, where the page's language could be had: the whole message so.
        { what: "drops.js missing, in Japanese", missing: ["drops.js"], file: "drops.js", ja: true },
        { what: "drops.wasm missing, in Japanese", missing: ["drops.wasm"], file: "drops.wasm", ja: true },
      ];
      for (const c of cases) {
        const own = await serve(site, c);
        const page = await session.browser.newPage();
        pages.push(page);
        page.on("console", () => {});
        await page.goto(`${own.url}?no-offline${c.embed ? "&embed=1" : ""}${c.ja ? "&lang=ja" : ""}`);
        const words = c.ja ? /起動できませんでした/ : /could not start/;
        await page.waitForFunction((words) => new RegExp(words).test(document.getElementById("notice").textContent),
                                   { timeout: 15000 }, words.source).catch(() => {});
        const seen = await page.evaluate(() => {
          const notice = document.getElementById("notice");
          const box = notice.getBoundingClientRect();
          return {
            text: notice.textContent, shown: !notice.hidden && box.width > 0 && box.height > 0,
            soundNote: !document.getElementById("sound-note").hidden,
            enabled: [...document.querySelectorAll("button, select, input")]
              .filter((control) => !control.disabled && control.id !== "keys" && control.offsetParent !== null)
              .map((control) => control.id),
          };
        });
        if (c.ja) {
          // Japanese words around the file's name, and no English sentence left.
          assert.match(seen.text, new RegExp(`起動できませんでした: ${c.file.replace(".", "\\.")} を読み込めませんでした`), c.what);
          assert.doesNotMatch(seen.text, /Reload|could not|server/, c.what);
        } else {
          assert.match(seen.text, new RegExp(`could not start: ${c.file.replace(".", "\\.")}`), c.what);
        }
        assert.doesNotMatch(seen.text, /Aborted|RuntimeError/, c.what);
        assert.ok(seen.shown, `${c.what}: the message shown`);
        assert.deepStrictEqual(seen.enabled, [], `${c.what}: controls enabled`);
        assert.ok(!seen.soundNote, `${c.what}: no sound to turn on`);
        await page.close();
        await own.close();
      }
    });

    test("a changed site shows on the next load, through the service worker", async () => {
      const copy = fs.mkdtempSync(path.join(os.tmpdir(), "drops-web-site-"));
      try {
        fs.cpSync(site, copy, { recursive: true });
        const own = await serve(copy);
        const page = await session.browser.newPage();
        pages.push(page);
        await page.goto(own.url);
        await page.evaluate(async () => {
          await navigator.serviceWorker.ready;
          for (let i = 0; i < 100 && !navigator.serviceWorker.controller; ++i) await new Promise((r) => setTimeout(r, 50));
        });
        await waitFor(page, "the run", (s) => s.frame > 0, 20);
        const index = path.join(copy, "index.html");
        fs.writeFileSync(index, fs.readFileSync(index, "utf8").replace("<title>drops</title>", "<title>drops, changed</title>"));
        await page.reload();
        await waitFor(page, "the run again", (s) => s.frame > 0, 20);
        assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null), "served by the worker");
        assert.strictEqual(await page.title(), "drops, changed");
        await page.evaluate(async () => {
          for (const registration of await navigator.serviceWorker.getRegistrations()) await registration.unregister();
        });
        await page.close();
        await own.close();
      } finally {
        fs.rmSync(copy, { recursive: true, force: true });
      }
      assert.deepStrictEqual(errors, []);
    });

    test("languages: the browser's Japanese, ?lang=en, the bar's control, the ended panel", async () => {
      const japanese = await browsers.launch(name, { lang: "ja" });
      try {
        const page = await japanese.browser.newPage();
        page.on("pageerror", (error) => errors.push(`ja: ${error.message}`));
        await page.goto(`${server.url}?speed=16&no-offline`);
        await waitFor(page, "the run in Japanese", (s) => s.ready && s.frame > 0, 20);
        const shown = () => page.evaluate(() => ({
          lang: document.documentElement.lang,
          pause: document.getElementById("pause").textContent,
          shot: document.getElementById("shot").textContent,
          copyLabel: document.getElementById("copy-link").getAttribute("aria-label"),
          screenLabel: document.getElementById("screen").getAttribute("aria-label"),
          status: document.getElementById("status").textContent,
          control: document.getElementById("language").value,
          manifest: document.querySelector("link[rel=manifest]").getAttribute("href"),
        }));
        let texts = await shown();
        assert.deepStrictEqual(
          { lang: texts.lang, pause: texts.pause, shot: texts.shot, copyLabel: texts.copyLabel, control: texts.control },
          { lang: "ja", pause: "一時停止", shot: "スクリーンショット", copyLabel: "この時点へのリンクをコピー", control: "ja" });
        assert.match(texts.screenLabel, /PC-98 の画面/);
        assert.match(texts.status, /実行中/);
        const manifest = await page.evaluate(async (href) => (await fetch(href)).json(), texts.manifest);
        assert.strictEqual(manifest.lang, "ja");
        assert.match(manifest.description, /しずく/);
        // The ended panel, after the key prompt's key.
        await page.evaluate((us) => window.dropsPage.seekTo(us), PROMPT_US);
        await waitFor(page, "the prompt", (s) => s.runState === "prompt", 10);
        assert.match(await textOf(page, "#status"), /キー入力待ち/);
        await page.click("#anykey");
        await waitFor(page, "the end", (s) => s.ended, 10);
        assert.match(await textOf(page, "#ended-text"), /実行が終了しました/);
        assert.strictEqual(await textOf(page, "#again"), "もう一度実行");

        // ?lang=en wins over the browser's language; the bar's control changes it in place.
        await page.goto(`${server.url}?lang=en&no-offline`);
        await waitFor(page, "the run in English", (s) => s.ready && s.frame > 0, 20);
        texts = await shown();
        assert.deepStrictEqual([texts.lang, texts.pause, texts.shot, texts.manifest],
                               ["en", "Pause", "Screenshot", "manifest.webmanifest"]);
        await page.select("#language", "ja");
        await page.waitForFunction(() => document.documentElement.lang === "ja");
        texts = await shown();
        assert.deepStrictEqual([texts.pause, texts.shot], ["一時停止", "スクリーンショット"]);
        assert.match(await page.evaluate(() => location.search), /lang=ja/);
        await page.close();
      } finally {
        await japanese.close();
      }
      // In a browser of another language: English.
      const page = await open("?no-offline");
      assert.deepStrictEqual(await page.evaluate(() => [document.documentElement.lang,
                                                        document.getElementById("pause").textContent]),
                             ["en", "Pause"]);
      await closePage(page);
      assert.deepStrictEqual(errors, []);
    });

    test("offline: after one visit the page starts without its server", async () => {
      const own = await serve(site);
      const page = await session.browser.newPage();
      pages.push(page);
      await page.goto(own.url);
      await page.evaluate(async () => {
        await navigator.serviceWorker.ready;
        for (let i = 0; i < 100 && !navigator.serviceWorker.controller; ++i) await new Promise((r) => setTimeout(r, 50));
      });
      await waitFor(page, "the run", (s) => s.frame > 0, 20);
      await own.close();
      await page.reload();
      await waitFor(page, "the run offline", (s) => s.ready && s.frame > 0, 20);
      await page.evaluate(async () => {
        for (const registration of await navigator.serviceWorker.getRegistrations()) await registration.unregister();
      });
      await closePage(page);
    });
  });
}
