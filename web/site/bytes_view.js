// A page's 512 bytes, hex and text, each field in a colour of its own and
// linked both ways with its report lines: pointing at a byte marks its
// field and shows the field's line; a report line marks its field's bytes.
import { CP437 } from './cp437.js';

const PAGE_SIZE = 512;
const ROW = 16;

function hex2(b) {
  return b.toString(16).padStart(2, '0');
}

// The fields of the header page, at the offsets the format gives, with the
// report line (by its start) that prints each.
export function headerFields(bytes) {
  let end = 24;
  while (end < PAGE_SIZE && bytes[end] !== 0) end++;
  return [
    { kind: 'root', name: 'root page', start: 0, end: 4, prefix: 'start key page ' },
    { kind: 'count', name: 'pages in file', start: 4, end: 8, prefix: 'Total pages in file ' },
    { kind: 'rec', name: 'key length', start: 12, end: 14, prefix: 'Index key len ' },
    { kind: 'count', name: 'keys per page', start: 14, end: 16, prefix: 'Max keys page ' },
    { kind: 'left', name: 'key type', start: 16, end: 18, prefix: 'ndx key type ' },
    { kind: 'right', name: 'entry size', start: 18, end: 22, prefix: 'size key rec ' },
    { kind: 'root', name: 'unique flag', start: 23, end: 24, prefix: 'Unique ' },
    { kind: 'key', name: 'key expression', start: 24, end: Math.min(PAGE_SIZE, end + 1), prefix: 'key name: ' },
  ];
}

// The fields of a node page as the walk printed it: the key count, each
// listed entry's left page, record number and the key bytes shown, and the
// pointer after them. `listed` is how many entries the report lists.
// Every byte of a key is coloured: a numeric key's 8, a character key's
// key length (from the header), never past the entry's own bytes.
function keyBytes(numeric, keyLength, stride) {
  const length = numeric ? 8 : (keyLength > 0 ? keyLength : 10);
  return stride > 8 ? Math.min(length, stride - 8) : length;
}

export function nodeFields(bytes, { stride, numeric, listed, keyLength = 0 }) {
  const fields = [{ kind: 'count', name: 'key count', start: 0, end: 4, line: 'count' }];
  for (let e = 0; e < listed; e++) {
    const at = 4 + e * stride;
    fields.push({ kind: 'left', name: `entry ${e}: left page`, start: at, end: at + 4, line: 'left', entry: e });
    fields.push({ kind: 'rec', name: `entry ${e}: record number`, start: at + 4, end: at + 8, line: 'rec', entry: e });
    const keyEnd = at + 8 + keyBytes(numeric, keyLength, stride);
    fields.push({ kind: 'key', name: `entry ${e}: key`, start: at + 8, end: keyEnd, line: 'key', entry: e });
  }
  const right = 4 + listed * stride;
  fields.push({ kind: 'right', name: 'right page', start: right, end: right + 4, line: 'right' });
  return fields.map((f) => ({ ...f, start: Math.min(f.start, PAGE_SIZE), end: Math.min(f.end, PAGE_SIZE) }))
    .filter((f) => f.end > f.start);
}

// A numeric key as the report prints it: 6.807600e+002.
function numericKey(value) {
  if (!Number.isFinite(value)) return String(value);
  const [mantissa, exponent] = value.toExponential(6).split('e');
  const e = Number(exponent);
  return `${mantissa}e${e < 0 ? '-' : '+'}${String(Math.abs(e)).padStart(3, '0')}`;
}

// The entries of a page read from its bytes, in words, for a page that
// keyrake's walk never printed.
export function decodedEntries(bytes, { stride, numeric, listed, keyLength = 0 }) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
  const entries = [];
  for (let e = 0; e < listed; e++) {
    const at = 4 + e * stride;
    if (at + 8 > bytes.length) break;
    const left = view.getUint32(at, true);
    const record = view.getUint32(at + 4, true);
    const end = Math.min(bytes.length, at + 8 + keyBytes(numeric, keyLength, stride));
    let key;
    if (numeric && end - (at + 8) >= 8) {
      key = numericKey(view.getFloat64(at + 8, true));
    } else {
      let text = '';
      for (let k = at + 8; k < end && bytes[k] !== 0; k++) text += CP437[bytes[k]];
      key = text;
    }
    entries.push(`entry ${e}: left page ${left.toString(16)}, record ${record.toString(16)}, key ${key}`);
  }
  const right = 4 + listed * stride;
  if (right + 4 <= bytes.length) entries.push(`right page ${view.getUint32(right, true).toString(16)}`);
  return entries;
}

