// What a chosen file is when it is plainly no index: empty, shorter than a
// header page, or a dBASE table. The run still happens (its report is what
// the tool prints); this names the file for what it is.
const HEADER_PAGE = 512;

// dBASE and its kin, by the version byte that opens a table.
const TABLE_VERSIONS = new Map([
  [0x02, 'FoxBASE'], [0x03, 'dBASE III, no memo file'], [0x04, 'dBASE IV, no memo file'],
  [0x05, 'dBASE V, no memo file'], [0x30, 'Visual FoxPro'], [0x31, 'Visual FoxPro, autoincrement'],
  [0x32, 'Visual FoxPro, varchar'], [0x43, 'dBASE IV SQL table'], [0x63, 'dBASE IV SQL system table'],
  [0x83, 'dBASE III with a memo file'], [0x8b, 'dBASE IV with a memo file'],
  [0xcb, 'dBASE IV SQL table with a memo file'], [0xf5, 'FoxPro with a memo file'],
  [0xfb, 'FoxBASE with a memo file'],
]);
const FIELD_TYPES = 'CNDLMFBGIYTPVWQ@O+0';

// A table's header: version, date of last update, record count, header and
// record length, then 32-byte field descriptors up to a 0x0d byte.
export function tableHeader(bytes) {
  if (bytes.length < 65 || !TABLE_VERSIONS.has(bytes[0])) return null;
  const month = bytes[2];
  const day = bytes[3];
  if (month < 1 || month > 12 || day < 1 || day > 31) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
  const records = view.getUint32(4, true);
  const headerLength = view.getUint16(8, true);
  const fields = [];
  for (let at = 32; at + 32 <= Math.min(headerLength, bytes.length); at += 32) {
    if (bytes[at] === 0x0d) break;
    const nameBytes = bytes.subarray(at, at + 11);
    const end = nameBytes.indexOf(0);
    const name = String.fromCharCode(...nameBytes.subarray(0, end < 0 ? 11 : end));
    if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(name)) return null;
    const type = String.fromCharCode(bytes[at + 11]);
    if (!FIELD_TYPES.includes(type)) return null;
    fields.push(`${name} ${type}`);
  }
  if (!fields.length) return null;
  return { version: bytes[0], versionName: TABLE_VERSIONS.get(bytes[0]), records, fields };
}

// A sentence naming the file for what it is, or null for what may be an index.
export async function plainlyNoIndex(file) {
  if (file.size === 0) return `${file.name} is empty (0 bytes): an index begins with a header page of 512 bytes.`;
  const table = tableHeader(new Uint8Array(await file.slice(0, 32 * 256).arrayBuffer()));
  if (!table && file.size < HEADER_PAGE) {
    return `${file.name} is ${file.size} bytes long, shorter than the 512-byte header page an index begins with.`;
  }
  if (!table) return null;
  const shown = table.fields.slice(0, 8).join(', ') + (table.fields.length > 8 ? ', …' : '');
  return `${file.name} is a dBASE table (.dbf), not an index: version byte ` +
    `${table.version.toString(16).padStart(2, '0')} (${table.versionName}), ${table.records.toLocaleString('en')} ` +
    `records, ${table.fields.length} fields (${shown}). Choose the index (.ndx or .ntx) that belongs to it.`;
}
