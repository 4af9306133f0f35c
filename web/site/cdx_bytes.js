// The fields of a FoxPro index's pages, at the offsets the format gives, for
// the bytes view: a compact .cdx/.dcx/.idx's 1024-byte file or tag header
// (its fields, the options bit by bit, the expressions in the pool) and its
// 512-byte nodes (attributes, key count, siblings; an interior node's
// entries, key, record and child, big-endian; a leaf's head, its entry
// table entry by entry and the key bytes packed from the node's end, each
// with the key it rebuilds), and the non-compact .idx's 512-byte header and
// nodes. Each field names the kind of report line that prints it. Nodes are
// named by their byte offsets, as keyrake names them.
import { CP437 } from './cp437.js';
import { hexDec } from './stop_words.js';

export const CDX_NODE_SIZE = 512;
export const CDX_HEADER_SIZE = 1024;
// A compound file's directory: tag names, ten bytes, blank-filled.
const TAG_NAME_LENGTH = 10;

const u16 = (bytes, at) => (at + 2 <= bytes.length ? bytes[at] | (bytes[at + 1] << 8) : null);
const u32be = (bytes, at) => (at + 4 <= bytes.length
  ? bytes[at] * 2 ** 24 + ((bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) : null);
const hex = (n) => n.toString(16);

// The options byte, bit by bit, as the report's words name them.
export const OPTION_BITS = [[0x01, 'unique'], [0x02, 'nullable'], [0x04, 'candidate'], [0x08, 'FOR'],
  [0x10, 'bit 10'], [0x20, 'compact'], [0x40, 'compound'], [0x80, 'structure']];

export function optionsInWords(options) {
  const set = OPTION_BITS.filter(([bit]) => options & bit).map(([, word]) => word);
  return set.length ? set.join(' ') : 'none';
}

// Each bit of the options, set or clear, for the lines beneath the bytes.
export function optionLines(options) {
  return OPTION_BITS.map(([bit, word], i) => `options bit ${i} (${bit.toString(16).padStart(2, '0')}) ${word}: ` +
    `${options & bit ? 'set' : 'clear'}`);
}

// Whether a header's options mark the compact form (the .idx extension
// covers the non-compact one too).
export const compactOptions = (options) => (options & 0x20) !== 0;

// Text in the pool from `start`, at most `size` bytes, up to its zero byte
// (coloured with it).
function textEnd(bytes, start, size) {
  let end = start;
  while (end < start + size && end < bytes.length && bytes[end] !== 0) end++;
  return Math.min(start + size, end + 1, bytes.length);
}

// A compact file's or tag's 1024-byte header, each field with the start of
// the report line that prints it.
export function cdxHeaderFields(bytes) {
  const options = bytes[14] ?? 0;
  const forAt = u16(bytes, 504) ?? 0;
  const forLength = u16(bytes, 506) ?? 0;
  const keyAt = u16(bytes, 508) ?? 0;
  const keyLength = u16(bytes, 510) ?? 0;
  const pool = (position, length) => {
    const start = 512 + Math.min(position, 512);
    return [start, textEnd(bytes, start, Math.max(1, Math.min(length, 1024 - start)))];
  };
  const [keyStart, keyEnd] = pool(keyAt, keyLength);
  const [forStart, forEnd] = pool(forAt, forLength);
  const fields = [
    { kind: 'root', name: 'root node offset', start: 0, end: 4, prefix: 'root node offset ' },
    { kind: 'right', name: 'free node list', start: 4, end: 8, prefix: 'free node list ' },
    { kind: 'count', name: 'version', start: 8, end: 12, prefix: 'version ' },
    { kind: 'rec', name: 'key length', start: 12, end: 14, prefix: 'key length ' },
    { kind: 'left', name: `options ${hex(options)}: ${optionsInWords(options)}`, start: 14, end: 15, prefix: 'options ' },
    { kind: 'count', name: 'signature', start: 15, end: 16, prefix: 'signature ' },
    { kind: 'root', name: 'descending', start: 502, end: 504, prefix: 'descending ' },
    { kind: 'left', name: `FOR expression's place in the pool: ${hexDec(forAt)}`, start: 504, end: 506,
      prefix: 'FOR expression: ' },
    { kind: 'left', name: `FOR expression's length with its zero byte: ${hexDec(forLength)}`, start: 506, end: 508,
      prefix: 'FOR expression: ' },
    { kind: 'rec', name: `key expression's place in the pool: ${hexDec(keyAt)}`, start: 508, end: 510,
      prefix: 'key expression: ' },
    { kind: 'rec', name: `key expression's length with its zero byte: ${hexDec(keyLength)}`, start: 510, end: 512,
      prefix: 'key expression: ' },
    { kind: 'key', name: 'key expression', start: keyStart, end: keyEnd, prefix: 'key expression: ' },
    { kind: 'key', name: 'FOR expression', start: forStart, end: forEnd, prefix: 'FOR expression: ' },
  ];
  // Expressions that overlap (an empty one where the other lies) keep the first's bytes.
  return fields.filter((f) => f.end > f.start);
}

// The non-compact .idx's 512-byte header.
export function classicHeaderFields(bytes) {
  const options = bytes[14] ?? 0;
  return [
    { kind: 'root', name: 'root node offset', start: 0, end: 4, prefix: 'root node offset ' },
    { kind: 'right', name: 'free node list', start: 4, end: 8, prefix: 'free node list ' },
    { kind: 'count', name: 'end of file', start: 8, end: 12, prefix: 'end of file ' },
    { kind: 'rec', name: 'key length', start: 12, end: 14, prefix: 'key length ' },
    { kind: 'left', name: `options ${hex(options)}: ${optionsInWords(options)}`, start: 14, end: 15, prefix: 'options ' },
    { kind: 'count', name: 'signature', start: 15, end: 16, prefix: 'signature ' },
    { kind: 'key', name: 'key expression', start: 16, end: textEnd(bytes, 16, 220), prefix: 'key expression: ' },
    { kind: 'key', name: 'FOR expression', start: 236, end: textEnd(bytes, 236, 220), prefix: 'FOR expression: ' },
  ];
}

// The report lines of a node, by the start of each, and the kind of field
// each prints.
export const CDX_LINE_PREFIXES = [['ATTRIBUTES ', 'attributes'], ['NUM KEYS THIS NODE ', 'count'],
  ['LEFT SIBLING ', 'left'], ['RIGHT SIBLING ', 'right'], ['FREE BYTES ', 'free'], ['RECORD MASK ', 'recordMask'],
  ['DUPLICATE MASK ', 'duplicateMask'], ['TRAILING MASK ', 'trailMask'], ['RECORD BITS ', 'recordBits'],
  ['DUPLICATE BITS ', 'duplicateBits'], ['TRAILING BITS ', 'trailBits'], ['ENTRY BYTES ', 'entryBytes'],
  ['    dbf rec num ', 'rec'], ['    tag header offset ', 'rec'], ['    duplicates ', 'dup'], ['    trailing ', 'trail'],
  ['    key: ', 'key'], ['    key hex: ', 'key'], ['    tag name: ', 'key'], ['    CHILD NODE ', 'child']];

const LEAF_HEAD = [
  ['free', 12, 14, 'free bytes between the entry table and the keys'],
  ['recordMask', 14, 18, 'record number mask'],
  ['duplicateMask', 18, 19, 'duplicate count mask'],
  ['trailMask', 19, 20, 'trailing count mask'],
  ['recordBits', 20, 21, 'record number bits'],
  ['duplicateBits', 21, 22, 'duplicate count bits'],
  ['trailBits', 22, 23, 'trailing count bits'],
  ['entryBytes', 23, 24, 'bytes per entry'],
];

// A key as a line of the report shows it: text in quotes, or its bytes in hex.
function keyWords(key, text) {
  if (text) return `'${[...key].map((b) => CP437[b]).join('')}'`;
  return [...key].map((b) => b.toString(16).padStart(2, '0')).join('');
}

// A leaf's entries decoded as keyrake decodes them: from the entry table,
// each entry's record number, duplicate and trailing counts from the leaf's
// own widths, and where its stored key bytes lie, packed from the node's end;
// each key rebuilt from the one before it and `fill`. Decoding ends at the
// first entry that cannot be read (`fault` says why).
export function decodeLeaf(bytes, keyLength, fill) {
  const count = u16(bytes, 2) ?? 0;
  const recordBits = bytes[20] ?? 0;
  const duplicateBits = bytes[21] ?? 0;
  const trailBits = bytes[22] ?? 0;
  const size = bytes[23] ?? 0;
  const entries = [];
  if (size === 0 || size > 8 || recordBits + duplicateBits + trailBits !== 8 * size) {
    return { entries, fault: 'the bit widths do not add up to the entry\'s bytes' };
  }
  const tableEnd = 24 + count * size;
  if (tableEnd > CDX_NODE_SIZE) return { entries, fault: 'the entry table runs past the end of the node' };
  const mask = (bits) => (1n << BigInt(bits)) - 1n;
  let end = CDX_NODE_SIZE;
  let previous = new Uint8Array(keyLength).fill(fill);
  for (let i = 0; i < count; i++) {
    const at = 24 + i * size;
    let value = 0n;
    for (let b = size - 1; b >= 0; b--) value = (value << 8n) | BigInt(bytes[at + b] ?? 0);
    const record = Number(value & mask(recordBits));
    const duplicates = Number((value >> BigInt(recordBits)) & mask(duplicateBits));
    const trailing = Number((value >> BigInt(recordBits + duplicateBits)) & mask(trailBits));
    const stored = keyLength - duplicates - trailing;
    if (stored < 0) return { entries, fault: `entry ${i}: the duplicate and trailing counts exceed the key length` };
    if (i === 0 && duplicates > 0) return { entries, fault: 'the first entry takes bytes from a key before it' };
    const start = end - stored;
    if (start < tableEnd) return { entries, fault: `entry ${i}: the stored key bytes reach into the entry table` };
    const key = new Uint8Array(keyLength).fill(fill);
    key.set(previous.subarray(0, duplicates));
    key.set(bytes.subarray(start, end), duplicates);
    entries.push({ at, size, record, duplicates, trailing, start, end, key });
    previous = key;
    end = start;
  }
  return { entries, fault: null };
}

// The fields of a node. `keyLength`: the tree's key length; `directory`: a
// compound file's tag directory (tag names, each entry's record the
// offset of the tag's header); `text`: whether the report prints its keys
// as text (else in hex); `classic`: a non-compact .idx node. `line` names
// the kind of report line that prints each field (an entry table's entry
// is printed on three: `lines`), `entry` the entry it belongs to.
export function cdxNodeFields(bytes, { keyLength, directory = false, text = true, classic = false }) {
  const attributes = u16(bytes, 0) ?? 0;
  const leaf = (attributes & 2) !== 0;
  const count = u16(bytes, 2) ?? 0;
  const words = `${attributes & 1 ? 'root ' : ''}${leaf ? 'leaf' : 'interior'}`;
  const fields = [
    { kind: 'root', name: `attributes ${hex(attributes)}: ${words} (bit 0 root, bit 1 leaf)`, start: 0, end: 2,
      line: 'attributes' },
    { kind: 'count', name: 'key count', start: 2, end: 4, line: 'count' },
    { kind: 'left', name: 'left sibling', start: 4, end: 8, line: 'left' },
    { kind: 'right', name: 'right sibling', start: 8, end: 12, line: 'right' },
  ];
  const length = directory ? TAG_NAME_LENGTH : keyLength;
  if (classic) {
    const stride = length + 4;
    const room = Math.floor((CDX_NODE_SIZE - 12) / stride);
    for (let e = 0; e < Math.min(count, room); e++) {
      const at = 12 + e * stride;
      fields.push({ kind: 'key', name: `entry ${e}: key`, start: at, end: at + length, line: 'key', entry: e });
      fields.push(leaf
        ? { kind: 'rec', name: `entry ${e}: record number (big-endian)`, start: at + length, end: at + stride, line: 'rec', entry: e }
        : { kind: 'left', name: `entry ${e}: child node (big-endian)`, start: at + length, end: at + stride, line: 'child', entry: e });
    }
    return { fields, entries: [], leaf };
  }
  if (!leaf) {
    const stride = length + 8;
    const room = Math.floor((CDX_NODE_SIZE - 12) / stride);
    for (let e = 0; e < Math.min(count, room); e++) {
      const at = 12 + e * stride;
      fields.push({ kind: 'key', name: `entry ${e}: key`, start: at, end: at + length, line: 'key', entry: e });
      fields.push({ kind: 'rec', name: `entry ${e}: record number ${hex(u32be(bytes, at + length) ?? 0)} (big-endian)`,
        start: at + length, end: at + length + 4, line: 'rec', entry: e });
      fields.push({ kind: 'left', name: `entry ${e}: child node ${hex(u32be(bytes, at + length + 4) ?? 0)} (big-endian)`,
        start: at + length + 4, end: at + stride, line: 'child', entry: e });
    }
    return { fields: fields.filter((f) => f.end <= CDX_NODE_SIZE), entries: [], leaf };
  }
  for (const [line, start, end, name] of LEAF_HEAD) {
    fields.push({ kind: line === 'free' ? 'right' : 'count', name, start, end, line });
  }
  const decoded = decodeLeaf(bytes, length, directory || text ? 0x20 : 0);
  const entries = [];
  for (const [e, d] of decoded.entries.entries()) {
    const record = directory ? `tag header at ${hexDec(d.record)}` : `record ${hexDec(d.record)}`;
    fields.push({ kind: 'rec', name: `entry ${e}: ${record}, ${d.duplicates} duplicate, ${d.trailing} trailing`,
      start: d.at, end: d.at + d.size, line: 'rec', lines: ['rec', 'dup', 'trail'], entry: e });
    const key = keyWords(d.key, directory || text);
    if (d.end > d.start) {
      fields.push({ kind: 'key', name: `entry ${e}: ${d.end - d.start} stored key bytes, key ${key}`, start: d.start,
        end: d.end, line: 'key', entry: e });
    }
    entries.push(`entry ${e} at byte ${hexDec(d.at)}: ${record}, duplicates ${d.duplicates}, trailing ` +
      `${d.trailing}, stored bytes ${d.end > d.start ? `${hexDec(d.start)} to ${hexDec(d.end - 1)}` : 'none'}: ${key}`);
  }
  if (decoded.fault) entries.push(`then no more: ${decoded.fault}`);
  return { fields, entries, leaf };
}
