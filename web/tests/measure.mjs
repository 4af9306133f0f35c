// Times the page in headless Chromium against the native tool on the
// benchmark indexes, and reads the browser's peak memory while it runs:
//
//   node measure.mjs [--runs N] [--pair INDEX TABLE] INDEX...
//
// Time: from handing the file to the page until it says the run is done
// (report, picture and save link ready). Memory: the largest sum of the
// proportional set sizes of all the browser's processes, sampled every 50 ms.
// Native: build/bench/keyrake (Release), its report to /dev/null and to a
// file (the page too ends with the whole report held, ready to save). The
// page also runs the check on every index; its share of the time is shown
// beside native keyrake-check's. With --pair, an index and its table
// chosen together, against keyrake-check on the two.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { launch, serve } from './harness.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const SITE = path.join(ROOT, 'build/wasm/web');
const NATIVE = path.join(ROOT, 'build/bench/keyrake');
const NATIVE_CHECK = path.join(ROOT, 'build/bench/keyrake-check');

const args = process.argv.slice(2);
let runs = 3;
if (args[0] === '--runs') { runs = Number(args[1]); args.splice(0, 2); }
let pair = null;
if (args[0] === '--pair') { pair = args.slice(1, 3); args.splice(0, 3); }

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

function nativeSeconds(file, target, program = NATIVE, extra = []) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const out = fs.openSync(target, 'w');
    const start = process.hrtime.bigint();
    spawnSync(program, [file, ...extra], { stdio: ['ignore', out, 'ignore'] });
    times.push(Number(process.hrtime.bigint() - start) / 1e9);
    fs.closeSync(out);
  }
  return median(times);
}

// The served site, and apart from it the one-file page.
function siteBytes() {
  let plain = 0;
  let gzipped = 0;
  const names = fs.readdirSync(SITE).filter((name) => name !== 'keyrake.html');
  for (const name of names) {
    const bytes = fs.readFileSync(path.join(SITE, name));
    plain += bytes.length;
    gzipped += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  const one = fs.readFileSync(path.join(SITE, 'keyrake.html'));
  return `${plain} bytes (${gzipped} gzipped) in ${names.length} files; keyrake.html ${one.length} bytes ` +
    `(${zlib.gzipSync(one, { level: 9 }).length} gzipped)`;
}

const server = await serve(SITE);
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await launch();
console.log(`site: ${siteBytes()}`);
console.log(`${runs} runs each, medians`);
console.log('| index | report | native, to /dev/null | native, to a file | page | page / native to file | ' +
  'of it the check | native check | check / native | browser memory (PSS) idle → peak | above idle per report byte |');
console.log('|---|---|---|---|---|---|---|---|---|---|---|');
// One run of the page on `file`; with `sample`, the browser's memory is
// read every 100 ms meanwhile (which slows the run: those runs are not timed).
async function pageRun(file, sample, table = null) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  await page.waitForLoadState('networkidle');
  const pids = browserProcesses();
  const idle = sample ? memoryKiB(pids) : 0;
  let peak = idle;
  const sampler = sample ? setInterval(() => { peak = Math.max(peak, memoryKiB(pids)); }, 100) : null;
  const start = Date.now();
  await page.setInputFiles('#index-file', table ? [file, table] : file);
  await page.waitForFunction(() => ['done', 'failed'].includes(document.body.dataset.state),
    null, { timeout: 300_000, polling: 20 });
  const seconds = (Date.now() - start) / 1000;
  if (sampler) {
    await page.waitForTimeout(500);
    clearInterval(sampler);
  }
  const state = await page.evaluate(() => document.body.dataset.state);
  if (state !== 'done') console.log(`${file}: ${state}: ${await page.textContent('#message')}`);
  const timings = JSON.parse(await page.evaluate(() => document.body.dataset.timings));
  if (process.env.KEYRAKE_TIMINGS) console.log(timings);
  const report = await page.evaluate(() => document.querySelector('#report-size').textContent);
  await context.close();
  return { seconds, idle, peak, report, check: timings.check / 1000 };
}

async function measure(file, table) {
  const times = [];
  const checks = [];
  let reportBytes = '';
  for (let i = 0; i < runs; i++) {
    const run = await pageRun(file, false, table);
    times.push(run.seconds);
    checks.push(run.check);
    reportBytes = run.report;
  }
  const { idle, peak } = await pageRun(file, true, table);
  const scratch = path.join(ROOT, 'build/measure-report.txt');
  const toNull = nativeSeconds(file, '/dev/null');
  const toFile = nativeSeconds(file, scratch);
  const report = fs.statSync(scratch).size;
  fs.rmSync(scratch);
  const check = nativeSeconds(file, '/dev/null', NATIVE_CHECK, table ? [table] : []);
  const web = median(times);
  const webCheck = median(checks);
  const name = path.basename(file) + (table ? ` with ${path.basename(table)}` : '');
  console.log(`| ${name} | ${reportBytes} | ${toNull.toFixed(3)} s | ${toFile.toFixed(3)} s | ` +
    `${web.toFixed(3)} s | ${(web / toFile).toFixed(2)} | ${webCheck.toFixed(3)} s | ${check.toFixed(3)} s | ` +
    `${(webCheck / check).toFixed(2)} | ${(idle / 1024).toFixed(0)} → ${(peak / 1024).toFixed(0)} MiB | ` +
    `${(((peak - idle) * 1024) / report).toFixed(2)} |`);
}

for (const file of args) await measure(file, null);
if (pair) await measure(pair[0], pair[1]);
await browser.close();
server.close();
