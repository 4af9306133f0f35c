// Why the walk stopped, in words: each number as the report prints it
// (hexadecimal), with its decimal value beside it where the two differ.
export function hexDec(n) {
  return n < 10 ? String(n) : `${n.toString(16)} (${n} in decimal)`;
}

// Why a FoxPro leaf's entries cannot be decoded, in the order the module numbers them.
const CDX_LEAF_FAULTS = ['the bit widths of its entries do not add up to the entry\'s bytes',
  'its entry table runs past the end of the node', 'the duplicate and trailing counts exceed the key length',
  'its first entry takes bytes from a key before it', 'the stored key bytes reach into the entry table'];
// Why an .nsx leaf key does not decode, in the walk's order.
const NSX_LEAF_FAULTS = ['the record number width is not 1 to 4 bytes', 'it runs past the free area',
  'its size byte is below the record width plus one', 'it shares more bytes than the key before holds',
  'a run-length code runs off its bytes', 'a run-length code repeats no byte', 'its bytes decode to more than the key size'];

// stop: {page, reason, value, limit}, as the worker hands it over.
export function stopInWords({ page, reason, value, limit }) {
  const p = hexDec(page);
  switch (reason) {
    case 'page-unreadable':
      return `page ${p} lies wholly or partly past the end of the file, so it cannot be read.`;
    case 'too-many-keys':
      return `page ${p} says it holds ${hexDec(value)} keys, more than any 512-byte page can hold (126).`;
    case 'key-past-end':
      return `in page ${p}, key ${hexDec(value)} (counting from 0) runs past the end of the page.`;
    case 'too-many-items':
      return `page ${p} says it holds ${hexDec(value)} keys, more than the header lets a page hold (${hexDec(limit)}).`;
    case 'item-past-end':
      return `in page ${p}, item ${hexDec(value)} (counting from 0, in key order) runs past the end of the page.`;
    case 'child-not-a-page':
      return `page ${p} points to byte ${hexDec(value)}, which starts no page: pages start every 1024 bytes.`;
    case 'right-page-past-end':
      return `in page ${p}, the right page pointer after the last key runs past the end of the page.`;
    case 'child-on-path':
      if (value === page) return `page ${p} points to itself: a loop.`;
      return `page ${p} points to page ${hexDec(value)}, which lies above it on the path from the root: a loop.`;
    case 'too-deep':
      return `page ${p} points to page ${hexDec(value)}, which would lie deeper than 64 levels.`;
    case 'too-many-visits':
      return `page ${p} was named once more after the walk had visited as many pages as the file holds: ` +
        'pages are shared between subtrees.';
    case 'too-many-entries':
      return `node ${p} says it holds ${hexDec(value)} keys, more than a node of its key length holds (${hexDec(limit)}).`;
    case 'leaf-undecodable':
      return `in leaf node ${p}, entry ${hexDec(value)} (counting from 0) cannot be decoded: ` +
        `${CDX_LEAF_FAULTS[limit] ?? 'its entries cannot be decoded'}.`;
    case 'child-not-a-node':
      return `node ${p} points to byte ${hexDec(value)}, which starts no node: nodes start every 512 bytes.`;
    case 'no-memory':
      return `there was no memory for page ${p}.`;
    // An .mdx's blocks, named by their 512-byte page numbers.
    case 'too-many-block-keys':
      return `block ${p} says it holds ${hexDec(value)} keys, more than its tag's header lets a block hold (${hexDec(limit)}).`;
    case 'block-item-past-end':
      return `in block ${p}, item ${hexDec(value)} (counting from 0) runs past the end of the block.`;
    case 'child-not-a-block':
      return `block ${p} points to page ${hexDec(value)}, where no block starts.`;
    // An .nsx's pages, named by their byte offsets.
    case 'branch-past-end':
      return `branch page ${p} says it holds ${hexDec(value)} keys, which run past the end of the page.`;
    case 'leaf-key-fault':
      return `in leaf page ${p}, key ${hexDec(value)} (counting from 0) does not decode: ${NSX_LEAF_FAULTS[limit] ?? 'its bytes are wrong'}.`;
    case 'keys-short-of-free-area':
      return `in leaf page ${p}, the keys end at byte ${hexDec(value)}, not where the page's free area begins (${hexDec(limit)}).`;
    case 'child-not-an-nsx-page':
      return `page ${p} points to byte ${hexDec(value)}, which starts no page: pages start every 1024 bytes.`;
    default:
      return `at page ${p}.`;
  }
}
