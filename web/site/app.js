// The page: takes an index from the file input or a drop, runs the tool on it
// in a worker, and shows the outcome: the header, the picture of the tree
// and the report itself, which it also offers to save byte for byte.
import { Report, ReportBlocks, headerFields, searchBytes } from './report.js';
import { ReportView } from './report_view.js';
import { TreeView, hex } from './tree_view.js';
import { stopInWords, hexDec } from './stop_words.js';
import { plainlyNoIndex, tableHeader } from './file_kind.js';
import { BytesView, headerFields as headerByteFields, nodeFields, decodedEntries } from './bytes_view.js';
import { KINDS, findingText, grouped } from './findings.js';
import { NTX_PAGE_SIZE, ntxHeaderFields, ntxNodeFields, ntxListed, ntxDecodedEntries } from './ntx_bytes.js';
import { CdxView } from './cdx_view.js';
import { TAG_VIEWS } from './tag_views.js';

const $ = (selector) => document.querySelector(selector);
const PAGE_FIELDS = 4;
// A kind of more findings than FOLD_OVER shows its first FOLD_SHOWN.
const FOLD_OVER = 10;
const FOLD_SHOWN = 5;

const state = { worker: null, spare: null, report: null, pages: [], saveUrl: null };

// The worker's script: beside the page on a served site; in the one-file
// page, its source is carried inside the page and runs from a Blob URL.
let workerUrl = null;
function newWorker() {
  const embedded = document.getElementById('worker-source');
  if (!embedded) return new Worker('worker.js');
  workerUrl ||= URL.createObjectURL(new Blob([embedded.textContent], { type: 'text/javascript' }));
  return new Worker(workerUrl);
}

// Each run has a worker of its own, and so a fresh module; the next one is
// started (and compiles the module) while the page waits for a file.
function spareWorker() {
  if (!state.spare) state.spare = newWorker();
  const worker = state.spare;
  state.spare = null;
  return worker;
}

const reportView = new ReportView($('#report-view'), {
  onTop: (line) => showWhere(line),
  onPointer: (line, page) => followPointer(line, page),
  onLine: (line) => bytesOfLine(line),
});
const bytesView = new BytesView($('#bytes'), {
  onField: (field) => {
    if (field.lineIndex === undefined) return;
    reportView.reveal(field.lineIndex, field.lineIndex + 1);
    $('#report-view').scrollIntoView({ block: 'nearest' });
  },
});
const treeView = new TreeView($('#picture'), {
  onSelect: (i) => showPage(i),
  describe: (i) => describePage(i),
  onLoose: (number) => showLoosePage(number).then(() => bytesInView()),
});

// The formats with a view of their own: each tag's tree, their pages' bytes.
const cdxView = new CdxView({ state, bytesView, treeView, $ });
const FORMAT_VIEWS = { cdx: cdxView, idx: cdxView };

function setState(name) {
  document.body.dataset.state = name;
}

function message(text) {
  const el = $('#message');
  el.textContent = text;
  el.hidden = !text;
}

function bytesText(n) {
  if (n < 1024) return `${n} bytes`;
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KiB`;
  return `${(n / 1024 / 1024).toFixed(1)} MiB`;
}

// The files chosen or dropped together: a .dbf among them is the table, the
// first of the others the index; a .dbf alone is taken as the index (and
// named for what it is).
function startFiles(list) {
  const files = [...list];
  const isTable = (f) => /\.dbf$/i.test(f.name);
  const index = files.find((f) => !isTable(f)) || files[0];
  const table = files.find((f) => f !== index && isTable(f)) || null;
  state.leftOut = files.filter((f) => f !== index && f !== table).map((f) => f.name);
  start(index, table);
}

// A file chosen as the table that is no dBASE table, in plain words, or null.
async function tableNoteOf(table) {
  const head = new Uint8Array(await table.slice(0, 32 * 256).arrayBuffer());
  if (tableHeader(head)) return null;
  const looksIndex = table.size >= 512 && !/\.dbf$/i.test(table.name);
  return `${table.name} was chosen as the table, but it is no dBASE table (.dbf)` +
    (looksIndex ? ': it may be an index. Choose the .dbf file the index belongs to.' : '. Choose the .dbf file the index belongs to.');
}

function start(file, table = null) {
  if (!file) return;
  // A deep link is for the first file opened; a finding chosen for the last
  // file is not this one's.
  if (state.hashTaken && location.hash) history.replaceState(null, '', location.pathname + location.search);
  state.table = table;
  state.chosen = -1;
  if (state.worker) state.worker.terminate();
  const run = (state.run = (state.run || 0) + 1);
  state.fileNote = null;
  state.file = file;
  state.bytesFor = null;
  $('#page-keys').hidden = true;
  $('#link-note').hidden = true;
  $('#bytes').hidden = true;
  delete $('#bytes').dataset.page;
  // Settled before the run is called done, so that `done` means all is shown.
  state.tableNote = null;
  state.fileKind = Promise.all([plainlyNoIndex(file).then((note) => {
    if (state.run === run) state.fileNote = note;
  }, () => {}), table && tableNoteOf(table).then((note) => {
    if (state.run === run) state.tableNote = note;
  }, () => {})]);
  // Counts the runs, so that a script can tell this run's end from the last.
  document.body.dataset.run = String(run);
  delete document.body.dataset.status;
  setState('running');
  message('');
  for (const id of ['#verdict-section', '#summary', '#picture', '#report-section']) $(id).hidden = true;
  delete document.body.dataset.verdict;
  $('#progress-area').hidden = false;
  $('#progress').value = 0;
  $('#progress-text').textContent = `Reading ${file.name}…`;
  const worker = spareWorker();
  state.worker = worker;
  const blocks = new ReportBlocks();
  let checking = '';
  worker.onmessage = (event) => {
    const data = event.data;
    if (data.type === 'block') {
      blocks.add(data.block);
    } else if (data.type === 'drop') {
      // The report outgrew what the page can hold: only its head is kept.
      blocks.blocks.length = 0;
    } else if (data.type === 'phase') {
      checking = data.table ? `against ${data.table}` : 'the index';
      $('#progress').value = 1;
      $('#progress-text').textContent = `Report read (100%); checking ${checking}…`;
    } else if (data.type === 'progress') {
      // Pages read against the pages the file stores: the walk reads no more.
      if (data.read >= 0 && checking) {
        $('#progress').value = Math.min(1, data.read / data.pages);
        $('#progress-text').textContent = `Report read; checking ${checking}: ${data.read.toLocaleString('en')} of ` +
          `${data.pages.toLocaleString('en')} pages (${Math.floor((100 * data.read) / data.pages)}%)`;
      } else if (data.read >= 0) {
        $('#progress').value = Math.min(1, data.read / data.pages);
        $('#progress-text').textContent = `The report: ${data.read.toLocaleString('en')} of ` +
          `${data.pages.toLocaleString('en')} pages read (${Math.floor((100 * data.read) / data.pages)}%), ` +
          `${bytesText(data.report)} of report`;
      }
    } else if (data.type === 'done' || data.type === 'failed') {
      worker.terminate();
      state.worker = null;
      if (data.type === 'done') state.fileKind.then(() => { if (state.run === run) finished(blocks, data); });
      else failed(data);
      state.spare = newWorker();
    }
  };
  worker.onerror = (event) => {
    state.worker = null;
    failed({ tooLarge: false, message: event.message || 'the worker could not start' });
  };
  worker.postMessage({ file, table, limits: limits() });
}

// ?index-limit=BYTES&report-limit=BYTES lower the sizes past which the page
// gives up with a message, to see that message without a huge index.
function limits() {
  const query = new URLSearchParams(location.search);
  const limit = (name) => (query.has(name) ? Number(query.get(name)) : undefined);
  return { index: limit('index-limit'), report: limit('report-limit'), table: limit('table-limit') };
}

function failed(data) {
  $('#progress-area').hidden = true;
  if (data.tooLarge) {
    const limit = data.limit ? ` (${bytesText(data.limit)})` : '';
    const what = {
      index: `This index is larger than this page can read${limit}`,
    }[data.what] || `The report of this index is larger than this browser can hold${limit}`;
    message(`${what}. Nothing was shown. ` +
      'The command-line keyrake has no such limit: it writes any size of report to a file.');
  } else {
    message(`The run could not finish: ${data.message}`);
  }
  setState('failed');
}

function finished(blocks, { status, name, format, report: parts, pages, trees, stop, check, timings, foreseen, tableRefused }) {
  const shown = performance.now();
  const report = new Report(blocks, parts);
  state.report = report;
  state.format = format;
  // A file of many tags: the tree drawn is the chosen tag's, from its pages among all the walk's.
  state.tagView = TAG_VIEWS[format] || null;
  state.tagTree = null;
  $('#progress').value = 1;
  $('#progress-area').hidden = true;

  // The bytes to save are copied into a Blob when first asked for, so that
  // the page holds the report once until then.
  if (state.saveUrl) URL.revokeObjectURL(state.saveUrl);
  state.saveUrl = null;
  const save = $('#save-report');
  save.href = '#';
  save.download = `${name.replace(/\.[^.]*$/, '') || 'index'}.txt`;
  save.hidden = !report.held;
  $('#report-size').textContent = report.held
    ? `${bytesText(report.length)}, ${report.lineCount.toLocaleString('en')} lines`
    : `Report: ${bytesText(report.fullLength)}, not held here`;
  showUnheld(name, report, foreseen);

  const tBlob = performance.now();
  const fields = headerFields(report, format);
  state.fields = fields;
  state.view = FORMAT_VIEWS[format] || null;
  $('#show-header-bytes').hidden = fields.length === 0 && !state.view && !(state.tagView && report.held);
  $('#show-tag-header-bytes').hidden = true;
  const body = $('#header-table tbody');
  body.replaceChildren(...fields.map((field) => {
    const row = document.createElement('tr');
    for (const text of [field.name, field.shown, field.value === null ? '' : String(field.value), field.meaning]) {
      const cell = document.createElement('td');
      cell.textContent = text;
      row.append(cell);
    }
    return row;
  }));
  $('#header-table').hidden = fields.length === 0;
  state.outcome = { name, status };
  showOutcome();
  $('#summary').hidden = false;

  $('#report-section').hidden = false;
  // A pointer leads to its page only where the tree is drawn.
  reportView.pointers = DRAWN.has(format);
  reportView.show(report);

  const tView = performance.now();
  const maxKeys = (fields.find((f) => f.name === 'Keys per page') || {}).value || 0;
  // Of a file of many trees, each page's tree as the walk recorded it, and
  // each tree's stop.
  state.allPages = withTrees(unpackPages(pages), trees);
  state.treeTags = trees?.tags ?? [];
  state.stops = trees?.stops ?? [];
  // Of a format of many trees, the first tag's tree is drawn first (an
  // .mdx's or .nsx's when its tag is chosen).
  state.pages = state.view ? state.view.take(state.allPages, state.treeTags) : state.tagView ? [] : state.allPages;
  const stopInfo = state.view ? placeStop(stopOfTree(state.view.tree)) : placeStop(state.tagView ? null : stop);
  $('#picture').hidden = state.pages.length === 0 && !(state.view && state.allPages.length);
  if (state.pages.length) {
    treeView.show(state.pages, state.view ? state.view.maxKeys(state.pages) : maxKeys, stopInfo);
    treeView.showUnreached(Math.floor(state.file.size / pageSize()), Boolean(stopInfo), unreachedStep(),
      { also: state.view?.reachedBlocks() });
  } else {
    treeView.clear();
  }
  if (state.view) state.view.listDirectory((p) => showDirectoryNode(p));
  // The tree and the pages' bytes are drawn of an .ndx, an .ntx and the
  // formats with a view of their own; of another format the page says so
  // rather than draw what it cannot read.
  const undrawn = $('#tree-not-drawn');
  undrawn.hidden = DRAWN.has(format) || Boolean(state.fileNote);
  undrawn.textContent = `The tree of an .${format} index is not drawn here yet, nor are its pages' bytes shown: ` +
    'the verdict, the findings and the report are whole.';
  // A link to the tree only where there is one; no table to add to what is no index.
  $('.jump a[href="#picture-heading"]').hidden = state.pages.length === 0;
  $('.table-add').hidden = Boolean(state.fileNote);
  const tTree = performance.now();
  const note = $('#stop-note');
  note.hidden = !stopInfo;
  if (stopInfo) note.textContent = `The walk stopped: ${stopInWords(stop)}`;

  state.stopInfo = stopInfo;
  state.tableRefused = tableRefused;
  showVerdict(name, check, stop);
  state.find = null;
  for (const id of ['#find-status', '#goto-status', '#copy-status']) $(id).textContent = '';
  showWhere(0);
  document.body.dataset.status = String(status);
  setState('done');
  state.hashTaken = true;
  if (!applyHash()) $('#verdict-section').scrollIntoView({ block: 'start' });
  // For the measurements: where the time went, in the worker and here.
  if (timings) {
    const t = timings;
    document.body.dataset.timings = JSON.stringify({
      read: t.read - t.start, run: t.run - t.read, append: t.append, pages: t.pages - t.run, check: t.check - t.pages,
      show: performance.now() - shown, blob: tBlob - shown, view: tView - tBlob, tree: tTree - tView,
    });
  }
}

