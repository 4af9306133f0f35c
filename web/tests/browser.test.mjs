// The web page in a real browser: Debian's Chromium, headless, driven by
// playwright-core (which never downloads a browser of its own). The page is
// served from build/wasm/web by a small server here; every report it saves
// is compared byte for byte with the command-line tool's, status included.
//
//   npm ci && npm test   (after cmake --workflow --preset wasm and default)
//
// KEYRAKE_CHROMIUM names the browser when it is not `chromium` on PATH.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, serve, settled } from './harness.mjs';
import { mdxBytes, peopleMdxTags } from './mdx_builder.mjs';

const AXE = path.join(path.dirname(fileURLToPath(import.meta.url)), 'node_modules/axe-core/axe.min.js');

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// KEYRAKE_SITE serves another copy of the site, such as one with a fault planted.
const SITE = process.env.KEYRAKE_SITE || path.join(ROOT, 'build/wasm/web');
const TOOL = path.join(ROOT, 'build/default/keyrake');
const WRITE_GALLERY = path.join(ROOT, 'build/default/keyrake_write_gallery');
const CHECK = path.join(ROOT, 'build/default/keyrake-check');
const SHOTS = path.join(ROOT, 'build/web-tests');
const singleFile = `file://${path.join(SITE, 'keyrake.html')}`;
// How long a wait for the page may take: generous, for a busy machine;
// KEYRAKE_WAIT_MS shortens it where a fault planted on purpose is expected
// to fail a test quickly.
const WAIT = Number(process.env.KEYRAKE_WAIT_MS) || 120_000;
// A sound index this large has a report of some 70 MB, millions of lines.
const LARGE_MIB = 16;

// The tool's report and status, run as a user would from the file's folder.
function cli(file) {
  const run = spawnSync(TOOL, [path.basename(file)], { cwd: path.dirname(file), maxBuffer: 1 << 30 });
  return { bytes: run.stdout, status: run.status };
}

// The tree the report describes, read independently of the page: each
// PAGE NUM line is a page, under the nearest page above it that still has a
// pointer to it left unwalked.
function levelsOfReport(bytes) {
  const lines = bytes.toString('latin1').split('\r\n');
  const levels = [];
  const stack = [];
  let current = null;
  for (const line of lines) {
    let m;
    if ((m = /^PAGE NUM ([0-9a-f]+)$/.exec(line))) {
      while (stack.length && stack.at(-1).pending.length === 0) stack.pop();
      if (stack.length) stack.at(-1).pending.shift();
      const depth = stack.length;
      current = { pending: [], negative: false };
      stack.push(current);
      (levels[depth] ||= []).push(m[1]);
    } else if (current && (m = /^NUM KEY RECS THIS PAGE ([0-9a-f]+)$/.exec(line))) {
      current.negative = parseInt(m[1], 16) >= 0x80000000;
    } else if (current && (m = /^    (LEFT|RIGHT) PAGE ([0-9a-f]+)$/.exec(line))) {
      if (m[2] !== '0' && !current.negative) current.pending.push(m[2]);
    }
  }
  return levels;
}

// The same of an .ntx report: its pages are named by their byte offsets.
function levelsOfNtxReport(bytes) {
  const lines = bytes.toString('latin1').split('\r\n');
  const levels = [];
  const stack = [];
  let current = null;
  for (const line of lines) {
    let m;
    if ((m = /^PAGE AT OFFSET ([0-9a-f]+)$/.exec(line))) {
      while (stack.length && stack.at(-1).pending.length === 0) stack.pop();
      if (stack.length) stack.at(-1).pending.shift();
      current = { pending: [] };
      (levels[stack.length] ||= []).push(m[1]);
      stack.push(current);
    } else if (current && (m = /^    (?:RIGHT )?CHILD PAGE ([0-9a-f]+)$/.exec(line))) {
      if (m[1] !== '0') current.pending.push(m[1]);
    }
  }
  return levels;
}

// keyrake-check --json on the files: the verdict and each finding's kind
// and page (hex), in the order the page groups them.
const KIND_ORDER = ['key_length', 'page_unreadable', 'key_count', 'key_past_end', 'slot_table', 'child_not_a_page',
  'free_page', 'child_on_path', 'page_shared', 'too_deep',
  'mixed_page', 'empty_page', 'key_order', 'key_range', 'duplicate_key', 'leaf_depth', 'record_zero',
  'record_past_end', 'record_twice', 'record_excluded', 'record_missing', 'key_missing', 'key_mismatch', 'unreached_pages',
  'total_pages', 'expression_not_evaluated', 'entry_size', 'max_keys', 'half_page', 'collation'];
function nativeCheck(files) {
  const run = spawnSync(CHECK, ['--json', ...files.map((f) => path.basename(f))],
    { cwd: path.dirname(files[0]), maxBuffer: 1 << 30 });
  const findings = run.stdout.toString('utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l))
    .filter((o) => o.finding)
    .map((o) => [o.finding, o.page === undefined ? null : o.page.toString(16)]);
  findings.sort((a, b) => KIND_ORDER.indexOf(a[0]) - KIND_ORDER.indexOf(b[0]));
  return { verdict: ['sound', 'damaged', 'unchecked'][run.status], findings, listed: listedOf(findings) };
}

// The findings the page lists: the first 2,000 of each kind.
function listedOf(findings) {
  const seen = {};
  return findings.filter(([kind]) => (seen[kind] = (seen[kind] || 0) + 1) <= 2000);
}

// What the page shows, read in the page: the probes the tests wait on.
const MARKED = () => [...document.querySelectorAll('#report-view .marked')].map((r) => r.textContent);
const LINKED = () => [...document.querySelectorAll('#bytes .hex .linked')].map((c) => Number(c.dataset.at));
const SELECTED = () => [...document.querySelectorAll('#tree .selected')].map((b) => b.dataset.page);
const TEXT = (selector) => document.querySelector(selector)?.textContent ?? null;
const TIP_PAGE = () => document.querySelector('#picture .tip:not([hidden]) div')?.textContent.split(',')[0] ?? null;
const ACTIVE = () => document.activeElement?.dataset.page ?? document.activeElement?.id ?? null;

// `settled` waits until `probe(arg)` in the page gives `expected` (what the
// page does after a click may finish later: a page's bytes are read from
// the file), then asserts it, so that a page that never gets there fails
// with the difference rather than a timeout.
const settledMarked = (page, expected, message) => settled(page, MARKED, null, expected, message);
const settledText = (page, selector, expected, message) => settled(page, TEXT, selector, expected, message);

const shownFindings = (page) => page.$$eval('#findings [data-finding]',
  (links) => links.map((l) => [l.dataset.finding, l.dataset.page ?? null]));

let browser;
let server;
let origin;
let fixtures;
const outside = []; // requests to anything but the page's own server

before(async () => {
  for (const needed of [path.join(SITE, 'index.html'), path.join(SITE, 'keyrake.html'), TOOL, CHECK, WRITE_GALLERY]) {
    assert.ok(fs.existsSync(needed), `${needed} is missing: build the wasm and default presets`);
  }
  fixtures = fs.mkdtempSync(path.join(os.tmpdir(), 'keyrake-web-'));
  execFileSync(WRITE_GALLERY, [fixtures, String(LARGE_MIB)]);
  for (const name of ['ORDERS.NDX', 'NAMES.NDX', 'STAFF.NDX', 'STAFF.DBF']) {
    fs.copyFileSync(path.join(ROOT, 'examples', name), path.join(fixtures, name));
  }
  // Headers too short to read, built here.
  fs.writeFileSync(path.join(fixtures, 'empty.ndx'), Buffer.alloc(0));
  // The name as the tool echoes it, capitals and space included.
  fs.writeFileSync(path.join(fixtures, 'Short Header.NDX'), Buffer.alloc(300, 0x41));
  fs.mkdirSync(SHOTS, { recursive: true });
  server = await serve(SITE);
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
  if (fixtures) fs.rmSync(fixtures, { recursive: true, force: true });
  assert.deepEqual(outside, [], 'the page made requests beyond its own server');
});

async function openPage(viewport = { width: 1280, height: 900 }, query = '', url = `${origin}/${query}`) {
  const context = await browser.newContext({ acceptDownloads: true, viewport });
  // Generous: a loaded machine may take many times as long as an idle one.
  context.setDefaultTimeout(WAIT);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (m) => {
    if (m.type() === 'error' && /Content Security Policy/.test(m.text())) errors.push(m.text());
  });
  const watch = (request) => {
    const url = request.url();
    if (!url.startsWith(origin) && !/^(blob|data):/.test(url) && url !== singleFile) outside.push(url);
  };
  context.on('request', watch);
  await page.goto(url);
  return { page, context, errors };
}

// Runs `file` (or files) and waits for that run's end, not the last run's.
async function runFile(page, file, input = '#index-file') {
  const before = await page.evaluate(() => Number(document.body.dataset.run || 0));
  await page.setInputFiles(input, file);
  await page.waitForFunction((run) => Number(document.body.dataset.run) > run &&
    ['done', 'failed', 'cancelled'].includes(document.body.dataset.state), before, { timeout: 300_000 });
  return page.evaluate(() => ({ state: document.body.dataset.state, status: document.body.dataset.status }));
}

async function savedReport(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-report')]);
  return fs.readFileSync(await download.path());
}

async function drawnLevels(page, selector = '#tree [data-page]') {
  return page.$$eval(selector, (boxes) => {
    const levels = [];
    for (const box of boxes) (levels[Number(box.dataset.level)] ||= []).push(box.dataset.page);
    return levels;
  });
}

test('every fixture: the saved report and the status are the command line\'s', async () => {
  const names = fs.readdirSync(fixtures).filter((name) => /\.ndx$/i.test(name) && name !== 'large.ndx').sort();
  const verdicts = [];
  assert.ok(names.length >= 20);
  for (const name of names) {
    // A tab of its own for each: Chromium holds back a tab's second download
    // when the click that asks for it has not yet counted as a gesture,
    // which a driven browser under load can outrun.
    const { page, context, errors } = await openPage();
    const file = path.join(fixtures, name);
    const expected = cli(file);
    const outcome = await runFile(page, file);
    assert.equal(outcome.state, 'done', name);
    assert.equal(outcome.status, String(expected.status), `${name}: status`);
    const saved = await savedReport(page);
    assert.ok(saved.equals(expected.bytes), `${name}: saved report differs from the tool's`);
    // Every page the report prints is drawn, on its level, in the order
    // printed; a page that could not be read has a box of its own besides.
    // A level too wide to draw page by page is a band that counts them.
    const levels = await drawnLevels(page, '#tree [data-page]:not(.unread)');
    const wanted = levelsOfReport(expected.bytes);
    const bands = await page.$$eval('#picture .band-text', (b) => b.map((x) => x.textContent));
    for (let d = 0; d < wanted.length; d++) {
      if (wanted[d].length <= 400) continue;
      assert.ok(bands.some((text) => text.startsWith(`Level ${d}: ${wanted[d].length.toLocaleString('en')} pages`)),
        `${name}: level ${d} in a band: ${bands}`);
      wanted[d] = levels[d] = 'band';
    }
    assert.deepEqual(levels, wanted, `${name}: pages per level`);
    // The pages of the file that the report never prints are counted.
    const printed = printedPages(expected.bytes);
    const stored = Math.floor(fs.statSync(file).size / 512);
    let missing = 0;
    for (let p = 1; p < stored; p++) if (!printed.has(p)) missing++;
    assert.equal(await page.$eval('#unreached', (e) => e.dataset.count ?? '0'), String(missing), `${name}: never reached`);
    // The check's findings are keyrake-check's, kind and page.
    const check = nativeCheck([file]);
    assert.equal(await page.evaluate(() => document.body.dataset.verdict), check.verdict, `${name}: verdict`);
    assert.deepEqual(await shownFindings(page), check.listed, `${name}: findings`);
    verdicts.push(check.verdict);
    assert.deepEqual(errors, [], name);
    await context.close();
  }
  assert.ok(verdicts.includes('sound') && verdicts.includes('damaged') && verdicts.includes('unchecked'), verdicts.join());
});

// The Clipper indexes built in code, alone and with their table, and real
// pairs read in place where this machine has them.
const NTX_CORPUS = process.env.KEYRAKE_CORPUS_XBASE || '/work/shared/corpus-xbase';
const NTX_KINDS = ['slot_table', 'child_not_a_page', 'free_page', 'record_excluded', 'half_page', 'collation'];

test('.ntx indexes: the verdict, the findings and the saved report are the tools\'', async () => {
  const built = fs.readdirSync(fixtures).filter((name) => /\.ntx$/i.test(name)).sort();
  assert.ok(built.includes('Slots Twice.NTX') && built.length >= 7, built.join());
  const runs = [];
  for (const name of built) {
    runs.push([path.join(fixtures, name)], [path.join(fixtures, name), path.join(fixtures, 'people.dbf')]);
  }
  for (const [index, table] of [['X-Sharp_XSharpPublic/10kSalary.ntx', 'X-Sharp_XSharpPublic/TEST10K.DBF'],
    ['X-Sharp_XSharpPublic/TESTNTX2.NTX', 'X-Sharp_XSharpPublic/TESTNTX2.DBF']]) {
    const files = [path.join(NTX_CORPUS, index), path.join(NTX_CORPUS, table)];
    if (files.every((f) => fs.existsSync(f))) runs.push(files);
    else console.log(`# skipped ${index}: not on this machine`);
  }
  const kinds = new Set();
  const verdicts = new Set();
  for (const files of runs) {
    const what = files.map((f) => path.basename(f)).join(' with ');
    const { page, context, errors } = await openPage();
    const expected = cli(files[0]);
    const outcome = await runFile(page, files);
    assert.equal(outcome.state, 'done', what);
    assert.equal(outcome.status, String(expected.status), `${what}: status`);
    assert.ok((await savedReport(page)).equals(expected.bytes), `${what}: saved report differs from the tool's`);
    const check = nativeCheck(files);
    await settled(page, () => document.body.dataset.verdict, null, check.verdict, `${what}: verdict`);
    assert.deepEqual(await shownFindings(page), check.listed, `${what}: findings`);
    for (const [kind] of check.findings) kinds.add(kind);
    verdicts.add(check.verdict);
    // Every finding in words the page knows; each with a page a link to it.
    const words = await page.$$eval('#findings [data-finding]', (l) => l.map((e) => e.textContent));
    assert.ok(words.every((w) => !/_/.test(w)), `${what}: ${words}`);
    assert.equal(await page.$$eval('#findings a[data-finding][data-page]', (l) => l.length),
      check.listed.filter(([, p]) => p !== null).length, what);
    // The tree is drawn from the walk, page by page on its level, and no
    // sentence says it is not.
    assert.equal(await page.$eval('#tree-not-drawn', (e) => e.hidden), true, what);
    assert.equal(await page.$eval('#picture', (e) => e.hidden), false, what);
    assert.deepEqual(await drawnLevels(page, '#tree [data-page]:not(.unread)'), levelsOfNtxReport(expected.bytes), what);
    assert.equal(await page.$eval('#bytes', (e) => e.hidden), true, what);
    assert.deepEqual(errors, [], what);
    await context.close();
  }
  for (const kind of NTX_KINDS) assert.ok(kinds.has(kind), `no fixture shows ${kind}`);
  assert.deepEqual([...verdicts].sort(), ['damaged', 'sound'], [...verdicts].join());
  // An .ndx after an .ntx has its tree, and no word of an undrawn one.
  const { page, context } = await openPage();
  await runFile(page, path.join(fixtures, 'people.ntx'));
  await runFile(page, path.join(fixtures, 'ORDERS.NDX'));
  assert.equal(await page.$eval('#tree-not-drawn', (e) => e.hidden), true);
  assert.deepEqual((await drawnLevels(page)).map((l) => l.length), [1, 3, 15]);
  await context.close();
});

// An .ntx laid out as Clipper lays one out, from its pages' items in key
// order ([child, record, key]) at their byte offsets, each slot table in
// the slots' own order.
function ntxBytes(pages, { keyLength = 10, root = 0x400, expression = 'NAME' } = {}) {
  const item = keyLength + 8;
  const max = (Math.floor(1022 / (item + 2)) - 1) & ~1;
  const bytes = Buffer.alloc(Math.max(...Object.keys(pages).map(Number)) + 1024);
  bytes.writeUInt16LE(6, 0);
  bytes.writeUInt16LE(1, 2);
  bytes.writeUInt32LE(root, 4);
  bytes.writeUInt16LE(item, 12);
  bytes.writeUInt16LE(keyLength, 14);
  bytes.writeUInt16LE(max, 18);
  bytes.writeUInt16LE(max / 2, 20);
  bytes.write(expression, 22, 'latin1');
  for (const [offset, { items, right = 0 }] of Object.entries(pages)) {
    const at = Number(offset);
    const slot = (i) => at + 2 + 2 * (max + 1) + i * item;
    bytes.writeUInt16LE(items.length, at);
    for (let i = 0; i <= max; i++) bytes.writeUInt16LE(slot(i) - at, at + 2 + 2 * i);
    items.forEach(([child, record, key], i) => {
      bytes.writeUInt32LE(child, slot(i));
      bytes.writeUInt32LE(record, slot(i) + 4);
      bytes.write(key.padEnd(keyLength, ' '), slot(i) + 8, 'latin1');
    });
    bytes.writeUInt32LE(right, slot(items.length));
  }
  return bytes;
}

function writeFixture(name, bytes) {
  const file = path.join(fixtures, 'ntx-built', name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, bytes);
  return file;
}

// A sound .ntx of three levels: a root over 10 branches over 41 leaves
// each, 410 leaves in all, more than a level draws page by page; keys and
// records numbered in key order.
function wideNtx() {
  const pages = {};
  let n = 0;
  const next = () => { n += 1; return [n, `K${String(n).padStart(6, '0')}`]; };
  const over = (at, children, each) => {
    const items = [];
    children.forEach((child, i) => {
      each(child, i);
      if (i < children.length - 1) items.push([child, ...next()]);
    });
    pages[at] = { items, right: children.at(-1) };
  };
  const branches = Array.from({ length: 10 }, (_, b) => 0x400 * (2 + b));
  over(0x400, branches, (branch, b) => {
    const leaves = Array.from({ length: 41 }, (_, j) => 0x400 * (12 + 41 * b + j));
    over(branch, leaves, (leaf) => { pages[leaf] = { items: [[0, ...next()]] }; });
  });
  return writeFixture('WIDE.NTX', ntxBytes(pages));
}

// people.ntx's pages and one more that no pointer reaches.
function looseNtx() {
  return writeFixture('loose.ntx', ntxBytes({
    0x400: { items: [[0x800, 2, 'Jones']], right: 0xc00 },
    0x800: { items: [[0, 4, 'Adams'], [0, 3, 'Brown']] },
    0xc00: { items: [[0, 1, 'Smith']] },
    0x1000: { items: [[0, 9, 'Zed'], [0, 8, 'Zoe']] },
  }));
}

const CLASSES = () => [...document.querySelectorAll('#tree .page')]
  .map((b) => `${b.dataset.page} ${[...b.classList].sort().join(' ')}`);
const KINDS_OF_BYTES = () => [...document.querySelectorAll('#bytes .hex .byte')].map((c) => c.className.replace('byte ', ''));
const range = (from, to) => Array.from({ length: to - from }, (_, i) => from + i);

