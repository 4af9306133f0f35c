// The tree as a picture: one box per page, a row per level with the root on
// top, children left to right in pointer order, each parent centred over its
// children. A box fills from the bottom with its
// key count against the header's keys per page. A level with more pages
// than can be drawn one by one becomes a band that sums it up; the pages
// that matter there (the stop, pages seen more than once) are still drawn.
import { hexDec } from './stop_words.js';

const BOX_WIDTH = 64;
const BOX_HEIGHT = 30;
const GAP = 10;
const LEVEL_HEIGHT = 78;
const MARGIN = 16;
const BAND_HEIGHT = 46;
export const LEVEL_LIMIT = 400;
const SPECIAL_LIMIT = 200;
const MIN_START_ZOOM = 0.6;
// On a touch screen a box stays at least 24 pixels high, a finger's target.
const MIN_TOUCH_ZOOM = 24 / BOX_HEIGHT;
// Pages never reached drawn one by one in their strip; the rest counted.
const UNREACHED_SHOWN = 120;

export function hex(n) {
  return n.toString(16);
}

export class TreeView {
  // onLoose(page): a page the walk never reached was chosen in its strip.
  constructor(root, { onSelect, describe, onLoose = () => {} }) {
    this.onLoose = onLoose;
    this.findingPages = new Set();
    this.loops = root.querySelector('.edges .loops');
    this.unreached = root.querySelector('#unreached');
    this.root = root;
    this.tree = root.querySelector('#tree');
    this.edges = root.querySelector('.edges');
    this.bands = root.querySelector('.bands');
    this.canvas = root.querySelector('.canvas');
    this.sizer = root.querySelector('.sizer');
    this.scroller = root.querySelector('.scroller');
    this.tip = root.querySelector('.tip');
    this.onSelect = onSelect;
    this.describe = describe;
    this.zoom = 1;
    // Levels drawn page by page: all up to LEVEL_LIMIT pages, or after Fit
    // only the top levels that fit the view at a readable size.
    this.depthLimit = Infinity;
    this.selectedIndex = -1;
    this.width = 0;
    this.height = 0;
    this.boxes = new Map(); // page index -> element
    this.tree.addEventListener('click', (e) => this.onClick(e));
    this.unreached.addEventListener('click', (e) => {
      const box = e.target.closest && e.target.closest('.unreached-page');
      if (!box) return;
      for (const other of this.unreached.querySelectorAll('.selected')) other.classList.remove('selected');
      box.classList.add('selected');
      this.onLoose(parseInt(box.dataset.page, 16));
    });
    // A band leads to its pages: its button to the first, a click elsewhere
    // on it to the page at that point of the level, in pointer order.
    this.bands.addEventListener('click', (e) => this.onBandClick(e));
    this.tree.addEventListener('keydown', (e) => this.onKey(e));
    this.tree.addEventListener('mouseover', (e) => this.onHover(e));
    this.tree.addEventListener('mouseout', () => this.hideTip());
    this.tree.addEventListener('focusin', (e) => this.onHover(e));
    this.tree.addEventListener('focusout', () => this.hideTip());
    // Band labels follow the view sideways, so that they stay in sight.
    this.scroller.addEventListener('scroll', () => this.placeBandTexts());
    this.scroller.addEventListener('wheel', (e) => {
      if (!e.ctrlKey) return;
      e.preventDefault();
      this.zoomBy(e.deltaY < 0 ? 1.25 : 0.8);
    }, { passive: false });
  }

  // pages: [{page, depth, keys, offset, unread}] in the order the walk met
  // them, each under the last page met one level up; maxKeys from the
  // header; stop: {index, message, namedAgain} or null.
  show(pages, maxKeys, stop) {
    this.pages = pages;
    this.depthLimit = Infinity;
    this.selectedIndex = -1;
    this.findingPages = new Set();
    this.maxKeys = maxKeys > 0 ? maxKeys : 1;
    this.stop = stop;
    // Parents from the depths, and each page's first and last child: in
    // walk order a page's children follow it, left to right.
    const n = pages.length;
    this.parent = new Int32Array(n);
    this.firstChild = new Int32Array(n).fill(-1);
    this.lastChild = new Int32Array(n).fill(-1);
    const path = new Int32Array(pages.reduce((m, p) => Math.max(m, p.depth), 0) + 2).fill(-1);
    for (let i = 0; i < n; i++) {
      const depth = pages[i].depth;
      const parent = depth > 0 ? path[depth - 1] : -1;
      this.parent[i] = parent;
      if (parent >= 0) {
        if (this.firstChild[parent] < 0) this.firstChild[parent] = i;
        this.lastChild[parent] = i;
      }
      path[depth] = i;
      path[depth + 1] = -1;
    }
    // How often each page number appears, for those that appear again.
    const again = stop && stop.namedAgain !== undefined;
    const sorted = new Float64Array(n + (again ? 1 : 0));
    for (let i = 0; i < n; i++) sorted[i] = pages[i].page;
    if (again) sorted[n] = stop.namedAgain;
    sorted.sort();
    this.seen = new Map();
    for (let i = 1; i < sorted.length; i++) {
      if (sorted[i] === sorted[i - 1]) this.seen.set(sorted[i], (this.seen.get(sorted[i]) || 1) + 1);
    }
    this.layout();
    this.render();
    this.openView();
  }

