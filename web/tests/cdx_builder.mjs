// Lays out FoxPro compact indexes for the browser tests: a compound .cdx
// (the tag directory's header at 0, its one leaf at 0x400, then each tag's
// 1024-byte header and its nodes) or a single-tag compact .idx (the header
// at 0, its nodes after it). Leaves are compressed as FoxPro writes them:
// each key's bytes shared with the key before it in the leaf and its
// trailing blanks left out, the entry table of 3 bytes (16 record bits, 4
// duplicate, 4 trailing) from 24, the keys packed from the node's end. A tag
// of more leaves than one gets an interior root of their last keys.
const NODE = 512;
const HEADER = 1024;
const NONE = 0xffffffff;

// The header's fields and its expression pool.
function header(bytes, at, { root, keyLength, options, expression = '', forExpression = '', descending = 0 }) {
  bytes.writeUInt32LE(root, at);
  bytes.writeUInt32LE(0, at + 4);
  bytes.writeUInt16LE(keyLength, at + 12);
  bytes[at + 14] = options;
  bytes[at + 15] = 1;
  bytes.writeUInt16LE(descending, at + 502);
  bytes.writeUInt16LE(expression.length + 1, at + 504);
  bytes.writeUInt16LE(forExpression.length + 1, at + 506);
  bytes.writeUInt16LE(0, at + 508);
  bytes.writeUInt16LE(expression.length + 1, at + 510);
  bytes.write(expression, at + 512, 'latin1');
  bytes.write(forExpression, at + 512 + expression.length + 1, 'latin1');
}

function nodeHead(bytes, at, { attributes, count, left = NONE, right = NONE }) {
  bytes.writeUInt16LE(attributes, at);
  bytes.writeUInt16LE(count, at + 2);
  bytes.writeUInt32LE(left, at + 4);
  bytes.writeUInt32LE(right, at + 8);
}

// A leaf of `keys` ([record, key] in key order, keys `keyLength` long once
// filled with `fill`); `widths` can be set to lay out a leaf's table otherwise.
function leaf(bytes, at, keys, keyLength, { attributes = 2, left = NONE, right = NONE, fill = 0x20 } = {}) {
  const widths = { record: 16, duplicate: 4, trail: 4, size: 3 };
  nodeHead(bytes, at, { attributes, count: keys.length, left, right });
  bytes.writeUInt32LE(2 ** widths.record - 1, at + 14);
  bytes[at + 18] = 2 ** widths.duplicate - 1;
  bytes[at + 19] = 2 ** widths.trail - 1;
  bytes[at + 20] = widths.record;
  bytes[at + 21] = widths.duplicate;
  bytes[at + 22] = widths.trail;
  bytes[at + 23] = widths.size;
  let end = at + NODE;
  let previous = null;
  keys.forEach(([record, text], i) => {
    const key = Buffer.alloc(keyLength, fill);
    key.write(text, 'latin1');
    let trail = 0;
    while (trail < keyLength && key[keyLength - 1 - trail] === fill) trail++;
    let dup = 0;
    if (previous) while (dup < keyLength - trail && key[dup] === previous[dup]) dup++;
    const stored = key.subarray(dup, keyLength - trail);
    end -= stored.length;
    stored.copy(bytes, end);
    const value = record + dup * 2 ** widths.record + trail * 2 ** (widths.record + widths.duplicate);
    bytes.writeUIntLE(value, at + 24 + i * widths.size, widths.size);
    previous = key;
  });
  bytes.writeUInt16LE(end - (at + 24 + keys.length * widths.size), at + 12);
}

function interior(bytes, at, entries, keyLength, { attributes = 1 } = {}) {
  nodeHead(bytes, at, { attributes, count: entries.length });
  entries.forEach(([record, text, child], i) => {
    const e = at + 12 + i * (keyLength + 8);
    bytes.write(text.padEnd(keyLength, ' '), e, 'latin1');
    bytes.writeUInt32BE(record, e + keyLength);
    bytes.writeUInt32BE(child, e + keyLength + 4);
  });
}