// A report foreseen too large to hold: the tree and the check are whole, the
// report view holds only the header's lines, and says where the rest is.
function showUnheld(name, report, foreseen) {
  const note = $('#report-unheld');
  note.hidden = report.held;
  for (const id of ['.report-tools', '#where']) $(id).hidden = !report.held;
  if (report.held) return;
  const size = foreseen
    ? `${bytesText(report.fullLength)}; foreseen from the header at about ${bytesText(foreseen.bytes)} for ` +
      `${foreseen.pages.toLocaleString('en')} pages with every page full, more than the ${bytesText(foreseen.limit)} ` +
      'this browser can hold'
    : `${bytesText(report.fullLength)}, more than this browser can hold`;
  note.textContent = `This report (${size}) is too large to hold here, so only its header is shown below; the ` +
    'verdict, the findings, the tree and the bytes above are whole. To get the whole report, run the command-line ' +
    `tool, which has no such limit: keyrake ${name} > report.txt`;
}

// The check's verdict first, in words, and why keyrake's own walk stopped;
// then the findings, grouped by kind with their counts, each a link to its
// page in the tree, its lines in the report and its bytes.
function showVerdict(name, check, stop) {
  const { status, counts, summary, trouble } = check;
  // A file that is plainly no index is never called damaged.
  const verdict = state.fileNote || state.tableNote ? 'unchecked' : ['sound', 'damaged', 'unchecked'][status] || 'unchecked';
  document.body.dataset.verdict = verdict;
  const against = state.table && !state.tableRefused;
  const what = against ? `${name} against ${state.table.name}` : name;
  const damage = summary ? summary.damage : 0;
  const notes = summary ? summary.notes : 0;
  const plural = (count, word) => `${count.toLocaleString('en')} ${word}${count === 1 ? '' : 's'}`;
  $('#verdict').textContent = {
    sound: `${what}: sound. No damage found${notes ? `; ${plural(notes, 'note')}` : ''}.${tagsInWords(summary, check)}`,
    damaged: `${what}: damaged. ${plural(damage, 'finding')} of damage and ${plural(notes, 'note')}.${tagsInWords(summary, check)}`,
    unchecked: state.fileNote ? `Could not be checked: ${state.fileNote}`
      : state.tableNote ? `${what}: could not be checked. ${state.tableNote}` +
        (trouble.trim() ? ` (${trouble.replace(/^keyrake-check: /gm, '').trim()})` : '')
      : `${what}: could not be checked. ${trouble.replace(/^keyrake-check: /gm, '').trim()}`,
  }[verdict];
  const walk = $('#walk-stop');
  walk.hidden = !stop;
  if (stop) walk.textContent = `keyrake's own walk stopped: ${stopInWords(stop)}`;
  const refused = state.tableRefused;
  $('#table-name').textContent = !state.table
    ? (verdict === 'sound' ? 'Only its table can show whether this index is up to date with it.' : '')
    : refused ? `${state.table.name} was not checked with it: the table is ${bytesText(refused.size)}, ` +
      `more than this page can hold (${bytesText(refused.limit)}); keyrake-check on the command line checks it.`
      : `Checked against ${state.table.name}.`;

  // A note that explains the damage stands with the verdict.
  const explains = verdict === 'damaged' ? check.findings.find((f) => f.finding === 'expression_not_evaluated') : null;
  const why = $('#verdict-note');
  why.hidden = !explains;
  if (explains) why.textContent = `Note: ${findingText(explains)}.`;
  state.findings = grouped(check.findings);
  const loose = check.findings.find((f) => f.finding === 'unreached_pages');
  treeView.checkedUnreached(loose ? loose.count : 0);
  state.byTag = check.byTag || {};
  state.tags = tagsOf(check);
  state.tagParts = state.tags.length ? tagParts(state.report) : new Map();
  $('#tags-section').hidden = state.tags.length === 0;
  if (!state.tags.length) delete document.body.dataset.tag;
  const leftOut = state.leftOut || [];
  $('#left-out').hidden = leftOut.length === 0;
  $('#left-out').textContent = leftOut.length
    ? `Of the files chosen, ${name} was checked${state.table ? ` with ${state.table.name}` : ''}; ` +
      `choose ${leftOut.join(', ')} on its own to check it too.` : '';
  if (state.tags.length) {
    showTags(verdict);
    chooseTag(state.tags[0].tag, { reveal: false });
  } else {
    $('#findings').replaceChildren(...findingGroups(state.findings, counts));
  }
  $('#verdict-section').hidden = false;
  // Said aloud when the run ends.
  $('#announce').textContent = $('#verdict').textContent;
  // Every page with a finding is marked in the tree and the strip.
  treeView.markFindings(new Set(check.findings.filter((f) => f.page !== undefined).map((f) => f.page)));
}