test('an .ntx\'s tree: its walk page by page, fill and keys, findings and the stop marked, bands, a page chosen shows its bytes', async () => {
  const { page, context, errors } = await openPage();
  const people = path.join(fixtures, 'people.ntx');
  await runFile(page, people);
  assert.deepEqual(await drawnLevels(page), [['400'], ['800', 'c00']]);
  assert.deepEqual(await page.evaluate(CLASSES), ['400 page', '800 page', 'c00 page']);
  // Filled against the header's most items (0x32 = 50).
  assert.equal(await page.$eval('#tree [data-page="800"]', (b) => b.style.getPropertyValue('--fill')), '0.040');
  assert.equal(await page.$eval('#tree [data-page="800"]', (b) => b.getAttribute('aria-label')),
    'Page 800, level 1, 2 keys of 32');
  await page.hover('#tree [data-page="800"]');
  await settled(page, TIP_PAGE, null, 'Page 800');
  const tip = await page.$eval('#picture .tip', (t) => t.textContent);
  assert.ok(tip.includes("'Adams     '") && tip.includes("'Brown     '"), tip);
  assert.equal(await page.$eval('#unreached', (e) => e.dataset.count), '0');
  // A page chosen: its part of the report marked, its bytes shown.
  await page.click('#tree [data-page="800"]');
  await page.waitForSelector('#bytes[data-page="800"]:not([hidden])');
  const lines = cli(people).bytes.toString('latin1').split('\r\n');
  const from = lines.indexOf('PAGE AT OFFSET 800') - 1;
  await settledMarked(page, lines.slice(from, lines.indexOf('PAGE AT OFFSET c00') - 1)
    .map((l) => (l === '' ? '\u00a0' : l)));
  // Findings marked on their pages, the stop too, with why in words.
  await runFile(page, path.join(fixtures, 'child-off.ntx'));
  assert.deepEqual(await page.evaluate(CLASSES), ['400 finding page stop']);
  await settledText(page, '#stop-note', 'The walk stopped: page 400 (1024 in decimal) points to byte 801 ' +
    '(2049 in decimal), which starts no page: pages start every 1024 bytes.');
  await runFile(page, path.join(fixtures, 'Slots Twice.NTX'));
  assert.deepEqual(await page.evaluate(CLASSES), ['400 finding page']);
  // A level of more pages than are drawn one by one is a band, as for .ndx;
  // its button leads to the level's first page.
  await runFile(page, wideNtx());
  const levels = await drawnLevels(page);
  assert.deepEqual(levels.map((l) => l.length), [1, 10]);
  assert.deepEqual(levels[1], range(2, 12).map((k) => (k * 0x400).toString(16)));
  const band = await page.$$eval('#picture .band-text', (b) => b.map((x) => x.textContent));
  assert.equal(band.length, 1);
  assert.ok(band[0].startsWith('Level 2: 410 pages, mean fill 2%'), band[0]);
  await page.click('#picture .band-first');
  await page.waitForSelector('#bytes[data-page="3000"]:not([hidden])');
  assert.equal(await page.evaluate(() => document.body.dataset.verdict), 'sound');
  assert.equal(await page.$eval('#unreached', (e) => e.dataset.count), '0');
  assert.deepEqual(errors, []);
  await context.close();
});

