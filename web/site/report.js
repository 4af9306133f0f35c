// The report as the worker hands it over: the exact bytes in blocks, and the
// byte offset where each line starts. Lines are decoded only when asked for.
import { decodeLine, CP437 } from './cp437.js';

// ASCII letters in either case compare equal in a search.
const FOLD = new Uint8Array(256).map((_, b) => (b >= 0x41 && b <= 0x5a ? b + 32 : b));

// The bytes a text stands for, as the report's code page 437 shows them;
// null when a character has no byte there.
const BYTE_OF = new Map([...CP437.map((glyph, b) => [glyph, b]).filter(([, b]) => b !== 0), ['\r', 13], ['\n', 10]]);
export function searchBytes(text) {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) {
    const b = BYTE_OF.get(text[i]);
    if (b === undefined) return null;
    bytes[i] = FOLD[b];
  }
  return bytes;
}

// The blocks as they arrive during a run. They are the report's one copy in
// the page: the bytes to save become a Blob only when asked for.
export class ReportBlocks {
  constructor() {
    this.blocks = [];
  }

  add(buffer) {
    this.blocks.push(buffer);
  }
}

export class Report {
  // blocks: a ReportBlocks holding all but the last block.
  // A report not held (too large for the page) holds only its header's lines:
  // `length` is what is held, `fullLength` what the tool printed.
  // Of the line starts, one in `lineEvery` is kept: the start of line
  // k * lineEvery is lineStarts[k].
  constructor(blocks, { last, blockSize, length, lineStarts, lineCount, lineEvery, held = true, fullLength = length }) {
    blocks.add(last);
    this.held = held;
    this.fullLength = fullLength;
    this.blocks = blocks.blocks.map((buffer) => new Uint8Array(buffer));
    this.blockSize = blockSize;
    this.length = length;
    this.lineStarts = new Uint32Array(lineStarts);
    this.every = lineEvery;
    this.lineCount = lineCount;
  }

  // Bytes [start, end), copied only when they straddle two blocks.
  bytes(start, end) {
    const first = Math.floor(start / this.blockSize);
    const last = Math.floor((end - 1) / this.blockSize);
    if (end <= start) return new Uint8Array(0);
    if (first === last) {
      const base = first * this.blockSize;
      return this.blocks[first].subarray(start - base, end - base);
    }
    const out = new Uint8Array(end - start);
    let at = 0;
    for (let b = first; b <= last; b++) {
      const base = b * this.blockSize;
      const from = Math.max(start, base) - base;
      const to = Math.min(end, base + this.blocks[b].length) - base;
      out.set(this.blocks[b].subarray(from, to), at);
      at += to - from;
    }
    return out;
  }

  // Where the line after the one holding byte `at` starts: past its line
  // feed, or at the report's end.
  nextLine(at) {
    for (let b = Math.floor(at / this.blockSize); b < this.blocks.length; b++) {
      const base = b * this.blockSize;
      const found = this.blocks[b].indexOf(10, Math.max(0, at - base));
      if (found >= 0) return base + found + 1;
    }
    return this.length;
  }

  lineStart(line) {
    const kept = Math.floor(line / this.every);
    let at = this.lineStarts[kept];
    for (let n = kept * this.every; n < line; n++) at = this.nextLine(at);
    return at;
  }

  lineEnd(line) {
    return line + 1 < this.lineCount ? this.nextLine(this.lineStart(line)) : this.length;
  }

  // The line's text as a DOS screen showed it, without its CR LF.
  line(line) {
    const start = this.lineStart(line);
    const end = line + 1 < this.lineCount ? this.nextLine(start) : this.length;
    const bytes = this.bytes(start, end);
    let cut = bytes.length;
    if (cut > 0 && bytes[cut - 1] === 10) cut -= 1;
    if (cut > 0 && bytes[cut - 1] === 13) cut -= 1;
    return decodeLine(bytes.subarray(0, cut));
  }

  // The line that holds byte `offset`; past what a report not held holds,
  // the end, so that no page has lines there.
  lineAt(offset) {
    if (!this.held && offset >= this.length) return this.lineCount;
    let low = 0;
    let high = Math.max(0, Math.ceil(this.lineCount / this.every) - 1);
    while (low < high) {
      const mid = (low + high + 1) >>> 1;
      if (this.lineStarts[mid] <= offset) low = mid;
      else high = mid - 1;
    }
    let line = low * this.every;
    let at = this.lineStarts[low];
    while (line + 1 < this.lineCount) {
      const next = this.nextLine(at);
      if (next > offset) break;
      at = next;
      line += 1;
    }
    return line;
  }