// The findings given, grouped by kind in the check's order, each kind a
// section of its heading and list; `counts` counts every finding of each
// kind, listed or not. A finding of a tag names its tag; one of no tag, in
// a file of many tags, is the file's own.
function findingGroups(findings, counts) {
  const groups = [];
  const numbers = new Map((state.findings || []).map((f, i) => [f, i + 1]));
  const known = new Set(KINDS.map(([kind]) => kind));
  const others = Object.keys(counts).filter((kind) => !known.has(kind)).map((kind) => [kind, kind.replace(/_/g, ' ')]);
  for (const [kind, title] of [...KINDS, ...others]) {
    const mine = findings.filter((f) => f.finding === kind);
    if (!counts[kind]) continue;
    const heading = document.createElement('h3');
    heading.textContent = `${title} (${counts[kind].toLocaleString('en')})`;
    const list = document.createElement('ul');
    // A long kind is folded: its first findings, the rest on request.
    let fold = null;
    for (const f of mine) {
      if (mine.length > FOLD_OVER && list.children.length === FOLD_SHOWN && !fold) {
        fold = document.createElement('ul');
      }
      const item = document.createElement('li');
      if (state.tags.length) {
        const where = document.createElement('span');
        where.className = 'finding-tag';
        where.textContent = f.tag !== undefined ? `Tag ${f.tag}: ` : 'The file: ';
        item.append(where);
      }
      // A link only where the finding leads somewhere; plain words otherwise.
      const leads = findingTarget(f) !== null;
      const link = document.createElement(leads ? 'a' : 'span');
      if (leads) link.href = `#finding=${numbers.get(f)}`;
      link.dataset.finding = kind;
      if (f.page !== undefined) link.dataset.page = hex(f.page);
      if (f.tag !== undefined) link.dataset.tag = f.tag;
      link.textContent = findingText(f);
      item.append(link);
      (fold || list).append(item);
    }
    if (counts[kind] > mine.length) {
      const more = document.createElement('li');
      more.className = 'more';
      more.textContent = `and ${(counts[kind] - mine.length).toLocaleString('en')} more`;
      (fold || list).append(more);
    }
    const group = document.createElement('section');
    group.dataset.kind = kind;
    group.append(heading, list);
    if (fold) {
      const details = document.createElement('details');
      details.className = 'fold';
      const summaryLine = document.createElement('summary');
      summaryLine.textContent = `Show the other ${(mine.length - FOLD_SHOWN).toLocaleString('en')} listed` +
        (counts[kind] > mine.length ? ` (of ${(counts[kind] - FOLD_SHOWN).toLocaleString('en')})` : '');
      details.append(summaryLine, fold);
      group.append(details);
    }
    groups.push(group);
  }
  return groups;
}

// The tags of a file of many tags, in the file's order, each with its key
// expression, entries and pages as the check counted them; of a file the
// check could not read, the tags the report names. None for a file of one tree.
function tagsOf(check) {
  if (check.summary?.tags) return check.summary.tags;
  if (!MANY_TAGS.has(state.format)) return [];
  return [...tagParts(state.report).keys()].map((tag) => ({ tag }));
}
const MANY_TAGS = new Set(['mdx', 'nsx', 'cdx']);

// Where each tag's part of the report lies: from the rule above its
// heading to the next tag's rule (or the credit line), by its name as the
// report quotes it.
// A FoxPro compound file's rule is of stars.
const TAG_RULES = [`${'='.repeat(44)}\r\nTAG '`, `${'*'.repeat(44)}\r\nTAG '`];
function tagParts(report) {
  const parts = new Map();
  const starts = [];
  for (const needle of TAG_RULES.map(searchBytes)) {
    for (let at = report.find(needle, 0, true); at >= 0; at = report.find(needle, at + 1, true)) {
      const line = report.lineAt(at);
      const text = report.line(line + 1);
      const close = text.indexOf("'", 5);
      starts.push([close > 5 ? text.slice(5, close) : text.slice(5), line]);
    }
  }
  starts.sort((a, b) => a[1] - b[1]);
  let end = report.lineCount;
  if (end > 0 && report.line(end - 1).startsWith('Courtesy of ')) end -= 1;
  starts.forEach(([name, line], i) => {
    if (!parts.has(name.toUpperCase())) parts.set(name.toUpperCase(), [line, i + 1 < starts.length ? starts[i + 1][1] : end]);
  });
  return parts;
}

// The verdict of one tag, from its own findings; the file's own damage is
// the file's, said with the whole file's verdict.
function tagVerdict(tag, fileVerdict) {
  if (fileVerdict === 'unchecked') return { verdict: 'unchecked', words: 'not checked' };
  const mine = state.byTag[tag] || { damage: 0, notes: 0 };
  const notes = mine.notes ? `; ${mine.notes.toLocaleString('en')} ${mine.notes === 1 ? 'note' : 'notes'}` : '';
  if (mine.damage) {
    return { verdict: 'damaged', words: `damaged: ${mine.damage.toLocaleString('en')} ${mine.damage === 1 ? 'finding' : 'findings'} of damage${notes}` };
  }
  return { verdict: 'sound', words: `sound${notes}` };
}

// After the whole file's verdict, how many of its tags are damaged.
function tagsInWords(summary, check) {
  const tags = summary?.tags;
  if (!tags || !tags.length) return '';
  const byTag = check.byTag || {};
  const damaged = tags.filter((t) => byTag[t.tag]?.damage).length;
  const file = byTag['']?.damage ? ' The file itself has damage of its own, beside its tags.' : '';
  return ` Of its ${tags.length} ${tags.length === 1 ? 'tag' : 'tags'}, ${damaged ? `${damaged} ${damaged === 1 ? 'is' : 'are'} damaged` : 'none is damaged'}.${file}`;
}

// The list of tags, each with its expression, entries and own verdict; its
// name a button that shows it, and the same choice in a list box.
function showTags(fileVerdict) {
  const rows = state.tags.map((t) => {
    const row = document.createElement('tr');
    row.dataset.tag = t.tag;
    const nameCell = document.createElement('th');
    nameCell.scope = 'row';
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'tag-button';
    button.dataset.tag = t.tag;
    button.textContent = t.tag;
    button.setAttribute('aria-pressed', 'false');
    button.addEventListener('click', () => chooseTag(t.tag, { link: true }));
    nameCell.append(button);
    const { verdict, words } = tagVerdict(t.tag, fileVerdict);
    row.dataset.verdict = verdict;
    const cells = [t.expression ?? '', t.entries !== undefined ? t.entries.toLocaleString('en') : '', words].map((text) => {
      const cell = document.createElement('td');
      cell.textContent = text;
      return cell;
    });
    cells[2].className = `tag-verdict ${verdict}`;
    row.append(nameCell, ...cells);
    return row;
  });
  $('#tags-table tbody').replaceChildren(...rows);
  $('#tag-choice').replaceChildren(...state.tags.map((t) => {
    const option = document.createElement('option');
    option.value = t.tag;
    option.textContent = t.tag;
    return option;
  }));
}

// One tag shown: chosen in the list, its findings beside the file's own,
// its part of the report marked from the top of the report view.
function chooseTag(name, { reveal = true, link = false } = {}) {
  const tag = state.tags.find((t) => t.tag === name);
  if (!tag) return;
  state.tag = tag.tag;
  document.body.dataset.tag = tag.tag;
  $('#tag-choice').value = tag.tag;
  for (const button of document.querySelectorAll('#tags-table .tag-button')) {
    button.setAttribute('aria-pressed', String(button.dataset.tag === tag.tag));
  }
  for (const row of document.querySelectorAll('#tags-table tbody tr')) row.classList.toggle('chosen', row.dataset.tag === tag.tag);
  // The tag's tree first: whether a finding leads somewhere (the strip of pages never reached) depends on it.
  if (state.tagView) showTagTree(tag.tag);
  const sections = [];
  const part = (title, findings, counts) => {
    const groups = findingGroups(findings, counts);
    const section = document.createElement('section');
    section.className = 'tag-findings';
    const heading = document.createElement('h3');
    heading.textContent = title;
    const none = document.createElement('p');
    none.textContent = 'No findings.';
    section.append(heading, ...(groups.length ? groups : [none]));
    return section;
  };
  const fileCounts = state.byTag['']?.counts || {};
  if (Object.keys(fileCounts).length) {
    const fileFindings = state.findings.filter((f) => f.tag === undefined);
    const fileSection = part('Of the file as a whole', fileFindings, fileCounts);
    fileSection.dataset.tag = '';
    sections.push(fileSection);
  }
  const tagSection = part(`Of tag ${tag.tag}`, state.findings.filter((f) => f.tag === tag.tag),
    state.byTag[tag.tag]?.counts || {});
  tagSection.dataset.tag = tag.tag;
  sections.push(tagSection);
  $('#findings').replaceChildren(...sections);
  if (link) history.replaceState(null, '', `#tag=${encodeURIComponent(tag.tag)}`);
  if (state.view) drawViewTree(treeOfTag(tag.tag));
  if (state.view) $('#show-tag-header-bytes').hidden = false;
  const lines = state.tagParts.get(tag.tag.toUpperCase());
  if (reveal && lines) {
    reportView.reveal(lines[0], lines[1]);
    showWhere(reportView.top);
  }
}