test('an .ntx page\'s bytes: the key count, the slot table, each item\'s child, record and whole key; the header field by field', async () => {
  const { page, context, errors } = await openPage();
  const people = path.join(fixtures, 'people.ntx');
  const bytes = fs.readFileSync(people);
  await runFile(page, people);
  await page.click('#tree [data-page="800"]');
  await page.waitForSelector('#bytes[data-page="800"]:not([hidden])');
  assert.equal(await page.textContent('#bytes h2'), 'Bytes of page 800, at byte 800 (2048 in decimal) of the file');
  assert.deepEqual(await page.$$eval('#bytes .hex .byte', (cells) => cells.map((c) => c.textContent)),
    [...bytes.subarray(0x800, 0xc00)].map((b) => b.toString(16).padStart(2, '0')));
  // 50 items at most: 51 slots; item 0 at 0x68, item 1 at 0x7a (18 bytes an
  // item), the right-most child's pointer at 0x8c.
  const kinds = await page.evaluate(KINDS_OF_BYTES);
  assert.equal(kinds.length, 1024);
  assert.deepEqual(kinds.slice(0, 2), ['f-count', 'f-count']);
  assert.deepEqual(kinds.slice(2, 104), Array(102).fill('f-root'));
  for (const at of [0x68, 0x7a]) {
    assert.deepEqual(kinds.slice(at, at + 18), [...Array(4).fill('f-left'), ...Array(4).fill('f-rec'),
      ...Array(10).fill('f-key')], `item at ${at}`);
  }
  assert.deepEqual(kinds.slice(0x8c, 0x91), [...Array(4).fill('f-right'), 'byte']);
  // Offsets in hex with their decimal, and what each byte is.
  assert.equal(await page.$eval('#bytes .hex .byte[data-at="126"]', (c) => c.title), 'byte 7e (126): item 1: record number');
  assert.equal(await page.$eval('#bytes .hex .byte[data-at="4"]', (c) => c.title),
    'byte 4: slot 1: the item at byte 7a (122 in decimal), key 1 in key order');
  // A byte shows its line; a line marks its bytes (the slot table's, all).
  await page.click('#bytes .hex .byte[data-at="115"]');
  await settledMarked(page, ["    key: 'Adams     '"]);
  await page.click('#bytes .hex .byte[data-at="3"]');
  await settledMarked(page, [cli(people).bytes.toString('latin1').split('\r\n')
    .find((l) => l.startsWith('SLOT TABLE'))]);
  await page.click('#report-view .lines div:has-text("dbf rec num 3")');
  await settled(page, LINKED, null, range(126, 130));
  await page.click('#report-view .lines div:has-text("NUM KEYS THIS PAGE 2")');
  await settled(page, LINKED, null, [0, 1]);
  await page.click('#report-view .lines div:has-text("SLOT TABLE")');
  await settled(page, LINKED, null, range(2, 104));
  // The header page: 1024 bytes, each field with its line.
  await page.click('#show-header-bytes');
  await page.waitForSelector('#bytes[data-page="0"]:not([hidden])');
  assert.equal(await page.$$eval('#bytes .hex .byte', (c) => c.length), 1024);
  for (const [at, line] of [[0, 'signature 6'], [3, 'version 1'], [4, 'root page offset 400'], [9, 'free page offset 0'],
    [12, 'item size 12'], [15, 'key length a'], [16, 'key decimals 0'], [18, 'max items per page 32'],
    [21, 'half page 19'], [25, "key expression: 'NAME'"], [278, 'unique 0'], [280, 'descending 0'],
    [282, "FOR expression: ''"], [538, "tag name: ''"]]) {
    await page.click(`#bytes .hex .byte[data-at="${at}"]`);
    await settledMarked(page, [line], `byte ${at}`);
  }
  // The header's fields in the table, in decimal beside.
  const table = await page.$$eval('#header-table tbody tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
  assert.deepEqual(table.find((r) => r[0] === 'Keys per page'), ['Keys per page', '32', '50', '']);
  assert.deepEqual(table.find((r) => r[0] === 'Root page'), ['Root page', '400', '1024', 'page 1 of 1024 bytes']);
  assert.deepEqual(errors, []);
  await context.close();
});

test('an .ntx\'s findings: each with a page leads to that page\'s bytes, the others to the header or the strip, or stay words', async () => {
  const { page, context, errors } = await openPage();
  const built = fs.readdirSync(fixtures).filter((name) => /\.ntx$/i.test(name)).sort().map((n) => [path.join(fixtures, n)]);
  const runs = [...built, [path.join(fixtures, 'people.ntx'), path.join(fixtures, 'people.dbf')],
    [path.join(fixtures, 'excluded.ntx'), path.join(fixtures, 'people.dbf')], [looseNtx()]];
  for (const [index, table] of [['X-Sharp_XSharpPublic/TESTNTX2.NTX', 'X-Sharp_XSharpPublic/TESTNTX2.DBF']]) {
    const files = [path.join(NTX_CORPUS, index), path.join(NTX_CORPUS, table)];
    if (files.every((f) => fs.existsSync(f))) runs.push(files);
    else console.log(`# skipped ${index}: not on this machine`);
  }
  const seen = new Set();
  for (const files of runs) {
    const what = files.map((f) => path.basename(f)).join(' with ');
    await runFile(page, files);
    const check = nativeCheck(files);
    assert.deepEqual(await shownFindings(page), check.listed, what);
    // Every drawn page with a finding is marked, and no other.
    const withFinding = new Set(check.findings.filter(([, p]) => p !== null).map(([, p]) => p));
    const boxes = await page.$$eval('#tree .page, #unreached .unreached-page',
      (b) => b.map((x) => [x.dataset.page, x.classList.contains('finding')]));
    for (const [p, marked] of boxes) assert.equal(marked, withFinding.has(p), `${what}: page ${p} marked ${marked}`);
    const items = await page.$$eval('#findings [data-finding]',
      (e) => e.map((x) => ({ kind: x.dataset.finding, page: x.dataset.page ?? null, link: x.tagName === 'A' })));
    for (let n = 0; n < Math.min(items.length, 20); n++) {
      const item = items[n];
      const where = `${what}: finding ${n + 1} (${item.kind})`;
      seen.add(item.kind);
      if (item.page === null && !['half_page', 'unreached_pages', 'expression_not_evaluated'].includes(item.kind)) {
        assert.ok(!item.link, `${where}: leads nowhere, so plain text`);
        continue;
      }
      assert.ok(item.link, `${where}: a link`);
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.locator('#findings [data-finding]').nth(n).click();
      if (item.page !== null) {
        // The contract: #bytes shows the finding's page, as printed, in view.
        await page.waitForSelector(`#bytes[data-page="${item.page}"]:not([hidden])`);
        await settled(page, TOP_IN_VIEW, '#bytes', true, `${where}: the bytes are out of view`);
      } else if (item.kind === 'unreached_pages') {
        await settled(page, TOP_IN_VIEW, '#unreached', true, `${where}: the strip is out of view`);
      } else {
        await page.waitForSelector('#bytes[data-page="0"]:not([hidden])');
        await settled(page, TOP_IN_VIEW, '#bytes', true, `${where}: the header's bytes are out of view`);
      }
      // Where the finding names a part of the page, that part is marked.
      if (item.kind === 'slot_table') {
        await settled(page, LINKED, null, range(2, 104), where);
        await settled(page, () => document.querySelector('#report-view .marked')?.textContent.slice(0, 10), null,
          'SLOT TABLE', where);
      } else if (item.kind === 'child_not_a_page') {
        await settledMarked(page, ['    CHILD PAGE 801'], where);
      }
    }
  }
  for (const kind of ['slot_table', 'child_not_a_page', 'free_page', 'record_excluded', 'half_page', 'collation',
    'unreached_pages']) assert.ok(seen.has(kind), `no run shows ${kind}: ${[...seen]}`);
  assert.deepEqual(errors, []);
  await context.close();
});

test('an .ntx\'s report: a line leads to its page\'s bytes, a pointer to its page; a page never reached, from the strip', async () => {
  const { page, context, errors } = await openPage();
  const people = path.join(fixtures, 'people.ntx');
  const lines = cli(people).bytes.toString('latin1').split('\r\n');
  await runFile(page, people);
  const choose = async (text) => {
    const line = lines.indexOf(text) + 1;
    assert.ok(line > 0, text);
    await page.selectOption('#goto-kind', 'line');
    await page.fill('#goto', String(line));
    await page.click('#goto-form button');
    await page.click(`#report-view .lines div[data-line="${line}"]`);
  };
  // Each page's first line is its own: the line after its separator.
  for (const [text, shown, linked] of [['PAGE AT OFFSET c00', 'c00', []], ["    key: 'Smith     '", 'c00', range(112, 122)],
    ['PAGE AT OFFSET 800', '800', []], ['NUM KEYS THIS PAGE 2', '800', [0, 1]], ['    CHILD PAGE 800', '400', range(104, 108)],
    ['    RIGHT CHILD PAGE c00', '400', range(122, 126)], ['half page 19', '0', [20, 21]]]) {
    await choose(text);
    await page.waitForSelector(`#bytes[data-page="${shown}"]:not([hidden])`);
    await settled(page, LINKED, null, linked, text);
  }
  // A pointer's number is a link to the page it names.
  await page.focus('#report-view');
  await page.keyboard.press('Home');
  await choose('    RIGHT CHILD PAGE c00');
  await page.click(`#report-view .lines div[data-line="${lines.indexOf('    RIGHT CHILD PAGE c00') + 1}"] a.pointer`);
  await settled(page, SELECTED, null, ['c00']);
  await page.waitForSelector('#bytes[data-page="c00"]:not([hidden])');
  await settledText(page, '#report-view .marked + .marked', 'PAGE AT OFFSET c00');
  // A page no pointer reaches is in the strip, by its byte offset; its bytes
  // and its items as the walk would have read them.
  const loose = looseNtx();
  await runFile(page, loose);
  assert.equal(await page.$eval('#unreached', (e) => e.dataset.count), '1');
  await page.click('#unreached .unreached-page[data-page="1000"]');
  await page.waitForSelector('#bytes[data-page="1000"]:not([hidden])');
  assert.equal(await page.textContent('#bytes h2'), 'Bytes of page 1000, at byte 1000 (4096 in decimal) of the file');
  assert.deepEqual(await page.$$eval('#bytes .hex .byte', (c) => c.map((x) => x.textContent)),
    [...fs.readFileSync(loose).subarray(0x1000, 0x1400)].map((b) => b.toString(16).padStart(2, '0')));
  assert.match(await page.textContent('#bytes .bytes-note'), /^keyrake's walk did not reach page 1000 \(4096 in decimal\): /);
  const decoded = await page.$$eval('#bytes .decoded li', (l) => l.map((x) => x.textContent));
  assert.equal(decoded[0], 'key count 2');
  assert.ok(decoded[1].startsWith('slot table 68 7a 8c '), decoded[1]);
  assert.deepEqual(decoded.slice(2), ["item 0: child page 0, record 9, key 'Zed       '",
    "item 1: child page 0, record 8, key 'Zoe       '", 'right-most child page 0']);
  assert.deepEqual((await page.evaluate(KINDS_OF_BYTES)).slice(0x7a, 0x7a + 18), [...Array(4).fill('f-left'),
    ...Array(4).fill('f-rec'), ...Array(10).fill('f-key')]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the examples: levels, fill and hover', async () => {
  const { page, context } = await openPage();
  await runFile(page, path.join(fixtures, 'ORDERS.NDX'));
  const levels = await drawnLevels(page);
  assert.deepEqual(levels.map((l) => l.length), [1, 3, 15]);
  assert.deepEqual(levels.slice(0, 2), [['13'], ['10', '11', '12']]);
  assert.equal(await page.$$eval('#tree .stop', (b) => b.length), 0);
  await page.hover('#tree [data-page="13"]');
  await settledText(page, '#picture .tip:not([hidden]) div', 'Page 13, level 0');
  const tip = await page.textContent('#picture .tip');
  assert.match(tip, /first key: 6\.807600e\+002/);
  assert.match(tip, /last key: +1\.050520e\+003/);
  // Clicking a page shows its part of the report.
  await page.click('#tree [data-page="11"]');
  await settledText(page, '#report-view .marked + .marked', 'PAGE NUM 11');
  // Saved under the index's name.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-report')]);
  assert.equal(download.suggestedFilename(), 'ORDERS.txt');
  await context.close();
});

test('bytes above 0x7f show as a DOS screen showed them, and are saved as they are', async () => {
  const { page, context } = await openPage();
  const file = path.join(fixtures, 'high-bytes.ndx');
  await runFile(page, file);
  const lines = await page.$$eval('#report-view .lines div', (rows) => rows.map((r) => r.textContent));
  assert.ok(lines.includes('    key: \u00c7\u00fc\u00e9\u00c4\u00dc\u00f1\u00df\u263a'), lines.join('\n'));
  assert.ok(lines.includes('    key: \u2554\u2550\u2557\u2591\u2592\u2593\u2588\u2302'), lines.join('\n'));
  assert.ok((await savedReport(page)).equals(cli(file).bytes));
  await context.close();
});

test('damage: the page where the walk stopped is red, with why in words', async () => {
  const { page, context } = await openPage();
  const cases = [
    ['right-pointer-past-end.ndx', '1', 'in page 1, the right page pointer after the last key runs past the end of the page.'],
    ['self-loop.ndx', '1', 'page 1 points to itself: a loop.'],
    ['root-past-end.ndx', 'ffffffff',
      'page ffffffff (4294967295 in decimal) lies wholly or partly past the end of the file, so it cannot be read.'],
    ['deep-chain.ndx', '40',
      'page 40 (64 in decimal) points to page 41 (65 in decimal), which would lie deeper than 64 levels.'],
    ['count-127.ndx', '1', 'page 1 says it holds 7f (127 in decimal) keys, more than any 512-byte page can hold (126).'],
    ['numeric-key-past-end.ndx', '1', 'in page 1, key 1f (31 in decimal) (counting from 0) runs past the end of the page.'],
    ['wide-loop.ndx', '2d7',
      'page 2d7 (727 in decimal) points to page 18 (24 in decimal), which lies above it on the path from the root: a loop.'],
  ];
  for (const [name, stopPage, text] of cases) {
    await runFile(page, path.join(fixtures, name));
    const red = await page.$$eval('#tree .stop', (b) => b.map((x) => x.dataset.page));
    assert.deepEqual(red, [stopPage], `${name}: red page`);
    assert.equal(await page.textContent('#stop-note'), `The walk stopped: ${text}`, name);
  }
  // The page named twice is marked, with how often.
  await runFile(page, path.join(fixtures, 'self-loop.ndx'));
  assert.deepEqual(await page.$$eval('#tree .repeat', (b) => b.map((x) => [x.dataset.page, x.dataset.times])), [['1', '2']]);
  // Inside a band too: the leaf that the first page of level 1 names twice
  // (and the page the loop leads back to).
  await runFile(page, path.join(fixtures, 'wide-loop.ndx'));
  assert.deepEqual(await page.$$eval('#tree .repeat', (b) => b.map((x) => [x.dataset.page, x.dataset.level])),
    [['18', '1'], ['1d', '2'], ['1d', '2']]);
  // A page printed twice that stops the walk the second time: the second
  // box is red, one level below the 64th.
  await runFile(page, path.join(fixtures, 'deep-second-visit.ndx'));
  assert.deepEqual(await page.$$eval('#tree .stop', (b) => b.map((x) => [x.dataset.page, x.dataset.level])), [['40', '63']]);
  assert.deepEqual(await page.$$eval('#tree [data-page="40"]', (b) => b.map((x) => x.dataset.times)), ['2', '2']);
  // The visit budget's stop names a page once more than the walk may visit:
  // a box of its own, under the page that named it, marked as named again.
  await runFile(page, path.join(fixtures, 'doubling.ndx'));
  const boxes = await page.$$eval('#tree [data-page="14"]', (b) => b.map((x) => ({
    level: x.dataset.level, times: x.dataset.times, classes: x.className, label: x.getAttribute('aria-label'),
  })));
  assert.equal(boxes.length, 2);
  const [printed, stop] = boxes;
  // Both are marked as pages with a finding.
  assert.equal(printed.classes, 'page repeat finding');
  assert.equal(stop.classes, 'page unread repeat stop finding');
  assert.equal(stop.level, '19');
  assert.equal(stop.times, '2');
  assert.equal(stop.label, 'Page 14, level 19, not walked, named 2 times. The walk stopped here: page 14 (20 in decimal) ' +
    'was named once more after the walk had visited as many pages as the file holds: pages are shared between subtrees.');
  await context.close();
});

// The header table's rows: field, as printed, decimal, meaning.
async function headerTable(page) {
  return page.$$eval('#header-table tbody tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
}

test('the header table: each field as printed, in decimal, and what the walk makes of it', async () => {
  const { page, context } = await openPage();
  await runFile(page, path.join(fixtures, 'ORDERS.NDX'));
  assert.deepEqual(await headerTable(page), [
    ['Root page', '13', '19', ''],
    ['Pages in file', '14', '20', ''],
    ['Key length', '8', '8', ''],
    ['Keys per page', '1f', '31', ''],
    ['Entry size', '10', '16', 'the walk steps 16 bytes an entry'],
    ['Key expression', "'AMOUNT '", '', ''],
    ['Key type', '1', '1', 'numeric keys (8-byte doubles)'],
    ['Unique', '0', '0', ''],
  ]);
  // Unique is signed decimal, as the tool prints it; a record size past 16
  // bits is stepped by its low 16.
  await runFile(page, path.join(fixtures, 'header-edges.ndx'));
  const rows = Object.fromEntries((await headerTable(page)).map(([name, ...rest]) => [name, rest]));
  assert.deepEqual(rows['Unique'], ['-128', '-128', '']);
  assert.deepEqual(rows['Entry size'], ['1000c', '65548', 'the walk steps 12 bytes an entry (the low 16 bits)']);
  assert.deepEqual(rows['Key type'], ['0', '0', 'character keys']);
  assert.deepEqual(rows['Keys per page'], ['28', '40', '']);
  // A page of one key has a first key and no last.
  await page.hover('#tree [data-page="1"]');
  await settled(page, () => [...document.querySelectorAll('#picture .tip:not([hidden]) div')].map((x) => x.textContent),
    null, ['Page 1, level 0', '1 key', 'first key: ADAM']);
  await context.close();
});

test('fill: a page at its header\'s maximum is full, one past it overfull', async () => {
  const { page, context } = await openPage();
  await runFile(page, path.join(fixtures, 'full-pages.ndx'));
  const boxes = await page.$$eval('#tree .page', (b) => b.map((x) => [x.dataset.page,
    x.style.getPropertyValue('--fill'), x.classList.contains('overfull')]));
  assert.deepEqual(boxes, [['1', '1.000', false], ['2', '0.000', false], ['2', '0.000', false],
    ['3', '1.000', false], ['4', '1.000', true]]);
  await context.close();
});

// Code page 437 as a DOS screen drew it: the glyphs of the control bytes,
// ASCII, a house for 7f, and the upper half as Python's codec decodes it.
test('code page 437: all 256 bytes', async () => {
  const upper = execFileSync('/usr/bin/python3', ['-c',
    'import sys; sys.stdout.buffer.write(bytes(range(128, 256)).decode("cp437").encode("utf-8"))']).toString('utf8');
  const controls = [0x263a, 0x263b, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25d8, 0x25cb, 0x25d9, 0x2642,
    0x2640, 0x266a, 0x266b, 0x263c, 0x25ba, 0x25c4, 0x2195, 0x203c, 0x00b6, 0x00a7, 0x25ac, 0x21a8, 0x2191,
    0x2193, 0x2192, 0x2190, 0x221f, 0x2194, 0x25b2, 0x25bc];
  const expected = [' ', ...controls.map((c) => String.fromCodePoint(c))];
  for (let b = 0x20; b < 0x7f; b++) expected.push(String.fromCharCode(b));
  expected.push('\u2302', ...upper);
  assert.equal(expected.length, 256);
  const { page, context } = await openPage();
  const table = await page.evaluate(async () => (await import('./cp437.js')).CP437);
  for (let b = 0; b < 256; b++) assert.equal(table[b], expected[b], `byte ${b.toString(16)}`);
  await context.close();
});

test('a large index: the same bytes, a summarised picture, a report drawn in part', async () => {
  const { page, context, errors } = await openPage();
  const file = path.join(fixtures, 'large.ndx');
  const expected = cli(file);
  assert.ok(expected.bytes.length > 50e6);
  assert.deepEqual(await runFile(page, file), { state: 'done', status: '0' });
  assert.ok((await savedReport(page)).equals(expected.bytes), 'saved report differs');
  // Levels too wide to draw page by page are summed up in a band each; the
  // drawn part stays small.
  const wanted = levelsOfReport(expected.bytes);
  const bands = await page.$$eval('#picture .band-text', (b) => b.map((x) => x.textContent));
  assert.ok(bands.length >= 1);
  const widest = wanted.at(-1).length;
  assert.ok(bands.some((text) => text.includes(`${widest.toLocaleString('en')} pages`)), bands.join());
  assert.ok(await page.$$eval('#tree [data-page]', (b) => b.length) < 1000);
  // Only the lines in sight exist, wherever the view is.
  const rows = () => page.$$eval('#report-view .lines div', (r) => r.map((x) => x.textContent));
  assert.ok((await rows()).length < 200);
  const lines = expected.bytes.toString('latin1').split('\r\n');
  await page.focus('#report-view');
  await page.keyboard.press('End');
  await settledText(page, '#report-view .lines div:last-child', lines.at(-2));
  await page.keyboard.press('Home');
  await settledText(page, '#report-view .lines div', 'start key page ' + wanted[0][0]);
  // Find reaches lines far out of sight: the last.
  await page.fill('#find', 'courtesy of');
  await page.click('#find-next');
  await settledText(page, '#find-status', `Line ${(lines.length - 1).toLocaleString('en')}`);
  // Back from there to the first line, through every block.
  await page.fill('#find', 'start key page');
  await page.click('#find-previous');
  await settledText(page, '#find-status', 'Line 1');
  // The line that straddles the first two blocks the page holds the report in.
  let line = 0;
  for (let at = 0; at + lines[line].length + 2 <= 16 * 1024 * 1024; line++) at += lines[line].length + 2;
  await page.selectOption('#goto-kind', 'line');
  await page.fill('#goto', String(line + 1));
  await page.click('#goto-form button');
  await settledMarked(page, [lines[line]]);
  // The last page of level 1, whose part lies far down the report.
  const last = wanted[1].at(-1);
  await page.click(`#tree [data-page="${last}"]`);
  await settledText(page, '#report-view .marked + .marked', `PAGE NUM ${last}`);
  assert.deepEqual(errors, []);
  await context.close();
});

test('past what the page can hold: a message, and the page still works', async () => {
  // The limits lowered to the size of a small index and its report stand in
  // for an index and a report of gigabytes: at the size itself it runs, a
  // byte below it is refused.
  // Full pages, whose report is larger than the size foreseen before running.
  const file = path.join(fixtures, 'full-pages.ndx');
  const indexSize = fs.statSync(file).size;
  const reportSize = cli(file).bytes.length;
  for (const [query, text] of [[`?index-limit=${indexSize - 1}`, /index is larger than this page can read/],
    [`?report-limit=${reportSize}`, null], [`?index-limit=${indexSize}`, null], [`?report-limit=${reportSize - 1}`, 'unheld']]) {
    const { page, context, errors } = await openPage(undefined, query);
    const outcome = await runFile(page, file);
    if (!text || text === 'unheld') {
      // A byte of report too many: the verdict and the tree all the same.
      assert.deepEqual(outcome, { state: 'done', status: '0' }, query);
      assert.equal(await page.evaluate(() => document.body.dataset.verdict), nativeCheck([file]).verdict, query);
      assert.equal(await page.isVisible('#report-unheld'), text === 'unheld', query);
      assert.equal(await page.isVisible('#save-report'), !text, query);
      if (!text) assert.equal((await savedReport(page)).length, reportSize, query);
      await context.close();
      continue;
    }
    assert.equal(outcome.state, 'failed', query);
    assert.match(await page.textContent('#message'), text);
    assert.equal(await page.isVisible('#report-section'), false);
    // A smaller index still goes through afterwards.
    const small = await runFile(page, path.join(fixtures, 'self-loop.ndx'));
    assert.deepEqual(small, { state: 'done', status: '1' });
    assert.deepEqual(errors, []);
    await context.close();
  }
});

// Not blank: the screenshot holds many colours, not one background.
async function colourCount(page, png) {
  return page.evaluate(async (b64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${b64}`;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const g = canvas.getContext('2d');
    g.drawImage(image, 0, 0);
    const data = g.getImageData(0, 0, image.width, image.height).data;
    const colours = new Set();
    for (let i = 0; i < data.length; i += 4 * 7) colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
    return colours.size;
  }, png.toString('base64'));
}

// The corpus of real index and table files, where this machine has it.
const CORPUS = process.env.KEYRAKE_CORPUS || '/work/shared/corpus';

test('screenshots at desktop and phone width: sound, stale, a loop, truncated, bytes, a search', async () => {
  const shots = [
    ['sound', [path.join(fixtures, 'ORDERS.NDX')]],
    ['loop', [path.join(fixtures, 'wide-loop.ndx')]],
    ['bytes', [path.join(fixtures, 'ORDERS.NDX')], async (page) => {
      await page.click('#tree [data-page="11"]');
      await page.waitForSelector('#bytes[data-page="11"]:not([hidden])');
      await page.click('#bytes .hex .byte[data-at="36"]');
      await page.locator('#bytes').scrollIntoViewIfNeeded();
    }],
    ['search', [path.join(fixtures, 'wide-loop.ndx')], async (page) => {
      await page.fill('#find', 'dbf rec num 2a5');
      await page.click('#find-next');
      await page.waitForSelector('#report-view mark');
      await page.locator('#report-section').scrollIntoViewIfNeeded();
    }],
  ];
  // A loop on a large index, a file that is no index, a kind folded.
  const table = path.join(fixtures, 'shots', 'CUSTOMER.DBF');
  fs.mkdirSync(path.dirname(table), { recursive: true });
  fs.writeFileSync(table, tinyTable());
  shots.push(['loop-large', [loopedIndex('large.ndx', 'LARGELOOP.NDX')]],
    ['not-an-index', [table]],
    ['folded', [path.join(fixtures, 'falling-leaves.ndx')], async (page) => {
      await page.locator('#findings').scrollIntoViewIfNeeded();
    }],
    ['loop-large-finding', [path.join(fixtures, 'looped', 'LARGELOOP.NDX')], async (page) => {
      await page.click('#findings a[data-finding]');
      await page.waitForSelector('#bytes[data-page]:not([hidden])');
    }]);
  // KEYRAKE_BIG_INDEX adds an index of hundreds of MiB, too large to make here.
  if (process.env.KEYRAKE_BIG_INDEX) shots.push(['big-index', [process.env.KEYRAKE_BIG_INDEX]]);
  const real = path.join(CORPUS, 'wing32s_dbase');
  if (fs.existsSync(real)) {
    const truncated = path.join(fixtures, 'truncated', 'LARGEDB.NDX');
    fs.mkdirSync(path.dirname(truncated), { recursive: true });
    const large = fs.readFileSync(path.join(real, 'LARGEDB.NDX'));
    fs.writeFileSync(truncated, large.subarray(0, Math.floor(large.length / 2) + 100));
    shots.push(['sound-with-table', [path.join(real, 'TITLE3.NDX'), path.join(real, 'GAMES3.DBF')]],
      ['stale-pair', [path.join(real, 'LARGEDB.NDX'), path.join(real, 'LARGEDB.DBF')]],
      ['truncated', [truncated]]);
  }
  for (const [width, height] of [[1280, 900], [390, 844]]) {
    const { page, context } = await openPage({ width, height });
    for (const [name, files, then] of shots) {
      await page.evaluate(() => window.scrollTo(0, 0));
      assert.equal((await runFile(page, files)).state, 'done', name);
      if (then) await then(page);
      const png = await page.screenshot({ path: path.join(SHOTS, `${name}-${width}.png`), fullPage: !then });
      assert.ok(await colourCount(page, png) > 20, `${name} at ${width} looks blank`);
      // Nothing sticks out sideways on a narrow screen.
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `${name} at ${width}: the page is ${overflow}px wider than the screen`);
    }
    await context.close();
  }
});

test('a file dropped on the page is opened', async () => {
  const { page, context } = await openPage();
  const bytes = fs.readFileSync(path.join(fixtures, 'NAMES.NDX')).toString('base64');
  const drop = await page.evaluateHandle((b64) => {
    const data = new DataTransfer();
    const raw = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    data.items.add(new File([raw], 'NAMES.NDX'));
    return data;
  }, bytes);
  await page.dispatchEvent('body', 'dragenter', { dataTransfer: drop });
  assert.ok(await page.evaluate(() => document.body.classList.contains('dragging')));
  await page.dispatchEvent('body', 'drop', { dataTransfer: drop });
  await page.waitForFunction(() => document.body.dataset.state === 'done');
  assert.ok((await savedReport(page)).equals(fs.readFileSync(path.join(ROOT, 'examples/NAMES.TXT'))));
  assert.equal(await page.evaluate(() => document.body.classList.contains('dragging')), false);
  await context.close();
});

test('the keyboard alone: open, move through the tree, read the report', async () => {
  const { page, context } = await openPage();
  await page.keyboard.press('Tab'); // skip link
  await page.keyboard.press('Tab');
  await settled(page, ACTIVE, null, 'index-file');
  await runFile(page, path.join(fixtures, 'ORDERS.NDX'));
  await page.focus('#tree [tabindex="0"]');
  await page.keyboard.press('ArrowDown');
  await settled(page, ACTIVE, null, '10');
  await page.keyboard.press('ArrowRight');
  await settled(page, ACTIVE, null, '11');
  await page.keyboard.press('Enter');
  await settled(page, ACTIVE, null, 'report-view');
  await page.keyboard.press('End');
  const courtesy = cli(path.join(fixtures, 'ORDERS.NDX')).bytes.toString('latin1').split('\r\n').at(-2);
  assert.match(courtesy, /^Courtesy of /);
  await settledText(page, '#report-view .lines div:last-child', courtesy);
  // The last line in sight, not below the view's edge.
  const [row, view] = await page.evaluate(() => [
    [...document.querySelectorAll('#report-view .lines div')].at(-1).getBoundingClientRect().bottom,
    document.querySelector('#report-view').getBoundingClientRect().bottom]);
  assert.ok(row <= view + 1, `the last line ends at ${row}, the view at ${view}`);
  await context.close();
});

// A dBASE III table of two fields and two records, as a user might choose
// in place of its index.
// With `backlink`, a Visual FoxPro table, whose header ends in 263 bytes
// after the descriptors.
function tinyTable(version = 0x03, backlink = 0) {
  const fields = [['NAME', 'C', 10], ['AMOUNT', 'N', 8]];
  const headerLength = 32 + 32 * fields.length + 1 + backlink;
  const recordLength = 1 + 18;
  const b = Buffer.alloc(headerLength + 2 * recordLength + 1, 0x20);
  b.fill(0, 0, headerLength);
  b.set([version, 124, 12, 23]);
  b.writeUInt32LE(2, 4);
  b.writeUInt16LE(headerLength, 8);
  b.writeUInt16LE(recordLength, 10);
  fields.forEach(([name, type, length], i) => {
    b.write(name, 32 + 32 * i, 'latin1');
    b[32 + 32 * i + 11] = type.charCodeAt(0);
    b[32 + 32 * i + 16] = length;
  });
  b[32 + 32 * fields.length] = 0x0d;
  b[b.length - 1] = 0x1a;
  return b;
}

test('one file, opened from disk: the same report, nothing fetched, the policy kept', async () => {
  const html = fs.readFileSync(path.join(SITE, 'keyrake.html'), 'utf8');
  assert.doesNotMatch(html, /<(script|link|img)\b[^>]*\b(src|href)="(?!data:)/, 'the page loads a file');
  assert.match(html, /script-src 'sha256-[^']+' 'wasm-unsafe-eval'/);
  assert.doesNotMatch(html, /unsafe-inline/);
  const { page, context, errors } = await openPage(undefined, '', singleFile);
  for (const name of ['ORDERS.NDX', 'self-loop.ndx', 'high-bytes.ndx']) {
    const file = path.join(fixtures, name);
    const expected = cli(file);
    assert.deepEqual(await runFile(page, file), { state: 'done', status: String(expected.status) }, name);
    assert.ok((await savedReport(page)).equals(expected.bytes), `${name}: saved report differs`);
  }
  assert.ok(await page.$$eval('#tree [data-page]', (b) => b.length) > 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test('opening: without JavaScript a message; the same file again; cancel; progress by pages', async () => {
  // Without JavaScript the page says what it needs.
  const off = await browser.newContext({ javaScriptEnabled: false });
  const still = await off.newPage();
  await still.goto(`${origin}/`);
  assert.match(await still.textContent('.noscript'), /needs JavaScript and WebAssembly/);
  assert.ok(await still.isVisible('.noscript'));
  await off.close();

  const { page, context, errors } = await openPage();
  // Emptied once taken, so that choosing the same file again runs it again.
  await runFile(page, path.join(fixtures, 'ORDERS.NDX'));
  assert.equal(await page.$eval('#index-file', (input) => input.value), '');
  // Progress, as pages read of the pages the file stores.
  const large = path.join(fixtures, 'large.ndx');
  const stored = Math.floor(fs.statSync(large).size / 512);
  await page.evaluate(() => {
    window.progressSeen = [];
    new MutationObserver(() => window.progressSeen.push(document.querySelector('#progress-text').textContent))
      .observe(document.querySelector('#progress-text'), { childList: true, characterData: true, subtree: true });
  });
  await runFile(page, large);
  const seen = await page.evaluate(() => window.progressSeen);
  const wanted = new RegExp(`^The report: [\\d,]+ of ${stored.toLocaleString('en')} pages read \\(\\d+%\\), `);
  assert.ok(seen.some((text) => wanted.test(text)), seen.join('\n'));
  // Pages read as they are read, not the pages stored from the start.
  assert.ok(seen.some((text) => Number((/^The report: ([\d,]+) of/.exec(text) || [0, 'Infinity'])[1].replace(/,/g, '')) < stored),
    seen.join('\n'));
  // Never more pages read than stored, and the check named once the report is read.
  for (const text of seen) {
    const m = /^The report: ([\d,]+) of [\d,]+ pages read \((\d+)%\)/.exec(text);
    if (!m) continue;
    const read = Number(m[1].replace(/,/g, ''));
    assert.ok(read <= stored, text);
    assert.equal(Number(m[2]), Math.floor((100 * read) / stored), text);
  }
  // The report reaches 100%, then the check is named.
  const phase = seen.indexOf('Report read (100%); checking the index…');
  assert.ok(phase > 0, seen.join('\n'));
  assert.ok(seen.slice(phase + 1).every((text) => text.startsWith('Report read; checking the index: ')), seen.join('\n'));
  // Cancel, mid-run: nothing shown, and the next file runs. Every state the
  // page passes through is recorded, so that a cancelled run that still
  // ended as done would show, however late it came.
  await page.evaluate(() => {
    window.statesSeen = [document.body.dataset.state];
    // Each record holds the value before its change: the one after is the
    // next record's, or, for the last, the value now.
    new MutationObserver((records) => {
      for (const r of records.slice(1)) window.statesSeen.push(r.oldValue);
      window.statesSeen.push(document.body.dataset.state);
    }).observe(document.body, { attributes: true, attributeFilter: ['data-state'], attributeOldValue: true });
  });
  await page.setInputFiles('#index-file', large);
  await page.click('#cancel');
  await settled(page, () => document.body.dataset.state, null, 'cancelled');
  assert.equal(await page.textContent('#message'), 'Cancelled: nothing was shown.');
  assert.equal(await page.isVisible('#progress-area'), false);
  assert.equal(await page.isVisible('#report-section'), false);
  assert.deepEqual(await runFile(page, path.join(fixtures, 'self-loop.ndx')), { state: 'done', status: '1' });
  assert.deepEqual(await page.evaluate(() => window.statesSeen), ['done', 'running', 'cancelled', 'running', 'done']);
  assert.deepEqual(errors, []);
  await context.close();
});

test('files that are plainly no index are named for what they are', async () => {
  const table = path.join(fixtures, 'tiny', 'CUSTOMER.DBF');
  fs.mkdirSync(path.dirname(table), { recursive: true });
  fs.writeFileSync(table, tinyTable());
  fs.writeFileSync(path.join(fixtures, 'tiny', 'FOX.DBF'), tinyTable(0x30, 263));
  const cases = [
    ['empty.ndx', 'empty.ndx is empty (0 bytes): an index begins with a header page of 512 bytes.'],
    ['Short Header.NDX', 'Short Header.NDX is 300 bytes long, shorter than the 512-byte header page an index begins with.'],
    ['tiny/CUSTOMER.DBF', 'CUSTOMER.DBF is a dBASE table (.dbf), not an index: version byte 03 (dBASE III, no memo file), ' +
      '2 records, 2 fields (NAME C, AMOUNT N). Choose the index (.ndx or .ntx) that belongs to it.'],
    ['tiny/FOX.DBF', 'FOX.DBF is a dBASE table (.dbf), not an index: version byte 30 (Visual FoxPro), ' +
      '2 records, 2 fields (NAME C, AMOUNT N). Choose the index (.ndx or .ntx) that belongs to it.'],
    ['tiny/MEMO.DBF', 'MEMO.DBF is a dBASE table (.dbf), not an index: version byte 83 (dBASE III with a memo file), ' +
      '2 records, 2 fields (NAME C, AMOUNT N). Choose the index (.ndx or .ntx) that belongs to it.'],
  ];
  fs.writeFileSync(path.join(fixtures, 'tiny', 'MEMO.DBF'), tinyTable(0x83));
  // A table longer than a header page, which the check could take for a
  // damaged index: still named a table, and never called damaged.
  fs.writeFileSync(path.join(fixtures, 'tiny', 'LONG.DBF'), Buffer.concat([tinyTable(), Buffer.alloc(1500, 0x20)]));
  cases.push(['tiny/LONG.DBF', 'LONG.DBF is a dBASE table (.dbf), not an index: version byte 03 (dBASE III, no memo file), ' +
    '2 records, 2 fields (NAME C, AMOUNT N). Choose the index (.ndx or .ntx) that belongs to it.']);
  const { page, context } = await openPage();
  for (const [name, text] of cases) {
    const file = path.join(fixtures, name);
    const status = cli(file).status;
    // Done means the file's kind is settled and shown.
    assert.deepEqual(await runFile(page, file), { state: 'done', status: String(status) }, name);
    assert.equal(await page.textContent('#outcome'), `${text} The report below is what keyrake prints for it (exit status ${status}).`);
    // Never called damaged: could not be checked, with the same words first.
    assert.equal(await page.evaluate(() => document.body.dataset.verdict), 'unchecked', name);
    assert.equal(await page.textContent('#verdict'), `Could not be checked: ${text}`);
    assert.ok((await savedReport(page)).equals(cli(file).bytes), name);
  }
  // An index is not mistaken for one, nor one of exactly a header page.
  for (const name of ['NAMES.NDX', 'root-zero.ndx']) {
    await runFile(page, path.join(fixtures, name));
    assert.equal(await page.textContent('#outcome'), `${name}: the whole tree was read (exit status 0).`);
  }
  await context.close();
});

test('a report too large to hold is foreseen from the header: the check and the tree are still offered', async () => {
  // The large index: the foreseen figures, in words, where the report would be.
  {
    const { page, context, errors } = await openPage(undefined, '?report-limit=10000000');
    const file = path.join(fixtures, 'large.ndx');
    const nodePages = fs.statSync(file).size / 512 - 1;
    assert.deepEqual(await runFile(page, file), { state: 'done', status: '0' });
    assert.match(await page.textContent('#report-unheld'), new RegExp(
      `^This report \\([\\d.]+ MiB; foreseen from the header at about [\\d.]+ MiB for ` +
      `${nodePages.toLocaleString('en')} pages with every page full, more than the 9\\.5 MiB this browser can hold\\) ` +
      'is too large to hold here, so only its header is shown below; .*To get the whole report, run the command-line ' +
      'tool, which has no such limit: keyrake large\\.ndx > report\\.txt$'));
    assert.deepEqual(errors, []);
    await context.close();
  }
  // Damaged indexes: the verdict, the findings and the tree as with the
  // report held; the report view holds the header alone, with nothing to save.
  const picture = (page) => page.evaluate(() => ({
    boxes: [...document.querySelectorAll('#tree [data-page]')].map((b) => [b.dataset.page, b.dataset.level, b.className]),
    bands: [...document.querySelectorAll('#picture .band-text')].map((b) => b.textContent),
    unreached: document.querySelector('#unreached').dataset.count,
    stop: document.querySelector('#stop-note').textContent,
  }));
  for (const name of ['wide-loop.ndx', 'deep-second-visit.ndx']) {
    const file = path.join(fixtures, name);
    const expected = cli(file);
    const held = await openPage();
    await runFile(held.page, file);
    const heldPicture = await picture(held.page);
    await held.context.close();
    const { page, context, errors } = await openPage(undefined, '?report-limit=1');
    assert.deepEqual(await runFile(page, file), { state: 'done', status: String(expected.status) }, name);
    const check = nativeCheck([file]);
    assert.equal(await page.evaluate(() => document.body.dataset.verdict), check.verdict, name);
    assert.deepEqual(await shownFindings(page), check.listed, name);
    assert.ok(heldPicture.boxes.length > 3);
    assert.deepEqual(await picture(page), heldPicture, name);
    assert.equal(await page.isVisible('#report-unheld'), true);
    assert.equal(await page.isVisible('#save-report'), false);
    assert.equal(await page.isVisible('#find-form'), false);
    const header = expected.bytes.toString('latin1').split('\r\n');
    const rows = await page.$$eval('#report-view .lines div', (r) => r.map((x) => x.textContent.replace(/^\d+/, '')));
    assert.ok(rows.length > 3);
    assert.deepEqual(rows, header.slice(0, rows.length), name);
    assert.ok(!rows.some((row) => row.startsWith('PAGE NUM')), name);
    // A page chosen in the tree still shows its bytes.
    await page.click('#tree [data-level="0"]');
    await page.waitForSelector('#bytes[data-page]:not([hidden])');
    assert.deepEqual(errors, []);
    await context.close();
  }
});

const markedRows = (page) => page.$$eval('#report-view .marked', (rows) => rows.map((r) => r.textContent));

test('the report: find in all of it, go to a page, record or line, pointers as links, copy a page, deep links', async () => {
  const file = path.join(fixtures, 'ORDERS.NDX');
  const lines = cli(file).bytes.toString('latin1').split('\r\n');
  const { page, context, errors } = await openPage();
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
  await runFile(page, file);
  // Every line that holds the text, in either case, in turn, then round again.
  const holding = lines.map((text, i) => [text, i + 1]).filter(([text]) => text.toLowerCase().includes('page num 1'))
    .map(([, n]) => n);
  assert.ok(holding.length > 3);
  await page.fill('#find', 'Page num 1');
  const statuses = [...holding.map((n) => `Line ${n}`), `Line ${holding[0]}, from the top again`];
  for (const status of statuses) {
    await page.click('#find-next');
    await settledText(page, '#find-status', status);
  }
  assert.equal(await page.textContent('#report-view mark'), 'PAGE NUM 1');
  await page.click('#find-previous');
  await settledText(page, '#find-status', `Line ${holding.at(-1)}, from the end again`);
  await page.fill('#find', 'no such text');
  await page.click('#find-next');
  await settledText(page, '#find-status', 'Not found.');
  // Go to a page, marked in the tree too; the page named at the top.
  await page.selectOption('#goto-kind', 'page');
  await page.fill('#goto', '11');
  await page.click('#goto-form button');
  await settledText(page, '#report-view .marked + .marked', 'PAGE NUM 11');
  await settled(page, SELECTED, null, ['11']);
  await settledText(page, '#current-page', 'Page 11, level 1');
  await page.fill('#goto', '99');
  await page.click('#goto-form button');
  await settledText(page, '#goto-status', 'Page 99 is not in the walk.');
  // Copy the page's part, as the report has it, once the page says so.
  await page.click('#copy-page');
  const start = lines.indexOf('PAGE NUM 11') - 1;
  const end = lines.indexOf('********************************************', start + 1);
  await settledText(page, '#copy-status', `Copied page 11's part, ${end - start} lines.`);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()),
    lines.slice(start, end).map((l) => `${l}\r\n`).join(''));
  // A record number, as printed: its entry's lines.
  const record = lines.findIndex((l) => l === '    dbf rec num 1d');
  assert.ok(record > 0);
  await page.selectOption('#goto-kind', 'record');
  await page.fill('#goto', '1d');
  await page.click('#goto-form button');
  await settledMarked(page, lines.slice(record - 1, record + 2));
  await page.selectOption('#goto-kind', 'line');
  await page.fill('#goto', '3');
  await page.click('#goto-form button');
  await settledMarked(page, ['Index key len 8']);
  // A pointer's line links to the page it leads to.
  await page.focus('#report-view');
  await page.keyboard.press('Home');
  await settledText(page, '#report-view .lines div', lines[0]);
  await page.click('#report-view a.pointer >> text=10');
  await settledText(page, '#report-view .marked + .marked', 'PAGE NUM 10');
  // A page printed twice: page 3b's right pointer leads to the second print
  // of page 3c, the first having come from the root.
  const twice = cli(path.join(fixtures, 'deep-second-visit.ndx')).bytes.toString('latin1').split('\r\n');
  const second = twice.indexOf('PAGE NUM 3c', twice.indexOf('PAGE NUM 3c') + 1);
  const pointer = twice.indexOf('    RIGHT PAGE 3c');
  assert.ok(second > 0 && pointer > twice.indexOf('PAGE NUM 3b'));
  await runFile(page, path.join(fixtures, 'deep-second-visit.ndx'));
  await page.fill('#goto', String(pointer + 1));
  await page.click('#goto-form button');
  await page.click(`#report-view .lines div[data-line="${pointer + 1}"] a.pointer`);
  await settled(page, () => document.querySelector('#report-view .marked')?.dataset.line, null, String(second));
  assert.deepEqual(errors, []);
  await context.close();

  // Deep links take effect once the file is open.
  for (const [hash, name, wanted] of [['#page=12', 'ORDERS.NDX', 'PAGE NUM 12'],
    ['#finding=1', 'self-loop.ndx', '    RIGHT PAGE 1']]) {
    const deep = await openPage(undefined, '', `${origin}/${hash}`);
    await runFile(deep.page, path.join(fixtures, name));
    await deep.page.waitForFunction((text) => [...document.querySelectorAll('#report-view .marked')]
      .some((r) => r.textContent === text), wanted);
    await deep.context.close();
  }
});

// The marked report lines, drawn and inside the window.
const MARKED_IN_VIEW = () => {
  const rows = [...document.querySelectorAll('#report-view .marked')];
  return rows.length > 0 && rows.every((r) => {
    const b = r.getBoundingClientRect();
    return b.height > 0 && b.top >= -1 && b.bottom <= window.innerHeight + 1;
  });
};

test('deep links to a record and a line bring what they show into view, wide and narrow', async () => {
  const file = path.join(fixtures, 'wide-loop.ndx');
  const lines = cli(file).bytes.toString('latin1').split('\r\n');
  const far = lines.findLastIndex((l) => /^    dbf rec num [0-9a-f]+$/.test(l));
  assert.ok(far > 1000);
  const record = /([0-9a-f]+)$/.exec(lines[far])[1];
  assert.equal(lines.findIndex((l) => l === `    dbf rec num ${record}`), far);
  for (const viewport of [{ width: 1280, height: 900 }, { width: 390, height: 844 }]) {
    for (const [hash, wanted] of [[`#line=${far + 1}`, [lines[far]]], [`#record=${record}`, lines.slice(far - 1, far + 2)]]) {
      const deep = await openPage(viewport, '', `${origin}/${hash}`);
      await runFile(deep.page, file);
      await settledMarked(deep.page, wanted, hash);
      await settled(deep.page, MARKED_IN_VIEW, null, true, `${hash} at ${viewport.width} px: the marked lines out of view`);
      assert.deepEqual(deep.errors, []);
      await deep.context.close();
    }
  }
});

test('a page\'s bytes: each field linked both ways with its report line; the header page field by field', async () => {
  const { page, context, errors } = await openPage();
  const file = path.join(fixtures, 'ORDERS.NDX');
  const bytes = fs.readFileSync(file);
  await runFile(page, file);
  await page.click('#tree [data-page="11"]');
  await page.waitForSelector('#bytes[data-page="11"]:not([hidden])');
  assert.equal(await page.textContent('#bytes h2'), 'Bytes of page 11, at byte 2200 (8704 in decimal) of the file');
  const hexCells = () => page.$$eval('#bytes .hex .byte', (cells) => cells.map((c) => c.textContent));
  assert.deepEqual(await hexCells(), [...bytes.subarray(0x11 * 512, 0x12 * 512)].map((b) => b.toString(16).padStart(2, '0')));
  // Fields at the header's stride (16): the count, entry 1's record number,
  // the right page after the four entries.
  const kinds = await page.$$eval('#bytes .hex .byte', (cells) => cells.map((c) => c.className.replace('byte ', '')));
  assert.deepEqual(kinds.slice(0, 4), Array(4).fill('f-count'));
  assert.deepEqual(kinds.slice(4 + 16 + 4, 4 + 16 + 8), Array(4).fill('f-rec'));
  assert.deepEqual(kinds.slice(4 + 64, 4 + 64 + 4), Array(4).fill('f-right'));
  assert.equal(kinds[4 + 64 + 4], 'byte');
  // The text column: control bytes as dots, the rest as code page 437.
  const table = await page.evaluate(async () => (await import('./cp437.js')).CP437);
  assert.deepEqual(await page.$$eval('#bytes .text .byte', (cells) => cells.map((c) => c.textContent)),
    [...bytes.subarray(0x11 * 512, 0x12 * 512)].map((b) => (b < 0x20 || b === 0x7f ? '.' : table[b])));
  // A byte shows its line; a line marks its bytes.
  await page.click('#bytes .hex .byte[data-at="20"]');
  await settledMarked(page, ['    LEFT PAGE 7']);
  await page.click('#report-view .lines div:has-text("8.993200e+002")');
  await settled(page, LINKED, null, [44, 45, 46, 47, 48, 49, 50, 51]);
  // The header page, field by field.
  await page.click('#show-header-bytes');
  await page.waitForSelector('#bytes[data-page="0"]:not([hidden])');
  assert.equal(await page.textContent('#bytes h2'), 'Bytes of the header page');
  for (const [at, line] of [[0, 'start key page 13'], [5, 'Total pages in file 14'], [14, 'Max keys page 1f'],
    [16, 'ndx key type 1'], [19, 'size key rec 10'], [23, 'Unique 0'], [30, "key name: 'AMOUNT '"]]) {
    await page.click(`#bytes .hex .byte[data-at="${at}"]`);
    await settledMarked(page, [line], `byte ${at}`);
  }
  await page.focus('#report-view');
  await page.keyboard.press('Home');
  await settledText(page, '#report-view .lines div', 'start key page 13');
  await page.click('#report-view .lines div:has-text("Index key len")');
  await settled(page, LINKED, null, [12, 13]);
  // A record size past 16 bits steps by its low 16 (12 here); a character
  // key ends at its zero byte, which is the right page's first.
  await runFile(page, path.join(fixtures, 'header-edges.ndx'));
  await page.click('#tree [data-page="1"]');
  await page.waitForSelector('#bytes[data-page="1"]:not([hidden])');
  const edges = await page.$$eval('#bytes .hex .byte', (cells) => cells.map((c) => c.className.replace('byte ', '')));
  assert.deepEqual(edges.slice(4, 21), [...Array(4).fill('f-left'), ...Array(4).fill('f-rec'), ...Array(4).fill('f-key'),
    ...Array(4).fill('f-right'), 'byte']);
  // Every byte of a character key is its key's, the blanks and zeros past
  // what keyrake shows included: the header's key length of them.
  const names = path.join(fixtures, 'NAMES.NDX');
  const keyLength = fs.readFileSync(names).readUInt16LE(12);
  const namesStride = fs.readFileSync(names).readUInt16LE(18);
  await runFile(page, names);
  await page.click('#tree [data-level="1"]');
  await page.waitForSelector('#bytes[data-page]:not([hidden])');
  const entry = await page.$$eval('#bytes .hex .byte', (cells) => cells.map((c) => c.className.replace('byte ', '')));
  assert.deepEqual(entry.slice(4, 4 + namesStride), [...Array(4).fill('f-left'), ...Array(4).fill('f-rec'),
    ...Array(keyLength).fill('f-key'), ...Array(namesStride - 8 - keyLength).fill('byte')]);
  assert.deepEqual(errors, []);
  await context.close();
});

// The pages the report prints, as a set of numbers.
function printedPages(bytes) {
  return new Set([...bytes.toString('latin1').matchAll(/^PAGE NUM ([0-9a-f]+)\r$/gm)].map((m) => parseInt(m[1], 16)));
}

// The band's label inside the picture's view.
const BAND_TEXT_IN_VIEW = () => {
  const v = document.querySelector('#picture .scroller').getBoundingClientRect();
  const b = document.querySelector('#picture .band-text').getBoundingClientRect();
  return b.left >= v.left - 1 && b.right <= v.right + 1 && b.top >= v.top - 1 && b.bottom <= v.bottom + 1;
};

const within = (inner, outer) => inner.left >= outer.left - 1 && inner.right <= outer.right + 1 &&
  inner.top >= outer.top - 1 && inner.bottom <= outer.bottom + 1;
const rectOf = (page, selector) => page.$eval(selector, (e) => {
  const r = e.getBoundingClientRect();
  return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
});

test('the tree of a real index: the stop in view, band labels in view, the loop drawn, pages never reached counted', async () => {
  const file = path.join(fixtures, 'wide-loop.ndx');
  const printed = printedPages(cli(file).bytes);
  const stored = fs.statSync(file).size / 512;
  const { page, context } = await openPage();
  await runFile(page, file);
  const view = await rectOf(page, '#picture .scroller');
  // Opened where the stop is, at a zoom that shows levels 0 and 1 whole.
  assert.ok(within(await rectOf(page, '#tree .stop'), view), 'the stop is out of view');
  const zoom = await page.evaluate(() => parseFloat(document.querySelector('.zoom-level').textContent) / 100);
  const level1 = await page.$$eval('#tree [data-level="1"]', (b) => b.map((x) => parseFloat(x.style.left)));
  assert.ok((Math.max(...level1) + 64 - Math.min(...level1)) * zoom <= view.width, `zoom ${zoom}: level 1 wider than the view`);
  assert.ok(within(await rectOf(page, '#picture .band-text'), view), 'band label out of view');
  // Scrolled to the far left, the label follows.
  await page.$eval('#picture .scroller', (e) => { e.scrollLeft = 0; });
  await settled(page, BAND_TEXT_IN_VIEW, null, true, 'band label out of view once scrolled');
  // The loop back up the path, and the page drawn twice, as arcs.
  assert.equal((await page.$eval('#picture .loops', (p) => p.getAttribute('d'))).match(/M/g).length, 2);
  // Pages of the file the walk never reached: counted, and drawn.
  const missing = [];
  for (let p = 1; p < stored; p++) if (!printed.has(p)) missing.push(p.toString(16));
  assert.equal(await page.$eval('#unreached', (e) => e.dataset.count), String(missing.length));
  assert.deepEqual(await page.$$eval('#unreached .unreached-page', (b) => b.map((x) => x.dataset.page)), missing);
  // A real index's shape: a level too wide to draw under one several
  // screens wide; its top levels still open whole in the view.
  await runFile(page, path.join(fixtures, 'wide-top.ndx'));
  const top = await page.$$eval('#tree [data-level="0"], #tree [data-level="1"]', (b) => b.map((x) => {
    const r = x.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
  }));
  assert.equal(top.length, 3);
  for (const box of top) assert.ok(within(box, await rectOf(page, '#picture .scroller')), JSON.stringify(box));
  await runFile(page, file);
  // The hover text sits beside its page.
  await page.hover('#tree .stop');
  await settled(page, TIP_PAGE, null, 'Page 2d7');
  const box = await rectOf(page, '#tree .stop');
  const tip = await rectOf(page, '#picture .tip');
  assert.ok(Math.abs(tip.top - box.top) < 2 && (tip.left >= box.right || tip.right <= box.left), JSON.stringify({ box, tip }));
  assert.ok(tip.left - box.right < 20 || box.left - tip.right < 20, 'the tip is far from its page');
  // A page with room on its right has its tip there.
  await page.hover('#tree [data-page="1"]');
  await settled(page, TIP_PAGE, null, 'Page 1');
  const root = await rectOf(page, '#tree [data-page="1"]');
  const rootTip = await rectOf(page, '#picture .tip');
  assert.ok(rootTip.left >= root.right && rootTip.left - root.right < 20 && Math.abs(rootTip.top - root.top) < 2,
    JSON.stringify({ root, rootTip }));
  await context.close();
});

// A copy of ORDERS.NDX with a long key expression, as real indexes have.
function longExpressionIndex() {
  const bytes = Buffer.from(fs.readFileSync(path.join(fixtures, 'ORDERS.NDX')));
  const expression = 'IIF(DELETED(),"",UPPER(TRIM(CUSTOMER))+DTOS(ORDERDATE)+STR(AMOUNT,12,2)+SUBSTR(REGION,1,3)' +
    '+STR(ORDERNUMBER,10)+UPPER(TRIM(SALESPERSON))+DTOS(SHIPDATE))';
  bytes.fill(0, 24, 512);
  bytes.write(expression, 24, 'latin1');
  const file = path.join(fixtures, 'long-expression', 'LONGKEY.NDX');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, bytes);
  return file;
}

test('at phone width: nothing scrolls sideways, tap targets of 24 px, no arrow-key hints on touch', async () => {
  const file = longExpressionIndex();
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
  context.setDefaultTimeout(WAIT);
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  for (const name of [file, path.join(fixtures, 'wide-loop.ndx')]) {
    await runFile(page, name);
    // Against the screen's width: on a phone the layout grows to fit what
    // sticks out.
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - 390);
    assert.ok(overflow <= 0, `${path.basename(name)}: the page is ${overflow}px wider than the screen`);
    const heights = await page.$$eval('#tree .page', (b) => b.map((x) => x.getBoundingClientRect().height));
    assert.ok(Math.min(...heights) >= 24 - 0.01, `a page box of ${Math.min(...heights)}px`);
  }
  assert.equal(await page.isVisible('.keys-hint'), false);
  // The tree opens on the stop, far to the right of the root; the band's
  // label follows the view there.
  const view = await rectOf(page, '#picture .scroller');
  assert.ok(within(await rectOf(page, '#tree .stop'), view), 'the stop is out of view');
  await page.$eval('#picture .scroller', (e) => { e.scrollLeft = 0; });
  await settled(page, () => {
    const view = document.querySelector('#picture .scroller').getBoundingClientRect();
    const label = document.querySelector('#picture .band-text').getBoundingClientRect();
    return label.left >= view.left && label.left < view.right - 50;
  }, null, true, 'the band label does not follow the view');
  await context.close();
});

// axe-core's rules, WCAG 2 A and AA: nothing serious or critical.
async function axeViolations(page) {
  await page.addScriptTag({ path: AXE });
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { runOnly: ['wcag2a', 'wcag2aa', 'wcag21aa'] });
    return result.violations.filter((v) => ['serious', 'critical'].includes(v.impact))
      .map((v) => `${v.id}: ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}`);
  });
}

