// SPDX-License-Identifier: MIT
// The page's language: ?lang= (en or ja), else the first of the browser's languages that
// the page speaks, else English. A language other than English comes from its catalogue,
// lang/LANG.json (made at build time from po/LANG.po: English text -> translation); the
// page's script starts once it is here. The page's fixed texts are marked in index.html
// (data-tr: an element's content; data-tr-attrs: attributes such as title and aria-label)
// and translated in place; the script's own go through dropsLanguage.tr("... {} ...", value).
// The language control in the bar changes it without a new run.
"use strict";
self.dropsLanguage = (() => {
  const LANGUAGES = { en: "English", ja: "日本語" };
  const params = new URLSearchParams(location.search);
  function chosen() {
    const asked = params.get("lang");
    if (asked in LANGUAGES) return asked;
    for (const tag of navigator.languages || [navigator.language || "en"]) {
      const primary = String(tag).toLowerCase().split("-")[0];
      if (primary in LANGUAGES) return primary;
    }
    return "en";
  }
  let lang = chosen();
  let catalogue = {};
  const listeners = [];
  const normal = (text) => text.replace(/\s+/g, " ").trim();

  // `text` translated, its {} (or {0}, {1}) filled with `values` in order.
  function tr(text, ...values) {
    let next = 0;
    return (catalogue[text] || text).replace(/\{(\d*)\}/g, (_, index) => {
      const value = values[index === "" ? next++ : Number(index)];
      return value === undefined ? "" : String(value);
    });
  }

  // The marked texts of the document, each from its English original (kept beside it).
  function applyToDocument() {
    document.documentElement.lang = lang;
    for (const element of document.querySelectorAll("[data-tr]")) {
      if (element.dataset.trEnglish === undefined) element.dataset.trEnglish = normal(element.innerHTML);
      element.innerHTML = catalogue[element.dataset.trEnglish] || element.dataset.trEnglish;
    }
    for (const element of document.querySelectorAll("[data-tr-attrs]")) {
      for (const name of element.dataset.trAttrs.split(" ")) {
        const kept = `trEnglish${name.replace(/(^|-)([a-z])/g, (_, __, c) => c.toUpperCase())}`;
        if (!element.hasAttribute(name)) continue;
        if (element.dataset[kept] === undefined) element.dataset[kept] = element.getAttribute(name);
        const english = element.dataset[kept];
        element.setAttribute(name, catalogue[english] || english);
      }
    }
    const manifest = document.querySelector("link[rel=manifest]");
    if (manifest) manifest.href = lang === "en" ? "manifest.webmanifest" : `manifest.${lang}.webmanifest`;
    const control = document.getElementById("language");
    if (control) control.value = lang;
  }

  async function load(wanted) {
    let entries = {};
    if (wanted !== "en") {
      try {
        const response = await fetch(`lang/${wanted}.json`);
        if (response.ok) entries = await response.json();
      } catch { /* unreachable: the English texts stay */ }
    }
    lang = wanted;
    catalogue = entries;
    applyToDocument();
  }

  // The language control: the choice goes into the address (for a reload or a link) and
  // every text shown follows at once.
  function setUpControl() {
    const control = document.getElementById("language");
    if (!control) return;
    control.replaceChildren(...Object.entries(LANGUAGES).map(([code, name]) => new Option(name, code)));
    control.value = lang;
    control.addEventListener("change", async () => {
      const address = new URL(location.href);
      address.searchParams.set("lang", control.value);
      history.replaceState(history.state, "", address.href);
      await load(control.value);
      for (const listener of listeners) listener(lang);
    });
  }

  // English needs no catalogue: the page starts at once.
  const ready = lang === "en" ? null : load(lang);
  return {
    get lang() { return lang; },
    tr,
    // Runs `start` once the catalogue is in (at once for English).
    whenReady(start) {
      const begin = () => {
        setUpControl();
        start();
      };
      if (ready) {
        ready.then(begin);
      } else {
        applyToDocument();
        begin();
      }
    },
    // Runs `then` once the page's fixed texts are in its language (at once for English),
    // starting nothing (the words of a page that could not start).
    whenTranslated(then) {
      if (ready) ready.then(then);
      else then();
    },
    // Calls `listener(lang)` after each change of language by the control.
    onChange(listener) { listeners.push(listener); },
  };
})();
