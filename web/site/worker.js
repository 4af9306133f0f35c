// A classic worker script (a module worker does not start from a Blob URL
// in a page opened from disk).
// Runs the tool on one index, away from the page so that a large file never
// freezes it. The report comes out of the module in chunks; they are kept as
// they are, in large blocks, with the offset where every 32nd line starts, and
// handed to the page without a copy when the run ends.

// Beyond these the page could not hold the report, or its lines, without
// risking the tab: an index too large is refused, a report foreseen too
// large is not held, and one that outgrows the limit all the same stops the
// run with a message. The page holds
// up to 3 bytes for each byte of report (the blocks, the line starts, and
// once saved the Blob), so the report's limit follows the memory the device
// reports, where it does: 128 MiB of report per GiB, never less than the
// 384 MiB that the report of a 64 MiB index needs, and never more than 1 GiB.
const MiB = 1024 * 1024;
const INDEX_LIMIT = 512 * MiB;
// The module's memory is 32-bit: a table is read into it whole, beside the
// index, so past this the index is checked alone (the size handed to the
// module could not even say 4 GiB or more).
const TABLE_LIMIT = 1024 * MiB;
const REPORT_LIMIT = Math.round(Math.min(1024 * MiB,
  Math.max(384 * MiB, (self.navigator?.deviceMemory ?? 8) * 128 * MiB)));
const BLOCK_SIZE = 16 * 1024 * 1024;
// One line start kept in so many: the rest are found from the nearest kept
// one by looking for line feeds, a few hundred bytes at most.
const LINE_EVERY = 32;

class TooLarge extends Error {
  constructor(what, limit) {
    super(what);
    this.limit = limit;
  }
}

// The report's size foreseen from the header before running: the walk visits
// no more pages than the file stores, each at most as full as the header
// allows, so the report of a file whose pages are full is foreseen whole. The
// bytes of each line are the report's own, page numbers taken at the width
// of the largest.
function foreseenReport(header, fileSize) {
  const view = new DataView(header.buffer, header.byteOffset, 512);
  const maxKeys = view.getUint16(14, true);
  const keyType = view.getUint16(16, true);
  const stride = view.getUint32(18, true) % 65536;
  const pages = Math.max(0, Math.floor(fileSize / 512) - 1);
  const keys = Math.min(maxKeys, 126, stride > 0 ? Math.floor(504 / stride) : 126);
  const digits = Math.max(1, pages.toString(16).length);
  const entry = (4 + 10 + digits + 2) + (4 + 12 + digits + 2) + (4 + 5 + (keyType ? 13 : 10) + 2) + 2;
  const head = 46 + (9 + digits + 2) + (23 + 2 + 4) + (2 + 4 + 11 + digits + 2) + 4;
  return { pages, bytes: Math.round(pages * (head + keys * entry)) };
}

// A number as the report prints it in hex: digits of the largest it can be.
const hexDigits = (n) => Math.max(1, Math.floor(n).toString(16).length);

// A Clipper .ntx: pages of 1024 bytes, each at most as full as the header's
// most items, each item with its child, record, key and number lines, the
// slot table of as many slots and one, the right child after them.
function foreseenNtx(bytes, fileSize) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, Math.min(bytes.length, 1024));
  const keyLength = Math.min(256, view.getUint16(14, true));
  const maxItems = Math.min(view.getUint16(18, true), 1020);
  const pages = Math.max(0, Math.floor(fileSize / 1024) - 1);
  const d = hexDigits(fileSize);
  const item = (15 + d + 2) + (16 + 8 + 2) + (10 + keyLength + 1 + 2) + (12 + keyLength + 2 + 2) + 2;
  const head = 46 + (15 + d + 2) + (19 + 4 + 2) + (10 + (maxItems + 1) * 5 + 4) + (21 + d + 2 + 4);
  return { pages, bytes: Math.round(1200 + pages * (head + maxItems * item)) };
}