test('access: axe finds nothing serious on the start page, a sound run and a damaged run, light and dark', async () => {
  for (const colorScheme of ['light', 'dark']) {
    // The checker is injected, past the page's own policy.
    const context = await browser.newContext({ bypassCSP: true, colorScheme, viewport: { width: 1280, height: 900 } });
    context.setDefaultTimeout(WAIT);
    const page = await context.newPage();
    await page.goto(`${origin}/`);
    const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(background, colorScheme === 'dark' ? 'rgb(21, 25, 30)' : 'rgb(251, 251, 248)');
    assert.deepEqual(await axeViolations(page), [], `${colorScheme}: start page`);
    for (const name of ['ORDERS.NDX', 'wide-loop.ndx']) {
      await runFile(page, path.join(fixtures, name));
      await page.click('#tree .page');
      await page.waitForSelector('#bytes:not([hidden])');
      assert.deepEqual(await axeViolations(page), [], `${colorScheme}: ${name}`);
    }
    await context.close();
  }
});

test('the check: the verdict first, findings by kind, each leading to its page, lines and bytes', async () => {
  const index = path.join(fixtures, 'STAFF.NDX');
  const table = path.join(fixtures, 'STAFF.DBF');
  const { page, context, errors } = await openPage();
  // Both chosen at once.
  await runFile(page, [table, index]);
  const expected = nativeCheck([index, table]);
  assert.equal(expected.verdict, 'damaged');
  assert.equal(await page.evaluate(() => document.body.dataset.verdict), 'damaged');
  assert.equal(await page.textContent('#verdict'), 'STAFF.NDX against STAFF.DBF: damaged. 2 findings of damage and 0 notes.');
  assert.deepEqual(await shownFindings(page), expected.findings);
  assert.deepEqual(await page.$$eval('#findings h3', (h) => h.map((x) => x.textContent)),
    ['Records not in the index (1)', 'Keys that are not their record\'s (1)']);
  assert.deepEqual(await page.$$eval('#findings [data-finding]', (a) => a.map((x) => x.textContent)),
    ['records 11 to 12 are not in the index',
      'page 1, entry 3: key "FISCHER" in the index names record 4, whose key in the table is "FISHER"']);
  // Only what leads somewhere is a link: the records have no page.
  assert.deepEqual(await page.$$eval('#findings a', (a) => a.map((x) => x.dataset.finding)), ['key_mismatch']);
  assert.ok((await savedReport(page)).equals(cli(index).bytes));
  // A finding leads to its page, its entry's lines and its key's bytes.
  // The page's bytes are read from the file first: each part is waited for.
  await page.click('#findings a[data-finding="key_mismatch"]');
  const lines = cli(index).bytes.toString('latin1').split('\r\n');
  const left = lines.indexOf('    dbf rec num 4') - 1;
  await settledMarked(page, lines.slice(left, left + 3));
  await settled(page, SELECTED, null, ['1']);
  const stride = fs.readFileSync(index).readUInt16LE(18);
  const key = 4 + 3 * stride + 8;
  await settled(page, () => Number(document.querySelector('#bytes .hex .linked')?.dataset.at), null, key);
  // The index alone is sound; the table added after finds the damage.
  await runFile(page, index);
  assert.equal(await page.evaluate(() => document.body.dataset.verdict), 'sound');
  assert.equal(await page.textContent('#verdict'), 'STAFF.NDX: sound. No damage found.');
  await runFile(page, table, '#table-file');
  assert.equal(await page.evaluate(() => document.body.dataset.verdict), 'damaged');
  // A loop: the verdict, why keyrake stopped, the pointer's line.
  await runFile(page, path.join(fixtures, 'self-loop.ndx'));
  assert.equal(await page.textContent('#walk-stop'), "keyrake's own walk stopped: page 1 points to itself: a loop.");
  await page.click('#findings a[data-finding="child_on_path"]');
  await settledMarked(page, ['    RIGHT PAGE 1']);
  // Damage and notes counted apart.
  await runFile(page, path.join(fixtures, 'wide-loop.ndx'));
  assert.equal(await page.textContent('#verdict'), 'wide-loop.ndx: damaged. 2 findings of damage and 2 notes.');
  // More of a kind than listed: the first 2,000, and the rest counted.
  const falling = path.join(fixtures, 'falling-leaves.ndx');
  const order = nativeCheck([falling]).findings.filter(([kind]) => kind === 'key_order').length;
  assert.ok(order > 2000);
  await runFile(page, falling);
  assert.equal(await page.textContent('#findings [data-kind="key_order"] h3'), `Keys out of order (${order.toLocaleString('en')})`);
  assert.equal(await page.$$eval('#findings [data-finding="key_order"]', (l) => l.length), 2000);
  assert.equal(await page.textContent('#findings [data-kind="key_order"] .more'), `and ${order - 2000} more`);
  // Could not check.
  await runFile(page, path.join(fixtures, 'empty.ndx'));
  assert.equal(await page.evaluate(() => document.body.dataset.verdict), 'unchecked');
  assert.match(await page.textContent('#verdict'), /^Could not be checked: empty\.ndx is empty /);
  // Both dropped.
  const drop = await page.evaluateHandle(([a, b]) => {
    const data = new DataTransfer();
    for (const [name, b64] of [a, b]) data.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name));
    return data;
  }, [['STAFF.NDX', fs.readFileSync(index).toString('base64')], ['STAFF.DBF', fs.readFileSync(table).toString('base64')]]);
  const run = await page.evaluate(() => Number(document.body.dataset.run));
  await page.dispatchEvent('body', 'drop', { dataTransfer: drop });
  await page.waitForFunction((before) => Number(document.body.dataset.run) > before &&
    document.body.dataset.state === 'done', run);
  assert.equal(await page.evaluate(() => document.body.dataset.verdict), 'damaged');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a page that could not be read: drawn under the page that named it, its error line in that page\'s part', async () => {
  const file = path.join(fixtures, 'partial-last-page.ndx');
  const lines = cli(file).bytes.toString('latin1').split('\r\n');
  const { page, context, errors } = await openPage();
  await runFile(page, file);
  assert.deepEqual(await page.$$eval('#tree .unread', (b) => b.map((x) => [x.dataset.page, x.dataset.level])),
    [['2', '1']]);
  // The root's part runs from the stars above its PAGE NUM line through the
  // error line on the page it named.
  await page.click('#tree [data-page="1"]:not(.unread)');
  const first = lines.indexOf('PAGE NUM 1') - 1;
  const last = lines.indexOf('Error reading page number 2');
  assert.ok(lines[first].startsWith('*') && last > first);
  await settled(page, () => [...document.querySelectorAll('#report-view .marked')].map((r) => r.textContent.trim()),
    null, lines.slice(first, last + 1).map((l) => l.trim()));
  assert.deepEqual(errors, []);
  await context.close();
});