// The run's outcome in words; a file that is plainly no index is named for
// what it is.
function showOutcome() {
  const { name, status } = state.outcome;
  const outcome = $('#outcome');
  if (state.fileNote) {
    outcome.textContent = `${state.fileNote} The report below is what keyrake prints for it (exit status ${status}).`;
  } else {
    outcome.textContent = status === 0
      ? `${name}: ${MANY_TAGS.has(state.format) ? 'every tag\'s tree' : 'the whole tree'} was read (exit status 0).`
      : `${name}: the run stopped short (exit status ${status}); the report says why.`;
  }
  outcome.className = status === 0 && !state.fileNote ? '' : 'failed';
}

function unpackPages(buffer) {
  if (!buffer) return [];
  const rows = new Float64Array(buffer);
  const pages = [];
  for (let at = 0; at + PAGE_FIELDS <= rows.length; at += PAGE_FIELDS) {
    pages.push({ page: rows[at], depth: rows[at + 1], keys: rows[at + 2], offset: rows[at + 3] });
  }
  return pages;
}

// The stop as the picture shows it: on the page where the walk stopped, or,
// when that page could not even be read, on a box of its own under the page
// that named it.
function placeStop(stop) {
  if (!stop) return null;
  const message = stopInWords(stop);
  const pages = state.pages;
  let index = -1;
  if (stop.drawn) {
    for (let i = pages.length - 1; i >= 0; i--) {
      if (pages[i].page === stop.page) { index = i; break; }
    }
  } else {
    const parent = namer(stop.page);
    const depth = parent >= 0 ? pages[parent].depth + 1 : 0;
    // Unread, or not walked: the visit budget was spent, or there was no
    // memory for it.
    const why = stop.reason === 'page-unreadable' ? 'could not be read' : 'not walked';
    pages.push({ page: stop.page, depth, keys: 0, offset: stop.offset, unread: true, why });
    index = pages.length - 1;
  }
  return { index, page: stop.page, message, namedAgain: stop.child };
}

// The page on the current path that names `page` among its pointers: the
// last page printed and its ancestors, nearest first.
function namer(page) {
  const pages = state.pages;
  if (!pages.length) return -1;
  const wanted = new RegExp(`^((    (LEFT|RIGHT|CHILD|RIGHT CHILD|LAST CHILD) |LOWER CHILD )PAGE|    CHILD NODE) ${hex(page)}$`);
  let depth = Infinity;
  for (let i = pages.length - 1; i >= 0; i--) {
    if (pages[i].depth >= depth) continue;
    depth = pages[i].depth;
    const [first, end] = pageLines(i);
    for (let line = first; line < end; line++) {
      if (wanted.test(state.report.line(line))) return i;
    }
    if (depth === 0) break;
  }
  return -1;
}

// The lines [first, end) of page i's part of the report.
function pageLines(i, p = state.pages[i]) {
  const report = state.report;
  const pages = state.pages;
  const first = report.lineAt(p.offset);
  let end = report.lineCount;
  // A page of a file of many trees knows where its part ends.
  if (p.end !== undefined) return [first, Math.max(first + 1, p.end >= report.length ? report.lineCount : report.lineAt(p.end))];
  for (let j = i + 1; j < pages.length; j++) {
    if (!pages[j].unread) { end = report.lineAt(pages[j].offset); break; }
  }
  // A tag's last page ends where the tag's part does.
  if (state.tagTree?.part) end = Math.min(end, state.tagTree.part[1]);
  // The last page's part ends where the report's credit line begins.
  if (end === report.lineCount && end - 1 > first && report.line(end - 1).startsWith('Courtesy of ')) end -= 1;
  return [first, end];
}

// The page whose part of the report holds `line`: the last page printed
// that starts at or before it; -1 in the header.
function pageAtLine(line) {
  const pages = state.pages;
  const offset = state.report.lineStart(line);
  let low = 0;
  let high = pages.length - 1;
  while (high >= 0 && pages[high].unread) high--;
  let found = -1;
  while (low <= high) {
    const mid = (low + high) >>> 1;
    if (pages[mid].offset <= offset) { found = mid; low = mid + 1; } else high = mid - 1;
  }
  if (found >= 0 && pages[found].end !== undefined && offset >= pages[found].end) return -1;
  return found;
}

// Which page the report shows at its top, while scrolling.
function showWhere(top) {
  if (!state.report) return;
  let i = state.pages.length ? pageAtLine(top) : -1;
  // A page chosen near the end cannot reach the top of the view: while its
  // first line is in sight it is still the page named.
  const chosen = state.chosen ?? -1;
  if (chosen >= 0 && state.pages[chosen]) {
    const first = pageLines(chosen)[0];
    if (first >= top && first < top + reportView.visibleCount()) i = chosen;
    else state.chosen = -1;
  }
  state.where = i;
  const p = state.pages[i];
  $('#current-page').textContent = p ? `Page ${hex(p.page)}, level ${p.depth}` : tagAtLine(top) ?? 'Header';
  $('#copy-page').hidden = !p;
  $('#copy-status').textContent = '';
}

// The tag whose part of the report holds `line`, in words; null outside any.
function tagAtLine(line) {
  for (const [, [first, end]] of state.tagParts || []) {
    if (line >= first && line < end) {
      return `Tag ${state.report.line(first + 1).slice(5).replace(/'.*$/, '')}`;
    }
  }
  return null;
}

// The part of the report of page i, as the view shows it, lines ending in CR LF.
function pageText(i) {
  const [first, end] = pageLines(i);
  let text = '';
  for (let line = first; line < end; line++) text += `${state.report.line(line)}\r\n`;
  return text;
}

// A pointer's link: the page it led the walk to, printed after it; a
// pointer the walk did not follow shows the page where it was printed.
function followPointer(line, pageHex) {
  if (state.tagView) chooseTagOfLine(line);
  const number = parseInt(pageHex, 16);
  const after = state.report.lineStart(line);
  const pages = state.pages;
  let target = pages.findIndex((p) => p.page === number && p.offset > after);
  if (target < 0 && (state.view || state.tagView) && viewTreeOfPage(number, after)) return followPointer(line, pageHex);
  if (target < 0) target = pages.findIndex((p) => p.page === number);
  if (target < 0) {
    $('#goto-status').textContent = `Page ${pageHex} was not walked.`;
    return;
  }
  goToPage(target);
}

function goToPage(i) {
  treeView.reveal(i);
  showPage(i);
}

// Find across the whole report, from the match before (or the top of the
// view), wrapping round at either end.
function findNext(forward) {
  const report = state.report;
  const text = $('#find').value;
  if (!report || !text) return;
  const needle = searchBytes(text);
  const status = $('#find-status');
  if (!needle) {
    status.textContent = 'Not found: a character the report cannot hold.';
    return;
  }
  let from;
  if (state.find && state.find.text.toLowerCase() === text.toLowerCase()) {
    from = forward ? state.find.at + 1 : state.find.at;
  } else {
    from = report.lineStart(reportView.top);
  }
  let at = report.find(needle, from, forward);
  let wrapped = false;
  if (at < 0) {
    at = report.find(needle, forward ? 0 : report.length, forward);
    wrapped = at >= 0;
  }
  if (at < 0) {
    state.find = null;
    status.textContent = 'Not found.';
    return;
  }
  state.find = { text, at };
  const line = report.lineAt(at);
  const column = at - report.lineStart(line);
  reportView.showHit(line, column, column + needle.length);
  status.textContent = `Line ${(line + 1).toLocaleString('en')}` +
    (wrapped ? (forward ? ', from the top again' : ', from the end again') : '');
}

