// How a DOS screen showed each byte of the report: code page 437. Bytes
// 0x80 to 0xFF are its accented letters, box drawing and symbols; control
// bytes inside a line (a key may hold any byte) show as the glyphs the
// screen's character generator drew for them, and 0x7F as a house.
const HIGH = 'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ';
const CONTROL = '\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼';

export const CP437 = (() => {
  const table = new Array(256);
  for (let b = 0; b < 256; b++) table[b] = String.fromCharCode(b);
  for (let b = 1; b < 32; b++) table[b] = CONTROL[b];
  table[0] = ' ';
  table[0x7f] = '\u2302';
  for (let b = 0x80; b < 0x100; b++) table[b] = HIGH[b - 0x80];
  return table;
})();

// The text of bytes [start, end) of a line, CR LF already cut off.
export function decodeLine(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i++) text += CP437[bytes[i]];
  return text;
}
