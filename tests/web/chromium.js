// Debian's Chromium, headless, driven by puppeteer-core (no browser of its own is fetched).
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const CHROMIUM = process.env.DROPS_CHROMIUM || "/usr/bin/chromium";

function available() {
  try {
    require.resolve("puppeteer-core");
  } catch {
    return "puppeteer-core is not installed (npm ci in tests/web)";
  }
  return fs.existsSync(CHROMIUM) ? null : `${CHROMIUM} is missing (apt-get install chromium)`;
}

// A fresh browser with a profile folder of its own; close() removes that too.
async function launch() {
  const puppeteer = require("puppeteer-core");
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "drops-chromium-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                `--user-data-dir=${profile}`, "--window-size=1400,960"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");  // root has no sandbox
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args,
                                           userDataDir: profile, defaultViewport: null });
  return {
    browser,
    close: async () => {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

module.exports = { available, launch };