// A FoxPro index: nodes of 512 bytes, each as full as its own key count
// says, no more than a node of its kind holds (a leaf: as many entries as
// its entry table's width fits; an interior node: as many keys of the
// longest key length as fit); each entry's lines as wide as its longest
// key prints them (text, or hex with its number), and a header's lines for
// each tag. A compound file's tags are read from its directory's root leaf.
function foreseenCdx(bytes, fileSize) {
  const u16 = (at) => (at + 2 <= bytes.length ? bytes[at] | (bytes[at + 1] << 8) : 0);
  const u32 = (at) => (at + 4 <= bytes.length ? (u16(at) + u16(at + 2) * 65536) : 0);
  const classic = (bytes[14] & 0x20) === 0;
  const headers = [0];
  if (!classic && (bytes[14] & 0x40) !== 0) {
    // The directory's root leaf: each entry's record is a tag's header.
    const root = u32(0);
    const count = Math.min(u16(root + 2), 488);
    const size = bytes[root + 23] || 1;
    const recordBits = bytes[root + 20];
    for (let i = 0; i < count && size <= 6 && root + 24 + (i + 1) * size <= bytes.length; i++) {
      let value = 0;
      for (let b = size - 1; b >= 0; b--) value = value * 256 + bytes[root + 24 + i * size + b];
      headers.push(value % 2 ** Math.min(recordBits, 32));
    }
  }
  const keyLengths = headers.map((h) => Math.min(u16(h + 12), 500));
  const keyLength = Math.max(1, ...keyLengths);
  const d = hexDigits(fileSize);
  // Keys of 8 or 9 bytes may be numbers, printed in hex with their value; others are text.
  const keyLines = Math.max(...keyLengths.map((k) => (k === 8 || k === 9
    ? Math.max(10 + k + 1 + 2, (13 + 2 * k + 2) + (12 + 14 + 2)) : 10 + k + 1 + 2)));
  const nodeHead = 46 + (15 + d + 2) + (11 + 4 + 2 + 9 + 2) + (19 + 4 + 2) + (13 + 8 + 2) + (14 + 8 + 2) + 2;
  const leafHead = (11 + 4 + 2) + (12 + 8 + 2) + 6 * (15 + 2 + 2) + 2;
  const leafEntry = (22 + 8 + 2) + (15 + 2 + 2) + (13 + 2 + 2) + keyLines + 2;
  const interiorEntry = keyLines + (16 + 8 + 2) + (15 + d + 2) + 2;
  const interiorRoom = Math.floor(500 / (keyLength + (classic ? 4 : 8)));
  const step = 512;
  const first = classic ? 512 : 1024;
  let total = 0;
  let pages = 0;
  for (let at = first; at + step <= fileSize; at += step) {
    pages += 1;
    const count = u16(at + 2);
    const leaf = (bytes[at] & 2) !== 0;
    if (leaf && !classic) {
      const size = bytes[at + 23];
      total += nodeHead + leafHead + Math.min(count, Math.floor(488 / Math.max(1, size))) * leafEntry;
    } else {
      total += nodeHead + Math.min(count, interiorRoom) * interiorEntry;
    }
  }
  // The file's header and each tag's: their lines, with the pool's expressions.
  total += headers.length * (46 + 5 + 10 + 19 + d + 2 + 9 * 30 + 2 * (21 + 512));
  return { pages, bytes: Math.round(total) };
}

// The report of pages of `size` bytes from `first`: each page's head, and
// as many entries as its own count says, no more than `room(page)` holds,
// each `entry` bytes wide.
function foreseenPages(bytes, fileSize, { first, size, head, room, count, entry }) {
  let total = 0;
  let pages = 0;
  for (let at = first; at + size <= fileSize; at += size) {
    pages += 1;
    total += head + Math.min(count(at), room(at)) * entry(at);
  }
  return { pages, total };
}