// Go to a page (hex, as printed: its first part), a record number (hex,
// as printed: its first entry) or a line; false, with why in the Go-to
// status, when there is no such thing.
function goTo(kind, value) {
  const report = state.report;
  const status = $('#goto-status');
  status.textContent = '';
  if (!report) return false;
  const text = value.trim().toLowerCase().replace(/^0x/, '');
  if (kind === 'line') {
    const line = Number(text);
    if (!Number.isInteger(line) || line < 1 || line > report.lineCount) {
      status.textContent = `Lines are 1 to ${report.lineCount.toLocaleString('en')}.`;
      return false;
    }
    reportView.reveal(line - 1, line);
    return true;
  }
  if (!/^[0-9a-f]{1,8}$/.test(text)) {
    status.textContent = 'A number in hexadecimal, as the report prints it.';
    return false;
  }
  const number = parseInt(text, 16);
  if (kind === 'page') {
    // Of a file of many trees, a page of another tag shows that tag first.
    if ((state.view || state.tagView) && !state.pages.some((p) => p.page === number)) viewTreeOfPage(number, -1);
    const i = state.pages.findIndex((p) => p.page === number);
    if (i < 0) {
      status.textContent = `Page ${hex(number)} is not in the walk.`;
      return false;
    }
    goToPage(i);
    return true;
  }
  const at = report.find(searchBytes(`    dbf rec num ${hex(number)}\r\n`), 0, true);
  if (at < 0) {
    status.textContent = `No entry names record ${hex(number)}.`;
    return false;
  }
  const line = report.lineAt(at);
  reportView.reveal(line - 1, line + 2);
  return true;
}

// A deep link that shows nothing says so beside the verdict, which stays in view.
function badLink(words) {
  $('#link-note').textContent = words;
  $('#link-note').hidden = false;
  $('#goto-status').textContent = words;
}

// Deep links, taken once a file is open: #page=2b6 (hex), #line=120,
// #finding=1 (the findings in order; the walk's stop is the first). Each
// brings what it shows into view: a page's part of the report (its first
// lines at the top of the report view), a record's entry, a line.
function applyHash() {
  if (document.body.dataset.state !== 'done' || !location.hash) return false;
  // Links within the page (#picture-heading) are not deep links.
  if (!location.hash.includes('=')) return false;
  $('#link-note').hidden = true;
  if (location.hash.startsWith('#tag=')) return applyTagLink(location.hash);
  const match = /^#(page|line|record|finding)=([0-9a-fA-F]+)$/.exec(location.hash);
  if (!match) {
    badLink(`The link's ${location.hash} names no page, record, line, finding or tag.`);
    return false;
  }
  const [, kind, value] = match;
  if (kind !== 'finding') {
    if (!goTo(kind, value)) {
      badLink(`The link's ${location.hash} shows nothing: ${$('#goto-status').textContent}`);
      return false;
    }
    $('#report-section').scrollIntoView({ block: 'start' });
    return true;
  }
  const count = (state.findings || []).length;
  const f = state.findings?.[Number(value) - 1];
  if (!f || !findingTarget(f)) {
    badLink(!f ? `The link's ${location.hash} names no finding: ${count === 1 ? 'one is' : `${count.toLocaleString('en')} are`} listed.`
      : `The link's ${location.hash} names a finding with nothing to show beyond its words, listed below.`);
    return false;
  }
  showFinding(Number(value));
  return true;
}

// #tag=NAME (any case, as the tools take it): that tag shown, the list of tags in view.
function applyTagLink(hash) {
  let name;
  try {
    name = decodeURIComponent(hash.slice('#tag='.length));
  } catch {
    name = hash.slice('#tag='.length);
  }
  const tags = state.tags || [];
  if (!tags.length) {
    badLink(`The link's ${hash} names a tag, but ${state.outcome.name} holds one index and no tags.`);
    return false;
  }
  const tag = tags.find((t) => t.tag.toUpperCase() === name.toUpperCase());
  if (!tag) {
    badLink(`The link's ${hash} names no tag of ${state.outcome.name}; its tags are ${tags.map((t) => t.tag).join(', ')}.`);
    return false;
  }
  chooseTag(tag.tag);
  $('#tags-section').scrollIntoView({ block: 'start' });
  return true;
}

// Finding n (from 1, as listed): its page in the tree, marked and in view;
// in the report its entry's lines or the pointer's line; its bytes.
async function showFinding(n) {
  const f = (state.findings || [])[n - 1];
  const target = f && findingTarget(f);
  if (!target) return;
  const run = state.run;
  // A finding of a tag shows that tag, and its tree.
  if (state.tagView && f.tag !== undefined && f.tag !== state.tag) chooseTag(f.tag, { reveal: false });
  if (target === 'header') {
    if (state.view && f.tag !== undefined) {
      chooseTag(f.tag, { reveal: false });
      await state.view.showHeader(state.view.tree);
    } else {
      await showHeaderBytes();
    }
    if (run !== state.run) return;
    // Of an .mdx or .nsx, the fields the finding is about, and their lines.
    const about = state.tagView?.headerFinding(f);
    if (about) {
      bytesView.markWhere(about);
      const lines = bytesView.fields.filter(about).map((field) => field.lineIndex).filter((l) => l !== undefined);
      if (lines.length) reportView.reveal(Math.min(...lines), Math.max(...lines) + 1);
    }
    bytesInView();
    return;
  }
  if (target === 'unreached') {
    const strip = $('#unreached');
    strip.scrollIntoView({ block: 'center' });
    strip.focus({ preventScroll: true });
    return;
  }
  if (state.view && await showViewFinding(f)) {
    if (run === state.run) bytesInView();
    return;
  }
  const pages = state.pages;
  const i = pages.findIndex((p) => p.page === f.page && !p.unread);
  if (i < 0) {
    const unread = pages.findIndex((p) => p.page === f.page);
    if (unread >= 0) {
      treeView.reveal(unread);
      showKeys(unread);
      await showPageBytes(unread);
    } else {
      treeView.reveal(-1);
      showKeys(-1);
      await showLoosePage(f.page, f);
    }
    if (run === state.run) bytesInView();
    return;
  }
  treeView.reveal(i);
  showKeys(i);
  state.chosen = i;
  await showPageBytes(i);
  // Another file may have been opened while the bytes were read.
  if (run !== state.run) return;
  const lines = fieldLines(i);
  let first;
  let end;
  const entryLines = state.view && f.entry !== undefined
    ? ['key', 'rec', 'dup', 'trail', 'child'].map((k) => lines[k]?.[f.entry]).filter((l) => l !== undefined) : [];
  if (entryLines.length) {
    // An entry of a FoxPro node: all its lines, its key's bytes.
    first = Math.min(...entryLines);
    end = Math.max(...entryLines) + 1;
    bytesView.markWhere((field) => field.entry === f.entry && field.line === 'key');
  } else if (f.finding === 'slot_table' && lines.slots.length) {
    // An .ntx page's slot table: its line, every slot's bytes.
    first = lines.slots[0];
    end = first + 1;
    bytesView.markWhere((field) => field.line === 'slots');
  } else if (f.entry !== undefined && (lines.left.length ? lines.left : lines.rec)[f.entry] !== undefined) {
    // An entry's first line: its child or record (an .nsx leaf's entries name no child).
    first = (lines.left.length ? lines.left : lines.rec)[f.entry];
    end = lines.key[f.entry] + 1;
    bytesView.markWhere((field) => field.entry === f.entry && field.line === 'key');
  } else if (f.child !== undefined) {
    const wanted = hex(f.child);
    first = [...(lines.lower || []), ...lines.left, ...lines.right].find((line) => state.report.line(line).endsWith(` PAGE ${wanted}`));
    if (first !== undefined) bytesView.markWhere((field) => field.lineIndex === first);
    end = first + 1;
  }
  if (first === undefined) [first, end] = pageLines(i);
  reportView.reveal(first, end);
  showWhere(reportView.top);
  bytesInView();
}

// The bytes view at the top of the window, the report's marked lines below
// it; the focus moves there, so that the keyboard goes on from what is shown.
function bytesInView() {
  $('#bytes').scrollIntoView({ block: 'start' });
  $('#bytes').focus({ preventScroll: true });
}

// Where a finding leads: a page (its number), the header page's bytes, the
// strip of pages never reached, or nowhere (null: shown as plain text).
const HEADER_KINDS = new Set(['total_pages', 'expression_not_evaluated', 'entry_size', 'max_keys', 'key_length',
  'half_page']);
function findingTarget(f) {
  // Only the pages of the formats drawn are shown: another format's findings are plain words.
  if (!DRAWN.has(state.format)) return null;
  if (f.page !== undefined) return 'page';
  if (f.finding === 'unreached_pages') return Number($('#unreached').dataset.count) > 0 ? 'unreached' : null;
  if (HEADER_KINDS.has(f.finding) || state.tagView?.headerFinding(f)) return 'header';
  return null;
}

// Why keyrake's walk never printed page `number`.
function whyNotReached(number) {
  const stop = state.stopInfo;
  if (stop) return `keyrake's walk stopped before it: ${stop.message}`;
  return 'no pointer on the pages keyrake walked leads to it';
}

