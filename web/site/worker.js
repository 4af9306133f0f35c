// Runs the tool on one index, away from the page so that a large file never
// freezes it. The report comes out of the module in chunks; they are kept as
// they are, in large blocks, with the offset where each line starts, and
// handed to the page without a copy when the run ends.

// Beyond these the page could not hold the report, or its lines, without
// risking the tab: the run stops with a message instead.
const INDEX_LIMIT = 1024 * 1024 * 1024;
const REPORT_LIMIT = 2 * 1024 * 1024 * 1024 - 1;
const BLOCK_SIZE = 16 * 1024 * 1024;

class TooLarge extends Error {}

// The report as a list of blocks, all full but the last, and its line starts.
class ReportStore {
  constructor() {
    this.blocks = [];
    this.block = new Uint8Array(BLOCK_SIZE);
    this.fill = 0;
    this.length = 0;
    this.lineStarts = new Uint32Array(1 << 16);
    this.lineCount = 1; // line 0 starts at byte 0
  }

  append(bytes, lineStarts) {
    if (this.length + bytes.length > REPORT_LIMIT) throw new TooLarge('report');
    this.addLines(lineStarts);
    let at = 0;
    while (at < bytes.length) {
      const part = Math.min(bytes.length - at, BLOCK_SIZE - this.fill);
      this.block.set(bytes.subarray(at, at + part), this.fill);
      this.fill += part;
      at += part;
      if (this.fill === BLOCK_SIZE) {
        this.blocks.push(this.block.buffer);
        this.block = new Uint8Array(BLOCK_SIZE);
        this.fill = 0;
      }
    }
    this.length += bytes.length;
  }

  addLines(starts) {
    let size = this.lineStarts.length;
    while (this.lineCount + starts.length > size) size *= 2;
    if (size !== this.lineStarts.length) {
      const grown = new Uint32Array(size);
      grown.set(this.lineStarts.subarray(0, this.lineCount));
      this.lineStarts = grown;
    }
    this.lineStarts.set(starts, this.lineCount);
    this.lineCount += starts.length;
  }

  // Blocks and line starts, trimmed to what they hold, ready to transfer.
  finish() {
    if (this.fill > 0) this.blocks.push(this.block.slice(0, this.fill).buffer);
    this.block = null;
    // A report ends with a line feed: no line starts at its very end.
    let lines = this.lineCount;
    if (lines > 1 && this.lineStarts[lines - 1] === this.length) lines -= 1;
    return {
      blocks: this.blocks,
      blockSize: BLOCK_SIZE,
      length: this.length,
      lineStarts: this.lineStarts.slice(0, lines).buffer,
    };
  }
}

let modulePromise = null;
function wasmModule() {
  if (!modulePromise) {
    modulePromise = fetch(new URL('keyrake.wasm', import.meta.url))
      .then((response) => {
        if (!response.ok) throw new Error(`keyrake.wasm: ${response.status}`);
        return response.arrayBuffer();
      })
      .then((bytes) => WebAssembly.compile(bytes));
  }
  return modulePromise;
}

// The recorded pages, one row of PAGE_FIELDS numbers per page.
export const PAGE_FIELDS = 4; // page number, depth, key count, report offset