// SIx's .nsx: pages of 1024 bytes; a branch's entries of the key in full,
// a leaf's of two bytes at the least; keys as text, or of another key type
// in hex with their number or date.
function foreseenNsx(bytes, fileSize) {
  const u16 = (at) => (at + 2 <= bytes.length ? bytes[at] | (bytes[at + 1] << 8) : 0);
  const u32 = (at) => u16(at) + u16(at + 2) * 65536;
  const tags = [];
  for (let i = 0; i < Math.min(u16(2), 63); i++) tags.push(u32(14 + 16 * i + 12));
  const keys = tags.map((h) => ({ length: Math.min(u16(h + 8), 256), text: u16(h + 6) === 0x0400 }));
  const keyLength = Math.max(1, ...keys.map((k) => k.length));
  const keyLines = Math.max(10 + keyLength + 1 + 2, ...keys.map((k) => (k.text ? 0 : 9 + 2 * k.length + 2 + 48)));
  const d = hexDigits(fileSize);
  const { pages, total } = foreseenPages(bytes, fileSize, {
    first: 1024, size: 1024,
    head: 46 + (15 + d + 2) + 32 + 24 + 25 + (18 + d + 4) + 2,
    count: (at) => u16(at + 2),
    room: (at) => ((bytes[at] & 2) !== 0 ? 509 : Math.floor(1016 / (8 + keyLength))),
    entry: () => (15 + d + 2) + (16 + 8 + 2) + (14 + 2 + 2) + 21 + keyLines + 2,
  });
  return { pages, bytes: Math.round(total + 1024 + tags.length * (46 + 12 + 22 + d + 2 + 10 * 30 + 2 * 270)) };
}

// dBASE IV's .mdx: blocks of the header's size, each of as many items as
// the shortest item fits; keys as text, or in hex with their number or date.
function foreseenMdx(bytes, fileSize) {
  const u16 = (at) => (at + 2 <= bytes.length ? bytes[at] | (bytes[at + 1] << 8) : 0);
  const u32 = (at) => u16(at) + u16(at + 2) * 65536;
  const block = Math.max(512, u16(22) || 1024);
  const tags = [];
  for (let i = 0; i < Math.min(u16(28), 48); i++) {
    const entry = 544 + 32 * i;
    const header = u32(entry) * 512;
    tags.push({ length: Math.min(u16(header + 12), 256), item: u16(header + 18), text: bytes[entry + 20] === 0x43 });
  }
  const keyLength = Math.max(1, ...tags.map((t) => t.length));
  const item = Math.max(5, Math.min(...tags.map((t) => t.item || 5), block));
  const keyLines = Math.max(10 + keyLength + 1 + 2 + 2, ...tags.map((t) => (t.text ? 0 : 15 + 2 * t.length + 2 + 76)));
  const d = hexDigits(fileSize / 512);
  const { pages, total } = foreseenPages(bytes, fileSize, {
    first: block, size: block,
    head: 46 + (14 + d + 2) + (20 + 8 + 2) + (16 + 8 + 4) + (21 + d + 6) + 2,
    count: (at) => u32(at),
    room: () => Math.floor((block - 8) / item),
    entry: () => Math.max(16 + 8 + 2, 15 + d + 2) + keyLines + 2,
  });
  return { pages, bytes: Math.round(total + 1024 + tags.length * (130 + 46 + 20 * 30 + 256)) };
}

const FORESEEN = { ndx: (bytes, fileSize) => foreseenReport(bytes.subarray(0, 512), fileSize), ntx: foreseenNtx,
  cdx: foreseenCdx, idx: foreseenCdx, nsx: foreseenNsx, mdx: foreseenMdx };

// The report in blocks, all full but the last, each sent to the page as soon
// as it fills (the page files it away while the run goes on), and its line
// starts. A report foreseen too large to hold is not held: only its first
// HEAD_HELD bytes are kept, for the header's lines, and the rest is counted.
const HEAD_HELD = 64 * 1024;
class ReportStore {
  constructor(limit, held = true) {
    this.limit = limit;
    this.held = held;
    this.block = new Uint8Array(BLOCK_SIZE);
    this.fill = 0;
    this.length = 0;
    // Of a report held, the start of every LINE_EVERY-th line is kept (the
    // page finds the others from it); of the head alone, every line's.
    this.every = held ? LINE_EVERY : 1;
    this.lineStarts = new Uint32Array(1 << 16);
    this.kept = 1;
    this.lineCount = 1; // line 0 starts at byte 0
    this.lastStart = 0;
  }

