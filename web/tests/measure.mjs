// Times the page in headless Chromium against the native tool on the
// benchmark indexes, and reads the browser's peak memory while it runs:
//
//   node measure.mjs [--runs N] INDEX...
//
// Time: from handing the file to the page until it says the run is done
// (report, picture and save link ready). Memory: the largest sum of the
// resident sets of all the browser's processes, sampled every 50 ms.
// Native: build/bench/keyrake (Release) with its report written to a file.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, serve } from './harness.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const SITE = path.join(ROOT, 'build/wasm/web');
const NATIVE = path.join(ROOT, 'build/bench/keyrake');

const args = process.argv.slice(2);
let runs = 3;
if (args[0] === '--runs') { runs = Number(args[1]); args.splice(0, 2); }

function chromiumRss() {
  let total = 0;
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      if (!/^Name:\s*chrom/m.test(status)) continue;
      const rss = /^VmRSS:\s*(\d+) kB/m.exec(status);
      if (rss) total += Number(rss[1]);
    } catch { /* gone */ }
  }
  return total;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function nativeSeconds(file) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const out = fs.openSync('/dev/null', 'w');
    const start = process.hrtime.bigint();
    spawnSync(NATIVE, [file], { stdio: ['ignore', out, 'ignore'] });
    times.push(Number(process.hrtime.bigint() - start) / 1e9);
    fs.closeSync(out);
  }
  return median(times);
}

function siteBytes() {
  return fs.readdirSync(SITE).reduce((sum, name) => sum + fs.statSync(path.join(SITE, name)).size, 0);
}

const server = await serve(SITE);
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await launch();
console.log(`site: ${siteBytes()} bytes in ${fs.readdirSync(SITE).length} files`);
console.log('| index | native s | page s | ratio | browser peak RSS MiB | report MiB |');
console.log('|---|---|---|---|---|---|');
for (const file of args) {
  const times = [];
  let peak = 0;
  let reportBytes = 0;
  for (let i = 0; i < runs; i++) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`${origin}/`);
    await page.waitForLoadState('networkidle');
    const base = chromiumRss();
    let high = base;
    const sampler = setInterval(() => { high = Math.max(high, chromiumRss()); }, 50);
    const start = Date.now();
    await page.setInputFiles('#index-file', file);
    await page.waitForFunction(() => ['done', 'failed'].includes(document.body.dataset.state),
      null, { timeout: 300_000, polling: 20 });
    times.push((Date.now() - start) / 1000);
    await page.waitForTimeout(300);
    clearInterval(sampler);
    peak = Math.max(peak, high);
    const state = await page.evaluate(() => document.body.dataset.state);
    if (state !== 'done') console.log(`${file}: ${state}: ${await page.textContent('#message')}`);
    console.log(await page.evaluate(() => document.body.dataset.timings));
    reportBytes = await page.evaluate(() => document.querySelector('#report-size').textContent);
    await context.close();
  }
  const native = nativeSeconds(file);
  const web = median(times);
  console.log(`| ${path.basename(file)} | ${native.toFixed(3)} | ${web.toFixed(3)} | ` +
    `${(web / native).toFixed(2)} | ${(peak / 1024).toFixed(0)} | ${reportBytes} |`);
}
await browser.close();
server.close();