// A page of the file that keyrake's walk never reached: its bytes, its
// entries decoded as the walk would have read them, and why it was not reached.
async function showLoosePage(number, finding = null) {
  const run = state.run;
  const bytes = await pageBytes(number);
  if (run !== state.run) return;
  if (isNtx()) {
    showLooseNtxPage(number, bytes, finding);
    return;
  }
  if (state.view) {
    const { fields, entries } = bytes.length ? await state.view.looseFields(bytes) : { fields: [], entries: [] };
    if (run !== state.run) return;
    bytesView.show(`Bytes of page ${hex(number)}, at byte ${hexDec(number)} of the file`, bytes, fields,
      looseNote(number, bytes.length, finding), entries, pageSize());
    $('#bytes').dataset.page = hex(number);
    state.bytesFor = null;
    return;
  }
  if (state.tagView) {
    showLooseTagPage(number, bytes, finding);
    return;
  }
  const stride = headerValue('Entry size') % 65536;
  const numeric = headerValue('Key type') !== 0;
  const keyLength = headerValue('Key length');
  let fields = [];
  let entries = [];
  if (bytes.length >= 8 && stride >= 8) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
    const count = view.getUint32(0, true);
    const fits = Math.max(0, Math.floor((bytes.length - 8) / stride));
    const listed = Math.min(count, fits);
    fields = nodeFields(bytes, { stride, numeric, listed, keyLength });
    entries = decodedEntries(bytes, { stride, numeric, listed, keyLength });
    entries.unshift(`key count ${hex(count)}${count > fits ? ` (${count} in decimal, more than the ${fits} that fit)` : ''}`);
  }
  let note = `keyrake's walk did not reach page ${hexDec(number)}: ${whyNotReached(number)}.`;
  if (bytes.length < 512) note += bytes.length ? ` The file ends ${bytes.length} bytes into this page.` : ' This page lies past the end of the file.';
  if (finding) note += ` The finding: ${findingText(finding)}.`;
  bytesView.show(`Bytes of page ${hex(number)}, at byte ${hexDec(number * 512)} of the file`, bytes, fields, note, entries);
  $('#bytes').dataset.page = hex(number);
  state.bytesFor = null;
}

// The note on a page the walk never reached.
function looseNote(number, length, finding) {
  let note = `keyrake's walk did not reach page ${hexDec(number)}: ${whyNotReached(number)}.`;
  if (length < pageSize()) note += length ? ` The file ends ${length} bytes into this page.` : ' This page lies past the end of the file.';
  if (finding) note += ` The finding: ${findingText(finding)}.`;
  return note;
}

// An .ntx page never reached: its slot table and items read as the walk would.
function showLooseNtxPage(number, bytes, finding) {
  const slots = headerValue('Keys per page') + 1;
  const keyLength = headerValue('Key length');
  let fields = [];
  let entries = [];
  if (bytes.length >= 2) {
    const count = bytes[0] | (bytes[1] << 8);
    const listed = ntxListed(bytes, slots);
    fields = ntxNodeFields(bytes, { slots, keyLength, listed });
    entries = ntxDecodedEntries(bytes, { slots, keyLength, listed });
    entries.unshift(`key count ${hex(count)}${count > listed ? ` (${count} in decimal, more than the ${listed} the header lets a page hold)` : ''}`);
  }
  bytesView.show(`Bytes of page ${hex(number)}, at byte ${hexDec(byteOf(number))} of the file`, bytes, fields,
    looseNote(number, bytes.length, finding), entries, pageSize());
  $('#bytes').dataset.page = hex(number);
  state.bytesFor = null;
}

// The formats whose tree and pages' bytes the page draws.
const DRAWN = new Set(['ndx', 'ntx', 'mdx', 'nsx', ...Object.keys(FORMAT_VIEWS)]);
const isNtx = () => state.format === 'ntx';
// An .ndx page is named by its number, 512 bytes each; an .ntx page by its
// byte offset, as its report and its pointers name it, 1024 bytes each; a
// format with a view of its own says.
function pageSize() {
  if (state.view) return state.view.pageSize;
  if (state.tagView) return state.tagView.pageSize(state.fileValues || {});
  return isNtx() ? NTX_PAGE_SIZE : 512;
}
function byteOf(page) {
  if (state.tagView) return state.tagView.byteOf(page);
  return isNtx() || state.view ? page : page * 512;
}
// The pages never reached are counted in pages of this many bytes (an
// .ndx's by their numbers).
function unreachedStep() {
  return isNtx() ? NTX_PAGE_SIZE : state.view ? state.view.pageSize : 1;
}

// Of a format of many trees (a FoxPro compound file): each tag's tree drawn
// when the tag is chosen, the stop marked in the tree it came in.
function drawViewTree(tree) {
  const view = state.view;
  if (tree < 0 || (tree === view.tree && state.pages.length && state.drawnTree === tree)) return;
  view.tree = tree;
  state.drawnTree = tree;
  state.pages = treePages(tree);
  state.chosen = -1;
  const stop = stopOfTree(tree);
  const stopInfo = placeStop(stop);
  state.stopInfo = stopInfo;
  if (state.pages.length) {
    treeView.show(state.pages, view.maxKeys(state.pages), stopInfo);
    treeView.showUnreached(Math.floor(state.file.size / pageSize()), Boolean(stopInfo), unreachedStep(),
      { also: view.reachedBlocks() });
    treeView.markFindings(new Set((state.findings || []).filter((f) => f.page !== undefined).map((f) => f.page)));
  } else {
    treeView.clear();
  }
  const note = $('#stop-note');
  note.hidden = !stopInfo;
  if (stopInfo) note.textContent = `The walk stopped: ${stopInWords(stop)}`;
}

// The tag whose tree holds the report's line, chosen if it is not.
async function viewTreeOfLine(line) {
  const tree = state.view.treeAt(state.report.lineStart(line));
  const tag = state.view.tagOfTree(tree);
  if (tag && tree !== state.view.tree) chooseTag(tagNamed(tag.name), { reveal: false });
}

// The tag whose tree holds page `number` (walked after `after`), chosen: true when another tree holds it.
function viewTreeOfPage(number, after) {
  const p = state.allPages.find((q) => q.page === number && q.offset > after) ||
    state.allPages.find((q) => q.page === number);
  const tag = p && tagOfTree(p.tree);
  if (!tag || p.tree === drawnTree()) return false;
  chooseTag(tagNamed(tag.name), { reveal: false });
  return drawnTree() === p.tree;
}

// Of a file of many trees (a compound .cdx, an .mdx, an .nsx), the walk
// records the tree of each page and of each stop: tree 0 is a compound
// file's tag directory (or a single index's own tree), tree k the k-th tag
// the report tells. `trees`: the worker's rows, beside the pages' rows.
function withTrees(pages, trees) {
  const rows = trees ? new Float64Array(trees.rows) : new Float64Array(0);
  pages.forEach((p, i) => {
    p.tree = rows[2 * i] ?? 0;
    const end = rows[2 * i + 1];
    if (end >= 0) p.end = end;
  });
  return pages;
}
// The tree of tag `name` (any case, blanks cut), -1 when the walk told no such tag.
function treeOfTag(name) {
  const k = (state.treeTags || []).findIndex((t) => t.name.trim().toUpperCase() === name.trim().toUpperCase());
  return k >= 0 ? k + 1 : -1;
}
function tagOfTree(tree) {
  return tree > 0 ? state.treeTags[tree - 1] ?? null : null;
}
function treePages(tree) {
  return state.allPages.filter((p) => p.tree === tree).map((p) => ({ ...p }));
}
// Every tree's stop is marked in its own tree.
function stopOfTree(tree) {
  return (state.stops || []).find((s) => s.tree === tree) ?? null;
}
// The tree drawn now, of a file of many trees; -1 when none.
function drawnTree() {
  if (state.view) return state.view.tree;
  return state.tagTree ? state.tagTree.tree : -1;
}

// The check's name of a tag the report names (any case, blanks cut).
function tagNamed(name) {
  const t = (state.tags || []).find((x) => x.tag.trim().toUpperCase() === name.trim().toUpperCase());
  return t ? t.tag : name;
}

// The tag directory's node whose part of the report holds `line`.
function directoryNodeAt(line) {
  const at = state.report.lineStart(line);
  return state.view.allPages.find((p) => p.tree === 0 && state.view.tags.length && p.offset <= at && at < (p.end ?? Infinity));
}

// A node of the tag directory: its bytes, its part of the report marked.
async function showDirectoryNode(p) {
  const run = state.run;
  const [first, end] = pageLines(-1, p);
  reportView.reveal(first, end);
  showWhere(reportView.top);
  await showPageBytes(-1, p);
  if (run === state.run) bytesInView();
}

