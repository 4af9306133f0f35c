// keyrake-check's findings in words, grouped by kind in the order the check
// names them: damage in the index, damage against the table, then notes.
import { hexDec } from './stop_words.js';

export const KINDS = [
  ['key_length', 'A key length that leaves nothing to compare'],
  ['page_unreadable', 'Pages that cannot be read'],
  ['key_count', 'Key counts that cannot be'],
  ['key_past_end', 'Keys past the end of their page'],
  ['slot_table', 'Slot tables that are no order of the page\'s items'],
  ['child_not_a_page', 'Pointers that lead to no page'],
  ['free_page', 'The header\'s free page'],
  ['child_on_path', 'Loops: pointers back up the path'],
  ['page_shared', 'Pages reached from two places'],
  ['too_deep', 'Deeper than 64 levels'],
  ['mixed_page', 'Pages that mix leaf and branch entries'],
  ['empty_page', 'Empty pages'],
  ['tag_header', 'Tags whose header is not there'],
  ['tag_threads', 'Tag table threads that do not fit'],
  ['page_flags', 'Page flags that cannot be'],
  ['record_width', 'Record numbers of a width that cannot be'],
  ['leaf_coding', 'Leaf keys that do not decode'],
  ['free_area', 'Free areas out of place'],
  ['key_order', 'Keys out of order'],
  ['key_range', 'Keys outside their range'],
  ['duplicate_key', 'Keys twice in a unique index'],
  ['leaf_depth', 'Leaves at another depth'],
  ['sibling_link', 'Sibling links that are not the walk\'s'],
  ['branch_key', 'Interior entries that are not their child\'s last key'],
  ['free_space', 'Leaves whose free space is not their entries\''],
  ['entry_bits', 'Leaf bit widths that make no entry'],
  ['leaf_counts', 'Leaf entries whose counts fit no key'],
  ['key_overlap', 'Packed keys over the entry table'],
  ['record_zero', 'Entries naming record 0'],
  ['table_records', 'Records the table\'s header counts but its file lacks'],
  ['record_past_end', 'Records past the table\'s end'],
  ['record_twice', 'Records named twice'],
  ['record_excluded', 'Records the FOR condition leaves out'],
  ['record_missing', 'Records not in the index'],
  ['key_missing', 'Keys not in the index'],
  ['key_mismatch', 'Keys that are not their record\'s'],
  ['unreached_pages', 'Note: pages no pointer reaches'],
  ['total_pages', 'Note: the header\'s page count'],
  ['expression_not_evaluated', 'Note: the key expression'],
  ['entry_size', 'Note: the entry size'],
  ['max_keys', 'Note: the keys per page'],
  ['half_page', 'Note: the half page'],
  ['collation', 'Note: keys in a national order'],
  ['order_not_checked', 'Note: a descending index'],
  ['tag_threads_absent', 'Note: no tree of tag names'],
  ['file_size', 'Note: the header\'s file size'],
];

const n = (value) => value.toLocaleString('en');