  clear() {
    this.tree.replaceChildren();
    this.bands.replaceChildren();
    this.edges.querySelector('.tree-edges').setAttribute('d', '');
    this.loops.setAttribute('d', '');
    this.unreached.hidden = true;
    this.unreached.dataset.count = 0;
    this.hideTip();
  }

  layout() {
    const pages = this.pages;
    const levels = [];
    pages.forEach((p, i) => {
      (levels[p.depth] ||= []).push(i);
    });
    for (let d = 0; d < levels.length; d++) levels[d] ||= [];
    this.levels = levels;
    let drawnDepth = levels.length;
    for (let d = 0; d < levels.length; d++) {
      if (levels[d].length > LEVEL_LIMIT || d >= this.depthLimit) {
        drawnDepth = d;
        break;
      }
    }
    this.drawnDepth = drawnDepth;
    // Leaves of the drawn part take the next slot, left to right; each
    // parent sits over the middle of its drawn children.
    const x = new Float64Array(pages.length);
    let slot = 0;
    const hasDrawnChildren = (i) => this.firstChild[i] >= 0 && pages[i].depth + 1 < drawnDepth;
    for (let i = 0; i < pages.length; i++) {
      if (pages[i].depth < drawnDepth && !hasDrawnChildren(i)) x[i] = slot++;
    }
    for (let i = pages.length - 1; i >= 0; i--) {
      if (pages[i].depth < drawnDepth && hasDrawnChildren(i)) {
        x[i] = (x[this.firstChild[i]] + x[this.lastChild[i]]) / 2;
      }
    }
    const step = BOX_WIDTH + GAP;
    // A tree wider than the view would spread its top levels far apart, over
    // the middles of their children: there each level's pages sit side by
    // side instead, centred where they were, so that the top levels show
    // whole.
    const room = this.scroller.clientWidth || 800;
    if (slot * step * MIN_START_ZOOM > room) {
      for (let d = 0; d < drawnDepth; d++) {
        const row = levels[d];
        const n = row.length;
        const span = n ? x[row[n - 1]] - x[row[0]] : 0;
        if (span <= 1.5 * (n - 1)) continue;
        const centre = (x[row[0]] + x[row[n - 1]]) / 2;
        row.forEach((i, k) => { x[i] = centre + k - (n - 1) / 2; });
      }
    }
    const drawnWidth = Math.max(1, slot) * step - GAP;
    // Bands are wide enough to click along; after Fit no wider than the
    // view holds at a readable size.
    const bandWidth = this.depthLimit < Infinity ? Math.min(640, room / this.readableZoom() - 2 * MARGIN) : 640;
    const width = Math.max(drawnWidth, levels.length > drawnDepth ? bandWidth : 0);
    // A narrow tree sits in the middle of a wide band.
    const shift = (width - drawnWidth) / 2;
    this.x = x.map((v) => MARGIN + shift + v * step);
    this.width = width + 2 * MARGIN;
    this.bandTop = MARGIN + drawnDepth * LEVEL_HEIGHT;
    const bands = levels.length - drawnDepth;
    this.height = bands > 0
      ? this.bandTop + bands * (BAND_HEIGHT + BOX_HEIGHT + 24) + MARGIN
      : this.bandTop - LEVEL_HEIGHT + BOX_HEIGHT + MARGIN;
    this.innerWidth = width;
  }

  top(depth) {
    if (depth < this.drawnDepth) return MARGIN + depth * LEVEL_HEIGHT;
    return this.bandTop + (depth - this.drawnDepth) * (BAND_HEIGHT + BOX_HEIGHT + 24) + BAND_HEIGHT + 4;
  }