  append(bytes, lineStarts) {
    if (!this.held) {
      this.keepHead(bytes, lineStarts);
      return;
    }
    if (this.length + bytes.length > this.limit) {
      this.dropToHead();
      this.keepHead(bytes, lineStarts);
      return;
    }
    if (this.length < HEAD_HELD) this.copyHead(bytes, lineStarts);
    this.addLines(lineStarts);
    let at = 0;
    while (at < bytes.length) {
      const part = Math.min(bytes.length - at, BLOCK_SIZE - this.fill);
      this.block.set(bytes.subarray(at, at + part), this.fill);
      this.fill += part;
      at += part;
      if (this.fill === BLOCK_SIZE) {
        postMessage({ type: 'block', block: this.block.buffer }, [this.block.buffer]);
        this.block = new Uint8Array(BLOCK_SIZE);
        this.fill = 0;
      }
    }
    this.length += bytes.length;
  }

  // While held, the head's bytes and every line start in it are kept aside
  // as well (64 KiB), for a report that outgrows the limit after all.
  copyHead(bytes, lineStarts) {
    this.head ||= { bytes: new Uint8Array(HEAD_HELD), fill: 0, starts: [0] };
    const head = this.head;
    const part = Math.min(bytes.length, HEAD_HELD - head.fill);
    head.bytes.set(bytes.subarray(0, part), head.fill);
    head.fill += part;
    for (const start of lineStarts) if (start < head.fill) head.starts.push(start);
  }

  // The report grew past the limit though not foreseen to: the page drops the
  // blocks it was sent, and the store holds the head alone from here on.
  dropToHead() {
    postMessage({ type: 'drop' });
    const head = this.head || { bytes: new Uint8Array(HEAD_HELD), fill: 0, starts: [0] };
    this.head = null;
    this.held = false;
    this.every = 1;
    this.block = new Uint8Array(BLOCK_SIZE);
    this.block.set(head.bytes.subarray(0, head.fill));
    this.fill = head.fill;
    const starts = head.starts.filter((start) => start < head.fill);
    this.lineStarts = Uint32Array.from(starts.length ? starts : [0]);
    this.kept = this.lineStarts.length;
    this.lineCount = this.kept;
    this.lastStart = this.lineStarts[this.kept - 1];
    this.outgrew = true;
  }

  keepHead(bytes, lineStarts) {
    const part = Math.max(0, Math.min(bytes.length, HEAD_HELD - this.fill));
    if (part > 0) {
      this.block.set(bytes.subarray(0, part), this.fill);
      this.fill += part;
      let lines = 0;
      while (lines < lineStarts.length && lineStarts[lines] < this.fill) lines++;
      this.addLines(lineStarts.subarray(0, lines));
    }
    this.length += bytes.length;
  }

  addLines(starts) {
    if (!starts.length) return;
    const every = this.every;
    const first = (every - (this.lineCount % every)) % every;
    const adding = first < starts.length ? Math.floor((starts.length - 1 - first) / every) + 1 : 0;
    let size = this.lineStarts.length;
    while (this.kept + adding > size) size *= 2;
    if (size !== this.lineStarts.length) {
      const grown = new Uint32Array(size);
      grown.set(this.lineStarts.subarray(0, this.kept));
      this.lineStarts = grown;
    }
    for (let i = first; i < starts.length; i += every) this.lineStarts[this.kept++] = starts[i];
    this.lineCount += starts.length;
    this.lastStart = starts[starts.length - 1];
  }

  // The last block and the line starts, trimmed to what they hold, ready to
  // transfer. A report not held keeps its lines before `headEnd` (where the
  // first page's part starts), so that no page's part is held in half.
  finish(headEnd) {
    const held = this.held ? this.length : Math.min(this.fill, headEnd);
    let lines = this.lineCount;
    // The head keeps every line's start: those past what it holds go.
    while (!this.held && lines > 1 && this.lineStarts[lines - 1] >= held) lines -= 1;
    const last = this.block.slice(0, this.held ? this.fill : held).buffer;
    this.block = null;
    // A report ends with a line feed: no line starts at its very end.
    const lastStart = this.held ? this.lastStart : this.lineStarts[lines - 1];
    if (lines > 1 && lastStart === held) lines -= 1;
    if (held === 0) lines = 0;
    return {
      last,
      blockSize: BLOCK_SIZE,
      length: held,
      fullLength: this.length,
      held: this.held,
      outgrew: Boolean(this.outgrew),
      lineCount: lines,
      lineEvery: this.every,
      lineStarts: this.lineStarts.slice(0, Math.ceil(lines / this.every) || 1).buffer,
    };
  }
}