// A tag: { name, keyLength, expression, keys: [[record, key]...] in key
// order, perLeaf }. Lays out its nodes from `at`; returns the root and the
// end of what it took, and where each node went.
function tagTree(bytes, at, tag) {
  const perLeaf = tag.perLeaf || tag.keys.length || 1;
  const groups = [];
  for (let i = 0; i < tag.keys.length; i += perLeaf) groups.push(tag.keys.slice(i, i + perLeaf));
  if (!groups.length) groups.push([]);
  const one = groups.length === 1;
  const rootAt = at;
  const leafAt = (g) => (one ? at : at + NODE + g * NODE);
  groups.forEach((keys, g) => {
    leaf(bytes, leafAt(g), keys, tag.keyLength, {
      attributes: one ? 3 : 2,
      left: g > 0 ? leafAt(g - 1) : NONE,
      right: g + 1 < groups.length ? leafAt(g + 1) : NONE,
    });
  });
  if (!one) {
    interior(bytes, rootAt, groups.map((keys, g) => [...keys[keys.length - 1], leafAt(g)]), tag.keyLength);
  }
  const leaves = groups.map((_, g) => leafAt(g));
  return { root: rootAt, end: one ? at + NODE : leafAt(groups.length), leaves };
}

const sizeOf = (tag) => {
  const leaves = Math.max(1, Math.ceil(tag.keys.length / (tag.perLeaf || tag.keys.length || 1)));
  return HEADER + NODE * (leaves === 1 ? 1 : leaves + 1);
};

// A compound file of `tags`; `places` (if given) is filled with where each
// tag's header, root and leaves went.
export function cdxBytes(tags, places = {}) {
  const directoryLeaf = HEADER;
  let at = HEADER + NODE;
  const headers = tags.map((tag) => {
    const h = at;
    at += sizeOf(tag);
    return h;
  });
  const bytes = Buffer.alloc(at);
  header(bytes, 0, { root: directoryLeaf, keyLength: 10, options: 0xe0 });
  const names = tags.map((t, i) => [headers[i], t.name]).sort((a, b) => Buffer.compare(
    Buffer.from(a[1].padEnd(10), 'latin1'), Buffer.from(b[1].padEnd(10), 'latin1')));
  leaf(bytes, directoryLeaf, names, 10, { attributes: 3 });
  tags.forEach((tag, i) => {
    const tree = tagTree(bytes, headers[i] + HEADER, tag);
    header(bytes, headers[i], { root: tree.root, keyLength: tag.keyLength, options: 0x60,
      expression: tag.expression ?? tag.name });
    places[tag.name] = { header: headers[i], ...tree };
  });
  places.directory = directoryLeaf;
  return bytes;
}

// A single-tag compact .idx of `tag`.
export function idxBytes(tag, places = {}) {
  const bytes = Buffer.alloc(sizeOf(tag));
  const tree = tagTree(bytes, HEADER, tag);
  header(bytes, 0, { root: tree.root, keyLength: tag.keyLength, options: 0x20, expression: tag.expression ?? tag.name });
  Object.assign(places, tree);
  return bytes;
}

// A non-compact .idx (FoxBASE, FoxPro 2.0): a 512-byte header (root, free
// list -1, end of file, key length, options with the compact bit clear, the
// key expression at 16), then nodes of entries each the key in full and a
// big-endian number: a leaf's record, an interior node's child. `perLeaf`
// keys a leaf, under one interior root when there are more leaves than one.
export function classicIdxBytes({ keyLength, expression, keys, perLeaf }, places = {}) {
  const groups = [];
  for (let i = 0; i < keys.length; i += perLeaf) groups.push(keys.slice(i, i + perLeaf));
  const one = groups.length === 1;
  const leafAt = (g) => (one ? NODE : 2 * NODE + g * NODE);
  const size = one ? 2 * NODE : 2 * NODE + groups.length * NODE;
  const bytes = Buffer.alloc(size);
  bytes.writeUInt32LE(NODE, 0);
  bytes.writeInt32LE(-1, 4);
  bytes.writeUInt32LE(size, 8);
  bytes.writeUInt16LE(keyLength, 12);
  bytes[14] = 0;
  bytes.write(expression, 16, 'latin1');
  const entries = (at, list) => list.forEach(([number, text], i) => {
    const e = at + 12 + i * (keyLength + 4);
    bytes.write(text.padEnd(keyLength, ' '), e, 'latin1');
    bytes.writeUInt32BE(number, e + keyLength);
  });
  groups.forEach((list, g) => {
    nodeHead(bytes, leafAt(g), { attributes: one ? 3 : 2, count: list.length,
      left: g > 0 ? leafAt(g - 1) : NONE, right: g + 1 < groups.length ? leafAt(g + 1) : NONE });
    entries(leafAt(g), list);
  });
  if (!one) {
    nodeHead(bytes, NODE, { attributes: 1, count: groups.length });
    entries(NODE, groups.map((list, g) => [leafAt(g), list[list.length - 1][1]]));
  }
  places.leaves = groups.map((_, g) => leafAt(g));
  return bytes;
}
