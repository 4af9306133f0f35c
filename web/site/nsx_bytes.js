// The fields of a SIx .nsx file's 1024-byte pages, at the offsets the
// format gives, for the bytes view: the root header and its tag list, a
// tag's header, a branch page (its lower child, then each entry's child,
// record and whole key) and a leaf page (its free area, then each key's
// record number, size byte, bytes shared with the key before and its own
// stored bytes), each field with the kind of report line that prints it.
// Pages are named by their byte offsets.
import { u16, u32, valueAfter, areaEnd, linkedFields } from './tag_file_view.js';

export const NSX_PAGE_SIZE = 1024;

// The root header and its tag list, the lines in the report's head [0, headEnd).
export function nsxRootFields(bytes, report, headEnd) {
  const fields = linkedFields(report, 0, headEnd, [
    ['root', 'signature', 0, 1, 'signature '],
    ['count', 'flags', 1, 2, 'flags '],
    ['left', 'tag count', 2, 4, 'tag count '],
    ['rec', 'version', 4, 6, 'version '],
    ['right', 'free page offset', 6, 10, 'free page offset '],
    ['count', 'file size', 10, 14, 'file size '],
  ], NSX_PAGE_SIZE);
  const count = Math.min(u16(bytes, 2) ?? 0, Math.floor((NSX_PAGE_SIZE - 14) / 16));
  let line = 0;
  while (line < headEnd && report.line(line) !== 'TAG LIST') line++;
  for (let i = 0; i < count; i++) {
    const at = 14 + 16 * i;
    const lineIndex = line + 1 + i < headEnd ? line + 1 + i : undefined;
    const header = u32(bytes, at + 12);
    fields.push({ kind: 'key', name: `tag ${i} of the list: name`, start: at, end: areaEnd(bytes, at, 12), lineIndex, tag: i, header });
    fields.push({ kind: 'left', name: `tag ${i} of the list: header offset`, start: at + 12, end: at + 16, lineIndex, tag: i, header });
  }
  return fields;
}

// A tag's values, from its part of the report [first, end).
export function nsxTagValues(report, first, end) {
  const m = /^TAG '(.*)' HEADER AT OFFSET ([0-9a-f]+)$/.exec(report.line(first + 1) ?? '');
  return {
    name: m ? m[1] : '',
    header: m ? parseInt(m[2], 16) : undefined,
    root: valueAfter(report, first, end, 'root page offset '),
    keySize: valueAfter(report, first, end, 'key size '),
  };
}

// A tag's header page, its lines in the tag's part [first, end).
export function nsxTagHeaderFields(bytes, report, first, end) {
  return linkedFields(report, first, end, [
    ['root', 'signature', 0, 1, 'signature '],
    ['count', 'tag flags', 1, 2, 'tag flags '],
    ['left', 'root page offset', 2, 6, 'root page offset '],
    ['rec', 'key type', 6, 8, 'key type '],
    ['count', 'key size', 8, 10, 'key size '],
    ['right', 'unique flag', 10, 12, 'unique '],
    ['root', 'descending flag', 12, 14, 'descend '],
    ['key', 'key expression', 14, areaEnd(bytes, 14, 256), 'key expression: '],
    ['key', 'FOR expression', 270, areaEnd(bytes, 270, 256), 'FOR expression: '],
  ], NSX_PAGE_SIZE);
}

// The kinds of a page's report lines, by their starts.
export const NSX_LINE_PREFIXES = [['page flags ', 'flags'], ['record number width ', 'width'],
  ['NUM KEYS THIS PAGE ', 'count'], ['LOWER CHILD PAGE ', 'lower'], ['free area offset ', 'free'],
  ['    CHILD PAGE ', 'left'], ['    dbf rec num ', 'rec'], ['    dup count ', 'dup'], ['    coding ', 'coding'],
  ['    key: ', 'key']];

const isLeaf = (bytes) => (bytes[0] & 0x02) !== 0;