  // Pages drawn in a band all the same: the stop, pages seen more than
  // once, and the page chosen.
  isSpecial(i) {
    return (this.stop && this.stop.index === i) || this.seen.has(this.pages[i].page) || i === this.selectedIndex;
  }

  render() {
    const pages = this.pages;
    const boxes = [];
    this.boxes = new Map();
    let edges = '';
    this.order = []; // the drawn pages, level by level, for keyboard moves
    const bands = [];
    for (let d = 0; d < this.levels.length; d++) {
      const level = this.levels[d];
      const drawn = d < this.drawnDepth ? level : level.filter((i) => this.isSpecial(i)).slice(0, SPECIAL_LIMIT);
      if (d >= this.drawnDepth) bands.push(this.band(d, level, drawn.length));
      drawn.forEach((i, k) => {
        if (d >= this.drawnDepth) {
          this.x[i] = MARGIN + (level.indexOf(i) / Math.max(1, level.length - 1)) * (this.innerWidth - BOX_WIDTH);
        }
        const box = this.box(i, d);
        boxes.push(box);
        this.boxes.set(i, box);
        this.order.push(i);
        box.dataset.level = d;
        box.dataset.at = k;
      });
    }
    for (const i of this.order) {
      const parent = this.parent[i];
      if (parent < 0 || !this.boxes.has(parent)) continue;
      const x1 = this.x[parent] + BOX_WIDTH / 2;
      const y1 = this.top(pages[parent].depth) + BOX_HEIGHT;
      const x2 = this.x[i] + BOX_WIDTH / 2;
      const y2 = this.top(pages[i].depth);
      edges += `M${x1.toFixed(1)} ${y1}L${x2.toFixed(1)} ${y2}`;
    }
    this.tree.replaceChildren(...boxes);
    this.bands.replaceChildren(...bands);
    this.edges.setAttribute('viewBox', `0 0 ${this.width} ${this.height}`);
    this.edges.setAttribute('width', this.width);
    this.edges.setAttribute('height', this.height);
    this.edges.querySelector('.tree-edges').setAttribute('d', edges);
    this.loops.setAttribute('d', this.loopArcs());
    if (this.order.length) this.boxes.get(this.order[0]).tabIndex = 0;
  }

  // The smallest zoom at which page numbers can be read, and on a touch
  // screen boxes tapped.
  readableZoom() {
    const touch = window.matchMedia('(pointer: coarse)').matches || window.innerWidth <= 600;
    return touch ? MIN_TOUCH_ZOOM : MIN_START_ZOOM;
  }

  openView() {
    // Fitted, but never so small that page numbers cannot be read, nor on a
    // touch screen too small to tap: a wide tree then scrolls sideways.
    this.setZoom(Math.max(this.readableZoom(), this.fitZoom()));
    // The stop in the middle of the view, or else the root.
    const stopDrawn = this.stop && this.boxes.has(this.stop.index);
    if (stopDrawn) {
      this.centre(this.stop.index);
    } else {
      const rootX = this.order.length ? this.x[this.order[0]] + BOX_WIDTH / 2 : 0;
      this.scroller.scrollLeft = rootX * this.zoom - this.scroller.clientWidth / 2;
      this.scroller.scrollTop = 0;
    }
    this.placeBandTexts();
  }

  centre(i) {
    const x = (this.x[i] + BOX_WIDTH / 2) * this.zoom;
    const y = (this.top(this.pages[i].depth) + BOX_HEIGHT / 2) * this.zoom;
    this.scroller.scrollLeft = x - this.scroller.clientWidth / 2;
    this.scroller.scrollTop = y - this.scroller.clientHeight / 2;
  }

