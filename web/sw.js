// The page's service worker: every file of the page kept in a cache as it is fetched, so
// that the page starts offline after one visit. The network comes first (a new build is
// seen at once); the cache answers when the network does not.
"use strict";
const CACHE = "drops-page";
const FILES = ["./", "index.html", "page.css", "page.js", "sound.js", "key_script.js", "drops_run.js", "hid_usages.js",
               "beeper_worklet.js", "drops.js", "drops.wasm", "drops.svg", "manifest.webmanifest"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});
self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()));

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fetch(request);
      // The files are the same whatever the query: one entry each.
      if (response.ok) await cache.put(request.url.split(/[?#]/)[0], response.clone());
      return response;
    } catch (error) {
      // The page's address with any query (?speed=2) is the page.
      const kept = await cache.match(request, { ignoreSearch: true });
      if (kept) return kept;
      throw error;
    }
  })());
});