export class BytesView {
  // onField(field): a field was chosen in the bytes.
  constructor(root, { onField }) {
    this.root = root;
    this.grid = root.querySelector('.bytes-grid');
    this.title = root.querySelector('h2');
    this.note = root.querySelector('.bytes-note');
    this.onField = onField;
    this.fields = [];
    this.grid.addEventListener('click', (event) => this.choose(event));
    this.grid.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') this.choose(event);
    });
  }

  // bytes: what the file holds of the page (fewer than `size` past its end:
  // 512 bytes of an .ndx page, 1024 of an .ntx page).
  // entries: lines of words for what the bytes hold, shown beneath them.
  show(title, bytes, fields, note = '', entries = [], size = PAGE_SIZE) {
    this.fields = fields;
    this.title.textContent = title;
    this.note.textContent = note;
    this.note.hidden = !note;
    const decoded = this.root.querySelector('.decoded');
    decoded.replaceChildren(...entries.map((text) => {
      const item = document.createElement('li');
      item.textContent = text;
      return item;
    }));
    decoded.hidden = entries.length === 0;
    const owner = new Int16Array(size).fill(-1);
    fields.forEach((f, i) => {
      for (let b = f.start; b < f.end; b++) owner[b] = i;
    });
    const rows = [];
    for (let base = 0; base < size; base += ROW) {
      const row = document.createElement('div');
      row.className = 'bytes-row';
      const offset = document.createElement('span');
      offset.className = 'offset';
      offset.textContent = base.toString(16).padStart(3, '0');
      const hexPart = document.createElement('span');
      hexPart.className = 'hex';
      const textPart = document.createElement('span');
      textPart.className = 'text';
      for (let b = base; b < base + ROW; b++) {
        const [h, t] = [document.createElement('span'), document.createElement('span')];
        for (const cell of [h, t]) {
          cell.className = 'byte';
          cell.dataset.at = b;
          if (owner[b] >= 0) {
            cell.dataset.field = owner[b];
            cell.classList.add(`f-${fields[owner[b]].kind}`);
            cell.title = `byte ${b.toString(16)}${b >= 10 ? ` (${b})` : ''}: ${fields[owner[b]].name}`;
          }
        }
        if (b < bytes.length) {
          h.textContent = hex2(bytes[b]);
          t.textContent = bytes[b] < 0x20 || bytes[b] === 0x7f ? '.' : CP437[bytes[b]];
        } else {
          h.textContent = '--';
          t.textContent = ' ';
          h.classList.add('missing');
        }
        hexPart.append(h);
        textPart.append(t);
      }
      // The first byte of each field takes the focus, for the keyboard.
      for (const cell of hexPart.children) {
        const f = cell.dataset.field;
        if (f !== undefined && fields[f].start === Number(cell.dataset.at)) cell.tabIndex = 0;
      }
      row.append(offset, hexPart, textPart);
      rows.push(row);
    }
    this.grid.replaceChildren(...rows);
    this.root.hidden = false;
  }

  choose(event) {
    const cell = event.target.closest && event.target.closest('.byte');
    if (!cell || cell.dataset.field === undefined) return;
    event.preventDefault();
    const field = this.fields[Number(cell.dataset.field)];
    this.mark(Number(cell.dataset.field));
    this.onField(field);
  }

  // Marks the bytes of field i (none for -1).
  mark(i) {
    for (const cell of this.grid.querySelectorAll('.linked')) cell.classList.remove('linked');
    if (i < 0) return;
    for (const cell of this.grid.querySelectorAll(`[data-field="${i}"]`)) cell.classList.add('linked');
  }

  // Marks the bytes of every field that passes: the fields of one line (an
  // .ntx page's slot table is a field a slot).
  markWhere(test) {
    this.mark(-1);
    this.fields.forEach((f, i) => {
      if (!test(f)) return;
      for (const cell of this.grid.querySelectorAll(`[data-field="${i}"]`)) cell.classList.add('linked');
    });
  }
}
