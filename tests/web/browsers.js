// SPDX-License-Identifier: MIT
// The browsers the page's tests run in, headless, driven by puppeteer-core (no browser of
// its own is fetched): Debian's Chromium (over the DevTools protocol) and Debian's Firefox
// ESR (over WebDriver BiDi, with a null audio device so that sound runs without one).
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const BROWSERS = {
  chromium: process.env.DROPS_CHROMIUM || "/usr/bin/chromium",
  firefox: process.env.DROPS_FIREFOX || "/usr/bin/firefox-esr",
};

// Why `name` cannot be tested here, or null.
function missing(name) {
  try {
    require.resolve("puppeteer-core");
  } catch {
    return "puppeteer-core is not installed (npm ci in tests/web)";
  }
  const file = BROWSERS[name];
  return fs.existsSync(file) ? null : `${file} is missing (scripts/deps --test installs it)`;
}

// A fresh browser with a profile folder of its own; close() removes that too. With `lang`
// (such as "ja") the browser's language is that one, as its user would set it.
async function launch(name = "chromium", { lang = null } = {}) {
  const puppeteer = require("puppeteer-core");
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `drops-${name}-`));
  let browser;
  if (name === "firefox") {
    browser = await puppeteer.launch({
      browser: "firefox", executablePath: BROWSERS.firefox, headless: true, userDataDir: profile,
      defaultViewport: null, args: ["--width=1400", "--height=960"],
      extraPrefsFirefox: {
        "media.cubeb.force_null_context": true,  // a null audio device: no sound card needed
        "media.autoplay.blocking_policy": 0,
        "dom.serviceWorkers.testing.enabled": true,
        "full-screen-api.allow-trusted-requests-only": false,
        "full-screen-api.warning.timeout": 0,
        ...(lang ? { "intl.accept_languages": lang, "intl.locale.requested": lang } : {}),
      },
    });
  } else {
    const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  `--user-data-dir=${profile}`, "--window-size=1400,960"];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");  // root has no sandbox
    if (lang) args.push(`--lang=${lang}`, `--accept-lang=${lang}`);
    browser = await puppeteer.launch({ executablePath: BROWSERS.chromium, headless: true, args,
                                       userDataDir: profile, defaultViewport: null });
  }
  return {
    browser,
    name,
    close: async () => {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

module.exports = { missing, launch, names: Object.keys(BROWSERS) };
