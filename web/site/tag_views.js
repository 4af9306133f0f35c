// The views of the formats of many tags, one entry a format: what the page
// needs to draw a tag's tree and show its pages' bytes. Each reads what it
// needs from the report: `head` is the report's lines before the first
// tag's part, `tag` the chosen tag's values (from its part of the report).
import { MDX_PAGE, mdxFileValues, mdxTagValues, mdxTagHeaderPage, mdxHeadSize, mdxFileFields, mdxTagHeaderFields,
  MDX_LINE_PREFIXES, mdxBlockFields, mdxBlockShape } from './mdx_bytes.js';
import { NSX_PAGE_SIZE, nsxRootFields, nsxTagValues, nsxTagHeaderFields, NSX_LINE_PREFIXES, nsxPageFields,
  nsxListed } from './nsx_bytes.js';

// The pages named on the report's head [0, headEnd) by lines that `pattern` matches (its first group, hex).
function pagesNamed(report, headEnd, pattern) {
  const pages = [];
  for (let line = 0; line < headEnd; line++) {
    const m = pattern.exec(report.line(line));
    if (m) pages.push(parseInt(m[1], 16));
  }
  return pages;
}

const mdx = {
  // The file's values, from the report's head [0, headEnd).
  fileValues: (report, headEnd) => mdxFileValues(report, headEnd),
  tagValues: (report, first, end, file, headEnd) => {
    const tag = mdxTagValues(report, first, end);
    tag.header = mdxTagHeaderPage(report, headEnd, tag.name);
    return tag;
  },
  pageSize: (file) => file.blockBytes || 1024,
  byteOf: (page) => page * MDX_PAGE,
  maxKeys: (tag) => tag.maxKeys,
  linePrefixes: MDX_LINE_PREFIXES,
  // The lines that give a key: a character key's own, a number's or a date's value.
  keyLines: ['    key: ', '    number: ', '    julian day: '],
  headSize: (file) => mdxHeadSize(file.tags),
  headFields: (bytes, report, headEnd, file) => mdxFileFields(bytes, report, headEnd, file.tags),
  tagHeaderSize: () => MDX_PAGE,
  tagHeaderFields: (bytes, report, first, end) => mdxTagHeaderFields(bytes, report, first, end),
  // A printed block: as many items as the report lists, a branch when it names a last child.
  nodeFields: (bytes, file, tag, lines) => mdxBlockFields(bytes, { size: file.blockBytes, itemLength: tag.itemLength,
    keyLength: tag.keyLength, listed: lines.key.length, branch: lines.right.length > 0 }),
  // The blocks after the file's first four pages, each of its pages per block;
  // the tag headers are reached as their tags are.
  unreached: (report, headEnd, file, fileSize) => {
    const pages = Math.floor(fileSize / MDX_PAGE);
    const step = Math.max(1, file.blockPages);
    return { stored: pages < 4 ? 1 : Math.floor((pages - 4) / step) + 1, step, origin: 4 - step, weight: step,
      also: pagesNamed(report, headEnd, /^tag [0-9a-f]+ '.*' header page ([0-9a-f]+) /) };
  },
  // The findings of the file header: which of its fields each is about, or null for another finding.
  headerFinding: (f) => ({
    tag_threads: (field) => field.tag === f.entry - 1 && field.name.includes('thread'),
    tag_threads_absent: (field) => field.name.includes('thread'),
  }[f.finding] ?? null),
  looseFields: (bytes, file, tag) => {
    const shape = mdxBlockShape(bytes, { size: file.blockBytes, itemLength: tag.itemLength });
    return mdxBlockFields(bytes, { size: file.blockBytes, itemLength: tag.itemLength, keyLength: tag.keyLength,
      listed: shape.listed, branch: shape.branch });
  },
};

const nsx = {
  fileValues: () => ({}),
  tagValues: (report, first, end) => nsxTagValues(report, first, end),
  pageSize: () => NSX_PAGE_SIZE,
  byteOf: (page) => page,
  // Of a branch: the entries a page holds; a leaf's keys, coded, may be more.
  maxKeys: (tag) => Math.floor((NSX_PAGE_SIZE - 8) / (8 + Math.max(1, tag.keySize))),
  linePrefixes: NSX_LINE_PREFIXES,
  headSize: () => NSX_PAGE_SIZE,
  headFields: (bytes, report, headEnd) => nsxRootFields(bytes, report, headEnd),
  tagHeaderSize: () => NSX_PAGE_SIZE,
  tagHeaderFields: (bytes, report, first, end) => nsxTagHeaderFields(bytes, report, first, end),
  nodeFields: (bytes, file, tag, lines, report) => nsxPageFields(bytes, { keySize: tag.keySize,
    listed: lines.key.length, keyTexts: lines.key.map((line) => report.line(line).slice('    key: '.length)) }),
  // Every page after the root header's; the tag headers and the free page are not the trees'.
  unreached: (report, headEnd, file, fileSize) => ({ stored: Math.floor(fileSize / NSX_PAGE_SIZE), step: NSX_PAGE_SIZE,
    origin: 0, weight: 1, also: [...pagesNamed(report, headEnd, /^    tag '.*' header offset ([0-9a-f]+)$/),
      ...pagesNamed(report, headEnd, /^free page offset ([0-9a-f]+)$/)] }),
  headerFinding: (f) => ({
    file_size: (field) => field.name === 'file size',
    tag_header: (field) => field.header === f.header,
  }[f.finding] ?? null),
  looseFields: (bytes, file, tag) => nsxPageFields(bytes, { keySize: tag.keySize, listed: nsxListed(bytes, tag.keySize) }),
};

export const TAG_VIEWS = { mdx, nsx };
