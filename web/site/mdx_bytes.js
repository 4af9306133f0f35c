// The fields of a dBASE IV .mdx file, at the offsets the format gives, for
// the bytes view: the file header and its tag table (the first four 512-byte
// pages), a tag's header (a page), and a block of a tag's tree (the block
// size the file header gives), each field with the kind of report line that
// prints it. Blocks and tag headers are named by their 512-byte page numbers,
// as the report and the file's pointers name them.
import { u32, valueAfter, areaEnd, linkedFields } from './tag_file_view.js';

export const MDX_PAGE = 512;
const TAG_TABLE = 544;
const TAG_ENTRY = 32;

// The file header's values the views need, read from the report's head.
export function mdxFileValues(report, headEnd) {
  return {
    blockBytes: valueAfter(report, 0, headEnd, 'block size ') || 1024,
    blockPages: valueAfter(report, 0, headEnd, 'pages per block ') || 2,
    tags: valueAfter(report, 0, headEnd, 'tags in use '),
  };
}

// A tag's values, from its part of the report [first, end).
export function mdxTagValues(report, first, end) {
  const line = report.line(first + 1) ?? '';
  const type = /^key type '(.)'/.exec(report.line(lineAfter(report, first, end, "key type '")) ?? '');
  return {
    name: line.slice(5).replace(/'.*$/, ''),
    root: valueAfter(report, first, end, 'root page '),
    keyLength: valueAfter(report, first, end, 'key length '),
    maxKeys: valueAfter(report, first, end, 'max keys per block '),
    itemLength: valueAfter(report, first, end, 'item length '),
    keyType: type ? type[1] : 'C',
  };
}

function lineAfter(report, first, end, prefix) {
  for (let line = first; line < end; line++) if (report.line(line).startsWith(prefix)) return line;
  return first;
}

// The tag header's page of tag `name`, from the tag table's lines of the report's head.
export function mdxTagHeaderPage(report, headEnd, name) {
  for (let line = 0; line < headEnd; line++) {
    const m = /^tag [0-9a-f]+ '(.*)' header page ([0-9a-f]+) /.exec(report.line(line));
    if (m && m[1].toUpperCase() === name.toUpperCase()) return parseInt(m[2], 16);
  }
  return undefined;
}

// The bytes the file header and its tag table take: to the end of the page
// that holds the last tag's entry.
export function mdxHeadSize(tags) {
  const end = TAG_TABLE + TAG_ENTRY * Math.max(1, Math.min(tags, 47));
  return Math.ceil(end / MDX_PAGE) * MDX_PAGE;
}

// The file header and the tag table, each entry's fields on its two lines.
export function mdxFileFields(bytes, report, headEnd, tags) {
  const size = mdxHeadSize(tags);
  const rows = [
    ['root', 'version', 0, 1, 'version '],
    ['count', 'creation date: year since 1900, month, day', 1, 4, 'created year '],
    ['key', 'table name', 4, areaEnd(bytes, 4, 16), 'table name: '],
    ['left', 'pages per block', 20, 22, 'pages per block '],
    ['rec', 'block size in bytes', 22, 24, 'block size '],
    ['right', 'production index flag', 24, 25, 'production index '],
    ['count', 'tag slots', 25, 26, 'tag slots '],
    ['root', 'tag entry length', 26, 27, 'tag entry length '],
    ['left', 'tags in use', 28, 30, 'tags in use '],
    ['rec', 'pages in file', 32, 36, 'pages in file '],
    ['right', 'first free page', 36, 40, 'first free page '],
    ['count', 'free blocks', 40, 44, 'free blocks '],
    ['root', 'update date: year since 1900, month, day', 44, 47, 'updated year '],
  ];
  const fields = linkedFields(report, 0, headEnd, rows, size);
  for (let i = 0; i < Math.min(tags, 47); i++) {
    const at = TAG_TABLE + TAG_ENTRY * i;
    const n = (i + 1).toString(16);
    const entry = `tag ${n} '`;
    const head = valueLine(report, headEnd, entry);
    const threads = head === undefined ? undefined : head + 1;
    for (const [kind, name, start, end, line] of [
      ['left', 'header page', 0, 4, head], ['key', 'name', 4, 15, head], ['count', 'key format', 15, 16, head],
      ['root', 'thread: left', 16, 17, threads], ['right', 'thread: right', 17, 18, threads],
      ['root', 'thread: back', 18, 19, threads], ['rec', 'byte 19', 19, 20, head], ['count', 'key type', 20, 21, head],
    ]) {
      fields.push({ kind, name: `tag ${n}'s entry: ${name}`, start: at + start, end: at + end, lineIndex: line, tag: i });
    }
  }
  return fields.filter((f) => f.end <= size);
}

function valueLine(report, end, prefix) {
  for (let line = 0; line < end; line++) if (report.line(line).startsWith(prefix)) return line;
  return undefined;
}

// A tag's header page, its lines in the tag's part [first, end) of the report.
export function mdxTagHeaderFields(bytes, report, first, end) {
  return linkedFields(report, first, end, [
    ['root', 'root page', 0, 4, 'root page '],
    ['count', 'word at 4', 4, 8, 'tag header word at 4 '],
    ['left', 'key format', 8, 9, 'key format '],
    ['rec', 'key type', 9, 10, "key type '"],
    ['right', 'byte 11', 11, 12, 'tag header byte 11 '],
    ['count', 'key length', 12, 14, 'key length '],
    ['root', 'max keys per block', 14, 16, 'max keys per block '],
    ['left', 'secondary key type', 16, 18, 'secondary key type '],
    ['rec', 'item length', 18, 20, 'item length '],
    ['right', 'serial', 20, 21, 'serial '],
    ['count', 'unique flag', 23, 24, 'unique '],
    ['key', 'key expression', 24, areaEnd(bytes, 24, 220), 'key expression: '],
    ['left', 'first leaf page', 248, 252, 'first leaf page '],
    ['right', 'last leaf page', 252, 256, 'last leaf page '],
  ], MDX_PAGE);
}

// The kinds of a block's report lines, by their starts.
export const MDX_LINE_PREFIXES = [['NUM KEYS THIS BLOCK ', 'count'], ['BLOCK WORD AT 4 ', 'word'],
  ['    CHILD PAGE ', 'left'], ['    dbf rec num ', 'left'], ['    key: ', 'key'], ['    key bytes: ', 'key'],
  ['    LAST CHILD PAGE ', 'right']];

// A block: its key count, its word at 4, and of the first `listed` items
// the child page (a branch) or record number (a leaf) and the key (key
// length bytes of the item length), then the word after the last item: a
// branch's last child, 0 in a leaf. `branch`: whether the block is one.
export function mdxBlockFields(bytes, { size, itemLength, keyLength, listed, branch }) {
  const fields = [{ kind: 'count', name: 'key count', start: 0, end: 4, line: 'count' },
    { kind: 'root', name: 'word at 4', start: 4, end: 8, line: 'word' }];
  const stride = Math.max(itemLength, keyLength + 4, 4);
  for (let e = 0; e < listed; e++) {
    const at = 8 + e * stride;
    fields.push({ kind: branch ? 'left' : 'rec', name: `item ${e}: ${branch ? 'child page' : 'record number'}`,
      start: at, end: at + 4, line: 'left', entry: e });
    fields.push({ kind: 'key', name: `item ${e}: key`, start: at + 4, end: at + 4 + keyLength, line: 'key', entry: e });
  }
  const tail = 8 + listed * stride;
  fields.push(branch
    ? { kind: 'right', name: 'the last child page, after the last key', start: tail, end: tail + 4, line: 'right' }
    : { kind: 'right', name: 'the word after the last item: 0 in a leaf', start: tail, end: tail + 4 });
  return fields.map((f) => ({ ...f, start: Math.min(f.start, size), end: Math.min(f.end, size) }))
    .filter((f) => f.end > f.start);
}

// A block's count and kind from its bytes, for a block the walk did not print.
export function mdxBlockShape(bytes, { size, itemLength }) {
  const count = u32(bytes, 0) ?? 0;
  const stride = Math.max(itemLength, 4);
  const fits = Math.max(0, Math.floor((Math.min(bytes.length, size) - 12) / stride));
  const listed = Math.min(count, fits);
  const tail = u32(bytes, 8 + listed * stride);
  return { count, listed, branch: Boolean(tail) };
}