  byteAt(offset) {
    const block = Math.floor(offset / this.blockSize);
    return this.blocks[block][offset - block * this.blockSize];
  }

  // Whether `needle` (folded, see searchBytes) starts at `at`.
  matchesAt(needle, at) {
    if (at < 0 || at + needle.length > this.length) return false;
    for (let k = 0; k < needle.length; k++) if (FOLD[this.byteAt(at + k)] !== needle[k]) return false;
    return true;
  }

  // The offset of the first match at or after `from`, or, backwards, of the
  // last match that starts before `from`; -1 when there is none. The whole
  // report is searched, a block at a time.
  find(needle, from, forward = true) {
    if (!needle.length) return -1;
    const first = needle[0];
    const step = forward ? 1 : -1;
    let at = forward ? Math.max(0, from) : Math.min(from, this.length) - 1;
    while (at >= 0 && at < this.length) {
      const b = Math.floor(at / this.blockSize);
      const block = this.blocks[b];
      const base = b * this.blockSize;
      for (let i = at - base; i >= 0 && i < block.length; i += step) {
        if (FOLD[block[i]] === first && this.matchesAt(needle, base + i)) return base + i;
      }
      at = forward ? base + block.length : base - 1;
    }
    return -1;
  }

  // The exact bytes, for saving.
  blob() {
    return new Blob(this.blocks, { type: 'text/plain' });
  }
}

// The header fields from the report's first lines, as printed: the page's
// table shows them beside their decimal values.
const HEADER_FIELDS = [
  ['start key page ', 'Root page', 16],
  ['Total pages in file ', 'Pages in file', 16],
  ['Index key len ', 'Key length', 16],
  ['Max keys page ', 'Keys per page', 16],
  ['size key rec ', 'Entry size', 16],
  ["key name: ", 'Key expression', 0],
  ['ndx key type ', 'Key type', 16],
  ['Unique ', 'Unique', 10],
];

// An .ntx report's header lines: pages are named by their byte offsets.
const NTX_HEADER_FIELDS = [
  ['signature ', 'Signature', 16],
  ['version ', 'Version', 16],
  ['root page offset ', 'Root page', 16],
  ['free page offset ', 'Free page', 16],
  ['item size ', 'Item size', 16],
  ['key length ', 'Key length', 16],
  ['key decimals ', 'Key decimals', 16],
  ['max items per page ', 'Keys per page', 16],
  ['half page ', 'Half page', 16],
  ['key expression: ', 'Key expression', 0],
  ['FOR expression: ', 'FOR expression', 0],
  ['unique ', 'Unique', 16],
  ['descending ', 'Descending', 16],
  ['tag name: ', 'Tag name', 0],
];

// What a field means for the walk, where that is more than its number: the
// key type as the walk reads it (0 or not), and the stride it steps by,
// the record size's low 16 bits.
function meaning(name, value, format) {
  if (format === 'ntx') return ntxMeaning(name, value);
  if (name === 'Key type') return value === 0 ? 'character keys' : 'numeric keys (8-byte doubles)';
  if (name === 'Entry size') {
    const stride = value % 65536;
    return value === stride ? `the walk steps ${stride} bytes an entry`
      : `the walk steps ${stride} bytes an entry (the low 16 bits)`;
  }
  return '';
}

function ntxMeaning(name, value) {
  if (name === 'Signature') return value & 1 ? 'has a FOR condition' : '';
  if (name === 'Root page' || name === 'Free page') {
    if (name === 'Free page' && value === 0) return 'no free page';
    return value % 1024 === 0 ? `page ${value / 1024} of 1024 bytes` : 'at no page boundary';
  }
  if (name === 'Item size') return 'the key length and 8: the child page and the record number';
  return '';
}

export function headerFields(report, format = 'ndx') {
  // Of another format the header's lines are not read here: no table rather than a wrong one.
  if (format !== 'ndx' && format !== 'ntx') return [];
  const known = format === 'ntx' ? NTX_HEADER_FIELDS : HEADER_FIELDS;
  const fields = [];
  const lines = Math.min(report.lineCount, 64);
  for (let line = 0; line < lines; line++) {
    const text = report.line(line);
    if (text.startsWith('*')) break;
    for (const [label, name, base] of known) {
      if (!text.startsWith(label)) continue;
      const shown = text.slice(label.length);
      const value = base ? parseInt(shown, base) : null;
      fields.push({ label: label.trim(), name, shown, value, meaning: value === null ? '' : meaning(name, value, format) });
    }
  }
  return fields;
}