// One finding as a line of plain words: pages in hex as keyrake prints
// them (decimal beside), entries from 0 on their page, records from 1; the
// keys, where the module gave them (`f.words`), as keyrake-check's text
// line quotes them. The words are text: the caller sets them as such.
export function findingText(f) {
  const page = f.page !== undefined ? `page ${hexDec(f.page)}` : '';
  const at = f.entry !== undefined ? `${page}, entry ${f.entry}` : page;
  const child = f.child !== undefined ? `page ${hexDec(f.child)}` : '';
  const w = f.words || {};
  const key = w.key !== undefined ? `key ${w.key}` : 'the key';
  const its = w.key !== undefined ? ` (key ${w.key})` : '';
  const first = w.first_page !== undefined ? `; page ${hexDec(w.first_page)}, entry ${w.first_entry ?? 0} names it first` : '';
  switch (f.finding) {
    case 'key_length': return `the header's key length is ${f.header}; keys compared over the ${f.expected} bytes the entries hold`;
    case 'page_unreadable': return `${page} lies wholly or partly past the end of the file`;
    case 'key_count': return `${page} counts ${n(f.count)} keys, which cannot fit the page`;
    case 'key_past_end': return `${at}: the key runs past the end of the page`;
    case 'child_on_path': return `${page} points back to ${child}, on its own path from the root`;
    case 'page_shared': return `${page} points to ${child}, already reached from elsewhere`;
    case 'too_deep': return `${page} points to ${child}, deeper than 64 levels`;
    case 'mixed_page': return `${page} mixes entries with and without left pages`;
    case 'empty_page': return `${page} has no keys and no right page`;
    case 'slot_table': return `${page}: its slot table is not an order of the page's own item slots`;
    case 'child_not_a_page': return `${page} points to byte ${hexDec(f.child)}, which starts no page of the file`;
    case 'free_page': return `the header's free page, ${page}, is not a page the tree leaves free`;
    case 'key_order': return w.key !== undefined
      ? `${at}: ${key} is lower than the key before it${w.other_key !== undefined ? `, ${w.other_key}` : ''}`
      : `${at}: lower than the key before it`;
    case 'key_range':
      if (w.key === undefined || w.other_key === undefined) return `${at}: outside the range the pages above allow`;
      if (w.side < 0) return `${at}: ${key} is below ${w.other_key}, the lowest key the pages above allow here`;
      if (w.side > 0) return `${at}: ${key} is above ${w.other_key}, the highest key the pages above allow here`;
      return `${at}: ${key} equals the last key before its page, which a unique index may not hold twice`;
    case 'duplicate_key': return `${at}: ${w.key !== undefined ? key : 'a key'}, which the unique index holds twice`;
    case 'leaf_depth': return `${page}: a leaf ${f.depth} levels below the root, the first leaf ${f.expected}`;
    case 'record_zero': return `${at}: ${w.key !== undefined ? `${key} ` : ''}names record 0`;
    case 'sibling_link': return `${page}: a sibling link names ${f.child === 0xffffffff ? 'no node' : child}, where its neighbour at its level is ${f.expected === 0xffffffff ? 'none' : `page ${hexDec(f.expected)}`}`;
    case 'branch_key': return `${at}: not the last key and record of its child`;
    case 'free_space': return `${page}: its free-space field says ${n(f.header)} bytes, its entries leave ${n(f.expected)}`;
    case 'entry_bits': return `${page}: the bit widths or masks of its entries do not make its entry size`;
    case 'leaf_counts': return `${at}: duplicate and trailing counts that fit no key of the tag's length`;
    case 'key_overlap': return `${at}: the packed key bytes reach into the entry table`;
    case 'table_records': return `the table's header counts ${n(f.header)} records; its file holds ${n(f.file)}`;
    case 'record_past_end': return `${at}: record ${n(f.record)}${its} lies past the table's last record${w.table_records !== undefined ? `, record ${n(w.table_records)}` : ''}`;
    case 'record_twice': return `${at}: record ${n(f.record)}${its}, which another entry names too${first}`;
    case 'record_excluded': return `${at}: record ${n(f.record)}${its}, which the index's FOR condition leaves out`;
    case 'record_missing':
      return f.through !== undefined && f.through !== f.record
        ? `records ${n(f.record)} to ${n(f.through)} are not in the index` : `record ${n(f.record)} is not in the index`;
    case 'key_missing': return w.other_key !== undefined
      ? `record ${n(f.record)}: its key, ${w.other_key}, is not in the index` : `record ${n(f.record)}: its key is not in the index`;
    case 'key_mismatch':
      if (w.other_key === undefined) return `${at}: the key is not the key record ${n(f.record)} gives`;
      return w.key !== undefined
        ? `${at}: ${key} in the index names record ${n(f.record)}, whose key in the table is ${w.other_key}`
        : `${at}: record ${n(f.record)} gives the key ${w.other_key} in the table, not the one this entry holds`;
    case 'unreached_pages': return `${n(f.count)} ${f.count === 1 ? 'page' : 'pages'} of the index no pointer on any page reaches (free pages, or pages below damage)`;
    case 'total_pages': return `the header counts ${n(f.header)} pages, the file holds ${n(f.file)}`;
    case 'expression_not_evaluated': return `${f.expression}: ${f.reason}`;
    case 'entry_size': return `entries ${f.header} bytes apart, closer than the ${f.expected} the key asks`;
    case 'max_keys': return `the header allows ${f.header} keys a page, where ${f.expected} fit`;
    case 'half_page': return `the header's half page is ${f.header}, where half the items a page holds is ${f.expected}`;
    case 'collation': return `${n(f.count)} ${f.count === 1 ? 'key follows' : 'keys follow'} a key above it in byte order, all in one consistent order: a national collation, not byte order`;
    case 'order_not_checked': return `the header marks the index descending (${f.header}); in which order such an .ntx keeps its keys is not known, so their order is not checked`;
    case 'tag_threads': return `tag ${f.entry ?? 0} of the tag table: its left, right or back thread does not fit the tree of tag names`;
    case 'tag_threads_absent': return `every thread of the tag table is 0: its ${n(f.count)} ${f.count === 1 ? 'tag keeps' : 'tags keep'} no tree of names (dBASE keeps one; some other writers do not)`;
    case 'page_flags': return `${page}: its flags ${hexDec(f.header)} do not say leaf or branch, and root on the tag's root alone`;
    case 'record_width': return `${page}: its record numbers are ${f.header} ${f.header === 1 ? 'byte' : 'bytes'} wide, not 1 to 4`;
    case 'leaf_coding': return `${at}: the key does not decode: ${f.reason}`;
    case 'free_area': return `${page}: its keys end at byte ${hexDec(f.expected)} of the page, its free area begins at ${hexDec(f.header)}`;
    case 'tag_header': return `the tag list names a tag header at byte ${hexDec(f.header)}: ${f.reason}`;
    case 'file_size': return `the header gives the file size ${n(f.header)}, the file holds ${n(f.file)} bytes`;
    default: return `${f.finding}${page ? ` at ${page}` : ''}`;
  }
}

// The findings in the order shown, grouped by kind.
// Kinds this page does not know follow, in the order they first appear.
export function grouped(findings) {
  const order = new Map(KINDS.map(([kind], i) => [kind, i]));
  for (const f of findings) if (!order.has(f.finding)) order.set(f.finding, order.size);
  return [...findings].sort((a, b) => order.get(a.finding) - order.get(b.finding));
}