  // Arcs for the pointers that do not make a tree: from the page whose
  // pointer led back up the path to the page it named again, and between
  // the boxes of a page drawn more than once.
  loopArcs() {
    const arc = (a, b) => {
      const x1 = this.x[a] + BOX_WIDTH;
      const y1 = this.top(this.pages[a].depth) + BOX_HEIGHT / 2;
      const x2 = this.x[b] + BOX_WIDTH;
      const y2 = this.top(this.pages[b].depth) + BOX_HEIGHT / 2;
      // Out to the right of the boxes, or to their left near the right edge.
      let bend = Math.max(40, Math.abs(y2 - y1) / 2, Math.abs(x2 - x1) / 4);
      if (Math.max(x1, x2) + bend > this.width - 4) bend = -(bend + BOX_WIDTH);
      return `M${x1.toFixed(1)} ${y1}C${(x1 + bend).toFixed(1)} ${y1} ${(x2 + bend).toFixed(1)} ${y2} ${x2.toFixed(1)} ${y2}`;
    };
    let d = '';
    const stop = this.stop;
    if (stop && stop.namedAgain !== undefined && this.boxes.has(stop.index)) {
      for (let a = this.parent[stop.index], at = stop.index; at >= 0; at = a, a = this.parent[a]) {
        if (this.pages[at].page === stop.namedAgain && this.boxes.has(at)) {
          d += arc(stop.index, at);
          break;
        }
        if (a < 0) break;
      }
    }
    const drawnOf = new Map();
    for (const i of this.order) {
      const page = this.pages[i].page;
      if (!this.seen.has(page)) continue;
      if (drawnOf.has(page)) d += arc(drawnOf.get(page), i);
      drawnOf.set(page, i);
    }
    return d;
  }

  placeBandTexts() {
    const left = Math.max(0, this.scroller.scrollLeft / this.zoom - MARGIN);
    for (const text of this.bands.querySelectorAll('.band-text, .histogram')) {
      text.style.transform = `translateX(${left.toFixed(0)}px)`;
    }
  }

  // The pages of the file that the walk never reached: a strip that counts
  // them, with the first drawn one by one. `stored`: the pages the file
  // holds; `step`: what page k is named (k for an .ndx, its byte offset k *
  // 1024 for an .ntx). `also`: pages besides the tree's that are no page
  // never reached (a file of many trees: every tree's pages and the
  // headers'); `origin` is where page k = 0 would lie (an .mdx's blocks
  // start at page 4) and `weight` the 512-byte pages each stands for (an
  // .mdx's block), the unit the file's pointers count in.
  showUnreached(stored, stopped, step = 1, { origin = 0, also = [], weight = 1 } = {}) {
    const reached = new Set([...this.pages.map((p) => p.page), ...also]);
    const missing = [];
    let count = 0;
    for (let k = 1; k < stored; k++) {
      const page = origin + k * step;
      if (reached.has(page)) continue;
      count++;
      if (missing.length < UNREACHED_SHOWN) missing.push(page);
    }
    this.unreached.hidden = count === 0;
    this.unreached.dataset.count = count * weight;
    const title = document.createElement('p');
    title.className = 'unreached-title';
    const pages = (n) => (n * weight).toLocaleString('en');
    title.textContent = `${pages(count)} of the file's ${pages(stored - 1)} pages after ` +
      `the header ${count * weight === 1 ? 'was' : 'were'} never reached by keyrake's walk${stopped ? ', which stopped at damage' : ''}` +
      (count > missing.length ? `; the first ${missing.length} are shown:` : ':');
    const strip = document.createElement('div');
    strip.className = 'unreached-strip';
    strip.append(...missing.map((page) => {
      const box = document.createElement('button');
      box.type = 'button';
      box.className = 'unreached-page';
      box.setAttribute('aria-label', `Page ${hex(page)}, never reached: its bytes`);
      box.dataset.page = hex(page);
      box.textContent = hex(page);
      return box;
    }));
    this.unreached.replaceChildren(title, strip);
  }

  // keyrake-check reads every page and counts those no pointer on any of
  // them reaches; the walk stops at damage, so the two may differ: say so.
  checkedUnreached(count) {
    const title = this.unreached.querySelector('.unreached-title');
    if (!title || count === Number(this.unreached.dataset.count)) return;
    const note = document.createElement('span');
    note.className = 'unreached-check';
    note.textContent = ` (keyrake-check, which reads every page, counts ${count.toLocaleString('en')} ` +
      `that no pointer on any page reaches.)`;
    title.append(note);
  }

