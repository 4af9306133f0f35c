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
import { launch, serve } from './harness.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const SITE = path.join(ROOT, 'build/wasm/web');
const TOOL = path.join(ROOT, 'build/default/keyrake');
const WRITE_GALLERY = path.join(ROOT, 'build/default/keyrake_write_gallery');
const SHOTS = path.join(ROOT, 'build/web-tests');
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

let browser;
let server;
let origin;
let fixtures;
const outside = []; // requests to anything but the page's own server

before(async () => {
  for (const needed of [path.join(SITE, 'index.html'), TOOL, WRITE_GALLERY]) {
    assert.ok(fs.existsSync(needed), `${needed} is missing: build the wasm and default presets`);
  }
  fixtures = fs.mkdtempSync(path.join(os.tmpdir(), 'keyrake-web-'));
  execFileSync(WRITE_GALLERY, [fixtures, String(LARGE_MIB)]);
  for (const name of ['ORDERS.NDX', 'NAMES.NDX']) {
    fs.copyFileSync(path.join(ROOT, 'examples', name), path.join(fixtures, name));
  }
  // Headers too short to read, built here.
  fs.writeFileSync(path.join(fixtures, 'empty.ndx'), Buffer.alloc(0));
  fs.writeFileSync(path.join(fixtures, 'short header.ndx'), Buffer.alloc(300, 0x41));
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

async function openPage(viewport = { width: 1280, height: 900 }, query = '') {
  const context = await browser.newContext({ acceptDownloads: true, viewport });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  const watch = (request) => {
    const url = request.url();
    if (!url.startsWith(origin) && !url.startsWith('blob:') && !url.startsWith('data:')) outside.push(url);
  };
  context.on('request', watch);
  await page.goto(`${origin}/${query}`);
  return { page, context, errors };
}

async function runFile(page, file) {
  await page.setInputFiles('#index-file', file);
  await page.waitForFunction(() => ['done', 'failed'].includes(document.body.dataset.state),
    null, { timeout: 120_000 });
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
  const names = fs.readdirSync(fixtures).filter((name) => name !== 'large.ndx').sort();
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
    const levels = await drawnLevels(page, '#tree [data-page]:not(.unread)');
    assert.deepEqual(levels, levelsOfReport(expected.bytes), `${name}: pages per level`);
    assert.deepEqual(errors, [], name);
    await context.close();
  }
});

test('the examples: levels, fill and hover', async () => {
  const { page, context } = await openPage();
  await runFile(page, path.join(fixtures, 'ORDERS.NDX'));
  const levels = await drawnLevels(page);
  assert.deepEqual(levels.map((l) => l.length), [1, 3, 15]);
  assert.deepEqual(levels.slice(0, 2), [['13'], ['10', '11', '12']]);
  assert.equal(await page.$$eval('#tree .stop', (b) => b.length), 0);
  await page.hover('#tree [data-page="13"]');
  const tip = await page.textContent('#picture .tip');
  assert.match(tip, /first key: 6\.807600e\+002/);
  assert.match(tip, /last key: +1\.050520e\+003/);
  // Clicking a page shows its part of the report.
  await page.click('#tree [data-page="11"]');
  const marked = await page.$$eval('#report-view .marked', (rows) => rows.map((r) => r.textContent));
  assert.equal(marked[1], 'PAGE NUM 11');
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

test('damage: the page where the walk stopped is red, with its message', async () => {
  const { page, context } = await openPage();
  const cases = [
    ['right-pointer-past-end.ndx', '1', /right page runs past the end of the page/],
    ['self-loop.ndx', '1', /child page 1 is already on the path from the root/],
    ['root-past-end.ndx', 'ffffffff', /reading page number ffffffff/],
    ['deep-chain.ndx', '40', /child page 41 lies deeper than 64 levels/],
  ];
  for (const [name, stopPage, text] of cases) {
    await runFile(page, path.join(fixtures, name));
    const red = await page.$$eval('#tree .stop', (b) => b.map((x) => x.dataset.page));
    assert.deepEqual(red, [stopPage], `${name}: red page`);
    assert.match(await page.textContent('#stop-note'), text, name);
  }
  // The page named twice is marked.
  await runFile(page, path.join(fixtures, 'self-loop.ndx'));
  assert.deepEqual(await page.$$eval('#tree .repeat', (b) => b.map((x) => x.dataset.page)), ['1']);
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
  await page.focus('#report-view');
  await page.keyboard.press('End');
  assert.match((await rows()).at(-1), /^Courtesy of /);
  await page.keyboard.press('Home');
  assert.equal((await rows())[0], 'start key page ' + wanted[0][0]);
  // The last page of level 1, whose part lies far down the report.
  const last = wanted[1].at(-1);
  await page.click(`#tree [data-page="${last}"]`);
  assert.equal((await page.$$eval('#report-view .marked', (r) => r.map((x) => x.textContent)))[1],
    `PAGE NUM ${last}`);
  assert.deepEqual(errors, []);
  await context.close();
});

test('past what the page can hold: a message, and the page still works', async () => {
  // The limits lowered to a few kilobytes stand in for an index and a report
  // of gigabytes.
  for (const [query, text] of [['?report-limit=4000', /report of this index is larger/],
    ['?index-limit=4000', /index is larger than this page can read/]]) {
    const { page, context, errors } = await openPage(undefined, query);
    const outcome = await runFile(page, path.join(fixtures, 'ORDERS.NDX'));
    assert.equal(outcome.state, 'failed');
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

test('screenshots at desktop and phone width', async () => {
  for (const [name, viewport] of [['desktop', { width: 1280, height: 900 }], ['phone', { width: 390, height: 844 }]]) {
    const { page, context } = await openPage(viewport);
    await runFile(page, path.join(fixtures, 'ORDERS.NDX'));
    const file = path.join(SHOTS, `${name}.png`);
    const png = await page.screenshot({ path: file, fullPage: true });
    assert.ok(await colourCount(page, png) > 20, `${name} screenshot looks blank`);
    // Nothing sticks out sideways on a narrow screen.
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `${name}: the page is ${overflow}px wider than the screen`);
    await context.close();
  }
  const { page, context } = await openPage();
  await runFile(page, path.join(fixtures, 'self-loop.ndx'));
  await page.screenshot({ path: path.join(SHOTS, 'damaged.png'), fullPage: true });
  await context.close();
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
  assert.equal(await page.evaluate(() => document.activeElement.id), 'index-file');
  await runFile(page, path.join(fixtures, 'ORDERS.NDX'));
  await page.focus('#tree [tabindex="0"]');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.page), '10');
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.page), '11');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'report-view');
  await page.keyboard.press('End');
  const last = await page.$$eval('#report-view .lines div', (rows) => rows.at(-1).textContent);
  assert.match(last, /^Courtesy of /);
  await context.close();
});