// The module's bytes: fetched beside this script on a served site, or
// carried in this script itself (as base64) in the one-file page, which a
// browser opens from disk, where nothing can be fetched.
function wasmBytes() {
  if (typeof KEYRAKE_WASM_BASE64 === 'string') {
    // eslint-disable-next-line no-undef
    return Promise.resolve(Uint8Array.from(atob(KEYRAKE_WASM_BASE64), (c) => c.charCodeAt(0)));
  }
  return fetch(new URL('keyrake.wasm', self.location.href)).then((response) => {
    if (!response.ok) throw new Error(`keyrake.wasm: ${response.status}`);
    return response.arrayBuffer();
  });
}

let modulePromise = null;
function wasmModule() {
  if (!modulePromise) modulePromise = wasmBytes().then((bytes) => WebAssembly.compile(bytes));
  return modulePromise;
}

// The recorded pages, one row of PAGE_FIELDS numbers per page.
const PAGE_FIELDS = 4; // page number, depth, key count, report offset

// Why a walk stops, in the module's order, for each format it draws.
const STOP_REASONS = {
  ndx: ['page-unreadable', 'too-many-keys', 'key-past-end', 'right-page-past-end',
    'child-on-path', 'too-deep', 'too-many-visits', 'no-memory'],
  ntx: ['page-unreadable', 'too-many-items', 'item-past-end', 'child-not-a-page',
    'child-on-path', 'too-deep', 'too-many-visits', 'no-memory'],
  cdx: ['page-unreadable', 'too-many-entries', 'leaf-undecodable', 'child-not-a-node',
    'child-on-path', 'too-deep', 'too-many-visits', 'no-memory'],
  mdx: ['page-unreadable', 'too-many-block-keys', 'block-item-past-end', 'child-not-a-block',
    'child-on-path', 'too-deep', 'too-many-visits', 'no-memory'],
  nsx: ['page-unreadable', 'branch-past-end', 'leaf-key-fault', 'keys-short-of-free-area', 'child-not-an-nsx-page',
    'child-on-path', 'too-deep', 'too-many-visits', 'no-memory'],
};
STOP_REASONS.idx = STOP_REASONS.cdx;

// Of a file of many trees, each page's tree and the end of its part of the
// report; each tag's header, report offset and name, in report order; and
// every stop, each with the tree it came in, in walk order.
function treesOf(wasm, memory, format) {
  const count = wasm.keyrake_page_tree_count();
  const stopRows = new Float64Array(memory.buffer, wasm.keyrake_stops(), wasm.keyrake_stop_count() * 9);
  const stops = [];
  for (let at = 0; at + 9 <= stopRows.length; at += 9) {
    stops.push({ ...stopOf(stopRows.subarray(at, at + 8), format), tree: stopRows[at + 8] });
  }
  if (!count && !stops.length) return null;
  const rows = new Float64Array(memory.buffer, wasm.keyrake_page_trees(), count * 2).slice();
  const tagCount = wasm.keyrake_tag_count();
  const tagRows = tagCount ? new Float64Array(memory.buffer, wasm.keyrake_tags(), tagCount * 2) : [];
  const names = new Uint8Array(memory.buffer, wasm.keyrake_tag_names(), wasm.keyrake_tag_names_size());
  // Tag names are the directory's bytes: one character a byte.
  const nameList = String.fromCharCode(...names).split('\n');
  const tags = [];
  for (let k = 0; k < tagCount; k++) tags.push({ name: nameList[k], header: tagRows[2 * k], offset: tagRows[2 * k + 1] });
  return { rows: rows.buffer, tags, stops };
}