  box(i, depth) {
    const p = this.pages[i];
    const box = document.createElement('button');
    box.type = 'button';
    box.className = 'page';
    box.tabIndex = -1;
    box.dataset.page = hex(p.page);
    box.dataset.index = i;
    if (this.findingPages.has(p.page)) box.classList.add('finding');
    if (i === this.selectedIndex) box.classList.add('selected');
    const fill = p.unread ? 0 : Math.max(0, Math.min(1, p.keys / this.maxKeys));
    box.style.setProperty('--fill', fill.toFixed(3));
    box.style.left = `${this.x[i]}px`;
    box.style.top = `${this.top(depth)}px`;
    let label = `Page ${hex(p.page)}, level ${depth}`;
    box.textContent = hex(p.page);
    if (p.unread) {
      box.classList.add('unread');
      label += `, ${p.why}`;
    } else {
      label += `, ${hex(p.keys)} keys of ${hex(this.maxKeys)}`;
    }
    if (p.keys > this.maxKeys && !p.unread) box.classList.add('overfull');
    const times = this.seen.get(p.page);
    if (times) {
      box.classList.add('repeat');
      box.dataset.times = times;
      label += `, named ${times} times`;
    }
    if (this.stop && this.stop.index === i) {
      box.classList.add('stop');
      label += `. The walk stopped here: ${this.stop.message}`;
    }
    box.setAttribute('aria-label', label);
    return box;
  }

  band(depth, level, specials) {
    const band = document.createElement('div');
    band.className = 'band';
    band.style.top = `${this.bandTop + (depth - this.drawnDepth) * (BAND_HEIGHT + BOX_HEIGHT + 24)}px`;
    band.style.left = `${MARGIN}px`;
    band.style.width = `${this.innerWidth}px`;
    band.style.height = `${BAND_HEIGHT}px`;
    // Fill in ten steps, as a strip of shades, and the mean.
    const buckets = new Array(10).fill(0);
    let sum = 0;
    for (const i of level) {
      const fill = Math.max(0, Math.min(1, this.pages[i].keys / this.maxKeys));
      sum += fill;
      buckets[Math.min(9, Math.floor(fill * 10))]++;
    }
    const most = Math.max(...buckets, 1);
    const strip = document.createElement('div');
    strip.className = 'histogram';
    buckets.forEach((n, b) => {
      const bar = document.createElement('span');
      bar.style.height = `${(n / most) * 100}%`;
      bar.title = `${n} pages ${b * 10}-${b * 10 + 10}% full`;
      strip.append(bar);
    });
    const text = document.createElement('span');
    text.className = 'band-text';
    text.textContent = `Level ${depth}: ${level.length.toLocaleString('en')} pages, ` +
      `mean fill ${Math.round((sum / Math.max(1, level.length)) * 100)}%` +
      (specials ? `; ${specials} drawn below` : '');
    const first = document.createElement('button');
    first.type = 'button';
    first.className = 'band-first';
    first.dataset.page = hex(this.pages[level[0]].page);
    first.textContent = `first page ${hex(this.pages[level[0]].page)}`;
    first.setAttribute('aria-label', `Level ${depth}: its first page, ${hexDec(this.pages[level[0]].page)}`);
    text.append(' ', first);
    band.dataset.level = depth;
    band.append(strip, text);
    return band;
  }

  onBandClick(event) {
    const band = event.target.closest && event.target.closest('.band');
    if (!band) return;
    const level = this.levels[Number(band.dataset.level)];
    if (!level || !level.length) return;
    if (event.target.closest('.band-first')) {
      this.select(level[0]);
      return;
    }
    const rect = band.getBoundingClientRect();
    const at = rect.width > 0 ? (event.clientX - rect.left) / rect.width : 0;
    this.select(level[Math.max(0, Math.min(level.length - 1, Math.floor(at * level.length)))]);
  }

  setZoom(zoom) {
    this.zoom = Math.max(0.05, Math.min(4, zoom));
    this.canvas.style.transform = `scale(${this.zoom})`;
    // The chosen page's ring keeps its width on screen at any zoom.
    this.canvas.style.setProperty('--zoom', this.zoom.toFixed(3));
    this.sizer.style.width = `${this.width * this.zoom}px`;
    this.sizer.style.height = `${this.height * this.zoom}px`;
    this.root.querySelector('.zoom-level').textContent = `${Math.round(this.zoom * 100)}%`;
  }

  fitZoom() {
    const room = this.scroller.clientWidth || 800;
    return Math.min(1, room / this.width);
  }

  // The whole width in view at a readable size: the top levels that fit
  // drawn page by page, the levels below them as bands.
  fit() {
    const room = this.scroller.clientWidth || 800;
    const readable = this.readableZoom();
    const step = BOX_WIDTH + GAP;
    let limit = 1;
    for (let d = 2; d <= this.levels.length; d++) {
      // Drawn to depth d, the leaves of that part side by side.
      let slots = 0;
      for (let k = 0; k < d; k++) {
        for (const i of this.levels[k]) {
          const child = this.firstChild[i];
          if (k === d - 1 || child < 0) slots++;
        }
      }
      if ((slots * step - GAP + 2 * MARGIN) * readable > room || this.levels[d - 1].length > LEVEL_LIMIT) break;
      limit = d;
    }
    this.depthLimit = limit >= this.levels.length ? Infinity : limit;
    this.layout();
    this.render();
    this.setZoom(this.fitZoom());
    this.scrollToChosen();
  }

