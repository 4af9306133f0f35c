// The page on FoxPro indexes (.cdx, .idx), driven in Debian's headless
// Chromium: the chosen tag's tree, the tag directory listed, a node's and a
// header's bytes field by field, findings and report lines leading to their
// page and tag; files built in code here, real ones read in place.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, serve, settled } from './harness.mjs';
import { cdxBytes, idxBytes, classicIdxBytes } from './cdx_builder.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const SITE = process.env.KEYRAKE_SITE || path.join(ROOT, 'build/wasm/web');
const TOOL = path.join(ROOT, 'build/default/keyrake');
const CHECK = path.join(ROOT, 'build/default/keyrake-check');
const CORPUS = process.env.KEYRAKE_CORPUS_XBASE || '/work/shared/corpus-xbase';
// Generous: a loaded machine may take many times as long as an idle one.
const WAIT = Number(process.env.KEYRAKE_WAIT_MS) || 120_000;

let browser;
let server;
let origin;
let fixtures;

before(async () => {
  for (const needed of [path.join(SITE, 'index.html'), TOOL, CHECK]) {
    assert.ok(fs.existsSync(needed), `${needed} is missing: build the wasm and default presets`);
  }
  fixtures = fs.mkdtempSync(path.join(os.tmpdir(), 'keyrake-web-cdx-'));
  server = await serve(SITE);
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
  if (fixtures) fs.rmSync(fixtures, { recursive: true, force: true });
});

async function openPage(query = '', url = `${origin}/${query}`) {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 900 } });
  context.setDefaultTimeout(WAIT);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url);
  return { page, context, errors };
}

async function runFile(page, file) {
  const before = await page.evaluate(() => Number(document.body.dataset.run || 0));
  await page.setInputFiles('#index-file', file);
  await page.waitForFunction((run) => Number(document.body.dataset.run) > run &&
    ['done', 'failed', 'cancelled'].includes(document.body.dataset.state), before, { timeout: 300_000 });
  return page.evaluate(() => ({ state: document.body.dataset.state, status: document.body.dataset.status }));
}

async function savedReport(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-report')]);
  return fs.readFileSync(await download.path());
}

function cli(file) {
  const run = spawnSync(TOOL, [path.basename(file)], { cwd: path.dirname(file), maxBuffer: 1 << 30 });
  return { bytes: run.stdout, status: run.status };
}