// A copy of a built index with one pointer turned back to the root, as a
// damaged real index may have: the first page the root leads to points back
// up, so keyrake's walk stops there and never reaches the pages after it,
// while the check goes on to them.
function loopedIndex(source, name) {
  const bytes = Buffer.from(fs.readFileSync(path.join(fixtures, source)));
  const root = bytes.readUInt32LE(0);
  const child = bytes.readUInt32LE(root * 512 + 4);
  assert.ok(child > 0, `${source}: the root leads nowhere`);
  bytes.writeUInt32LE(root, child * 512 + 4);
  const file = path.join(fixtures, 'looped', name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, bytes);
  return file;
}

// The top of an element lies within the window.
const TOP_IN_VIEW = (selector) => {
  const r = document.querySelector(selector)?.getBoundingClientRect();
  return Boolean(r) && r.height > 0 && r.top >= -1 && r.top < window.innerHeight;
};

test('every finding leads somewhere in view: its page\'s bytes, walked or not, the header, the strip of pages never reached', async () => {
  const looped = loopedIndex('random-tree-1.ndx', 'LOOPED.NDX');
  const { page, context, errors } = await openPage();
  let unwalkedSeen = 0;
  for (const file of [looped, path.join(fixtures, 'wide-loop.ndx'), path.join(fixtures, 'partial-last-page.ndx'),
    path.join(fixtures, 'root-past-end.ndx'), path.join(fixtures, 'deep-second-visit.ndx')]) {
    const name = path.basename(file);
    await runFile(page, file);
    const check = nativeCheck([file]);
    assert.deepEqual(await shownFindings(page), check.listed, name);
    const printed = printedPages(cli(file).bytes);
    // Every drawn page with a finding is marked, and no other.
    const withFinding = new Set(check.findings.filter(([, p]) => p !== null).map(([, p]) => p));
    const boxes = await page.$$eval('#tree .page, #unreached .unreached-page',
      (b) => b.map((x) => [x.dataset.page, x.classList.contains('finding')]));
    for (const [p, marked] of boxes) assert.equal(marked, withFinding.has(p), `${name}: page ${p} marked ${marked}`);
    const items = await page.$$eval('#findings [data-finding]',
      (e) => e.map((x) => ({ kind: x.dataset.finding, page: x.dataset.page ?? null, link: x.tagName === 'A' })));
    for (let n = 0; n < Math.min(items.length, 40); n++) {
      const item = items[n];
      const where = `${name}: finding ${n + 1} (${item.kind})`;
      if (item.page !== null) {
        assert.ok(item.link, `${where}: a finding with a page is a link`);
      } else if (['record_missing', 'key_missing'].includes(item.kind)) {
        assert.ok(!item.link, `${where}: leads nowhere, so plain text`);
        continue;
      }
      if (!item.link) continue;
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.locator('#findings [data-finding]').nth(n).click();
      if (item.page !== null) {
        // The contract: #bytes shows the finding's page, in view.
        await page.waitForSelector(`#bytes[data-page="${item.page}"]:not([hidden])`);
        await settled(page, TOP_IN_VIEW, '#bytes', true, `${where}: the bytes are out of view`);
        if (!printed.has(parseInt(item.page, 16))) {
          unwalkedSeen++;
          assert.match(await page.textContent('#bytes .bytes-note'),
            new RegExp(`keyrake's walk (did not reach|could not read) page ${item.page}\\b`), where);
        }
      } else if (item.kind === 'unreached_pages') {
        await settled(page, TOP_IN_VIEW, '#unreached', true, `${where}: the strip is out of view`);
      } else {
        await page.waitForSelector('#bytes[data-page="0"]:not([hidden])');
        await settled(page, TOP_IN_VIEW, '#bytes', true, `${where}: the header's bytes are out of view`);
      }
    }
  }
  // The looped copy's findings past the loop are on pages keyrake never printed.
  assert.ok(unwalkedSeen >= 3, `only ${unwalkedSeen} findings on pages not walked`);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a page never reached: chosen in the strip, its bytes and entries decoded, and why it was not reached', async () => {
  const file = path.join(fixtures, 'wide-loop.ndx');
  const bytes = fs.readFileSync(file);
  const { page, context, errors } = await openPage();
  await runFile(page, file);
  const first = await page.$eval('#unreached .unreached-page', (b) => b.dataset.page);
  await page.click('#unreached .unreached-page');
  await page.waitForSelector(`#bytes[data-page="${first}"]:not([hidden])`);
  const number = parseInt(first, 16);
  const own = bytes.subarray(number * 512, number * 512 + 512);
  assert.deepEqual(await page.$$eval('#bytes .hex .byte', (c) => c.map((x) => x.textContent)),
    [...own].map((b) => b.toString(16).padStart(2, '0')));
  assert.match(await page.textContent('#bytes .bytes-note'),
    new RegExp(`^keyrake's walk did not reach page ${first}\\b.*: keyrake's walk stopped before it: `));
  // The entries as the walk would have read them: the count, then each
  // entry's left page and record number from their bytes.
  const stride = bytes.readUInt32LE(18) % 65536;
  const count = own.readUInt32LE(0);
  const decoded = await page.$$eval('#bytes .decoded li', (l) => l.map((x) => x.textContent));
  assert.equal(decoded[0], `key count ${count.toString(16)}`);
  assert.ok(count > 0);
  for (let e = 0; e < count; e++) {
    assert.ok(decoded[1 + e].startsWith(`entry ${e}: left page ${own.readUInt32LE(4 + e * stride).toString(16)}, ` +
      `record ${own.readUInt32LE(8 + e * stride).toString(16)}, key `), decoded[1 + e]);
  }
  await settled(page, TOP_IN_VIEW, '#bytes', true);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a band leads to its pages: its button to the first page of the level, a click on it to the page at that point', async () => {
  const file = path.join(fixtures, 'wide-loop.ndx');
  const levels = levelsOfReport(cli(file).bytes);
  const { page, context, errors } = await openPage();
  await runFile(page, file);
  const band = await page.$eval('#picture .band', (b) => ({ level: Number(b.dataset.level), first: b.querySelector('.band-first')?.dataset.page }));
  const level = levels[band.level];
  assert.equal(band.first, level[0]);
  await page.click('#picture .band .band-first');
  await page.waitForSelector(`#bytes[data-page="${level[0]}"]:not([hidden])`);
  // A click at the band's right end: the level's last page.
  await page.$eval('#picture .band', (b) => {
    const r = b.getBoundingClientRect();
    b.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: r.right - 1, clientY: r.top + r.height / 2 }));
  });
  await page.waitForSelector(`#bytes[data-page="${level.at(-1)}"]:not([hidden])`);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the counts of pages never reached: the strip counts the walk\'s, the note keyrake-check\'s, and each says so', async () => {
  const file = path.join(fixtures, 'wide-loop.ndx');
  const { page, context, errors } = await openPage();
  await runFile(page, file);
  const note = spawnSync(CHECK, ['--json', path.basename(file)], { cwd: path.dirname(file), maxBuffer: 1 << 30 })
    .stdout.toString('utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l))
    .find((o) => o.finding === 'unreached_pages');
  const strip = Number(await page.$eval('#unreached', (e) => e.dataset.count));
  assert.ok(strip > 0);
  const title = await page.textContent('#unreached .unreached-title');
  assert.match(title, /never reached by keyrake's walk, which stopped at damage/);
  const noted = await page.textContent('#findings [data-finding="unreached_pages"]');
  assert.match(noted, /no pointer on any page reaches/);
  if (note && note.count !== strip) {
    assert.ok(title.includes(`keyrake-check, which reads every page, counts ${note.count.toLocaleString('en')} that no pointer on any page reaches`), title);
  } else {
    assert.ok(!title.includes('keyrake-check'), title);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('an index chosen as the table: a plain message first, and unchecked, never damaged', async () => {
  const { page, context, errors } = await openPage();
  await runFile(page, path.join(fixtures, 'STAFF.NDX'));
  assert.equal(await page.evaluate(() => document.body.dataset.verdict), 'sound');
  for (const other of ['ORDERS.NDX', 'wide-loop.ndx']) {
    await runFile(page, path.join(fixtures, other), '#table-file');
    assert.equal(await page.evaluate(() => document.body.dataset.verdict), 'unchecked', other);
    assert.ok((await page.textContent('#verdict')).startsWith(`STAFF.NDX against ${other}: could not be checked. ` +
      `${other} was chosen as the table, but it is no dBASE table (.dbf): it may be an index. ` +
      'Choose the .dbf file the index belongs to.'), await page.textContent('#verdict'));
  }
  // Its own table after it: checked against it again.
  await runFile(page, path.join(fixtures, 'STAFF.DBF'), '#table-file');
  assert.notEqual(await page.evaluate(() => document.body.dataset.verdict), 'unchecked');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a new file starts at its verdict: nothing chosen for the file before carries over', async () => {
  const { page, context, errors } = await openPage(undefined, '', `${origin}/#page=12`);
  await runFile(page, path.join(fixtures, 'ORDERS.NDX'));
  await settledText(page, '#report-view .marked + .marked', 'PAGE NUM 12');
  await runFile(page, path.join(fixtures, 'STAFF.NDX'));
  assert.equal(await page.evaluate(() => location.hash), '');
  assert.deepEqual(await markedRows(page), []);
  await page.click('#findings a[data-finding]').catch(() => {});
  await runFile(page, [path.join(fixtures, 'STAFF.NDX'), path.join(fixtures, 'STAFF.DBF')]);
  await page.click('#findings a[data-finding="key_mismatch"]');
  await page.waitForSelector('#bytes[data-page="1"]:not([hidden])');
  assert.equal(await page.evaluate(() => location.hash), '#finding=2');
  await runFile(page, path.join(fixtures, 'self-loop.ndx'));
  assert.equal(await page.evaluate(() => location.hash), '');
  assert.deepEqual(await markedRows(page), []);
  assert.deepEqual(await page.$$eval('#tree .selected', (b) => b.length), 0);
  assert.equal(await page.isVisible('#bytes'), false);
  await settled(page, TOP_IN_VIEW, '#verdict-section', true, 'the verdict is out of view');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the last page: its part ends before the credit line, and Copy copies it though it cannot reach the top', async () => {
  const file = path.join(fixtures, 'ORDERS.NDX');
  const lines = cli(file).bytes.toString('latin1').split('\r\n');
  const { page, context, errors } = await openPage();
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
  await runFile(page, file);
  const last = levelsOfReport(cli(file).bytes).flat().length;
  const order = await page.$$eval('#tree .page', (b) => b.map((x) => [x.dataset.page, Number(x.dataset.index)]));
  const [lastPage] = order.find(([, i]) => i === last - 1);
  await page.click(`#tree [data-page="${lastPage}"]`);
  const start = lines.lastIndexOf('********************************************');
  assert.equal(lines[start + 1], `PAGE NUM ${lastPage}`);
  const credit = lines.findIndex((l) => l.startsWith('Courtesy of '));
  await settledMarked(page, lines.slice(start, credit).map((l) => l || '\u00a0'));
  await settledText(page, '#current-page', `Page ${lastPage}, level ${levelsOfReport(cli(file).bytes).length - 1}`);
  await page.click('#copy-page');
  await settledText(page, '#copy-status', `Copied page ${lastPage}'s part, ${credit - start} lines.`);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()),
    lines.slice(start, credit).map((l) => `${l}\r\n`).join(''));
  assert.deepEqual(errors, []);
  await context.close();
});

test('a table the page cannot hold: the index is checked alone, and the page says why; a table of 4 GiB is not wrapped', async () => {
  const index = path.join(fixtures, 'STAFF.NDX');
  const table = path.join(fixtures, 'STAFF.DBF');
  const huge = path.join(fixtures, 'huge', 'HUGE.DBF');
  fs.mkdirSync(path.dirname(huge), { recursive: true });
  // Sparse: 4 GiB and 64 bytes, of which only the table's header is written.
  fs.copyFileSync(table, huge);
  fs.truncateSync(huge, 4 * 1024 ** 3 + 64);
  for (const [query, chosen, size] of [['?table-limit=100', table, bytesTextOf(fs.statSync(table).size)],
    ['', huge, '4096.0 MiB']]) {
    const { page, context, errors } = await openPage(undefined, query);
    assert.deepEqual(await runFile(page, [index, chosen]), { state: 'done', status: '0' }, query);
    const alone = nativeCheck([index]);
    assert.equal(await page.evaluate(() => document.body.dataset.verdict), alone.verdict, query);
    assert.deepEqual(await shownFindings(page), alone.listed, query);
    assert.equal(await page.textContent('#verdict'), 'STAFF.NDX: sound. No damage found.', query);
    assert.match(await page.textContent('#table-name'), new RegExp(`^${path.basename(chosen)} was not checked with it: ` +
      `the table is ${size.replace('.', '\\.')}, more than this page can hold`), query);
    assert.deepEqual(errors, [], query);
    await context.close();
  }
  fs.rmSync(path.dirname(huge), { recursive: true, force: true });
});

function bytesTextOf(n) {
  if (n < 1024) return `${n} bytes`;
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KiB`;
  return `${(n / 1024 / 1024).toFixed(1)} MiB`;
}

test('the report\'s size foreseen with every page full: a sound index never outgrows it; one that does keeps its verdict', async () => {
  // Sound indexes: a limit a byte below the report is foreseen from the header.
  // An .ntx and an .nsx foresee by their own rules, from their pages and entries.
  for (const name of ['ORDERS.NDX', 'NAMES.NDX', 'wide-top.ndx', 'large.ndx', 'people.ntx', wideNtx(), tagFixtures().sound]) {
    const file = path.isAbsolute(name) ? name : path.join(fixtures, name);
    const size = cli(file).bytes.length;
    const { page, context } = await openPage(undefined, `?report-limit=${size - 1}`);
    await runFile(page, file);
    assert.match(await page.textContent('#report-unheld'), /; foreseen from the header at about /, name);
    await context.close();
  }
  // A header that allows one key a page, on pages of many: the report grows
  // past a limit the header did not foresee; it is dropped to its header and
  // the verdict, the findings and the tree are as with the report held.
  const bytes = Buffer.from(fs.readFileSync(path.join(fixtures, 'ORDERS.NDX')));
  bytes.writeUInt16LE(1, 14);
  const file = path.join(fixtures, 'one-key', 'ONEKEY.NDX');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, bytes);
  const expected = cli(file);
  const held = await openPage();
  await runFile(held.page, file);
  const heldTree = await drawnLevels(held.page);
  await held.context.close();
  const { page, context, errors } = await openPage(undefined, `?report-limit=${expected.bytes.length - 1}`);
  assert.deepEqual(await runFile(page, file), { state: 'done', status: String(expected.status) });
  assert.equal(await page.evaluate(() => document.body.dataset.verdict), nativeCheck([file]).verdict);
  assert.deepEqual(await shownFindings(page), nativeCheck([file]).listed);
  assert.deepEqual(await drawnLevels(page), heldTree);
  assert.match(await page.textContent('#report-unheld'), /^This report \([\d.]+ KiB, more than this browser can hold\) is too large/);
  const rows = await page.$$eval('#report-view .lines div', (r) => r.map((x) => x.textContent));
  const head = expected.bytes.toString('latin1').split('\r\n');
  assert.ok(rows.length > 3);
  assert.deepEqual(rows, head.slice(0, rows.length));
  assert.deepEqual(errors, []);
  await context.close();
});

// A copy of NAMES.NDX whose first key begins with markup, as a file may hold.
function markupKeyIndex() {
  const bytes = Buffer.from(fs.readFileSync(path.join(fixtures, 'NAMES.NDX')));
  const at = bytes.indexOf(Buffer.from('FITZGERALD', 'latin1'));
  assert.ok(at > 0);
  bytes.write('<i>', at, 'latin1');
  const file = path.join(fixtures, 'markup', 'MARKUP.NDX');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, bytes);
  return file;
}

test('after the first click: keys of the report and the tree, one page chosen, go to any line or record, deep links, text as text', async () => {
  const file = path.join(fixtures, 'ORDERS.NDX');
  const lines = cli(file).bytes.toString('latin1').split('\r\n');
  const count = lines.length - 1;
  const { page, context, errors } = await openPage();
  await runFile(page, file);
  // The report's keys, each from where the one before left the view.
  const top = () => document.querySelector('#report-view .lines div')?.dataset.line;
  await page.focus('#report-view');
  const visible = await page.evaluate(() => Number(/lines (\d+) to (\d+)/.exec(
    document.querySelector('#report-view').getAttribute('aria-label')).slice(1).reduce((a, b) => b - a)));
  const step = Math.max(1, visible - 1);
  for (const [key, line] of [['ArrowDown', 2], ['ArrowDown', 3], ['ArrowUp', 2], ['PageDown', 2 + step],
    ['PageUp', 2], ['End', count - visible + 1], ['Home', 1]]) {
    await page.keyboard.press(key);
    await settled(page, top, null, String(line), key);
  }
  // The tree's keys: along a level, up, down, its ends.
  await page.focus('#tree [tabindex="0"]');
  for (const [key, wanted] of [['ArrowDown', '10'], ['ArrowRight', '11'], ['ArrowRight', '12'], ['ArrowLeft', '11'],
    ['End', '12'], ['Home', '13'], ['ArrowDown', '10'], ['ArrowDown', '1'], ['ArrowUp', '10']]) {
    await page.keyboard.press(key);
    await settled(page, ACTIVE, null, wanted, key);
  }
  // After Enter the arrow keys still move in the tree.
  await page.keyboard.press('Enter');
  await settledText(page, '#report-view .marked + .marked', 'PAGE NUM 10');
  await page.focus('#tree [data-page="10"]');
  await page.keyboard.press('ArrowRight');
  await settled(page, ACTIVE, null, '11');
  // One page chosen at a time.
  await page.click('#tree [data-page="11"]');
  await page.click('#tree [data-page="12"]');
  await settled(page, SELECTED, null, ['12']);
  // Go to the last line, and to a record whose number begins others.
  await page.selectOption('#goto-kind', 'line');
  await page.fill('#goto', String(count));
  await page.click('#goto-form button');
  await settledMarked(page, [lines[count - 1]]);
  await page.fill('#goto', String(count + 1));
  await page.click('#goto-form button');
  await settledText(page, '#goto-status', `Lines are 1 to ${count.toLocaleString('en')}.`);
  const two = lines.indexOf('    dbf rec num 2');
  assert.ok(two > 0 && lines.some((l) => /^    dbf rec num 2[0-9a-f]+$/.test(l)));
  await page.selectOption('#goto-kind', 'record');
  await page.fill('#goto', '2');
  await page.click('#goto-form button');
  await settledMarked(page, lines.slice(two - 1, two + 2));
  // Find goes on past the first match, to the next.
  await page.focus('#report-view');
  await page.keyboard.press('Home');
  await settled(page, top, null, '1');
  const holding = lines.map((l, i) => [l, i + 1]).filter(([l]) => l.includes('dbf rec num 1')).map(([, n]) => n);
  await page.fill('#find', 'dbf rec num 1');
  for (const n of [...holding.slice(0, 3)]) {
    await page.click('#find-next');
    await settledText(page, '#find-status', `Line ${n}`);
  }
  await context.close();
  // A deep link of one letter.
  const deep = await openPage(undefined, '', `${origin}/#page=a`);
  await runFile(deep.page, file);
  await settledText(deep.page, '#report-view .marked + .marked', 'PAGE NUM a');
  await settled(deep.page, TOP_IN_VIEW, '#report-section', true);
  await deep.context.close();
  // A bad deep link says so.
  const bad = await openPage(undefined, '', `${origin}/#page=xyz`);
  await runFile(bad.page, file);
  await settledText(bad.page, '#goto-status', 'The link\'s #page=xyz names no page, record, line, finding or tag.');
  await bad.context.close();
  // The file's bytes are text, never markup: in the report, the tip and the bytes.
  const marked = await openPage();
  const markup = markupKeyIndex();
  await runFile(marked.page, markup);
  assert.ok(cli(markup).bytes.includes(Buffer.from('    key: <i>ZGERALD')));
  await marked.page.fill('#find', '<i>ZG');
  await marked.page.click('#find-next');
  await settled(marked.page, () => [...document.querySelectorAll('#report-view .lines div')]
    .some((x) => x.textContent === '    key: <i>ZGERALD'), null, true);
  const pageOf = (() => {
    const l = cli(markup).bytes.toString('latin1').split('\r\n');
    const at = l.indexOf('    key: <i>ZGERALD');
    for (let i = at; i >= 0; i--) if (l[i].startsWith('PAGE NUM ')) return l[i].slice(9);
    return null;
  })();
  await marked.page.hover(`#tree [data-page="${pageOf}"]`);
  await settled(marked.page, TIP_PAGE, null, `Page ${pageOf}`);
  assert.match(await marked.page.textContent('#picture .tip'), /key: +<i>ZGERALD/);
  await marked.page.click(`#tree [data-page="${pageOf}"]`);
  await marked.page.waitForSelector(`#bytes[data-page="${pageOf}"]:not([hidden])`);
  assert.equal(await marked.page.$$eval('#report-view i, #picture .tip i, #bytes i, #findings i', (e) => e.length), 0);
  await marked.context.close();
  assert.deepEqual(errors, []);
});

test('words: hex beside decimal, a run of one record, bands that count pages', async () => {
  const { page, context } = await openPage();
  const words = await page.evaluate(async () => {
    const { findingText } = await import('./findings.js');
    return [findingText({ finding: 'record_missing', record: 11, through: 11 }),
      findingText({ finding: 'record_missing', record: 11, through: 12 }),
      findingText({ finding: 'child_on_path', page: 0x2d7, child: 0x18 }),
      findingText({ finding: 'table_records', header: 4294967295, file: 40 }),
      findingText({ finding: 'a_kind_not_yet_known', page: 3 })];
  });
  assert.deepEqual(words, ['record 11 is not in the index', 'records 11 to 12 are not in the index',
    'page 2d7 (727 in decimal) points back to page 18 (24 in decimal), on its own path from the root',
    "the table's header counts 4,294,967,295 records; its file holds 40",
    'a_kind_not_yet_known at page 3']);
  // The tip: the key count in hex with its decimal; the bytes' offsets too.
  await runFile(page, path.join(fixtures, 'ORDERS.NDX'));
  await page.hover('#tree [data-page="13"]');
  await settled(page, () => document.querySelectorAll('#picture .tip:not([hidden]) div')[1]?.textContent, null, '2 keys');
  await page.hover('#tree [data-page="10"]');
  await settled(page, TIP_PAGE, null, 'Page 10');
  const keys = await page.textContent('#picture .tip div:nth-child(2)');
  assert.match(keys, /^(\d|[0-9a-f]+ \(\d+ in decimal\)) keys?$/);
  assert.doesNotMatch(await page.textContent('#picture .tip'), /\(hex\)/);
  await page.click('#tree [data-page="10"]');
  await page.waitForSelector('#bytes[data-page="10"]:not([hidden])');
  assert.equal(await page.getAttribute('#bytes .hex .byte[data-at="20"]', 'title'), 'byte 14 (20): entry 1: left page');
  // Band histograms count pages.
  for (const name of ['wide-loop.ndx', 'large.ndx']) {
    await runFile(page, path.join(fixtures, name));
    const titles = await page.$$eval('#picture .histogram span', (b) => b.map((x) => x.title));
    assert.ok(titles.length >= 10, name);
    for (const title of titles) assert.match(title, /^\d+ pages \d+-\d+% full$/, name);
  }
  await context.close();
});

test('keyboard, screen readers and phones: focus follows a finding, the verdict said aloud, bytes that fit, index.html from disk', async () => {
  const { page, context, errors } = await openPage();
  await runFile(page, [path.join(fixtures, 'STAFF.NDX'), path.join(fixtures, 'STAFF.DBF')]);
  assert.equal(await page.textContent('#announce'), await page.textContent('#verdict'));
  await page.focus('#findings a[data-finding="key_mismatch"]');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#bytes[data-page="1"]:not([hidden])');
  await settled(page, () => document.activeElement?.id, null, 'bytes');
  // A report line chosen brings its bytes into view.
  await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
  await page.click('#report-view .lines div:has-text("dbf rec num")');
  await settled(page, () => {
    const r = document.querySelector('#bytes .hex .linked')?.getBoundingClientRect();
    return Boolean(r) && r.top >= -1 && r.bottom <= window.innerHeight + 1;
  }, null, true);
  assert.deepEqual(errors, []);
  await context.close();
  // At 390 px the bytes' rows fit their box, the text column included.
  const phone = await openPage({ width: 390, height: 844 });
  await runFile(phone.page, path.join(fixtures, 'ORDERS.NDX'));
  await phone.page.click('#tree [data-page="11"]');
  await phone.page.waitForSelector('#bytes[data-page="11"]:not([hidden])');
  const [grid, widest] = await phone.page.evaluate(() => [document.querySelector('#bytes .bytes-grid').clientWidth,
    Math.max(...[...document.querySelectorAll('#bytes .bytes-grid .hex, #bytes .bytes-grid .text')]
      .map((e) => e.getBoundingClientRect().right - document.querySelector('#bytes .bytes-grid').getBoundingClientRect().left))]);
  assert.ok(widest <= grid + 1, `the bytes reach ${widest}px in a box of ${grid}px`);
  // Field names break between words only.
  const names = await phone.page.$$eval('#header-table td:first-child', (cells) => cells.map((c) => {
    const range = document.createRange();
    range.selectNodeContents(c);
    return [c.textContent, range.getClientRects().length, c.textContent.split(' ').length];
  }));
  for (const [name, rows, words] of names) assert.ok(rows <= words, `${name} broken inside a word`);
  await phone.context.close();
  // index.html opened from disk cannot run its script, and says what to open.
  const disk = await browser.newContext();
  const diskPage = await disk.newPage();
  await diskPage.goto(`file://${path.join(SITE, 'index.html')}`);
  assert.ok(await diskPage.isVisible('#not-started'));
  assert.match(await diskPage.textContent('#not-started'), /open keyrake\.html beside it/);
  await disk.close();
  // Served, it is gone.
  const served = await openPage();
  await served.page.waitForSelector('#not-started', { state: 'hidden' });
  await served.context.close();
});

test('what matters first: a long kind folded, a sound index without its table, the files left out of a choice', async () => {
  const { page, context, errors } = await openPage();
  // A kind of thousands: its first five, the rest on request, all still listed.
  await runFile(page, path.join(fixtures, 'falling-leaves.ndx'));
  const group = '#findings [data-kind="key_order"]';
  assert.equal(await page.$$eval(`${group} > ul > li`, (l) => l.length), 5);
  assert.equal(await page.$$eval(`${group} [data-finding]`, (l) => l.length), 2000);
  assert.equal(await page.isVisible(`${group} details [data-finding]`), false);
  const order = nativeCheck([path.join(fixtures, 'falling-leaves.ndx')]).findings.filter(([k]) => k === 'key_order').length;
  assert.equal(await page.textContent(`${group} summary`),
    `Show the other 1,995 listed (of ${(order - 5).toLocaleString('en')})`);
  await page.click(`${group} summary`);
  await page.waitForSelector(`${group} details [data-finding] >> nth=0`, { state: 'visible' });
  // A short kind is whole.
  await runFile(page, path.join(fixtures, 'random-tree-1.ndx'));
  assert.equal(await page.$$eval('#findings details', (d) => d.length), 0);
  // Sound alone: only the table can tell whether it is up to date.
  await runFile(page, path.join(fixtures, 'ORDERS.NDX'));
  assert.equal(await page.textContent('#table-name'), 'Only its table can show whether this index is up to date with it.');
  assert.ok(await page.isVisible('label[for="table-file"]'));
  // Two indexes chosen: the page says which it checked.
  await runFile(page, [path.join(fixtures, 'ORDERS.NDX'), path.join(fixtures, 'NAMES.NDX')]);
  assert.ok(await page.isVisible('#left-out'));
  assert.equal(await page.textContent('#left-out'),
    'Of the files chosen, ORDERS.NDX was checked; choose NAMES.NDX on its own to check it too.');
  await runFile(page, path.join(fixtures, 'ORDERS.NDX'));
  assert.equal(await page.isVisible('#left-out'), false);
  assert.deepEqual(errors, []);
  await context.close();
});

// A sound index of `leaves` one-key leaves under branches of at most 20
// children each, under one root: character keys of 8 bytes.
function leavesIndex(leaves) {
  const STRIDE = 16;
  const pages = [Buffer.alloc(512)];
  const keyOf = (n) => Buffer.from(String(n).padStart(8, '0'), 'latin1');
  const page = (entries, right) => {
    const b = Buffer.alloc(512);
    b.writeUInt32LE(entries.length, 0);
    entries.forEach(([left, record, key], j) => {
      b.writeUInt32LE(left, 4 + j * STRIDE);
      b.writeUInt32LE(record, 8 + j * STRIDE);
      key.copy(b, 12 + j * STRIDE);
    });
    b.writeUInt32LE(right, 4 + entries.length * STRIDE);
    pages.push(b);
    return pages.length - 1;
  };
  const leaf = [];
  for (let n = 1; n <= leaves; n++) leaf.push([page([[0, n, keyOf(n)]], 0), n]);
  const branches = [];
  for (let at = 0; at < leaf.length; at += 20) {
    const children = leaf.slice(at, at + 20);
    const number = page(children.slice(0, -1).map(([p, n]) => [p, 0, keyOf(n)]), children.at(-1)[0]);
    branches.push([number, children.at(-1)[1]]);
  }
  const root = page(branches.slice(0, -1).map(([p, n]) => [p, 0, keyOf(n)]), branches.at(-1)[0]);
  const header = pages[0];
  header.writeUInt32LE(root, 0);
  header.writeUInt32LE(pages.length, 4);
  header.writeUInt16LE(8, 12);
  header.writeUInt16LE(31, 14);
  header.writeUInt16LE(0, 16);
  header.writeUInt16LE(STRIDE, 18);
  header.write('KEYS', 24, 'latin1');
  const file = path.join(fixtures, 'leaves', `LEAVES${leaves}.NDX`);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, Buffer.concat(pages));
  return file;
}

