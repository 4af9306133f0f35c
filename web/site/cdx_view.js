// The page's view of a FoxPro index (.cdx, .dcx, .idx): a compound file
// holds many trees, the tag directory's and one a tag, so the tree drawn is
// the chosen tag's (the directory is listed beside it), each node named by
// its byte offset as keyrake names it; the bytes view shows a node's fields
// or a 1024-byte header's (a non-compact .idx's 512). The page hands in what
// it shares: its state, the views and the report's lines of a page.
import { hex } from './tree_view.js';
import { hexDec } from './stop_words.js';
import {
  CDX_NODE_SIZE, CDX_HEADER_SIZE, CDX_LINE_PREFIXES, cdxHeaderFields, classicHeaderFields, cdxNodeFields,
  compactOptions, optionLines,
} from './cdx_bytes.js';

export class CdxView {
  // app: { state, bytesView, treeView, $, pageLines(i, p), chooseTag(name, options), looseNote(number, length, finding) }
  constructor(app) {
    this.app = app;
    this.pageSize = CDX_NODE_SIZE;
    this.linePrefixes = CDX_LINE_PREFIXES;
  }

  get state() {
    return this.app.state;
  }

  // The run's pages, each with the tree the walk recorded it in and the end
  // of its part; the tags the report tells. Returns the pages of the first
  // tree to draw.
  take(pages, tags) {
    this.allPages = pages;
    this.tags = tags;
    this.header = null;
    this.headers = new Map();
    this.tree = this.tags.length ? 1 : 0;
    return this.allPages.filter((p) => p.tree === this.tree).map((p) => ({ ...p }));
  }

  tagOfTree(tree) {
    return tree > 0 ? this.tags[tree - 1] : null;
  }

  // The tree whose part of the report holds byte `offset`: the last tag told before it.
  treeAt(offset) {
    let tree = 0;
    this.tags.forEach((t, k) => { if (t.offset <= offset) tree = k + 1; });
    return tree;
  }

  // The most keys of the tree's pages: a leaf's room depends on how its keys
  // pack, so a page's fill is told against the fullest page of its tree.
  maxKeys(pages) {
    return pages.reduce((m, p) => Math.max(m, p.keys), 1);
  }

  // Pages the walks reached, of every tree, and the headers' blocks: none of
  // them is a page never reached.
  reachedBlocks() {
    const blocks = [0, 512];
    for (const t of this.tags) blocks.push(t.header, t.header + 512);
    return [...blocks, ...this.allPages.map((p) => p.page)];
  }

  // The header of tree `tree`: its offset, its bytes (read once) and what
  // a node's fields need of it.
  async headerOf(tree) {
    const tag = this.tagOfTree(tree);
    const at = tag ? tag.header : 0;
    if (!this.headers.has(at)) {
      const file = this.state.file;
      const bytes = new Uint8Array(await file.slice(at, at + CDX_HEADER_SIZE).arrayBuffer());
      const options = bytes[14] ?? 0;
      const classic = at === 0 && bytes.length >= 16 && !compactOptions(options) && /\.idx$/i.test(file.name);
      this.headers.set(at, {
        at, bytes, classic, compound: !classic && (options & 0x40) !== 0,
        keyLength: bytes.length >= 14 ? bytes[12] | (bytes[13] << 8) : 0,
      });
    }
    return this.headers.get(at);
  }

  // A node's fields, each with its report line: `lines` are the node's
  // lines by kind, as the page finds them.
  async nodeFields(p, bytes, lines) {
    const header = await this.headerOf(p.tree);
    const directory = p.tree === 0 && header.compound;
    const keyLines = (lines.key || []).map((line) => this.app.state.report.line(line));
    const text = !keyLines.some((l) => l.startsWith('    key hex: '));
    const { fields, entries } = cdxNodeFields(bytes, { keyLength: header.keyLength, directory, text, classic: header.classic });
    for (const f of fields) {
      f.lineIndex = lines[f.line]?.[f.entry ?? 0];
      if (f.lines) f.lineIndexes = f.lines.map((kind) => lines[kind]?.[f.entry]).filter((l) => l !== undefined);
    }
    return { fields, entries };
  }

  // A header's bytes: the file's at 0, or tag `tree`'s; its fields linked to
  // the lines that print them (the file's lines at the top, a tag's after its heading).
  async showHeader(tree) {
    const { state, bytesView, $ } = this.app;
    const run = state.run;
    const header = await this.headerOf(tree);
    if (run !== state.run) return;
    const size = header.classic ? 512 : CDX_HEADER_SIZE;
    const bytes = header.bytes.subarray(0, size);
    const fields = header.classic ? classicHeaderFields(bytes) : cdxHeaderFields(bytes);
    const report = state.report;
    const tag = this.tagOfTree(tree);
    const first = tag ? report.lineAt(tag.offset) + 2 : 0;
    const limit = Math.min(report.lineCount, first + 12);
    for (const f of fields) {
      for (let line = first; line < limit; line++) {
        if (report.line(line).startsWith(f.prefix)) { f.lineIndex = line; break; }
      }
    }
    const what = tag ? `the header of tag ${tag.name}` : header.compound ? "the file's header, the tag directory's" : 'the header';
    const note = bytes.length < size ? `The file holds only ${bytes.length} bytes of it.` : '';
    bytesView.show(`Bytes of ${what}, at byte ${hexDec(header.at)} of the file`, bytes, fields, note,
      optionLines(bytes[14] ?? 0), size);
    $('#bytes').dataset.page = hex(header.at);
    state.bytesFor = `header ${header.at}`;
  }

  // The tree of a header at byte `at`, or -1 when no header lies there.
  treeOfHeader(at) {
    if (at === 0) return 0;
    const k = this.tags.findIndex((t) => t.header === at);
    return k >= 0 ? k + 1 : -1;
  }

  // A node of the file never reached by the walk (or reached in another
  // tree): its fields read as the chosen tree's.
  async looseFields(bytes) {
    const header = await this.headerOf(this.tree);
    const directory = this.tree === 0 && header.compound;
    return cdxNodeFields(bytes, { keyLength: header.keyLength, directory, classic: header.classic });
  }

  // The tag directory, listed: each of its nodes, a button that shows its bytes.
  listDirectory(onNode) {
    const { $ } = this.app;
    const list = $('#tag-directory');
    const nodes = this.allPages.filter((p) => p.tree === 0);
    list.hidden = !this.tags.length || !nodes.length;
    if (list.hidden) {
      list.replaceChildren();
      return;
    }
    const title = document.createElement('p');
    title.textContent = `The tag directory (listed here, not drawn): ${nodes.length === 1 ? 'one node' : `${nodes.length} nodes`}, ` +
      `naming ${this.tags.map((t) => t.name).join(', ')}.`;
    const items = document.createElement('ul');
    items.append(...nodes.map((p) => {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'directory-node';
      button.dataset.page = hex(p.page);
      button.textContent = `Node ${hex(p.page)}, level ${p.depth}: ${p.keys} ${p.keys === 1 ? 'tag' : 'tags'}`;
      button.addEventListener('click', () => onNode(p));
      item.append(button);
      return item;
    }));
    list.replaceChildren(title, items);
  }
}