function nativeCheck(files) {
  const run = spawnSync(CHECK, ['--json', ...files.map((f) => path.basename(f))], { cwd: path.dirname(files[0]) });
  return run.stdout.toString('utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)).filter((o) => o.finding);
}

// Waits until `probe(arg)` in the page gives `expected`, then asserts it.

const MARKED = () => [...document.querySelectorAll('#report-view .marked')].map((r) => r.textContent);
const LINKED = () => [...document.querySelectorAll('#bytes .hex .linked')].map((c) => Number(c.dataset.at));
const KINDS_OF_BYTES = () => [...document.querySelectorAll('#bytes .hex .byte')].map((c) => c.className.replace('byte ', ''));
const TAG = () => document.body.dataset.tag ?? null;
const range = (from, to) => Array.from({ length: to - from }, (_, i) => from + i);

async function drawnLevels(page) {
  return page.$$eval('#tree [data-page]', (boxes) => {
    const levels = [];
    for (const box of boxes) (levels[Number(box.dataset.level)] ||= []).push(box.dataset.page);
    return levels;
  });
}

// The nodes of each tree as the report prints them: the directory's (or a
// single tag's) under '', each tag's under its name, each level in order.
function reportTrees(bytes) {
  const lines = bytes.toString('latin1').split('\r\n');
  const trees = { '': [] };
  let tree = '';
  for (const line of lines) {
    const tag = /^TAG '(.*)' HEADER AT OFFSET /.exec(line);
    if (tag) trees[tree = tag[1]] = [];
    const node = /^NODE AT OFFSET ([0-9a-f]+)$/.exec(line);
    if (node) trees[tree].push(node[1]);
  }
  return trees;
}

const NAMES = ['Adams', 'Brown', 'Clark', 'Davis', 'Evans', 'Smith'];
function writeFixture(name, bytes) {
  const file = path.join(fixtures, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// PEOPLE.CDX: the directory's leaf at 400 names CITY (its header at 1200,
// one root leaf at 1600) and NAME (its header at 600, an interior root at
// a00 over leaves c00, e00 and 1000, two keys each).
function people({ nameKeys = NAMES.map((n, i) => [i + 1, n]) } = {}) {
  const places = {};
  const bytes = cdxBytes([{ name: 'NAME', keyLength: 10, keys: nameKeys, perLeaf: 2 },
    { name: 'CITY', keyLength: 10, keys: [[2, 'Bergen'], [1, 'Oslo'], [3, 'Tromso']] }], places);
  return { bytes, places };
}

test('a .cdx: the chosen tag\'s tree, nodes named by their byte offsets; the directory listed; a node chosen shows its bytes', async () => {
  const { bytes, places } = people();
  assert.equal(places.NAME.root, 0xa00);
  const file = writeFixture('PEOPLE.CDX', bytes);
  const expected = cli(file);
  const { page, context, errors } = await openPage();
  assert.deepEqual(await runFile(page, file), { state: 'done', status: '0' });
  assert.ok((await savedReport(page)).equals(expected.bytes));
  // The first tag in the directory's order, CITY: one root leaf.
  await settled(page, TAG, null, 'CITY');
  assert.deepEqual(await drawnLevels(page), [['1600']]);
  assert.equal(await page.$eval('#tree-not-drawn', (e) => e.hidden), true);
  // Another tag chosen: its own tree, as the report prints it.
  await page.click('#tags-table button[data-tag="NAME"]');
  await settled(page, TAG, null, 'NAME');
  await settled(page, () => [...document.querySelectorAll('#tree [data-page]')].map((b) => b.dataset.page), null,
    ['a00', 'c00', 'e00', '1000']);
  assert.deepEqual(await drawnLevels(page), [['a00'], ['c00', 'e00', '1000']]);
  assert.deepEqual(reportTrees(expected.bytes).NAME, ['a00', 'c00', 'e00', '1000']);
  // The list box and a link choose it too.
  await page.selectOption('#tag-choice', 'CITY');
  await settled(page, () => [...document.querySelectorAll('#tree [data-page]')].map((b) => b.dataset.page), null, ['1600']);
  await page.evaluate(() => { location.hash = '#tag=name'; });
  await settled(page, () => [...document.querySelectorAll('#tree [data-page]')].map((b) => b.dataset.page), null,
    ['a00', 'c00', 'e00', '1000']);
  // No page of the file is never reached: every tree's nodes and the headers' blocks are counted.
  assert.equal(await page.$eval('#unreached', (e) => e.dataset.count), '0');
  // The directory, listed: its one node, which shows its bytes.
  assert.match(await page.textContent('#tag-directory'), /^The tag directory \(listed here, not drawn\): one node, naming CITY, NAME\./);
  await page.click('#tag-directory button[data-page="400"]');
  await page.waitForSelector('#bytes[data-page="400"]:not([hidden])');
  // A node chosen in the tree: its part of the report marked, its bytes shown.
  await page.click('#tree [data-page="e00"]');
  await page.waitForSelector('#bytes[data-page="e00"]:not([hidden])');
  const lines = expected.bytes.toString('latin1').split('\r\n');
  const from = lines.indexOf('NODE AT OFFSET e00') - 1;
  await settled(page, MARKED, null, lines.slice(from, lines.indexOf('NODE AT OFFSET 1000') - 1)
    .map((l) => (l === '' ? '\u00a0' : l)));
  assert.deepEqual(errors, []);
  await context.close();
});

test('the one-file page, opened from disk, draws a .cdx\'s trees and bytes as the site does', async () => {
  const file = writeFixture('PEOPLE.CDX', people().bytes);
  const { page, context, errors } = await openPage('', `file://${path.join(SITE, 'keyrake.html')}`);
  assert.deepEqual(await runFile(page, file), { state: 'done', status: '0' });
  await page.click('#tags-table button[data-tag="NAME"]');
  await settled(page, () => [...document.querySelectorAll('#tree [data-page]')].map((b) => b.dataset.page), null,
    ['a00', 'c00', 'e00', '1000']);
  await page.click('#tree [data-page="c00"]');
  await page.waitForSelector('#bytes[data-page="c00"]:not([hidden])');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a .cdx node\'s bytes: the head, a leaf\'s widths and entry table, the packed keys each rebuilt; an interior node\'s entries', async () => {
  const { bytes, places } = people();
  const file = writeFixture('PEOPLE.CDX', bytes);
  const { page, context, errors } = await openPage();
  await runFile(page, file);
  await page.click('#tags-table button[data-tag="NAME"]');
  await page.click('#tree [data-page="e00"]');
  await page.waitForSelector('#bytes[data-page="e00"]:not([hidden])');
  assert.equal(await page.textContent('#bytes h2'), 'Bytes of page e00, at byte e00 (3584 in decimal) of the file');
  assert.deepEqual(await page.$$eval('#bytes .hex .byte', (cells) => cells.map((c) => c.textContent)),
    [...bytes.subarray(0xe00, 0x1000)].map((b) => b.toString(16).padStart(2, '0')));
  // Leaf e00 holds Clark (5 bytes stored, 5 trailing) and Davis (5 stored):
  // Clark's from 507 to the end, Davis's just before them.
  const kinds = await page.evaluate(KINDS_OF_BYTES);
  assert.equal(kinds.length, 512);
  assert.deepEqual(kinds.slice(0, 12), ['f-root', 'f-root', 'f-count', 'f-count', ...Array(4).fill('f-left'),
    ...Array(4).fill('f-right')]);
  assert.deepEqual(kinds.slice(12, 24), ['f-right', 'f-right', ...Array(10).fill('f-count')]);
  assert.deepEqual(kinds.slice(24, 31), [...Array(6).fill('f-rec'), 'byte']);
  assert.deepEqual(kinds.slice(501, 512), ['byte', ...Array(10).fill('f-key')]);
  const title = (at) => page.$eval(`#bytes .hex .byte[data-at="${at}"]`, (c) => c.title);
  assert.equal(await title(27), 'byte 1b (27): entry 1: record 4, 0 duplicate, 5 trailing');
  assert.equal(await title(507), "byte 1fb (507): entry 0: 5 stored key bytes, key 'Clark     '");
  assert.equal(await title(502), "byte 1f6 (502): entry 1: 5 stored key bytes, key 'Davis     '");
  assert.equal(await title(20), 'byte 14 (20): record number bits');
  assert.equal(await title(0), 'byte 0: attributes 2: leaf (bit 0 root, bit 1 leaf)');
  const decoded = await page.$$eval('#bytes .decoded li', (l) => l.map((x) => x.textContent));
  assert.deepEqual(decoded, ["entry 0 at byte 18 (24 in decimal): record 3, duplicates 0, trailing 5, stored bytes 1fb (507 in decimal) to 1ff (511 in decimal): 'Clark     '",
    "entry 1 at byte 1b (27 in decimal): record 4, duplicates 0, trailing 5, stored bytes 1f6 (502 in decimal) to 1fa (506 in decimal): 'Davis     '"]);
  // A byte shows its line; a line marks its bytes: the entry's three lines its table entry.
  await page.click('#bytes .hex .byte[data-at="503"]');
  await settled(page, MARKED, null, ["    key: 'Davis     '"]);
  await page.click('#bytes .hex .byte[data-at="21"]');
  await settled(page, MARKED, null, ['DUPLICATE BITS 4']);
  await page.click('#report-view .lines div:has-text("dbf rec num 4")');
  await settled(page, LINKED, null, range(27, 30));
  await page.click('#report-view .lines div:has-text("FREE BYTES")');
  await settled(page, LINKED, null, [12, 13]);
  // The interior root: each entry's key, record and child, big-endian.
  await page.click('#tree [data-page="a00"]');
  await page.waitForSelector('#bytes[data-page="a00"]:not([hidden])');
  const inner = await page.evaluate(KINDS_OF_BYTES);
  for (const at of [12, 30, 48]) {
    assert.deepEqual(inner.slice(at, at + 18), [...Array(10).fill('f-key'), ...Array(4).fill('f-rec'),
      ...Array(4).fill('f-left')], `entry at ${at}`);
  }
  assert.equal(inner[66], 'byte');
  assert.equal(await title(58), 'byte 3a (58): entry 2: record number 6 (big-endian)');
  assert.equal(await title(62), `byte 3e (62): entry 2: child node ${places.NAME.leaves[2].toString(16)} (big-endian)`);
  await page.click('#bytes .hex .byte[data-at="44"]');
  await settled(page, MARKED, null, ['    CHILD NODE e00']);
  // The tag's header: 1024 bytes, each field with its line, the options bit by bit.
  await page.click('#show-tag-header-bytes');
  await page.waitForSelector('#bytes[data-page="600"]:not([hidden])');
  assert.equal(await page.$$eval('#bytes .hex .byte', (c) => c.length), 1024);
  for (const [at, line] of [[0, 'root node offset a00'], [4, 'free node list 0'], [8, 'version 0'], [12, 'key length a'],
    [14, 'options 60: compact compound'], [15, 'signature 1'], [502, 'descending 0'], [512, "key expression: 'NAME'"],
    [505, "FOR expression: ''"], [510, "key expression: 'NAME'"]]) {
    await page.click(`#bytes .hex .byte[data-at="${at}"]`);
    await settled(page, MARKED, null, [line], `byte ${at}`);
  }
  assert.equal(await title(14), 'byte e (14): options 60: compact compound');
  const bits = await page.$$eval('#bytes .decoded li', (l) => l.map((x) => x.textContent));
  assert.deepEqual(bits.filter((b) => b.endsWith('set')), ['options bit 5 (20) compact: set', 'options bit 6 (40) compound: set']);
  // The file's header, the directory's.
  await page.click('#show-header-bytes');
  await page.waitForSelector('#bytes[data-page="0"]:not([hidden])');
  await page.click('#bytes .hex .byte[data-at="14"]');
  await settled(page, MARKED, null, ['options e0: compact compound structure']);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a .cdx\'s findings lead to their page, in their tag\'s tree; report lines to their page in any tag', async () => {
  // NAME out of order in its middle leaf; CITY sound.
  const keys = [[1, 'Adams'], [2, 'Brown'], [4, 'Davis'], [3, 'Clark'], [5, 'Evans'], [6, 'Smith']];
  const file = writeFixture('BADNAME.CDX', people({ nameKeys: keys }).bytes);
  const expected = nativeCheck([file]);
  const withPage = expected.filter((f) => f.page !== undefined);
  assert.ok(withPage.some((f) => f.tag === 'NAME'), JSON.stringify(expected));
  const { page, context, errors } = await openPage();
  await runFile(page, file);
  await settled(page, TAG, null, 'CITY');
  await page.click('#tags-table button[data-tag="NAME"]');
  const links = await page.$$eval('#findings a[data-finding]',
    (l) => l.map((x) => [x.dataset.page ?? null, x.dataset.tag ?? null, x.getAttribute('href')]));
  assert.deepEqual(links.map(([where, tag]) => [where, tag]).sort(),
    withPage.map((f) => [f.page.toString(16), f.tag ?? null]).sort());
  // Each finding shows its page, in its own tag's tree: clicked, and by its
  // link while another tag is shown.
  for (let n = 0; n < links.length; n++) {
    const [where, tag, href] = links[n];
    await page.click('#tags-table button[data-tag="NAME"]');
    await page.locator('#findings a[data-finding]').nth(n).click();
    await page.waitForSelector(`#bytes[data-page="${where}"]:not([hidden])`);
    await settled(page, () => document.querySelector('#tree .selected')?.dataset.page ?? null, null, where);
    await page.selectOption('#tag-choice', 'CITY');
    await settled(page, TAG, null, 'CITY');
    await page.evaluate(() => { document.querySelector('#bytes').hidden = true; });
    await page.evaluate((h) => { location.hash = h; }, href);
    await page.waitForSelector(`#bytes[data-page="${where}"]:not([hidden])`);
    await settled(page, TAG, null, tag);
    await settled(page, () => document.querySelector('#tree .selected')?.dataset.page ?? null, null, where);
  }
  // A report line of another tag's node leads there: that tag chosen, the node's bytes.
  await page.selectOption('#tag-choice', 'CITY');
  await settled(page, TAG, null, 'CITY');
  await page.selectOption('#goto-kind', 'line');
  const lines = cli(file).bytes.toString('latin1').split('\r\n');
  const line = lines.indexOf('NODE AT OFFSET c00') + 3;
  await page.fill('#goto', String(line));
  await page.press('#goto', 'Enter');
  await page.click(`#report-view .lines div:has-text("${lines[line - 1]}")`);
  await page.waitForSelector('#bytes[data-page="c00"]:not([hidden])');
  await settled(page, TAG, null, 'NAME');
  // A pointer leads to its child.
  await page.fill('#goto', String(lines.indexOf('    CHILD NODE e00') + 1));
  await page.press('#goto', 'Enter');
  await page.click('#report-view a.pointer:text-is("e00")');
  await page.waitForSelector('#bytes[data-page="e00"]:not([hidden])');
  await settled(page, () => document.querySelector('#tree .selected')?.dataset.page ?? null, null, 'e00');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a .cdx whose walk stops: the stop marked in its own tag\'s tree, with why in words', async () => {
  const { bytes } = people();
  // NAME's root names e01 for its second child: no node starts there.
  bytes.writeUInt32BE(0xe01, 0xa00 + 12 + 18 + 14);
  const file = writeFixture('STOPS.CDX', bytes);
  const expected = cli(file);
  assert.equal(expected.status, 1);
  const { page, context, errors } = await openPage();
  assert.deepEqual(await runFile(page, file), { state: 'done', status: '1' });
  assert.ok((await savedReport(page)).equals(expected.bytes));
  const CLASSES = () => [...document.querySelectorAll('#tree .page')].map((b) => `${b.dataset.page} ${[...b.classList].sort().join(' ')}`);
  // CITY, walked first, is whole; NAME's tree holds the stop.
  await settled(page, TAG, null, 'CITY');
  assert.deepEqual(await page.evaluate(CLASSES), ['1600 page']);
  assert.equal(await page.$eval('#stop-note', (e) => e.hidden), true);
  await page.click('#tags-table button[data-tag="NAME"]');
  await settled(page, CLASSES, null, ['a00 finding page stop']);
  await settled(page, () => document.querySelector('#stop-note').textContent, null, 'The walk stopped: node a00 ' +
    '(2560 in decimal) points to byte e01 (3585 in decimal), which starts no node: nodes start every 512 bytes.');
  assert.match(await page.textContent('#walk-stop'), /^keyrake's own walk stopped: node a00 /);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a compact .idx: its one tree and its header; the saved report is the tool\'s', async () => {
  const places = {};
  const file = writeFixture('PEOPLE.IDX', idxBytes({ name: 'NAME', keyLength: 10, keys: NAMES.map((n, i) => [i + 1, n]), perLeaf: 4 }, places));
  const { page, context, errors } = await openPage();
  assert.deepEqual(await runFile(page, file), { state: 'done', status: '0' });
  assert.ok((await savedReport(page)).equals(cli(file).bytes));
  assert.deepEqual(await drawnLevels(page), [['400'], ['600', '800']]);
  assert.equal(await page.$eval('#tag-directory', (e) => e.hidden), true);
  await page.click('#show-header-bytes');
  await page.waitForSelector('#bytes[data-page="0"]:not([hidden])');
  await page.click('#bytes .hex .byte[data-at="0"]');
  await settled(page, MARKED, null, ['root node offset 400']);
  await page.click('#tree [data-page="800"]');
  await page.waitForSelector('#bytes[data-page="800"]:not([hidden])');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a non-compact .idx: its tree, a node\'s keys and big-endian numbers, its 512-byte header', async () => {
  const file = writeFixture('OLD.IDX', classicIdxBytes({ keyLength: 10, expression: 'NAME', perLeaf: 4,
    keys: NAMES.map((n, i) => [i + 1, n]) }));
  const expected = cli(file);
  const { page, context, errors } = await openPage();
  assert.deepEqual(await runFile(page, file), { state: 'done', status: '0' });
  assert.ok((await savedReport(page)).equals(expected.bytes));
  assert.deepEqual(await drawnLevels(page), [['200'], ['400', '600']]);
  await page.click('#tree [data-page="200"]');
  await page.waitForSelector('#bytes[data-page="200"]:not([hidden])');
  const kinds = await page.evaluate(KINDS_OF_BYTES);
  assert.deepEqual(kinds.slice(12, 40), [...Array(10).fill('f-key'), ...Array(4).fill('f-left'),
    ...Array(10).fill('f-key'), ...Array(4).fill('f-left')]);
  assert.equal(kinds[40], 'byte');
  await page.click('#bytes .hex .byte[data-at="37"]');
  await settled(page, MARKED, null, ['    CHILD NODE 600']);
  await page.click('#tree [data-page="400"]');
  await page.waitForSelector('#bytes[data-page="400"]:not([hidden])');
  await page.click('#bytes .hex .byte[data-at="22"]');
  await settled(page, MARKED, null, ['    dbf rec num 1']);
  await page.click('#show-header-bytes');
  await page.waitForSelector('#bytes[data-page="0"]:not([hidden])');
  assert.equal(await page.$$eval('#bytes .hex .byte', (c) => c.length), 512);
  for (const [at, line] of [[0, 'root node offset 200'], [4, 'free node list ffffffff'], [8, 'end of file 800'],
    [14, 'options 0: none'], [16, "key expression: 'NAME'"], [236, "FOR expression: ''"]]) {
    await page.click(`#bytes .hex .byte[data-at="${at}"]`);
    await settled(page, MARKED, null, [line], `byte ${at}`);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

// The real files: the saved report is the tool's, each tag's tree is the
// report's nodes of that tag, every finding with a page leads to it.
const REAL = ['MPSystemsServices_CodeBase-for-DBF/CB6DEMO.CDX', 'X-Sharp_XSharpPublic/TEST10K.CDX',
  'X-Sharp_XSharpPublic/CORRUPT1.CDX', 'MPSystemsServices_CodeBase-for-DBF/STUDENT2.CDX'];
test('real .cdx files: each tag\'s tree is its part of the report; findings lead to their page; times to draw', async () => {
  for (const name of REAL) {
    const file = path.join(CORPUS, name);
    if (!fs.existsSync(file)) {
      console.log(`# skipped ${name}: not on this machine`);
      continue;
    }
    const expected = cli(file);
    const trees = reportTrees(expected.bytes);
    const { page, context, errors } = await openPage();
    await runFile(page, file);
    assert.ok((await savedReport(page)).equals(expected.bytes), name);
    const tags = await page.$$eval('#tags-table button[data-tag]', (b) => b.map((x) => x.dataset.tag));
    let slowest = [0, ''];
    for (const tag of tags.length ? tags : ['']) {
      const started = Date.now();
      if (tag) await page.click(`#tags-table button[data-tag="${tag}"]`);
      await settled(page, TAG, null, tags.length ? tag : null, name);
      await page.waitForSelector('#tree .page');
      if (Date.now() - started > slowest[0]) slowest = [Date.now() - started, `${tag} (${trees[tag].length} nodes)`];
      const drawn = await page.$$eval('#tree .page', (b) => b.map((x) => x.dataset.page));
      const levels = await page.$$eval('#picture .band-text', (b) => b.length);
      // Levels drawn page by page give every node; a band sums a level up.
      if (!levels) assert.deepEqual(drawn.sort(), [...trees[tag]].sort(), `${name}: tag ${tag}`);
    }
    // Times, from the page's own figures: the tree drawn and a node's bytes shown.
    const timings = JSON.parse(await page.evaluate(() => document.body.dataset.timings));
    const started = Date.now();
    await page.click('#tree .page >> nth=0');
    await page.waitForSelector('#bytes[data-page]:not([hidden])');
    console.log(`# ${name}: ${(fs.statSync(file).size / 1024).toFixed(0)} KiB, ${tags.length} tags; ` +
      `first tree drawn in ${timings.tree.toFixed(1)} ms (the page's own figure); the slowest tag chosen, ${slowest[1]}, ` +
      `drawn in ${slowest[0]} ms; a node's bytes shown in ${Date.now() - started} ms (from the test)`);
    const findings = nativeCheck([file]).filter((f) => f.page !== undefined).slice(0, 5);
    for (const f of findings) {
      const links = page.locator(`#findings a[data-page="${f.page.toString(16)}"]`);
      if (f.tag) await page.selectOption('#tag-choice', f.tag);
      assert.ok((await links.count()) > 0, `${name}: finding ${f.finding} on page ${f.page.toString(16)} leads nowhere`);
      await links.first().click();
      await page.waitForSelector(`#bytes[data-page="${f.page.toString(16)}"]:not([hidden])`);
    }
    assert.deepEqual(errors, [], name);
    await context.close();
  }
});

// A tag of `count` keys, thirty a leaf under one interior root.
function largeCdx(count) {
  const keys = range(0, count).map((i) => [i + 1, `K${String(i).padStart(7, '0')}`]);
  return cdxBytes([{ name: 'CODE', keyLength: 10, keys, perLeaf: 30 }]);
}

test('the report\'s size foreseen by each format\'s own rule: a large .cdx, .idx or .ntx near the limit keeps its report as an .ndx does', async () => {
  const files = [writeFixture('LARGE.CDX', largeCdx(27 * 30)),
    writeFixture('LARGE.IDX', idxBytes({ name: 'CODE', keyLength: 10, perLeaf: 30,
      keys: range(0, 27 * 30).map((i) => [i + 1, `K${String(i).padStart(7, '0')}`]) }))];
  for (const name of ['X-Sharp_XSharpPublic/10kSalary.ntx', 'X-Sharp_XSharpPublic/TEST10K.CDX']) {
    const file = path.join(CORPUS, name);
    if (fs.existsSync(file)) files.push(file);
    else console.log(`# skipped ${name}: not on this machine`);
  }
  for (const file of files) {
    const name = path.basename(file);
    const expected = cli(file);
    const size = expected.bytes.length;
    assert.ok(size > 60_000, `${name}: ${size}`);
    // A byte over the limit: foreseen, and only the header held, from the start.
    {
      const { page, context, errors } = await openPage(`?report-limit=${size - 1}`);
      assert.deepEqual(await runFile(page, file), { state: 'done', status: String(expected.status) }, name);
      assert.match(await page.textContent('#report-unheld'), /; foreseen from the header at about [\d.]+ (KiB|MiB) for [\d,]+ pages with every page full/, name);
      assert.equal(await page.isVisible('#save-report'), false, name);
      const rows = await page.$$eval('#report-view .lines div', (r) => r.map((x) => x.textContent.replace(/^\d+/, '')));
      const head = expected.bytes.toString('latin1').split('\r\n');
      assert.ok(rows.length > 3, name);
      assert.deepEqual(rows, head.slice(0, rows.length), name);
      // The tree is drawn all the same.
      assert.ok((await page.$$eval('#tree .page', (b) => b.length)) > 0, name);
      assert.deepEqual(errors, [], name);
      await context.close();
    }
    // Room for twice its report: held whole.
    {
      const { page, context } = await openPage(`?report-limit=${2 * size}`);
      await runFile(page, file);
      assert.equal(await page.isVisible('#report-unheld'), false, name);
      assert.ok((await savedReport(page)).equals(expected.bytes), name);
      await context.close();
    }
  }
});