// Where a finding of a file of many trees leads, when not to a page of the
// tree drawn: first its tag's tree; a header's bytes; a directory node's.
// False when the page's own way applies.
async function showViewFinding(f) {
  const view = state.view;
  if (f.tag !== undefined && f.tag !== state.tag) chooseTag(f.tag, { reveal: false });
  const headerTree = view.treeOfHeader(f.page);
  if (headerTree >= 0) {
    await view.showHeader(headerTree);
    return true;
  }
  const directory = view.tags.length ? view.allPages.find((p) => p.tree === 0 && p.page === f.page) : null;
  if (directory && !state.pages.some((p) => p.page === f.page)) {
    const [first, end] = pageLines(-1, directory);
    reportView.reveal(first, end);
    await showPageBytes(-1, directory);
    return true;
  }
  return false;
}

// What the file holds of page `number`: a page's bytes, or fewer at its end.
async function pageBytes(number) {
  const start = byteOf(number);
  return new Uint8Array(await state.file.slice(start, start + pageSize()).arrayBuffer());
}

// The report lines of page i's fields: its count, each entry's three and
// its right page, in order.
function fieldLines(i, p = state.pages[i]) {
  const [first, end] = pageLines(i, p);
  const lines = { count: [], slots: [], left: [], rec: [], key: [], right: [] };
  for (const [, kind] of (state.view || state.tagView)?.linePrefixes ?? []) lines[kind] ||= [];
  const view = state.view || state.tagView;
  const prefixes = view ? view.linePrefixes : isNtx()
    ? [['NUM KEYS THIS PAGE ', 'count'], ['SLOT TABLE', 'slots'], ['    CHILD PAGE ', 'left'],
      ['    dbf rec num ', 'rec'], ['    key: ', 'key'], ['    RIGHT CHILD PAGE ', 'right']]
    : [['NUM KEY RECS THIS PAGE ', 'count'], ['    LEFT PAGE ', 'left'], ['    dbf rec num ', 'rec'],
      ['    key: ', 'key'], ['    RIGHT PAGE ', 'right']];
  for (let line = first; line < end; line++) {
    const text = state.report.line(line);
    for (const [prefix, kind] of prefixes) if (text.startsWith(prefix)) lines[kind].push(line);
  }
  return lines;
}

function headerValue(name) {
  return (state.fields.find((f) => f.name === name) || {}).value || 0;
}

async function showPageBytes(i, p = state.pages[i]) {
  const run = state.run;
  const bytes = await pageBytes(p.page);
  if (run !== state.run) return;
  let fields = [];
  let entries = [];
  let note = '';
  if (p.unread && bytes.length < pageSize()) {
    note = `keyrake's walk could not read page ${hex(p.page)}: ` +
      (bytes.length ? `the file ends ${bytes.length} bytes into it.` : 'it lies past the end of the file.');
  } else if (p.unread) {
    note = `keyrake's walk did not reach page ${hex(p.page)}: it stopped here: ${state.stopInfo?.message ?? p.why}`;
  } else if (state.view) {
    ({ fields, entries } = await state.view.nodeFields(p, bytes, fieldLines(i, p)));
    if (run !== state.run) return;
  } else {
    const lines = fieldLines(i);
    fields = state.tagView
      ? state.tagView.nodeFields(bytes, state.fileValues, state.tagTree.values, lines, state.report)
      : isNtx()
      ? ntxNodeFields(bytes, { slots: headerValue('Keys per page') + 1, keyLength: headerValue('Key length'),
        listed: lines.left.length, right: lines.right.length > 0 })
      : nodeFields(bytes, { stride: headerValue('Entry size') % 65536, numeric: headerValue('Key type') !== 0,
        listed: lines.left.length, keyLength: headerValue('Key length') });
    // A field no line prints (an .mdx leaf's word after its last item) links to none.
    for (const f of fields) f.lineIndex = lines[f.line]?.[f.entry ?? 0];
  }
  bytesView.show(`Bytes of page ${hex(p.page)}, at byte ${hexDec(byteOf(p.page))} of the file`, bytes, fields, note,
    entries, pageSize());
  $('#bytes').dataset.page = hex(p.page);
  state.bytesFor = i < 0 ? `page ${p.page}` : i;
}

async function showHeaderBytes() {
  if (state.view) return state.view.showHeader(0);
  if (state.tagView) {
    await showTagFileHead();
    return;
  }
  const run = state.run;
  const bytes = await pageBytes(0);
  if (run !== state.run) return;
  const fields = isNtx() ? ntxHeaderFields(bytes) : headerByteFields(bytes);
  const limit = Math.min(state.report.lineCount, 64);
  for (const f of fields) {
    for (let line = 0; line < limit; line++) {
      if (state.report.line(line).startsWith(f.prefix)) { f.lineIndex = line; break; }
    }
  }
  bytesView.show('Bytes of the header page', bytes, fields,
    bytes.length < pageSize() ? `The file holds only ${bytes.length} bytes of it.` : '', [], pageSize());
  $('#bytes').dataset.page = '0';
  state.bytesFor = 'header';
}

// A report line chosen: its page's bytes, the line's field marked.
async function bytesOfLine(line) {
  if (!state.file) return;
  if (state.tagView) {
    await tagFileBytesOfLine(line);
    return;
  }
  const run = state.run;
  if (state.view) await viewTreeOfLine(line);
  if (run !== state.run) return;
  const i = state.pages.length ? pageAtLine(line) : -1;
  if (i < 0 && state.view) {
    const directory = directoryNodeAt(line);
    if (directory) {
      if (state.bytesFor !== `page ${directory.page}`) await showPageBytes(-1, directory);
    } else {
      const tree = state.view.treeAt(state.report.lineStart(line));
      if (state.bytesFor !== `header ${state.view.tagOfTree(tree)?.header ?? 0}`) await state.view.showHeader(tree);
    }
  } else if (i < 0 && state.fields.length) {
    if (state.bytesFor !== 'header') await showHeaderBytes();
  } else if (i >= 0 && state.bytesFor !== i) {
    await showPageBytes(i);
  }
  if (run !== state.run) return;
  bytesView.markWhere((f) => f.lineIndex === line || Boolean(f.lineIndexes?.includes(line)));
  const cell = $('#bytes .hex .linked');
  if (cell) cell.scrollIntoView({ block: 'nearest' });
}

// Of a file of many tags: the report's head (its lines before the first
// tag's part), each tag's values read from its part, and the chosen tag's
// tree: its pages and its stop, those the walk recorded in its tree.
function headEnd() {
  let end = state.report.lineCount;
  for (const [, [first]] of state.tagParts || []) end = Math.min(end, first);
  return end;
}

function showTagTree(name) {
  const report = state.report;
  const part = report.held ? state.tagParts.get(name.toUpperCase()) : null;
  state.fileValues = report.held ? state.tagView.fileValues(report, headEnd()) : {};
  const values = part ? state.tagView.tagValues(report, part[0], part[1], state.fileValues, headEnd()) : {};
  const tree = treeOfTag(name);
  state.tagTree = { name, values, part, tree };
  state.pages = part ? treePages(tree) : [];
  const stop = stopOfTree(tree);
  const stopInfo = placeStop(stop);
  state.stopInfo = stopInfo;
  state.chosen = -1;
  state.bytesFor = null;
  $('#picture').hidden = state.pages.length === 0;
  $('.jump a[href="#picture-heading"]').hidden = state.pages.length === 0;
  $('#show-tag-header-bytes').hidden = values.header === undefined;
  const note = $('#stop-note');
  note.hidden = !stopInfo;
  if (stopInfo) note.textContent = `The walk of tag ${name} stopped: ${stopInWords(stop)}`;
  $('#picture').dataset.tag = name;
  if (state.pages.length) {
    treeView.show(state.pages, state.tagView.maxKeys(values), stopInfo);
    const pages = new Set(state.pages.map((p) => p.page));
    treeView.markFindings(new Set((state.findings || []).filter((f) => f.tag === name && f.page !== undefined &&
      pages.has(f.page)).map((f) => f.page)));
    // The file's pages no tag's walk reached, whichever tag is shown.
    const { stored, step, origin, weight, also } = state.tagView.unreached(report, headEnd(), state.fileValues, state.file.size);
    treeView.showUnreached(stored, state.stops.length > 0, step,
      { origin, also: [...state.allPages.map((p) => p.page), ...also], weight });
    const loose = (state.findings || []).find((f) => f.finding === 'unreached_pages');
    treeView.checkedUnreached(loose ? loose.count : 0);
  } else {
    treeView.clear();
  }
}

// The file header (and an .mdx's tag table): its fields, each linked with its line of the report's head.
async function showTagFileHead() {
  const run = state.run;
  const size = state.tagView.headSize(state.fileValues || {});
  const bytes = new Uint8Array(await state.file.slice(0, size).arrayBuffer());
  if (run !== state.run) return;
  const fields = state.tagView.headFields(bytes, state.report, headEnd(), state.fileValues || {});
  bytesView.show('Bytes of the file header', bytes, fields,
    bytes.length < size ? `The file holds only ${bytes.length} bytes of it.` : '', [], size);
  $('#bytes').dataset.page = '0';
  state.bytesFor = 'header';
}

