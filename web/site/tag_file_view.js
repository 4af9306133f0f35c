// What the views of the formats of many tags (.mdx, .nsx) share: reading a
// value back from the report's lines, and fields that name the report line
// that prints them.
export const u16 = (bytes, at) => (at + 2 <= bytes.length ? bytes[at] | (bytes[at + 1] << 8) : null);
export const u32 = (bytes, at) => (at + 4 <= bytes.length
  ? (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16)) + bytes[at + 3] * 2 ** 24 : null);

// The first line in [first, end) that starts with `prefix`, or undefined.
export function lineWith(report, first, end, prefix) {
  for (let line = first; line < end; line++) if (report.line(line).startsWith(prefix)) return line;
  return undefined;
}

// The hexadecimal number after `prefix` on the first line in [first, end) that starts with it; 0 when none.
export function valueAfter(report, first, end, prefix) {
  const line = lineWith(report, first, end, prefix);
  if (line === undefined) return 0;
  const value = parseInt(report.line(line).slice(prefix.length), 16);
  return Number.isFinite(value) ? value : 0;
}

// A text area ends at its first zero byte, which is coloured with it.
export function areaEnd(bytes, start, size) {
  let end = start;
  while (end < start + size && end < bytes.length && bytes[end] !== 0) end++;
  return Math.min(start + size, end + 1);
}

// Fields [kind, name, start, end, prefix] whose report lines lie in [first,
// end): each field's line is the first there that starts with its prefix.
export function linkedFields(report, first, end, rows, size) {
  return rows.map(([kind, name, start, stop, prefix]) => ({
    kind, name, start: Math.min(start, size), end: Math.min(stop, size), prefix,
    lineIndex: prefix === null ? undefined : lineWith(report, first, end, prefix),
  })).filter((f) => f.end > f.start);
}
