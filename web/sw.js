// SPDX-License-Identifier: MIT
// The page's service worker: every file of the page kept in a cache, so that the page
// starts offline after one visit. A kept file answers at once and is fetched again behind
// it for the next visit (a new build shows on the visit after it is served).
"use strict";
const CACHE = "drops-page";
const FILES = ["./", "index.html", "page.css", "page.js", "sound.js", "key_script.js", "drops_run.js", "hid_usages.js",
               "beeper_worklet.js", "drops.js", "drops.wasm", "drops.svg", "manifest.webmanifest",
               "page_language.js", "lang/ja.json", "manifest.ja.webmanifest"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});
self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()));

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  // The files are the same whatever the query: one entry each.
  const key = request.url.split(/[?#]/)[0];
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(key);
    const fresh = fetch(request).then(async (response) => {
      if (response.ok) await cache.put(key, response.clone());
      return response;
    });
    if (kept) {
      // Kept: answered at once, and brought up to date for the next visit.
      event.waitUntil(fresh.catch(() => {}));
      return kept;
    }
    return fresh;
  })());
});