test('a level of exactly 400 pages is drawn page by page; one of 401 is a band', async () => {
  const { page, context } = await openPage();
  for (const [leaves, band] of [[400, false], [401, true]]) {
    const file = leavesIndex(leaves);
    await runFile(page, file);
    assert.equal(await page.evaluate(() => document.body.dataset.verdict), 'sound', `${leaves}`);
    const levels = await drawnLevels(page);
    const bands = await page.$$eval('#picture .band-text', (b) => b.map((x) => x.textContent));
    if (band) {
      assert.equal(levels.length, 2, `${leaves}: ${levels.map((l) => l.length)}`);
      assert.ok(bands.length === 1 && bands[0].startsWith('Level 2: 401 pages'), bands.join());
    } else {
      assert.deepEqual(levels.map((l) => l.length), [1, 20, 400]);
      assert.deepEqual(bands, []);
    }
  }
  await context.close();
});

// The chosen page's ring on screen: its outline's width times the zoom.
const RING = () => {
  const box = document.querySelector('#tree .page.selected');
  if (!box) return null;
  const zoom = Number(getComputedStyle(box.closest('.canvas')).getPropertyValue('--zoom')) || 1;
  return parseFloat(getComputedStyle(box).outlineWidth) * zoom >= 2;
};

test('the tree\'s Fit: the top levels drawn at a readable size, the rest in bands; the chosen page ringed at any zoom', async () => {
  const real = path.join(CORPUS, 'wing32s_dbase', 'LARGEDB.NDX');
  const files = [path.join(fixtures, 'large.ndx')];
  if (fs.existsSync(real)) files.push(real);
  else console.log('# skipped LARGEDB.NDX: not on this machine');
  for (const viewport of [{ width: 1280, height: 900 }, { width: 390, height: 844 }]) {
    for (const file of files) {
      const what = `${path.basename(file)} at ${viewport.width} px`;
      const { page, context } = await openPage(viewport);
      await runFile(page, file);
      // A page of the second level chosen, then Fit.
      const chosen = await page.$eval('#tree [data-level="1"]', (b) => b.dataset.page);
      await page.click(`#tree [data-page="${chosen}"]`);
      await settled(page, SELECTED, null, [chosen], what);
      await page.click('#zoom-fit');
      const zoom = await page.evaluate(() => parseInt(document.querySelector('.zoom-level').textContent, 10));
      assert.ok(zoom >= (viewport.width > 600 ? 60 : 80), `${what}: Fit gives ${zoom}%`);
      // Everything drawn lies within the view's width; the levels below are bands.
      const fits = await page.evaluate(() => {
        const s = document.querySelector('#picture .scroller');
        return s.scrollWidth <= s.clientWidth + 1;
      });
      assert.ok(fits, `${what}: the fitted tree is wider than its view`);
      assert.ok((await page.$$eval('#picture .band', (b) => b.length)) >= 1, what);
      // The chosen page is still chosen, drawn and ringed; zoomed in, too.
      await settled(page, SELECTED, null, [chosen], `${what}: after Fit`);
      await settled(page, RING, null, true, `${what}: the ring after Fit`);
      for (let k = 0; k < 3; k++) await page.click('#zoom-in');
      await settled(page, SELECTED, null, [chosen], `${what}: zoomed in`);
      await settled(page, RING, null, true, `${what}: the ring zoomed in`);
      for (let k = 0; k < 8; k++) await page.click('#zoom-out');
      await settled(page, RING, null, true, `${what}: the ring zoomed out`);
      await context.close();
    }
  }
});

test('the chosen page\'s first and last key are shown without hover, wide and on a touch screen', async () => {
  const file = path.join(fixtures, 'ORDERS.NDX');
  const lines = cli(file).bytes.toString('latin1').split('\r\n');
  const head = lines.indexOf('PAGE NUM 11');
  const end = lines.indexOf('********************************************', head);
  const keys = lines.slice(head, end).filter((l) => l.startsWith('    key: ')).map((l) => l.slice(9));
  assert.ok(keys.length >= 2);
  for (const [viewport, touch] of [[{ width: 1280, height: 900 }, false], [{ width: 390, height: 844 }, true]]) {
    const context = await browser.newContext({ viewport, hasTouch: touch, isMobile: touch });
    context.setDefaultTimeout(WAIT);
    const page = await context.newPage();
    await page.goto(`${origin}/`);
    await runFile(page, file);
    if (touch) await page.tap('#tree [data-page="11"]');
    else await page.click('#tree [data-page="11"]');
    await settledText(page, '#page-keys:not([hidden])',
      `Chosen: Page 11, level 1; ${keys.length} keys; first key: ${keys[0]}; last key: ${keys.at(-1)}`, `${viewport.width} px`);
    // Seen in the page, not in a tip: scrolled to, it is drawn.
    await page.$eval('#page-keys', (e) => e.scrollIntoView({ block: 'center' }));
    await settled(page, TOP_IN_VIEW, '#page-keys', true, `${viewport.width} px`);
    await context.close();
  }
});

// NAMES.NDX with a key holding markup, out of order, and an expression
// its table (STAFF.DBF) cannot give: the note explains the keys out of order.
function noExpressionPair() {
  const source = fs.readFileSync(path.join(fixtures, 'NAMES.NDX'));
  const bytes = Buffer.from(source);
  bytes.write('<i>', bytes.indexOf(Buffer.from('FITZGERALD', 'latin1')), 'latin1');
  // An expression the table cannot give, so that the keys out of order are explained.
  bytes.fill(0, 24, 512);
  bytes.write('NOSUCH', 24, 'latin1');
  const file = path.join(fixtures, 'no-expression', 'NOEXPR.NDX');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, bytes);
  const table = path.join(fixtures, 'no-expression', 'STAFF.DBF');
  fs.copyFileSync(path.join(fixtures, 'STAFF.DBF'), table);
  return [file, table];
}