// The keys of a leaf as its bytes lay them out, up to `listed` keys or the
// first that does not fit: each key's offset, record width, size byte and
// the bytes it shares with the key before, and how it is coded.
export function nsxLeafKeys(bytes, { keySize, listed }) {
  const width = bytes[1];
  const free = Math.min(u16(bytes, 4) ?? 0, NSX_PAGE_SIZE);
  const keys = [];
  let at = 6;
  for (let e = 0; e < listed && width >= 1 && width <= 4; e++) {
    if (at + width + 1 > free) break;
    const size = bytes[at + width];
    if (size < width + 1 || at + size > free) break;
    if (size === width + 1) {
      keys.push({ at, width, size, dup: keySize, coding: 'duplicate', tail: [at + width + 1, at + width + 1] });
    } else {
      const dup = bytes[at + width + 1];
      const stored = size - width - 2;
      keys.push({ at, width, size, dup, coding: dup + stored === keySize ? 'raw' : 'rle', tail: [at + width + 2, at + size] });
    }
    at += size;
  }
  return keys;
}

// A page's fields: its head, then of the first `listed` entries (a branch)
// or keys (a leaf) their parts. `keyTexts`: each key as the report prints
// it, rebuilt from the key before, to name beside its stored bytes.
export function nsxPageFields(bytes, { keySize, listed, keyTexts = [] }) {
  const leaf = isLeaf(bytes);
  const fields = [
    { kind: 'root', name: 'page flags: bit 1 a leaf, bit 0 the root', start: 0, end: 1, line: 'flags' },
    { kind: 'rec', name: 'record number width', start: 1, end: 2, line: 'width' },
    { kind: 'count', name: 'key count', start: 2, end: 4, line: 'count' },
  ];
  if (!leaf) {
    fields.push({ kind: 'left', name: 'lower child page: keys below key 0', start: 4, end: 8, line: 'lower' });
    const stride = 8 + keySize;
    for (let e = 0; e < listed; e++) {
      const at = 8 + e * stride;
      fields.push({ kind: 'left', name: `entry ${e}: child page (keys above this one)`, start: at, end: at + 4, line: 'left', entry: e });
      fields.push({ kind: 'rec', name: `entry ${e}: record number`, start: at + 4, end: at + 8, line: 'rec', entry: e });
      fields.push({ kind: 'key', name: `entry ${e}: key`, start: at + 8, end: at + 8 + keySize, line: 'key', entry: e });
    }
  } else {
    fields.push({ kind: 'right', name: 'free area offset: the keys end here', start: 4, end: 6, line: 'free' });
    nsxLeafKeys(bytes, { keySize, listed }).forEach((k, e) => {
      fields.push({ kind: 'rec', name: `key ${e}: record number (${k.width} bytes)`, start: k.at, end: k.at + k.width, line: 'rec', entry: e });
      const rebuilt = k.coding === 'duplicate' && keyTexts[e] !== undefined ? `, the key before again: ${keyTexts[e]}` : '';
      fields.push({ kind: 'count', name: `key ${e}: size byte ${k.size} (itself, the record and the rest): ${k.coding}${rebuilt}`,
        start: k.at + k.width, end: k.at + k.width + 1, line: 'coding', entry: e });
      if (k.coding !== 'duplicate') {
        fields.push({ kind: 'left', name: `key ${e}: ${k.dup} bytes shared with the key before`,
          start: k.at + k.width + 1, end: k.at + k.width + 2, line: 'dup', entry: e });
      }
      const text = keyTexts[e] === undefined ? '' : `, rebuilt: ${keyTexts[e]}`;
      fields.push({ kind: 'key', name: `key ${e}: ${k.tail[1] - k.tail[0]} stored bytes, ${k.coding}${text}`,
        start: k.tail[0], end: k.tail[1], line: 'key', entry: e });
    });
  }
  return fields.map((f) => ({ ...f, start: Math.min(f.start, NSX_PAGE_SIZE), end: Math.min(f.end, NSX_PAGE_SIZE) }))
    .filter((f) => f.end > f.start);
}

// How many entries of a page its bytes hold, for a page the walk did not print.
export function nsxListed(bytes, keySize) {
  const count = u16(bytes, 2) ?? 0;
  if (isLeaf(bytes)) return Math.min(count, 509);
  return Math.min(count, Math.max(0, Math.floor((NSX_PAGE_SIZE - 8) / (8 + keySize))));
}