// TEMPORARY, until the walk's recorded events reach this module: the pages
// and the stop read back from the report's own lines.
function pagesFromText(report) {
  const blocks = report.blocks.map((b) => new Uint8Array(b));
  const starts = new Uint32Array(report.lineStarts);
  const lineText = (line) => {
    const start = starts[line];
    const end = line + 1 < starts.length ? starts[line + 1] : report.length;
    let text = '';
    for (let at = start; at < end && at - start < 120; at++) {
      const b = blocks[Math.floor(at / BLOCK_SIZE)][at % BLOCK_SIZE];
      if (b === 13 || b === 10) break;
      text += String.fromCharCode(b);
    }
    return text;
  };
  const rows = [];
  const stack = []; // {depth, pending: [child pages]}
  let current = null;
  let stop = null;
  for (let line = 0; line < starts.length; line++) {
    const text = lineText(line);
    let m;
    if ((m = /^PAGE NUM ([0-9a-f]+)$/.exec(text))) {
      const page = parseInt(m[1], 16);
      while (stack.length && stack[stack.length - 1].pending.length === 0) stack.pop();
      const depth = stack.length ? stack[stack.length - 1].depth + 1 : 0;
      if (stack.length) stack[stack.length - 1].pending.shift();
      current = { depth, pending: [], negative: false };
      stack.push(current);
      rows.push(page, depth, 0, starts[line - 1] ?? 0);
    } else if (current && (m = /^NUM KEY RECS THIS PAGE ([0-9a-f]+)$/.exec(text))) {
      const count = parseInt(m[1], 16);
      rows[rows.length - 2] = count;
      current.negative = count >= 0x80000000;
    } else if (current && (m = /^    (LEFT|RIGHT) PAGE ([0-9a-f]+)$/.exec(text))) {
      const child = parseInt(m[2], 16);
      if (child !== 0 && !current.negative) current.pending.push(child);
    } else if ((m = /^Error (reading page number|in page number|: no memory for page number) ?([0-9a-f]+)(.*)$/.exec(text)) ||
               (m = /^Error(): no memory for page number ([0-9a-f]+)()$/.exec(text))) {
      const page = parseInt(m[2], 16);
      const rest = m[3];
      const drawn = m[1] === 'in page number' && !/visited more pages/.test(rest);
      const loop = /child page ([0-9a-f]+) is already/.exec(rest);
      stop = { page, drawn, offset: starts[line], child: loop ? parseInt(loop[1], 16) : undefined };
    }
  }
  return { pages: new Float64Array(rows).buffer, stop };
}

async function run(file) {
  if (file.size > INDEX_LIMIT) throw new TooLarge('index');
  const module = await wasmModule();
  const store = new ReportStore();
  const totalPages = Math.max(1, Math.floor(file.size / 512));
  let memory = null;
  const imports = {
    keyrake: {
      report_bytes(pointer, size, lineStarts, lines) {
        store.append(new Uint8Array(memory.buffer, pointer, size),
          new Uint32Array(memory.buffer, lineStarts, lines));
        postMessage({ type: 'progress', pages: -1, report: store.length });
      },
      pages_read(count) {
        postMessage({ type: 'progress', pages: count / totalPages, report: store.length });
      },
    },
  };
  const instance = await WebAssembly.instantiate(module, imports);
  const wasm = instance.exports;
  memory = wasm.memory;
  wasm._initialize();

  const timings = { start: performance.now() };
  const bytes = new Uint8Array(await file.arrayBuffer());
  const pointer = wasm.keyrake_index_buffer(bytes.length);
  if (pointer === 0) throw new TooLarge('index');
  new Uint8Array(memory.buffer, pointer, bytes.length).set(bytes);

  // The name as the command line would pass it; the report shows it only
  // when the header cannot be read.
  const name = new TextEncoder().encode(file.name).subarray(0, 1024);
  new Uint8Array(memory.buffer, wasm.keyrake_name_buffer(), name.length).set(name);
  timings.read = performance.now();
  const status = wasm.keyrake_run(name.length);
  timings.run = performance.now();
  const report = store.finish();
  const transfer = [...report.blocks, report.lineStarts];
  const { pages, stop } = pagesFromText(report);
  timings.pages = performance.now();
  transfer.push(pages);
  postMessage({ type: 'done', status, name: file.name, report, pages, stop, timings }, transfer);
}

onmessage = async (event) => {
  try {
    await run(event.data.file);
  } catch (error) {
    const tooLarge = error instanceof TooLarge || error instanceof RangeError ||
      (error instanceof WebAssembly.RuntimeError);
    postMessage({
      type: 'failed',
      tooLarge,
      what: error instanceof TooLarge ? error.message : '',
      message: String(error && error.message ? error.message : error),
    });
  }
};