// The chosen tag's header page, its fields linked with its lines.
async function showTagHeaderBytes() {
  const tree = state.tagTree;
  if (!tree || tree.values.header === undefined) return;
  const run = state.run;
  const size = state.tagView.tagHeaderSize();
  const start = state.tagView.byteOf(tree.values.header);
  const bytes = new Uint8Array(await state.file.slice(start, start + size).arrayBuffer());
  if (run !== state.run) return;
  const fields = state.tagView.tagHeaderFields(bytes, state.report, tree.part[0], tree.part[1]);
  bytesView.show(`Bytes of tag ${tree.name}'s header, page ${hex(tree.values.header)}, at byte ${hexDec(start)} of the file`,
    bytes, fields, bytes.length < size ? `The file holds only ${bytes.length} bytes of it.` : '', [], size);
  $('#bytes').dataset.page = hex(tree.values.header);
  state.bytesFor = `tag ${tree.name}`;
}

// A report line of a file of many tags: in the head, the file header's
// bytes; in a tag's part, that tag chosen, and its header's bytes or its page's.
async function tagFileBytesOfLine(line) {
  const run = state.run;
  if (!chooseTagOfLine(line)) {
    if (state.bytesFor !== 'header') await showTagFileHead();
  } else {
    const i = state.pages.length ? pageAtLine(line) : -1;
    if (i < 0 && state.bytesFor !== `tag ${state.tagTree?.name}`) await showTagHeaderBytes();
    else if (i >= 0 && state.bytesFor !== i) await showPageBytes(i);
  }
  if (run !== state.run) return;
  bytesView.markWhere((f) => f.lineIndex === line);
  const cell = $('#bytes .hex .linked');
  if (cell) cell.scrollIntoView({ block: 'nearest' });
}

// The tag whose part of the report holds `line`, chosen when it is not
// already: false in the report's head.
function chooseTagOfLine(line) {
  let tag = null;
  for (const [name, [first, end]] of state.tagParts || []) if (line >= first && line < end) tag = name;
  if (tag === null) return false;
  const chosen = state.tags.find((t) => t.tag.toUpperCase() === tag);
  if (chosen && chosen.tag !== state.tag) chooseTag(chosen.tag, { reveal: false });
  return true;
}

// A page of a file of many tags that the chosen tag's walk never printed:
// its fields read from its bytes as the walk would read them.
function showLooseTagPage(number, bytes, finding) {
  const values = state.tagTree?.values || {};
  const fields = bytes.length ? state.tagView.looseFields(bytes, state.fileValues || {}, values) : [];
  bytesView.show(`Bytes of page ${hex(number)}, at byte ${hexDec(byteOf(number))} of the file`, bytes, fields,
    looseNote(number, bytes.length, finding), [], pageSize());
  $('#bytes').dataset.page = hex(number);
  state.bytesFor = null;
}

function showPage(i) {
  showKeys(i);
  const run = state.run;
  // The bytes, read from the file, appear above the report: it is scrolled
  // to once they are there, so that it is not pushed out of view.
  showPageBytes(i).then(() => {
    if (run === state.run && state.chosenAt === chosenAt) $('#report-section').scrollIntoView({ block: 'start' });
  });
  const chosenAt = (state.chosenAt = (state.chosenAt || 0) + 1);
  const p = state.pages[i];
  state.chosen = p.unread ? -1 : i;
  if (p.unread) {
    const line = state.report.lineAt(p.offset);
    reportView.reveal(line, line + 1);
  } else {
    const [first, end] = pageLines(i);
    reportView.reveal(first, end);
  }
  showWhere(reportView.top);
  $('#report-view').focus({ preventScroll: true });
  $('#report-section').scrollIntoView({ block: 'start' });
}

// The chosen page's first and last key, beside the tree, without hover:
// a touch screen has none.
function showKeys(i) {
  const line = $('#page-keys');
  const p = i >= 0 ? state.pages[i] : null;
  line.hidden = !p;
  line.textContent = p ? `Chosen: ${describePage(i).join('; ').replace('last key:  ', 'last key: ')}` : '';
}

// What hovering a page shows: its number, its fill, its first and last key
// as the report prints them.
function describePage(i) {
  const p = state.pages[i];
  const lines = [`Page ${hex(p.page)}, level ${p.depth}`];
  if (p.unread) return [...lines, p.why];
  lines.push(`${hexDec(p.keys)} ${p.keys === 1 ? 'key' : 'keys'}`);
  if (!state.report.held) return lines;
  const [first, end] = pageLines(i);
  const keys = [];
  // A key's line, and where its text starts (an .mdx prints a number's or a date's value on a line of its own).
  const keyLines = state.tagView?.keyLines ?? ['    key: '];
  const keyText = (text) => {
    const prefix = keyLines.find((p) => text.startsWith(p));
    return prefix === undefined ? null : text.slice(prefix.length);
  };
  const limit = Math.min(end, first + 4000);
  for (let line = first; line < limit; line++) {
    const key = keyText(state.report.line(line));
    if (key !== null) {
      if (keys.length < 1) keys.push(key);
      else keys[1] = key;
    }
  }
  if (end > limit) {
    for (let line = end - 1; line >= limit; line--) {
      const key = keyText(state.report.line(line));
      if (key !== null) { keys[1] = key; break; }
    }
  }
  if (keys.length) lines.push(`first key: ${keys[0]}`);
  if (keys.length > 1) lines.push(`last key:  ${keys[1]}`);
  if (!keys.length) lines.push('no keys');
  return lines;
}

$('#not-started').hidden = true;
state.spare = newWorker();
// The chooser is emptied once a file is taken, so that choosing the same
// file again runs it again.
$('#index-file').addEventListener('change', (event) => {
  const files = [...event.target.files];
  event.target.value = '';
  startFiles(files);
});
// The table added after the index: both run again.
$('#table-file').addEventListener('change', (event) => {
  const table = event.target.files[0];
  event.target.value = '';
  if (table && state.file) start(state.file, table);
});
$('#findings').addEventListener('click', (event) => {
  const link = event.target.closest && event.target.closest('a[data-finding]');
  if (!link) return;
  event.preventDefault();
  history.replaceState(null, '', link.getAttribute('href'));
  showFinding(Number(link.getAttribute('href').slice('#finding='.length)));
});
$('#cancel').addEventListener('click', () => {
  if (!state.worker) return;
  state.worker.terminate();
  state.worker = null;
  state.run += 1;
  $('#progress-area').hidden = true;
  message('Cancelled: nothing was shown.');
  setState('cancelled');
  state.spare ||= newWorker();
});
$('#tag-choice').addEventListener('change', (event) => chooseTag(event.target.value, { link: true }));
$('#zoom-in').addEventListener('click', () => treeView.zoomBy(1.25));
$('#zoom-out').addEventListener('click', () => treeView.zoomBy(0.8));
$('#zoom-fit').addEventListener('click', () => treeView.fit());
$('#find-form').addEventListener('submit', (event) => {
  event.preventDefault();
  findNext(true);
});
$('#show-header-bytes').addEventListener('click', () => showHeaderBytes());
$('#show-tag-header-bytes').addEventListener('click', () => (state.view
  ? state.view.showHeader(state.view.tree) : showTagHeaderBytes().then(() => bytesInView())));
$('#find-previous').addEventListener('click', () => findNext(false));
$('#find').addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && event.shiftKey) {
    event.preventDefault();
    findNext(false);
  }
});
$('#goto-form').addEventListener('submit', (event) => {
  event.preventDefault();
  goTo($('#goto-kind').value, $('#goto').value);
});
$('#copy-page').addEventListener('click', async () => {
  if (state.where < 0) return;
  const text = pageText(state.where);
  try {
    await navigator.clipboard.writeText(text);
    $('#copy-status').textContent = `Copied page ${hex(state.pages[state.where].page)}'s part, ` +
      `${text.split('\r\n').length - 1} lines.`;
  } catch {
    $('#copy-status').textContent = 'The browser did not allow the copy.';
  }
});
window.addEventListener('hashchange', applyHash);
$('#save-report').addEventListener('click', (event) => {
  if (!state.report) {
    event.preventDefault();
    return;
  }
  // Set before the link's own action, which then saves these bytes.
  if (!state.saveUrl) state.saveUrl = URL.createObjectURL(state.report.blob());
  event.currentTarget.href = state.saveUrl;
});

// A file dropped anywhere on the page opens it.
let dragDepth = 0;
document.addEventListener('dragenter', (event) => {
  event.preventDefault();
  dragDepth++;
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => {
  if (--dragDepth <= 0) document.body.classList.remove('dragging');
});
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  dragDepth = 0;
  document.body.classList.remove('dragging');
  if (event.dataTransfer.files.length) startFiles(event.dataTransfer.files);
});
