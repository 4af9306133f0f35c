// Times the page in headless Chromium against the native tool on the
// benchmark indexes, and reads the browser's peak memory while it runs:
//
//   node measure.mjs [--runs N] INDEX...
//
// Time: from handing the file to the page until it says the run is done
// (report, picture and save link ready). Memory: the largest sum of the
// proportional set sizes of all the browser's processes, sampled every 50 ms.
// Native: build/bench/keyrake (Release), its report to /dev/null and to a
// file (the page too ends with the whole report held, ready to save).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { launch, serve } from './harness.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const SITE = path.join(ROOT, 'build/wasm/web');
const NATIVE = path.join(ROOT, 'build/bench/keyrake');

const args = process.argv.slice(2);
let runs = 3;
if (args[0] === '--runs') { runs = Number(args[1]); args.splice(0, 2); }

// The proportional set size (shared pages split among their users) of every
// process below this one: the browser playwright started and all of its
// children, and nothing of any other browser on the machine.
function browserProcesses() {
  const parents = new Map();
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(Number(pid), ppid);
    } catch { /* gone */ }
  }
  const mine = (pid) => {
    for (let p = parents.get(pid); p; p = parents.get(p)) if (p === process.pid) return true;
    return false;
  };
  return [...parents.keys()].filter(mine);
}

function memoryKiB(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const pss = /^Pss:\s*(\d+) kB/m.exec(rollup);
      if (pss) total += Number(pss[1]);
    } catch { /* gone */ }
  }
  return total;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function nativeSeconds(file, target) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const out = fs.openSync(target, 'w');
    const start = process.hrtime.bigint();
    spawnSync(NATIVE, [file], { stdio: ['ignore', out, 'ignore'] });
    times.push(Number(process.hrtime.bigint() - start) / 1e9);
    fs.closeSync(out);
  }
  return median(times);
}

function siteBytes() {
  let plain = 0;
  let gzipped = 0;
  for (const name of fs.readdirSync(SITE)) {
    const bytes = fs.readFileSync(path.join(SITE, name));
    plain += bytes.length;
    gzipped += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  return `${plain} bytes (${gzipped} gzipped) in ${fs.readdirSync(SITE).length} files`;
}

const server = await serve(SITE);
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await launch();
console.log(`site: ${siteBytes()}`);
console.log(`${runs} runs each, medians`);
console.log('| index | report | native, to /dev/null | native, to a file | page | page / native to file | ' +
  'browser memory (PSS) idle → peak |');
console.log('|---|---|---|---|---|---|---|');
// One run of the page on `file`; with `sample`, the browser's memory is
// read every 100 ms meanwhile (which slows the run: those runs are not timed).
async function pageRun(file, sample) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  await page.waitForLoadState('networkidle');
  const pids = browserProcesses();
  const idle = sample ? memoryKiB(pids) : 0;
  let peak = idle;
  const sampler = sample ? setInterval(() => { peak = Math.max(peak, memoryKiB(pids)); }, 100) : null;
  const start = Date.now();
  await page.setInputFiles('#index-file', file);
  await page.waitForFunction(() => ['done', 'failed'].includes(document.body.dataset.state),
    null, { timeout: 300_000, polling: 20 });
  const seconds = (Date.now() - start) / 1000;
  if (sampler) {
    await page.waitForTimeout(500);
    clearInterval(sampler);
  }
  const state = await page.evaluate(() => document.body.dataset.state);
  if (state !== 'done') console.log(`${file}: ${state}: ${await page.textContent('#message')}`);
  if (process.env.KEYRAKE_TIMINGS) console.log(await page.evaluate(() => document.body.dataset.timings));
  const report = await page.evaluate(() => document.querySelector('#report-size').textContent);
  await context.close();
  return { seconds, idle, peak, report };
}

for (const file of args) {
  const times = [];
  let reportBytes = '';
  for (let i = 0; i < runs; i++) {
    const run = await pageRun(file, false);
    times.push(run.seconds);
    reportBytes = run.report;
  }
  const { idle, peak } = await pageRun(file, true);
  const scratch = path.join(ROOT, 'build/measure-report.txt');
  const toNull = nativeSeconds(file, '/dev/null');
  const toFile = nativeSeconds(file, scratch);
  fs.rmSync(scratch);
  const web = median(times);
  console.log(`| ${path.basename(file)} | ${reportBytes} | ${toNull.toFixed(3)} s | ${toFile.toFixed(3)} s | ` +
    `${web.toFixed(3)} s | ${(web / toFile).toFixed(2)} | ${(idle / 1024).toFixed(0)} → ` +
    `${(peak / 1024).toFixed(0)} MiB |`);
}
await browser.close();
server.close();