test('a finding\'s words say what keyrake-check\'s line says, its keys quoted and shown as text', async () => {
  const [file, table] = noExpressionPair();
  const text = spawnSync(CHECK, [path.basename(file), path.basename(table)], { cwd: path.dirname(file) })
    .stdout.toString('latin1').split('\n').filter((l) => /^page 0x/.test(l));
  assert.ok(text.some((l) => l.includes('"<i>ZGERALD"')) && text.length > 10, text.join('\n'));
  const { page, context, errors } = await openPage();
  await runFile(page, [file, table]);
  const words = await page.$$eval('#findings [data-finding]', (l) => l.map((e) => e.textContent));
  for (const line of text) {
    const [, pageHex, entry] = /^page 0x([0-9a-f]+), entry (\d+)/.exec(line);
    const mine = words.find((w) => w.startsWith(`page ${pageHex}`) && w.includes(`, entry ${entry}:`));
    assert.ok(mine, `no finding at page ${pageHex}, entry ${entry}`);
    for (const quoted of line.match(/"[^"]*"/g) || []) assert.ok(mine.includes(quoted), `${mine} lacks ${quoted}`);
    for (const number of line.match(/record \d+|, \d+$/g) || []) assert.ok(mine.includes(number.replace(/^, /, 'record ')), `${mine} lacks ${number}`);
  }
  assert.equal(await page.$$eval('#findings i', (e) => e.length), 0, 'a key shown as markup');
  assert.ok(words.some((w) => w.includes('"<i>ZGERALD"')));
  await context.close();
  assert.deepEqual(errors, []);
});

test('the note that explains the damage stands beside the verdict; no kind says "and 0 more"', async () => {
  const [file, table] = noExpressionPair();
  const { page, context } = await openPage();
  await runFile(page, [file, table]);
  assert.equal(await page.evaluate(() => document.body.dataset.verdict), 'damaged');
  await settledText(page, '#verdict-note:not([hidden])', 'Note: NOSUCH: field NOSUCH is not in the table.');
  // Right after the verdict, before the findings.
  assert.equal(await page.evaluate(() => document.querySelector('#verdict').nextElementSibling.id), 'verdict-note');
  // Every finding of the folded kind listed, so nothing counted after it.
  assert.ok(await page.$('#findings [data-kind="record_past_end"] details.fold'), 'the kind is folded');
  assert.equal(await page.$$eval('#findings .more', (m) => m.length), 0);
  assert.equal(await page.evaluate(() => document.querySelector('#findings').textContent.includes('and 0 more')), false);
  await context.close();
});

test('deep links to a page bring its part of the report into view, wide and narrow; bad ones say so in view', async () => {
  const file = path.join(fixtures, 'wide-loop.ndx');
  const lines = cli(file).bytes.toString('latin1').split('\r\n');
  const far = lines.findLastIndex((l) => /^PAGE NUM [0-9a-f]+$/.test(l));
  assert.ok(far > 1000);
  const number = lines[far].slice(9);
  const FIRST_MARKED_IN_VIEW = () => {
    const row = document.querySelector('#report-view .marked');
    const b = row?.getBoundingClientRect();
    return Boolean(b) && b.height > 0 && b.top >= -1 && b.bottom <= window.innerHeight + 1;
  };
  for (const viewport of [{ width: 1280, height: 900 }, { width: 390, height: 844 }]) {
    const deep = await openPage(viewport, '', `${origin}/#page=${number}`);
    await runFile(deep.page, file);
    await settledText(deep.page, '#report-view .marked + .marked', `PAGE NUM ${number}`);
    await settled(deep.page, FIRST_MARKED_IN_VIEW, null, true, `#page=${number} at ${viewport.width} px`);
    await deep.context.close();
    for (const [hash, words] of [['#page=zz', 'The link\'s #page=zz names no page, record, line, finding or tag.'],
      ['#page=fffff', 'The link\'s #page=fffff shows nothing: Page fffff is not in the walk.'],
      ['#finding=999', 'The link\'s #finding=999 names no finding: 4 are listed.']]) {
      const bad = await openPage(viewport, '', `${origin}/${hash}`);
      await runFile(bad.page, file);
      await settledText(bad.page, '#link-note:not([hidden])', words, hash);
      await settled(bad.page, TOP_IN_VIEW, '#link-note', true, `${hash} at ${viewport.width} px`);
      await bad.context.close();
    }
  }
});

// Files of many tags. A SIx .nsx laid out as SIx lays one out: the root
// header with its tag list, a header page per tag, and each tag's pages at
// their byte offsets, 1024 bytes each. Leaves hold 2-byte record numbers;
// each key after its size byte is stored from its first byte (no bytes
// shared with the key before), its trailing spaces left out, so that what
// is left is read as run-length coded (these keys hold no run of three).
function nsxBytes(tags, { fileSize } = {}) {
  const PAGE = 1024;
  let end = PAGE;
  for (const t of tags) {
    end = Math.max(end, t.header + PAGE);
    for (const offset of Object.keys(t.pages)) end = Math.max(end, Number(offset) + PAGE);
  }
  const b = Buffer.alloc(end);
  b[0] = 0x69;
  b.writeUInt16LE(tags.length, 2);
  b.writeUInt32LE(0xffffffff, 6);
  b.writeUInt32LE(fileSize ?? end, 10);
  tags.forEach((t, i) => {
    b.write(t.name, 14 + 16 * i, 'latin1');
    b.writeUInt32LE(t.header, 14 + 16 * i + 12);
    const h = t.header;
    b[h] = 0x69;
    b.writeUInt32LE(t.root, h + 2);
    b.writeUInt16LE(0x0400, h + 6); // character keys, filled with spaces
    b.writeUInt16LE(t.keySize, h + 8);
    b.write(t.expression, h + 14, 'latin1');
    for (const [offset, { keys, flags, size }] of Object.entries(t.pages)) {
      const base = Number(offset);
      b[base] = flags ?? (0x02 | (base === t.root ? 1 : 0));
      b[base + 1] = 2;
      b.writeUInt16LE(keys.length, base + 2);
      let at = base + 6;
      for (const [record, key] of keys) {
        const tail = Buffer.from(key.padEnd(t.keySize, ' ').trimEnd(), 'latin1');
        b.writeUInt16LE(record, at);
        b[at + 2] = size ?? 2 + 1 + 1 + tail.length;
        b[at + 3] = 0; // bytes shared with the key before
        tail.copy(b, at + 4);
        at += 4 + tail.length;
      }
      b.writeUInt16LE(at - base, base + 4);
    }
  });
  return b;
}

// A dBASE III table of character fields, a record a row.
function dbfBytes(fields, rows) {
  const headerLength = 32 + 32 * fields.length + 1;
  const recordLength = 1 + fields.reduce((sum, [, length]) => sum + length, 0);
  const b = Buffer.alloc(headerLength + rows.length * recordLength + 1, 0x20);
  b.fill(0, 0, headerLength);
  b.set([0x03, 124, 12, 23]);
  b.writeUInt32LE(rows.length, 4);
  b.writeUInt16LE(headerLength, 8);
  b.writeUInt16LE(recordLength, 10);
  fields.forEach(([name, length], i) => {
    b.write(name, 32 + 32 * i, 'latin1');
    b[32 + 32 * i + 11] = 0x43;
    b[32 + 32 * i + 16] = length;
  });
  b[32 + 32 * fields.length] = 0x0d;
  rows.forEach((row, r) => {
    let at = headerLength + r * recordLength + 1;
    row.forEach((value, i) => {
      b.write(value.padEnd(fields[i][1], ' '), at, 'latin1');
      at += fields[i][1];
    });
  });
  b[b.length - 1] = 0x1a;
  return b;
}

const PEOPLE = [['Smith', 'Oslo'], ['Jones', 'Bergen'], ['Adams', 'Tromso']];
// Two tags over PEOPLE: NAME and CITY, each a single leaf, in key order.
function peopleTags({ cityKeys, cityPage = {} } = {}) {
  return [
    { name: 'NAME', header: 0x400, root: 0xc00, keySize: 10, expression: 'NAME',
      pages: { 0xc00: { keys: [[3, 'Adams'], [2, 'Jones'], [1, 'Smith']] } } },
    { name: 'CITY', header: 0x800, root: 0x1000, keySize: 10, expression: 'CITY',
      pages: { 0x1000: { keys: cityKeys ?? [[2, 'Bergen'], [1, 'Oslo'], [3, 'Tromso']], ...cityPage } } },
  ];
}

function tagFixtures() {
  const dir = path.join(fixtures, 'tags-built');
  fs.mkdirSync(dir, { recursive: true });
  const write = (name, bytes) => {
    const file = path.join(dir, name);
    fs.writeFileSync(file, bytes);
    return file;
  };
  const table = write('PEOPLE.DBF', dbfBytes([['NAME', 10], ['CITY', 10]], PEOPLE));
  return {
    table,
    sound: write('PEOPLE.NSX', nsxBytes(peopleTags())),
    // CITY out of order, its leaf's flags naming no kind of page, and a
    // header that gives another file size (a note of the file, no tag's).
    damaged: write('Bad People.nsx', nsxBytes(peopleTags({
      cityKeys: [[1, 'Oslo'], [2, 'Bergen'], [3, 'Tromso']], cityPage: { flags: 0x07 },
    }), { fileSize: 1234 })),
    // A key's size byte past the end of its leaf.
    coding: write('CODING.NSX', nsxBytes(peopleTags({ cityPage: { size: 250 } }))),
    // The same two tags in an .mdx: sound, CITY out of order, and NAME's
    // branch naming a page where no block starts (its walk stops there).
    mdxSound: write('PEOPLE.MDX', mdxBytes(peopleMdxTags())),
    mdxDamaged: write('Bad People.mdx', mdxBytes(peopleMdxTags({
      cityItems: [[1, 'Oslo'], [2, 'Bergen'], [3, 'Tromso']] }))),
    // Two blocks past the tags' that no tag reaches.
    mdxStale: write('STALE.MDX', mdxBytes(peopleMdxTags(), { pages: 20 })),
    // CITY's entry breaks the tree of names: no thread leads back to NAME.
    mdxThreads: write('THREADS.MDX', (() => {
      const tags = peopleMdxTags();
      tags[1].threads = { left: 0, right: 0, back: 0 };
      return mdxBytes(tags);
    })()),
    mdxStopped: write('STOPPED.MDX', (() => {
      const tags = peopleMdxTags();
      tags[0].blocks[8].last = 13;
      return mdxBytes(tags);
    })()),
  };
}

const TAG_FILES = [['vcatafesta_sci/CM.NSX', 'vcatafesta_sci/CM.DBF'],
  ['idataconnect_jdbfdriver/TEST.MDX', 'idataconnect_jdbfdriver/TEST.DBF']];

// keyrake-check --json of a file of many tags: its verdict, each finding's
// kind, page and tag, its file's own, and its summary's tags.
function nativeTagCheck(files) {
  const run = spawnSync(CHECK, ['--json', ...files.map((f) => path.basename(f))],
    { cwd: path.dirname(files[0]), maxBuffer: 1 << 30 });
  const lines = run.stdout.toString('utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
  const findings = lines.filter((o) => o.finding)
    .map((o) => [o.finding, o.page === undefined ? null : o.page.toString(16), o.tag ?? null]);
  const summary = lines.find((o) => o.summary)?.summary;
  return { verdict: ['sound', 'damaged', 'unchecked'][run.status], findings, tags: summary?.tags ?? [] };
}

const SHOWN_TAG_FINDINGS = () => [...document.querySelectorAll('#findings [data-finding]')].map((l) =>
  [l.dataset.finding, l.dataset.page ?? null, l.dataset.tag ?? null,
    l.parentElement.querySelector('.finding-tag')?.textContent ?? null]);
const TAG_ROWS = () => [...document.querySelectorAll('#tags-table tbody tr')].map((r) =>
  [...r.children].map((c) => c.textContent).concat(r.dataset.verdict));
const NOTE_KINDS = new Set(['unreached_pages', 'total_pages', 'expression_not_evaluated', 'entry_size', 'max_keys',
  'collation', 'half_page', 'order_not_checked', 'tag_threads_absent', 'file_size']);
const byFinding = (a, b) => JSON.stringify(a).localeCompare(JSON.stringify(b));

// The tree of tag `name` as its part of the report describes it, read
// independently of the page: each block or page line a page, under the
// nearest page above it with a pointer to it left unwalked.
function levelsOfTagReport(bytes, name) {
  const levels = [];
  const stack = [];
  let current = null;
  for (const line of tagLines(bytes, name)) {
    let m;
    if ((m = /^(?:BLOCK AT PAGE|PAGE AT OFFSET) ([0-9a-f]+)$/.exec(line))) {
      while (stack.length && stack.at(-1).pending.length === 0) stack.pop();
      if (stack.length) stack.at(-1).pending.shift();
      current = { pending: [] };
      (levels[stack.length] ||= []).push(m[1]);
      stack.push(current);
    } else if (current && (m = /^(?:    (?:LAST )?CHILD|LOWER CHILD) PAGE ([0-9a-f]+)$/.exec(line))) {
      if (m[1] !== '0') current.pending.push(m[1]);
    }
  }
  return levels;
}

test('files of many tags: the saved report, the verdict, every tag listed and each finding with its tag, each tag\'s tree', async () => {
  const built = tagFixtures();
  const runs = [[built.sound], [built.sound, built.table], [built.damaged], [built.damaged, built.table],
    [built.coding, built.table], [built.mdxSound, built.table], [built.mdxDamaged, built.table]];
  for (const pair of TAG_FILES) {
    const files = pair.map((f) => path.join(NTX_CORPUS, f));
    if (files.every((f) => fs.existsSync(f))) runs.push([files[0]], files);
    else console.log(`# skipped ${pair[0]}: not on this machine`);
  }
  const kinds = new Set();
  const verdicts = new Set();
  for (const files of runs) {
    const what = files.map((f) => path.basename(f)).join(' with ');
    const { page, context, errors } = await openPage();
    const expected = cli(files[0]);
    const outcome = await runFile(page, files);
    assert.equal(outcome.state, 'done', what);
    assert.equal(outcome.status, String(expected.status), `${what}: status`);
    assert.ok((await savedReport(page)).equals(expected.bytes), `${what}: saved report differs from the tool's`);
    const check = nativeTagCheck(files);
    await settled(page, () => document.body.dataset.verdict, null, check.verdict, `${what}: verdict`);
    // Each tag: its name, expression, entries and its own verdict, from its own damage.
    assert.ok(check.tags.length >= 2, what);
    const rows = check.tags.map((t) => {
      const damage = check.findings.filter(([kind, , tag]) => tag === t.tag && !NOTE_KINDS.has(kind)).length;
      const verdict = damage ? 'damaged' : 'sound';
      return [t.tag, t.expression, t.entries.toLocaleString('en'), verdict];
    });
    assert.deepEqual((await page.evaluate(TAG_ROWS)).map((r) => [r[0], r[1], r[2], r[4]]), rows, `${what}: tags`);
    // Every finding, tag by tag, each naming its tag; the file's own with every tag.
    const shown = [];
    for (const t of check.tags) {
      await page.selectOption('#tag-choice', t.tag);
      await settled(page, () => document.body.dataset.tag, null, t.tag, what);
      for (const f of await page.evaluate(SHOWN_TAG_FINDINGS)) {
        assert.equal(f[3], f[2] === null ? 'The file: ' : `Tag ${f[2]}: `, `${what}: ${f}`);
        assert.ok(f[2] === null || f[2] === t.tag, `${what}: ${f} shown with tag ${t.tag}`);
        if (f[2] !== null || t === check.tags[0]) shown.push(f.slice(0, 3));
      }
      // The chosen tag's tree, page by page on its levels, as its part of the report walks it.
      await settled(page, () => document.querySelector('#picture').dataset.tag, null, t.tag, what);
      assert.deepEqual(await drawnLevels(page, '#tree [data-page]:not(.unread)'), levelsOfTagReport(expected.bytes, t.tag),
        `${what}: tag ${t.tag}'s tree`);
    }
    assert.deepEqual(shown.sort(byFinding), [...check.findings].sort(byFinding), `${what}: findings`);
    for (const [kind] of check.findings) kinds.add(kind);
    verdicts.add(check.verdict);
    // In words the page knows, never a kind's own name.
    const words = await page.$$eval('#findings h3, #findings [data-finding]', (l) => l.map((e) => e.textContent));
    assert.ok(words.every((w) => !/_/.test(w)), `${what}: ${words}`);
    // A tree, and no note that there is none; no header table read as another format's.
    assert.equal(await page.$eval('#picture', (e) => e.hidden), false, what);
    assert.equal(await page.$eval('#tree-not-drawn', (e) => e.hidden), true, what);
    assert.equal(await page.$eval('#header-table', (e) => e.hidden), true, what);
    assert.deepEqual(errors, [], what);
    await context.close();
  }
  for (const kind of ['key_order', 'page_flags', 'leaf_coding', 'file_size']) assert.ok(kinds.has(kind), `no file shows ${kind}`);
  assert.deepEqual([...verdicts].sort(), ['damaged', 'sound'], [...verdicts].join());
});

// The report's lines of tag `name`: from the rule above its heading to the next rule or the credit line.
function tagLines(bytes, name) {
  const lines = bytes.toString('latin1').split('\r\n');
  const first = lines.findIndex((l, i) => l.startsWith(`TAG '${name}'`) && lines[i - 1] === '='.repeat(44)) - 1;
  let end = lines.findIndex((l, i) => i > first + 1 && l === '='.repeat(44));
  if (end < 0) end = lines.findIndex((l) => l.startsWith('Courtesy of '));
  // An empty line shows as a no-break space.
  return lines.slice(first, end).map((l) => l || '\u00a0');
}

test('a tag chosen by its button, the keyboard, the list or a link shows its findings and its part of the report', async () => {
  const built = tagFixtures();
  const files = [built.damaged, built.table];
  const expected = cli(built.damaged).bytes;
  const { page, context, errors } = await openPage();
  await runFile(page, files);
  // The first tag at first; the whole file's verdict at the top, with its tags in words.
  await settled(page, () => document.body.dataset.tag, null, 'NAME');
  assert.match(await page.$eval('#verdict', (e) => e.textContent), /: damaged\..* Of its 2 tags, 1 is damaged\.$/);
  assert.deepEqual((await page.evaluate(TAG_ROWS)).map((r) => r[3]),
    ['sound', 'damaged: 2 findings of damage']);
  // The button.
  await page.click('#tags-table button[data-tag="CITY"]');
  await settled(page, () => document.body.dataset.tag, null, 'CITY');
  await settledMarked(page, tagLines(expected, 'CITY'));
  await settledText(page, '#current-page', 'Tag CITY');
  assert.equal(await page.evaluate(() => location.hash), '#tag=CITY');
  assert.deepEqual((await page.evaluate(SHOWN_TAG_FINDINGS)).map((f) => f.slice(0, 3)).sort(byFinding),
    [['file_size', null, null], ['key_order', '1000', 'CITY'], ['page_flags', '1000', 'CITY']]);
  assert.deepEqual(await page.$$eval('#findings .tag-findings > h3', (l) => l.map((e) => e.textContent)),
    ['Of the file as a whole', 'Of tag CITY']);
  // The keyboard alone: the other tag's button, then the list.
  await page.focus('#tags-table button[data-tag="NAME"]');
  await page.keyboard.press('Enter');
  await settled(page, () => document.body.dataset.tag, null, 'NAME');
  await settledMarked(page, tagLines(expected, 'NAME'));
  await settled(page, () => document.querySelector('#tags-table button[aria-pressed="true"]')?.dataset.tag, null, 'NAME');
  await page.focus('#tag-choice');
  await page.keyboard.press('ArrowDown');
  await settled(page, () => document.body.dataset.tag, null, 'CITY');
  // A deep link, any case, as the tools take a tag's name.
  await page.evaluate(() => { location.hash = '#tag=name'; });
  await settled(page, () => document.body.dataset.tag, null, 'NAME');
  await settledMarked(page, tagLines(expected, 'NAME'));
  assert.equal(await page.$eval('#link-note', (e) => e.hidden), true);
  // A name the file does not hold says so, and which it holds.
  await page.evaluate(() => { location.hash = '#tag=NOPE'; });
  await settledText(page, '#link-note', 'The link\'s #tag=NOPE names no tag of Bad People.nsx; its tags are NAME, CITY.');
  assert.equal(await page.$eval('#link-note', (e) => e.hidden), false);
  assert.deepEqual(errors, []);
  await context.close();
  // Opened with the link; an index of one tree has no tags to name.
  const linked = await openPage(undefined, '', `${origin}/#tag=city`);
  await runFile(linked.page, built.sound);
  await settled(linked.page, () => document.body.dataset.tag, null, 'CITY');
  await settledMarked(linked.page, tagLines(cli(built.sound).bytes, 'CITY'));
  await linked.context.close();
  const single = await openPage(undefined, '', `${origin}/#tag=NAME`);
  await runFile(single.page, path.join(fixtures, 'ORDERS.NDX'));
  await settledText(single.page, '#link-note', 'The link\'s #tag=NAME names a tag, but ORDERS.NDX holds one index and no tags.');
  assert.equal(await single.page.$eval('#tags-section', (e) => e.hidden), true);
  await single.context.close();
});

// The bytes view's fields by their first byte: each field's name, its bytes and its report line.
const FIELDS = () => {
  const fields = {};
  for (const cell of document.querySelectorAll('#bytes .hex [data-field]')) {
    const at = Number(cell.dataset.at);
    const name = cell.title.replace(/^byte [^:]*: /, '');
    const f = (fields[cell.dataset.field] ||= { name, start: at, end: at });
    f.end = at + 1;
  }
  return Object.values(fields).map((f) => [f.start, f.end, f.name]);
};
const fieldAt = (fields, start) => fields.find((f) => f[0] === start) ?? null;

// Clicks the report's first line that is `text`, brought into view first.
async function clickReportLine(page, bytes, text) {
  const n = bytes.toString('latin1').split('\r\n').indexOf(text) + 1;
  assert.ok(n > 0, text);
  await page.selectOption('#goto-kind', 'line');
  await page.fill('#goto', String(n));
  await page.press('#goto', 'Enter');
  await page.click(`#report-view .lines div[data-line="${n}"]`);
}

test('an .mdx built in code: two tags and a damage; the verdict, the findings, each tag\'s tree; a finding leads to its tag and page; the one-file site', async () => {
  const built = tagFixtures();
  const { page, context, errors } = await openPage();
  await runFile(page, [built.mdxDamaged, built.table]);
  const check = nativeTagCheck([built.mdxDamaged, built.table]);
  assert.equal(check.verdict, 'damaged');
  await settled(page, () => document.body.dataset.verdict, null, 'damaged');
  assert.deepEqual((await page.evaluate(TAG_ROWS)).map((r) => [r[0], r[1], r[2], r[4]]),
    [['NAME', 'NAME', '3', 'sound'], ['CITY', 'CITY', '3', 'damaged']]);
  assert.deepEqual(check.findings, [['key_order', 'e', 'CITY']]);
  // The first tag's tree: a branch over two leaves, named by page number.
  await settled(page, () => document.body.dataset.tag, null, 'NAME');
  assert.deepEqual(await drawnLevels(page), [['8'], ['a', 'c']]);
  // The finding, listed with the file's first tag shown: it leads to CITY, its tree and its page's bytes.
  await page.selectOption('#tag-choice', 'CITY');
  await settled(page, () => document.querySelector('#picture').dataset.tag, null, 'CITY');
  await page.selectOption('#tag-choice', 'NAME');
  await settled(page, () => document.querySelector('#picture').dataset.tag, null, 'NAME');
  await page.evaluate(() => { location.hash = '#finding=1'; });
  await settled(page, () => [document.body.dataset.tag, document.querySelector('#bytes').dataset.page], null, ['CITY', 'e']);
  assert.deepEqual(await drawnLevels(page), [['e']]);
  await settled(page, SELECTED, null, ['e']);
  // The entry out of order: its lines marked, its key's bytes linked (item 1 at 8 + 16).
  await settledMarked(page, ['    dbf rec num 2', "    key: 'Bergen    '"]);
  await settled(page, LINKED, null, [28, 29, 30, 31, 32, 33, 34, 35, 36, 37]);
  assert.deepEqual(errors, []);
  await context.close();
  // A walk that stops: its block red in the tag's tree, with why in words; the run ends there.
  const stopped = await openPage();
  await runFile(stopped.page, built.mdxStopped);
  await settled(stopped.page, () => document.body.dataset.tag, null, 'NAME');
  assert.deepEqual(await drawnLevels(stopped.page), [['8']]);
  assert.deepEqual(await stopped.page.$$eval('#tree .stop', (l) => l.map((b) => b.dataset.page)), ['8']);
  await settledText(stopped.page, '#stop-note', 'The walk of tag NAME stopped: block 8 points to page d (13 in decimal), where no block starts.');
  assert.deepEqual(stopped.errors, []);
  await stopped.context.close();
  // The site in one file draws the same tree and the same bytes.
  const one = await openPage(undefined, '', singleFile);
  await runFile(one.page, built.mdxSound);
  await settled(one.page, () => document.body.dataset.tag, null, 'NAME');
  assert.deepEqual(await drawnLevels(one.page), [['8'], ['a', 'c']]);
  await one.page.click('#tree [data-page="a"]');
  await settled(one.page, () => document.querySelector('#bytes').dataset.page, null, 'a');
  assert.deepEqual((await one.page.evaluate(FIELDS)).map((f) => f.slice(0, 2)), [[0, 4], [4, 8], [8, 12], [12, 22], [24, 28],
    [28, 38], [40, 44]]);
  // And an .nsx leaf's keys, read from their bytes.
  await runFile(one.page, built.sound);
  await settled(one.page, () => document.body.dataset.tag, null, 'NAME');
  await one.page.click('#tree [data-page="c00"]');
  await settled(one.page, () => document.querySelector('#bytes').dataset.page, null, 'c00');
  assert.deepEqual(fieldAt(await one.page.evaluate(FIELDS), 10), [10, 15, "key 0: 5 stored bytes, rle, rebuilt: 'Adams     '"]);
  assert.deepEqual(one.errors, []);
  await one.context.close();
});

test('an .mdx\'s bytes: the file header and tag table, a tag\'s header, a branch and a leaf, each field at its offset and linked to its line', async () => {
  const built = tagFixtures();
  const { page, context, errors } = await openPage();
  await runFile(page, [built.mdxSound, built.table]);
  await settled(page, () => document.body.dataset.tag, null, 'NAME');
  // The file header and the tag table: 1024 bytes, the second tag's entry at 544 + 32.
  await page.click('#show-header-bytes');
  await settled(page, () => document.querySelector('#bytes').dataset.page, null, '0');
  let fields = await page.evaluate(FIELDS);
  assert.deepEqual(fieldAt(fields, 0), [0, 1, 'version']);
  assert.deepEqual(fieldAt(fields, 20), [20, 22, 'pages per block']);
  assert.deepEqual(fieldAt(fields, 22), [22, 24, 'block size in bytes']);
  assert.deepEqual(fieldAt(fields, 28), [28, 30, 'tags in use']);
  assert.deepEqual(fieldAt(fields, 576), [576, 580, "tag 2's entry: header page"]);
  assert.deepEqual(fieldAt(fields, 592), [592, 593, "tag 2's entry: thread: left"]);
  assert.equal(await page.$$eval('#bytes .bytes-row', (r) => r.length), 1024 / 16);
  // A field leads to its line: tag 2's threads.
  await page.click('#bytes .hex [data-at="594"]');
  await settledMarked(page, ['    threads: left 0 right 0 back 1']);
  // A tag's header: its page, its fields.
  await page.selectOption('#tag-choice', 'CITY');
  await page.click('#show-tag-header-bytes');
  await settled(page, () => document.querySelector('#bytes').dataset.page, null, '6');
  fields = await page.evaluate(FIELDS);
  assert.deepEqual(fieldAt(fields, 0), [0, 4, 'root page']);
  assert.deepEqual(fieldAt(fields, 12), [12, 14, 'key length']);
  assert.deepEqual(fieldAt(fields, 18), [18, 20, 'item length']);
  assert.deepEqual(fieldAt(fields, 24), [24, 29, 'key expression']);
  await page.click('#bytes .hex [data-at="12"]');
  await settledMarked(page, ['key length a']);
  // NAME's branch, chosen in its tree: the count, each item's child and key, the last child; 1024 bytes.
  await page.selectOption('#tag-choice', 'NAME');
  await page.click('#tree [data-page="8"]');
  await settled(page, () => document.querySelector('#bytes').dataset.page, null, '8');
  fields = await page.evaluate(FIELDS);
  assert.deepEqual(fields.map((f) => f.slice(0, 2)), [[0, 4], [4, 8], [8, 12], [12, 22], [24, 28]]);
  assert.deepEqual(fieldAt(fields, 24), [24, 28, 'the last child page, after the last key']);
  assert.equal(await page.$$eval('#bytes .bytes-row', (r) => r.length), 1024 / 16);
  await page.click('#bytes .hex [data-at="25"]');
  await settledMarked(page, ['    LAST CHILD PAGE c']);
  // Its pointer's link leads to that block: chosen in the tree, its bytes shown.
  await page.click('#report-view .marked a.pointer');
  await settled(page, () => [document.querySelector('#bytes').dataset.page, ...[...document.querySelectorAll('#tree .selected')]
    .map((b) => b.dataset.page)], null, ['c', 'c']);
  // A deep link to a block of the other tag shows that tag and the block; back again.
  await page.evaluate(() => { location.hash = '#page=e'; });
  await settled(page, () => [document.body.dataset.tag, document.querySelector('#bytes').dataset.page], null, ['CITY', 'e']);
  await page.evaluate(() => { location.hash = '#page=8'; });
  await settled(page, () => [document.body.dataset.tag, document.querySelector('#bytes').dataset.page], null, ['NAME', '8']);
  // A report line leads to its block's bytes: a leaf's record number.
  const report = cli(built.mdxSound).bytes;
  await clickReportLine(page, report, '    dbf rec num 3');
  await settled(page, () => document.querySelector('#bytes').dataset.page, null, 'a');
  await settled(page, LINKED, null, [8, 9, 10, 11]);
  assert.deepEqual(fieldAt(await page.evaluate(FIELDS), 40), [40, 44, 'the word after the last item: 0 in a leaf']);
  // A line of the other tag leads to that tag, its tree and its block.
  await clickReportLine(page, report, "    key: 'Tromso    '");
  await settled(page, () => [document.body.dataset.tag, document.querySelector('#bytes').dataset.page], null, ['CITY', 'e']);
  assert.deepEqual(await drawnLevels(page), [['e']]);
  assert.deepEqual(errors, []);
  await context.close();
  // A real file's numeric tag: its block's BCD keys, 12 bytes each in items of 16; its keys named by their numbers.
  const file = path.join(NTX_CORPUS, 'idataconnect_jdbfdriver/TEST.MDX');
  if (!fs.existsSync(file)) {
    console.log('# skipped TEST.MDX: not on this machine');
    return;
  }
  const real = await openPage();
  await runFile(real.page, file);
  await real.page.selectOption('#tag-choice', 'TEST2');
  await settled(real.page, () => document.querySelector('#picture').dataset.tag, null, 'TEST2');
  await real.page.click('#tree [data-page="a"]');
  await settled(real.page, () => document.querySelector('#bytes').dataset.page, null, 'a');
  assert.deepEqual((await real.page.evaluate(FIELDS)).map((f) => f.slice(0, 2)),
    [[0, 4], [4, 8], [8, 12], [12, 24], [24, 28], [28, 40], [40, 44], [44, 56], [56, 60]]);
  await settledText(real.page, '#page-keys', 'Chosen: Page a, level 0; 3 keys; first key: 10 (digit count a); ' +
    'last key: 20 (digit count a)');
  await real.page.click('#bytes .hex [data-at="30"]');
  await settledMarked(real.page, ['    key bytes: 36 29 15 00 00 00 00 00 00 00 00 00']);
  assert.deepEqual(real.errors, []);
  await real.context.close();
});

test('an .nsx\'s bytes: the root header and tag list, a tag\'s header, a leaf\'s keys with their coding and the key rebuilt; a real branch', async () => {
  const built = tagFixtures();
  const { page, context, errors } = await openPage();
  await runFile(page, [built.sound, built.table]);
  await settled(page, () => document.body.dataset.tag, null, 'NAME');
  await page.click('#show-header-bytes');
  await settled(page, () => document.querySelector('#bytes').dataset.page, null, '0');
  let fields = await page.evaluate(FIELDS);
  assert.deepEqual(fieldAt(fields, 2), [2, 4, 'tag count']);
  assert.deepEqual(fieldAt(fields, 10), [10, 14, 'file size']);
  assert.deepEqual(fieldAt(fields, 30), [30, 35, 'tag 1 of the list: name']);
  assert.deepEqual(fieldAt(fields, 42), [42, 46, 'tag 1 of the list: header offset']);
  await page.click('#bytes .hex [data-at="43"]');
  await settledMarked(page, ["    tag 'CITY' header offset 800"]);
  await page.click('#show-tag-header-bytes');
  await settled(page, () => document.querySelector('#bytes').dataset.page, null, '400');
  fields = await page.evaluate(FIELDS);
  assert.deepEqual(fieldAt(fields, 2), [2, 6, 'root page offset']);
  assert.deepEqual(fieldAt(fields, 8), [8, 10, 'key size']);
  assert.deepEqual(fieldAt(fields, 14), [14, 19, 'key expression']);
  // The leaf: record width, free area, each key's record, size byte, shared bytes and stored bytes, the key rebuilt.
  await page.click('#tree [data-page="c00"]');
  await settled(page, () => document.querySelector('#bytes').dataset.page, null, 'c00');
  fields = await page.evaluate(FIELDS);
  assert.deepEqual(fieldAt(fields, 1), [1, 2, 'record number width']);
  assert.deepEqual(fieldAt(fields, 4), [4, 6, 'free area offset: the keys end here']);
  assert.deepEqual(fieldAt(fields, 6), [6, 8, 'key 0: record number (2 bytes)']);
  assert.deepEqual(fieldAt(fields, 8), [8, 9, 'key 0: size byte 9 (itself, the record and the rest): rle']);
  assert.deepEqual(fieldAt(fields, 9), [9, 10, 'key 0: 0 bytes shared with the key before']);
  assert.deepEqual(fieldAt(fields, 10), [10, 15, "key 0: 5 stored bytes, rle, rebuilt: 'Adams     '"]);
  assert.deepEqual(fieldAt(fields, 15), [15, 17, 'key 1: record number (2 bytes)']);
  for (const [at, line] of [[8, '    coding rle'], [9, '    dup count 0'], [12, "    key: 'Adams     '"], [16, '    dbf rec num 2']]) {
    await page.click(`#bytes .hex [data-at="${at}"]`);
    await settledMarked(page, [line], `byte ${at}`);
  }
  // A tag whose walk stops: the other tag's tree has no stop; its own is red at its page, with why in words.
  await runFile(page, built.coding);
  await settled(page, () => document.body.dataset.tag, null, 'NAME');
  assert.equal(await page.$eval('#stop-note', (e) => e.hidden), true);
  assert.deepEqual(await page.$$eval('#tree .stop', (l) => l.length), 0);
  await page.selectOption('#tag-choice', 'CITY');
  await settled(page, () => document.querySelector('#tree .stop')?.dataset.page, null, '1000');
  await settledText(page, '#stop-note', 'The walk of tag CITY stopped: in leaf page 1000 (4096 in decimal), key 0 ' +
    '(counting from 0) does not decode: it runs past the free area.');
  assert.deepEqual(errors, []);
  await context.close();
  // A real file's branch: the lower child, each entry's child, record and whole key (key size 7).
  const nota = path.join(NTX_CORPUS, 'vcatafesta_sci/NOTA.NSX');
  if (!fs.existsSync(nota)) {
    console.log('# skipped NOTA.NSX: not on this machine');
    return;
  }
  const real = await openPage();
  await runFile(real.page, nota);
  await settled(real.page, () => document.body.dataset.tag, null, 'NOTA1');
  const expected = cli(nota).bytes;
  assert.deepEqual(await drawnLevels(real.page), levelsOfTagReport(expected, 'NOTA1'));
  await real.page.click('#tree [data-page="8c00"]');
  await settled(real.page, () => document.querySelector('#bytes').dataset.page, null, '8c00');
  fields = await real.page.evaluate(FIELDS);
  assert.deepEqual(fields.slice(0, 7).map((f) => f.slice(0, 2)), [[0, 1], [1, 2], [2, 4], [4, 8], [8, 12], [12, 16], [16, 23]]);
  assert.deepEqual(fieldAt(fields, 23), [23, 27, 'entry 1: child page (keys above this one)']);
  await real.page.click('#bytes .hex [data-at="5"]');
  await settledMarked(real.page, ['LOWER CHILD PAGE 800']);
  // The figures: how long the tree of a tag takes to draw, and a page's bytes, in this browser.
  const figures = await real.page.evaluate(async () => {
    const choice = document.querySelector('#tag-choice');
    const t0 = performance.now();
    choice.value = 'NOTA2';
    choice.dispatchEvent(new Event('change'));
    const tree = performance.now() - t0;
    const root = document.querySelector('#tree [data-level="0"]');
    const t1 = performance.now();
    root.click();
    while (document.querySelector('#bytes').dataset.page !== root.dataset.page) await new Promise((r) => setTimeout(r, 1));
    return { tree, bytes: performance.now() - t1, pages: document.querySelectorAll('#tree [data-page]').length };
  });
  console.log(`# NOTA.NSX tag NOTA2: tree of ${figures.pages} pages drawn in ${figures.tree.toFixed(1)} ms, ` +
    `its root's bytes in ${figures.bytes.toFixed(1)} ms`);
  assert.deepEqual(real.errors, []);
  await real.context.close();
});

test('an .mdx\'s blocks no tag reaches: counted in the strip in 512-byte pages, each block its bytes; the note leads there', async () => {
  const built = tagFixtures();
  const check = nativeTagCheck([built.mdxStale, built.table]);
  assert.deepEqual(check.findings, [['unreached_pages', null, null]]);
  const { page, context, errors } = await openPage();
  await runFile(page, [built.mdxStale, built.table]);
  await settled(page, () => document.body.dataset.tag, null, 'NAME');
  // Pages 10 and 12 (hex) are the two blocks after the tags' last, of two pages each: 4 pages of 16.
  await settled(page, () => [...document.querySelectorAll('#unreached .unreached-page')].map((b) => b.dataset.page), null,
    ['10', '12']);
  assert.equal(await page.$eval('#unreached .unreached-title', (e) => e.textContent),
    '4 of the file\'s 16 pages after the header were never reached by keyrake\'s walk:');
  // The note leads to the strip, with the first tag shown; the strip is the same whichever tag is.
  await page.click('#findings a[data-finding="unreached_pages"]');
  await settled(page, () => document.activeElement?.id, null, 'unreached');
  await page.selectOption('#tag-choice', 'CITY');
  await settled(page, () => document.querySelector('#picture').dataset.tag, null, 'CITY');
  assert.equal(await page.$$eval('#unreached .unreached-page', (l) => l.length), 2);
  // A block in it leads to its bytes, at its page's byte.
  await page.click('#unreached .unreached-page[data-page="12"]');
  await settled(page, () => document.querySelector('#bytes').dataset.page, null, '12');
  assert.match(await page.$eval('#bytes h2', (e) => e.textContent), /^Bytes of page 12, at byte 2400 \(9216 in decimal\)/);
  assert.equal(await page.$$eval('#bytes .bytes-row', (r) => r.length), 1024 / 16);
  assert.deepEqual(errors, []);
  await context.close();
  // A real file's stale generations: the strip counts what keyrake-check counts.
  const test3 = path.join(NTX_CORPUS, 'vcatafesta_sci/test3.mdx');
  if (!fs.existsSync(test3)) {
    console.log('# skipped test3.mdx: not on this machine');
    return;
  }
  const real = await openPage();
  await runFile(real.page, test3);
  await settled(real.page, () => document.body.dataset.tag, null, 'LNAME');
  await settled(real.page, () => document.querySelector('#unreached')?.dataset.count, null, '44');
  assert.equal(await real.page.$$eval('#unreached .unreached-check', (l) => l.length), 0);
  assert.deepEqual(real.errors, []);
  await real.context.close();
});

test('the findings of a file of many tags\' header lead to its bytes, the fields they are about marked with their lines', async () => {
  const built = tagFixtures();
  const { page, context, errors } = await openPage();
  // An .mdx's tag table: each entry whose threads break the tree of names.
  await runFile(page, built.mdxThreads);
  assert.deepEqual(nativeTagCheck([built.mdxThreads]).findings, [['tag_threads', null, null], ['tag_threads', null, null]]);
  await settled(page, () => document.body.dataset.tag, null, 'NAME');
  const links = await page.$$('#findings a[data-finding="tag_threads"]');
  assert.equal(links.length, 2);
  await links[1].click();
  await settled(page, () => document.querySelector('#bytes').dataset.page, null, '0');
  await settled(page, LINKED, null, [592, 593, 594]);
  await settledMarked(page, ['    threads: left 0 right 0 back 0']);
  // An .nsx's root header: the file size it gives.
  await runFile(page, [built.damaged, built.table]);
  await settled(page, () => document.body.dataset.tag, null, 'NAME');
  await page.click('#findings a[data-finding="file_size"]');
  await settled(page, () => document.querySelector('#bytes').dataset.page, null, '0');
  await settled(page, LINKED, null, [10, 11, 12, 13]);
  await settledMarked(page, ['file size 4d2']);
  assert.deepEqual(errors, []);
  await context.close();
});
