// What the browser tests and the measurements share: Debian's Chromium
// found on PATH (or named by KEYRAKE_CHROMIUM), started headless with the
// flags that keep it off the network, and a small static server for the site.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

export function findChromium() {
  if (process.env.KEYRAKE_CHROMIUM) return process.env.KEYRAKE_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH; set KEYRAKE_CHROMIUM');
}

export function launch() {
  return chromium.launch({
    executablePath: findChromium(),
    // Chromium's sandbox cannot start as root; for everyone else it stays on.
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm',
};

// Serves `dir` on a free port of 127.0.0.1; resolves to the server.
export function serve(dir) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const file = path.join(dir, url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname));
    if (!file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Waits until `probe(arg)` in the page gives `expected` (or the wait runs
// out), then asserts it. One function, made here, so that the page compiles
// it once: its policy forbids evaluating strings, which a predicate that
// built its probe from a string would do on each poll.
export async function settled(page, probe, arg, expected, message, wait = Number(process.env.KEYRAKE_WAIT_MS) || 120_000) {
  // eslint-disable-next-line no-new-func
  const until = new Function('given', `return JSON.stringify((${probe})(given.arg)) === given.want;`);
  await page.waitForFunction(until, { arg: arg ?? null, want: JSON.stringify(expected) }, { timeout: wait })
    .catch((error) => { if (error.name !== 'TimeoutError') throw error; });
  assert.deepEqual(await page.evaluate(probe, arg ?? null), expected, message);
}