  // Zoom in or out by `factor`; a fitted picture is drawn whole again first.
  zoomBy(factor) {
    const zoom = this.zoom * factor;
    if (this.depthLimit < Infinity) {
      this.depthLimit = Infinity;
      this.layout();
      this.render();
      this.setZoom(zoom);
      this.scrollToChosen();
      return;
    }
    this.setZoom(zoom);
  }

  // The chosen page in the middle of the view, or else the root.
  scrollToChosen() {
    if (this.boxes.has(this.selectedIndex)) {
      this.centre(this.selectedIndex);
    } else {
      const rootX = this.order.length ? this.x[this.order[0]] + BOX_WIDTH / 2 : 0;
      this.scroller.scrollLeft = rootX * this.zoom - this.scroller.clientWidth / 2;
      this.scroller.scrollTop = 0;
    }
    this.placeBandTexts();
  }

  indexOf(target) {
    const box = target.closest && target.closest('.page');
    return box ? Number(box.dataset.index) : -1;
  }

  onClick(event) {
    const i = this.indexOf(event.target);
    if (i >= 0) this.select(i);
  }

  // The pages that have a finding, marked wherever they are drawn.
  markFindings(pages) {
    this.findingPages = pages;
    for (const box of [...this.tree.querySelectorAll('.page'), ...this.unreached.querySelectorAll('.unreached-page')]) {
      box.classList.toggle('finding', pages.has(parseInt(box.dataset.page, 16)));
    }
  }

  select(i) {
    this.selectedIndex = i;
    for (const box of this.root.querySelectorAll('.selected')) box.classList.remove('selected');
    const box = this.boxes.get(i);
    if (box) box.classList.add('selected');
    this.onSelect(i);
  }

  // Marks page i and scrolls the picture to it, without taking the focus.
  reveal(i) {
    this.selectedIndex = i;
    for (const box of this.root.querySelectorAll('.selected')) box.classList.remove('selected');
    const box = this.boxes.get(i);
    if (!box) return;
    box.classList.add('selected');
    this.centre(i);
  }

  focusBox(i) {
    const box = this.boxes.get(i);
    if (!box) return;
    for (const other of this.tree.querySelectorAll('[tabindex="0"]')) other.tabIndex = -1;
    box.tabIndex = 0;
    box.focus();
    box.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }

  onKey(event) {
    const i = this.indexOf(event.target);
    if (i < 0) return;
    const level = this.levels[this.pages[i].depth].filter((j) => this.boxes.has(j));
    const at = level.indexOf(i);
    let next = -1;
    if (event.key === 'ArrowRight') next = level[at + 1] ?? -1;
    else if (event.key === 'ArrowLeft') next = level[at - 1] ?? -1;
    else if (event.key === 'ArrowUp') next = this.parent[i];
    else if (event.key === 'ArrowDown') next = this.boxes.has(this.firstChild[i]) ? this.firstChild[i] : -1;
    else if (event.key === 'Home') next = this.order[0];
    else if (event.key === 'End') next = level[level.length - 1];
    else return;
    event.preventDefault();
    if (next >= 0) this.focusBox(next);
  }

  onHover(event) {
    const i = this.indexOf(event.target);
    if (i < 0) return;
    const box = this.boxes.get(i);
    this.tip.replaceChildren(...this.describe(i).map((line) => {
      const div = document.createElement('div');
      div.textContent = line;
      return div;
    }));
    this.tip.hidden = false;
    // The tip is placed within the tree area that holds it.
    const area = this.tip.parentElement.getBoundingClientRect();
    const rect = box.getBoundingClientRect();
    // Beside the page, to its right, or to its left where there is no room.
    const room = area.width - this.tip.offsetWidth;
    let left = rect.right - area.left + 8;
    if (left > room) left = rect.left - area.left - this.tip.offsetWidth - 8;
    this.tip.style.left = `${Math.max(0, Math.min(left, room))}px`;
    this.tip.style.top = `${rect.top - area.top}px`;
  }

  hideTip() {
    this.tip.hidden = true;
  }
}
