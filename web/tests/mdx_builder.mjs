// Lays out a dBASE IV .mdx in code for the browser tests: the file header
// and its tag table in the first four 512-byte pages, then blocks of two
// pages: each tag's header, and its tree's blocks at the pages given. Keys
// are character keys, space-padded to the key length; a branch's items name
// their children, each with its child's last key, and the word after the
// last item is the last child (0 in a leaf). Pages are named by number.
export const MDX_PAGE = 512;
const BLOCK_PAGES = 2;
const BLOCK = MDX_PAGE * BLOCK_PAGES;

// tags: [{ name, header, root, keyLength, expression, blocks: { page: { items: [[pointer, key]], last } },
// threads }] (threads: the entry's left, right and back, to replace the tree of names made here):
// `last` makes the block a branch and names its last child. `pages`: the
// file's pages at least, the blocks past the tags' left zero.
export function mdxBytes(tags, { table = 'PEOPLE', pages = 0 } = {}) {
  let end = Math.max(4, pages) * MDX_PAGE;
  for (const t of tags) {
    end = Math.max(end, (t.header + BLOCK_PAGES) * MDX_PAGE);
    for (const page of Object.keys(t.blocks)) end = Math.max(end, (Number(page) + BLOCK_PAGES) * MDX_PAGE);
  }
  const b = Buffer.alloc(end);
  b[0] = 2;
  b.set([124, 12, 24], 1);
  b.write(table, 4, 'latin1');
  b.writeUInt16LE(BLOCK_PAGES, 20);
  b.writeUInt16LE(BLOCK, 22);
  b[24] = 1;
  b[25] = 48;
  b[26] = 32;
  b.writeUInt16LE(tags.length, 28);
  b.writeUInt32LE(end / MDX_PAGE, 32);
  b.set([124, 12, 24], 44);
  // The tag table's threads: a binary tree of the names, the first tag its root.
  const place = new Map(tags.map((t, i) => [t.name, i + 1]));
  const threads = tags.map(() => ({ left: 0, right: 0, back: 0 }));
  tags.slice(1).forEach((t, k) => {
    let at = 0;
    for (;;) {
      const side = t.name < tags[at].name ? 'left' : 'right';
      if (!threads[at][side]) {
        threads[at][side] = place.get(t.name);
        threads[k + 1].back = at + 1;
        break;
      }
      at = threads[at][side] - 1;
    }
  });
  tags.forEach((t, i) => {
    const at = 544 + 32 * i;
    b.writeUInt32LE(t.header, at);
    b.write(t.name, at + 4, 'latin1');
    b[at + 15] = 0x10;
    const thread = t.threads ?? threads[i];
    b[at + 16] = thread.left;
    b[at + 17] = thread.right;
    b[at + 18] = thread.back;
    b[at + 19] = 2;
    b[at + 20] = 0x43;
    const itemLength = Math.ceil((t.keyLength + 4) / 4) * 4;
    const h = t.header * MDX_PAGE;
    b.writeUInt32LE(t.root, h);
    b.writeUInt32LE(BLOCK_PAGES, h + 4);
    b[h + 8] = 0x10;
    b[h + 9] = 0x43;
    b[h + 11] = 0x1b;
    b.writeUInt16LE(t.keyLength, h + 12);
    b.writeUInt16LE(Math.floor((BLOCK - 12) / itemLength), h + 14);
    b.writeUInt16LE(itemLength, h + 18);
    b.write(t.expression, h + 24, 'latin1');
    const leaves = Object.entries(t.blocks).filter(([, block]) => !block.last).map(([page]) => Number(page));
    b.writeUInt32LE(Math.min(...leaves), h + 248);
    b.writeUInt32LE(Math.max(...leaves), h + 252);
    for (const [page, { items, last }] of Object.entries(t.blocks)) {
      const base = Number(page) * MDX_PAGE;
      b.writeUInt32LE(items.length, base);
      items.forEach(([pointer, key], k) => {
        const item = base + 8 + k * itemLength;
        b.writeUInt32LE(pointer, item);
        b.write(key.padEnd(t.keyLength, ' '), item + 4, 'latin1');
      });
      b.writeUInt32LE(last ?? 0, base + 8 + items.length * itemLength);
    }
  });
  return b;
}

// Two tags over the table of PEOPLE (Smith, Jones, Adams): NAME, a branch
// over two leaves, and CITY, one leaf; `cityItems` replaces CITY's leaf.
export function peopleMdxTags({ cityItems } = {}) {
  return [
    { name: 'NAME', header: 4, root: 8, keyLength: 10, expression: 'NAME',
      blocks: { 8: { items: [[10, 'Jones']], last: 12 }, 10: { items: [[3, 'Adams'], [2, 'Jones']] },
        12: { items: [[1, 'Smith']] } } },
    { name: 'CITY', header: 6, root: 14, keyLength: 10, expression: 'CITY',
      blocks: { 14: { items: cityItems ?? [[2, 'Bergen'], [1, 'Oslo'], [3, 'Tromso']] } } },
  ];
}