// A stop's row of 8 numbers as the page takes it.
function stopOf(row, format) {
  const [stopped, page, drawn, child, offset, reason, value, limit] = row;
  return stopped ? {
    page, drawn: drawn === 1, child: child >= 0 ? child : undefined, offset,
    reason: (STOP_REASONS[format] || [])[reason], value, limit, format,
  } : null;
}

// The limits can be lowered (never raised), for trying the page's message.
// The findings kept to show, of each kind; the rest are counted.
const FINDINGS_KEPT = 2000;

// The kinds that are notes, not damage, as keyrake-check counts them.
const NOTE_KINDS = new Set(['unreached_pages', 'total_pages', 'expression_not_evaluated', 'entry_size', 'max_keys',
  'collation', 'half_page', 'order_not_checked', 'tag_threads_absent', 'file_size']);

// keyrake-check's --json lines: the findings, of each kind the first
// FINDINGS_KEPT, the count of every kind, and the summary. Each finding
// kept takes its words from the module's own lines beside them (`words`:
// the keys as keyrake-check's text line quotes them, and that line).
function readCheck(status, lines, trouble, wordLines = []) {
  const words = new Map();
  for (const line of wordLines.join('').split('\n')) {
    if (!line) continue;
    const object = JSON.parse(line);
    words.set(object.n, object);
  }
  const findings = [];
  const counts = {};
  // Of a file of many tags, the same by tag: damage and notes, and each
  // kind's count ('' for the file's own findings, of no tag).
  const byTag = {};
  let summary = null;
  let n = 0;
  for (const line of lines.join('').split('\n')) {
    if (!line) continue;
    const object = JSON.parse(line);
    if (object.summary) {
      summary = object.summary;
      continue;
    }
    const kind = object.finding;
    counts[kind] = (counts[kind] || 0) + 1;
    const tag = (byTag[object.tag ?? ''] ||= { counts: {}, damage: 0, notes: 0 });
    tag.counts[kind] = (tag.counts[kind] || 0) + 1;
    tag[NOTE_KINDS.has(kind) ? 'notes' : 'damage'] += 1;
    if (words.has(n)) object.words = words.get(n);
    n += 1;
    if (counts[kind] <= FINDINGS_KEPT) findings.push(object);
  }
  return { status, findings, counts, byTag, summary, trouble: trouble.join('') };
}

// Into the module's memory, piece by piece, at `pointer`.
async function readInto(file, memory, pointer) {
  const reader = file.stream().getReader();
  let filled = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (filled + value.length > file.size) throw new Error('the file grew while it was read');
    new Uint8Array(memory.buffer, pointer + filled, value.length).set(value);
    filled += value.length;
  }
  if (filled !== file.size) throw new Error('the file shrank while it was read');
}

function writeName(memory, pointer, name) {
  const bytes = new TextEncoder().encode(name).subarray(0, 1024);
  new Uint8Array(memory.buffer, pointer, bytes.length).set(bytes);
  return bytes.length;
}

