// SPDX-License-Identifier: MIT
// The page's service worker: every file of the page kept in a cache, so that the page
// starts offline after one visit. Each file is asked of the server first, past the
// browser's HTTP cache (revalidated, so a changed site shows on the next load); the kept
// copy answers when the server cannot be reached.
"use strict";
const CACHE = "drops-page";
const FILES = ["./", "index.html", "page.css", "page.js", "sound.js", "key_script.js", "drops_run.js", "hid_usages.js",
               "beeper_worklet.js", "drops.js", "drops.wasm", "drops.svg", "manifest.webmanifest",
               "page_language.js", "lang/ja.json", "manifest.ja.webmanifest"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: "no-cache" }))))
    .then(() => self.skipWaiting()));
});
self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()));

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  // The files are the same whatever the query: one entry each.
  const key = request.url.split(/[?#]/)[0];
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      // A navigation's request cannot be given other options: asked anew by its address.
      const response = await (request.mode === "navigate" ? fetch(request.url, { cache: "no-cache" })
                                                          : fetch(request, { cache: "no-cache" }));
      if (response.ok) await cache.put(key, response.clone());
      return response;
    } catch (error) {
      // Offline, or the server gone: the kept copy.
      const kept = await cache.match(key);
      if (kept) return kept;
      throw error;
    }
  })());
});
