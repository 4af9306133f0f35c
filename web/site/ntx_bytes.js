// The fields of a Clipper .ntx file's 1024-byte pages, at the offsets the
// format gives, for the bytes view: the header page's, and a node page's
// key count, slot table and the items it names, each field with the kind of
// report line that prints it. Pages are named by their byte offsets.
import { CP437 } from './cp437.js';
import { hexDec } from './stop_words.js';

export const NTX_PAGE_SIZE = 1024;

const u16 = (bytes, at) => (at + 2 <= bytes.length ? bytes[at] | (bytes[at + 1] << 8) : null);
const u32 = (bytes, at) => (at + 4 <= bytes.length
  ? (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16)) + bytes[at + 3] * 2 ** 24 : null);

// A text area ends at its first zero byte, which is coloured with it.
function areaEnd(bytes, start, size) {
  let end = start;
  while (end < start + size && end < bytes.length && bytes[end] !== 0) end++;
  return Math.min(start + size, end + 1);
}

// The header page: each field with the start of the report line that prints it.
export function ntxHeaderFields(bytes) {
  return [
    { kind: 'root', name: 'signature', start: 0, end: 2, prefix: 'signature ' },
    { kind: 'count', name: 'version', start: 2, end: 4, prefix: 'version ' },
    { kind: 'left', name: 'root page offset', start: 4, end: 8, prefix: 'root page offset ' },
    { kind: 'right', name: 'free page offset', start: 8, end: 12, prefix: 'free page offset ' },
    { kind: 'rec', name: 'item size', start: 12, end: 14, prefix: 'item size ' },
    { kind: 'count', name: 'key length', start: 14, end: 16, prefix: 'key length ' },
    { kind: 'left', name: 'key decimals', start: 16, end: 18, prefix: 'key decimals ' },
    { kind: 'rec', name: 'max items per page', start: 18, end: 20, prefix: 'max items per page ' },
    { kind: 'right', name: 'half page', start: 20, end: 22, prefix: 'half page ' },
    { kind: 'key', name: 'key expression', start: 22, end: areaEnd(bytes, 22, 256), prefix: 'key expression: ' },
    { kind: 'root', name: 'unique flag', start: 278, end: 279, prefix: 'unique ' },
    { kind: 'count', name: 'descending flag', start: 280, end: 281, prefix: 'descending ' },
    { kind: 'key', name: 'FOR expression', start: 282, end: areaEnd(bytes, 282, 256), prefix: 'FOR expression: ' },
    { kind: 'left', name: 'tag name', start: 538, end: areaEnd(bytes, 538, 12), prefix: 'tag name: ' },
  ];
}

// A node page: its key count, each slot of its table (slots: the header's
// most items and one), and of the first `listed` places in key order the
// item's child page, record number and key (key length bytes), then the
// right-most child when `right` is true. `line` names the kind of report
// line each field is printed on, `entry` the place in key order.
export function ntxNodeFields(bytes, { slots, keyLength, listed, right = true }) {
  const count = u16(bytes, 0) ?? 0;
  const fields = [{ kind: 'count', name: 'key count', start: 0, end: 2, line: 'count' }];
  for (let i = 0; i < slots; i++) {
    const at = 2 + 2 * i;
    const slot = u16(bytes, at);
    if (slot === null) break;
    const role = i < count ? `key ${i} in key order` : i === count ? 'the right-most child' : 'unused';
    fields.push({ kind: 'root', name: `slot ${i}: the item at byte ${hexDec(slot)}, ${role}`, start: at, end: at + 2,
      line: 'slots' });
  }
  for (let e = 0; e < listed; e++) {
    const at = u16(bytes, 2 + 2 * e);
    if (at === null) break;
    fields.push({ kind: 'left', name: `item ${e}: child page`, start: at, end: at + 4, line: 'left', entry: e });
    fields.push({ kind: 'rec', name: `item ${e}: record number`, start: at + 4, end: at + 8, line: 'rec', entry: e });
    fields.push({ kind: 'key', name: `item ${e}: key`, start: at + 8, end: at + 8 + keyLength, line: 'key', entry: e });
  }
  const last = right ? u16(bytes, 2 + 2 * listed) : null;
  if (last !== null) fields.push({ kind: 'right', name: 'right-most child page', start: last, end: last + 4, line: 'right' });
  return fields.map((f) => ({ ...f, start: Math.min(f.start, NTX_PAGE_SIZE), end: Math.min(f.end, NTX_PAGE_SIZE) }))
    .filter((f) => f.end > f.start);
}

// How many places a page's count lists that its table holds: the count, or
// the slots less the right-most child's when the count is more.
export function ntxListed(bytes, slots) {
  return Math.max(0, Math.min(u16(bytes, 0) ?? 0, slots - 1));
}

// The items of a page read from its bytes, in words, for a page that
// keyrake's walk never printed.
export function ntxDecodedEntries(bytes, { slots, keyLength, listed }) {
  const entries = [];
  const table = [];
  for (let i = 0; i < slots; i++) {
    const slot = u16(bytes, 2 + 2 * i);
    if (slot === null) break;
    table.push(slot.toString(16));
  }
  entries.push(`slot table ${table.join(' ')}`);
  for (let e = 0; e <= listed && e < table.length; e++) {
    const at = parseInt(table[e], 16);
    const child = u32(bytes, at);
    if (child === null) {
      entries.push(`${e < listed ? `item ${e}` : 'right-most child'} at byte ${hexDec(at)}: past the end of the page`);
      continue;
    }
    if (e === listed) {
      entries.push(`right-most child page ${child.toString(16)}`);
      break;
    }
    const record = u32(bytes, at + 4);
    let key = '';
    for (let k = at + 8; k < Math.min(bytes.length, at + 8 + keyLength); k++) key += CP437[bytes[k]];
    entries.push(`item ${e}: child page ${child.toString(16)}, record ${record === null ? '--' : record.toString(16)}, ` +
      `key '${key}'`);
  }
  return entries;
}