async function run(file, table, limits = {}) {
  const indexLimit = Math.min(INDEX_LIMIT, limits.index ?? INDEX_LIMIT);
  if (file.size > indexLimit) throw new TooLarge('index', indexLimit);
  const module = await wasmModule();
  const timings = { start: performance.now() };
  const reportLimit = Math.min(REPORT_LIMIT, limits.report ?? REPORT_LIMIT);
  // The store, once the report's size is foreseen.
  let store = null;
  const totalPages = Math.max(1, Math.floor(file.size / 512));
  let memory = null;
  const checkOut = [];
  const checkTrouble = [];
  const checkWords = [];
  const imports = {
    keyrake: {
      report_bytes(pointer, size, lineStarts, lines) {
        const t0 = performance.now();
        store.append(new Uint8Array(memory.buffer, pointer, size),
          new Uint32Array(memory.buffer, lineStarts, lines));
        timings.append = (timings.append || 0) + performance.now() - t0;
        postMessage({ type: 'progress', read: -1, pages: totalPages, report: store.length });
      },
      pages_read(count) {
        postMessage({ type: 'progress', read: count, pages: totalPages, report: store.length });
      },
      check_bytes(stream, pointer, size) {
        const text = new TextDecoder().decode(new Uint8Array(memory.buffer, pointer, size));
        if (stream === 1) checkOut.push(text);
        else if (stream === 3) checkWords.push(text);
        else checkTrouble.push(text);
      },
    },
  };
  const instance = await WebAssembly.instantiate(module, imports);
  const wasm = instance.exports;
  memory = wasm.memory;
  wasm._initialize();

  // Straight from the file into the module's memory, piece by piece: the
  // index is never held twice.
  const pointer = wasm.keyrake_index_buffer(file.size);
  if (pointer === 0) throw new TooLarge('index');
  await readInto(file, memory, pointer);

  // The name as the command line would pass it; the report shows it only
  // when the header cannot be read.
  const nameSize = writeName(memory, wasm.keyrake_name_buffer(), file.name);
  // The format as the tools choose it, by the name.
  const formatAt = wasm.keyrake_format(nameSize);
  const formatBytes = new Uint8Array(memory.buffer, formatAt, 17);
  const format = new TextDecoder().decode(formatBytes.subarray(0, formatBytes.indexOf(0)));
  // A report foreseen too large is not held; the tree and the check still are.
  // Each format foresees by its own rule, from its header and its pages.
  let foreseen = null;
  if (FORESEEN[format] && file.size >= 512) {
    foreseen = FORESEEN[format](new Uint8Array(memory.buffer, pointer, file.size), file.size);
    if (foreseen.bytes <= reportLimit) foreseen = null;
    else Object.assign(foreseen, { limit: reportLimit });
  }
  store = new ReportStore(reportLimit, !foreseen);
  timings.read = performance.now();
  const status = wasm.keyrake_run(nameSize);
  timings.run = performance.now();
  const pageRows = new Float64Array(memory.buffer, wasm.keyrake_pages(),
    wasm.keyrake_page_count() * PAGE_FIELDS).slice();
  const report = store.finish(pageRows.length ? pageRows[3] : Infinity);
  const transfer = [report.last, report.lineStarts];
  const pages = pageRows.buffer;
  const stop = stopOf(new Float64Array(memory.buffer, wasm.keyrake_stop(), 8), format);
  const trees = treesOf(wasm, memory, format);
  if (trees) transfer.push(trees.rows);
  timings.pages = performance.now();
  transfer.push(pages);
  // The check, on the same index, with the table when there is one.
  let tableNameSize = 0;
  let tableRefused = null;
  if (table) {
    const tableLimit = Math.min(TABLE_LIMIT, limits.table ?? TABLE_LIMIT);
    const tablePointer = table.size <= tableLimit ? wasm.keyrake_table_buffer(table.size) : 0;
    if (tablePointer === 0) {
      tableRefused = { size: table.size, limit: tableLimit };
    } else {
      await readInto(table, memory, tablePointer);
      tableNameSize = writeName(memory, wasm.keyrake_table_name_buffer(), table.name);
    }
  }
  postMessage({ type: 'phase', phase: 'check', table: tableNameSize ? table.name : '' });
  const checkStatus = wasm.keyrake_check(nameSize, tableNameSize);
  const check = readCheck(checkStatus, checkOut, checkTrouble, checkWords);
  timings.check = performance.now();
  postMessage({ type: 'done', status, name: file.name, format, report, pages, trees, stop, check, timings, foreseen, tableRefused },
    transfer);
}

// Compiled as soon as the worker starts, before any file arrives.
wasmModule().catch(() => {});

onmessage = async (event) => {
  try {
    await run(event.data.file, event.data.table, event.data.limits);
  } catch (error) {
    const tooLarge = error instanceof TooLarge || error instanceof RangeError ||
      (error instanceof WebAssembly.RuntimeError);
    postMessage({
      type: 'failed',
      tooLarge,
      what: error instanceof TooLarge ? error.message : '',
      limit: error instanceof TooLarge ? error.limit : 0,
      message: String(error && error.message ? error.message : error),
    });
  }
};
