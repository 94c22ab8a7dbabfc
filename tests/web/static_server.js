// SPDX-License-Identifier: MIT
// A static file server on the loopback address for the page's tests and benchmark: the
// built site's files with their types, nothing else.
"use strict";
const http = require("node:http");
const fs = require("node:fs");
const path = require("node:path");

const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css",
                ".wasm": "application/wasm", ".png": "image/png", ".svg": "image/svg+xml",
                ".webmanifest": "application/manifest+json" };

// Serves `folder` on 127.0.0.1 at a free port; resolves to { url, close() }. For the tests
// of a broken site: `missing`, names answered 404; `replaced`, names answered with other
// bytes.
function serve(folder, { missing = [], replaced = {} } = {}) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    const file = path.join(folder, name === "/" ? "index.html" : name);
    const base = path.basename(file);
    if (!file.startsWith(folder + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile() ||
        missing.includes(base)) {
      response.writeHead(404).end();
      return;
    }
    if (Object.hasOwn(replaced, base)) {
      response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
      response.end(replaced[base]);
      return;
    }
    response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`,
                close: () => new Promise((done) => {
                  server.close(done);
                  server.closeAllConnections();  // the browser's kept-alive ones too
                }) });
    });
  });
}

module.exports = { serve };
