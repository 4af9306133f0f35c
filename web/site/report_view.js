// The report on screen: only the lines in sight exist as elements. A report
// of millions of lines is taller than a browser can lay out, so past a
// certain height the scroll position maps onto the lines in proportion.
const MAX_SCROLL_HEIGHT = 8_000_000;

// A child pointer's line (an .ndx's LEFT and RIGHT PAGE, an .ntx's CHILD
// and RIGHT CHILD PAGE, an .mdx's LAST CHILD PAGE, an .nsx's LOWER CHILD
// PAGE, a FoxPro index's CHILD NODE): its number becomes a link to that page.
const POINTER_LINE = /^((?:    (?:LEFT|RIGHT|CHILD|RIGHT CHILD|LAST CHILD) |LOWER CHILD )PAGE |    CHILD NODE )([0-9a-f]+)$/;

export class ReportView {
  // onTop(line): the line at the top of the view, whenever it changes;
  // onPointer(line, page): a pointer's link was followed.
  constructor(element, { onTop = () => {}, onPointer = () => {}, onLine = () => {} } = {}) {
    this.onTop = onTop;
    this.onLine = onLine;
    this.onPointer = onPointer;
    this.hit = null; // {line, start, end}: a match found, its columns
    this.element = element;
    this.sizer = element.querySelector('.sizer');
    this.lines = element.querySelector('.lines');
    this.report = null;
    this.top = 0;
    this.marked = null; // [first line, end line) shown as the chosen page
    this.pointers = true; // whether a pointer's page is a link (only where the page draws the tree)
    this.lineHeight = 0;
    this.settingScroll = false;
    this.wheelLines = 0; // the part of a line the wheel has moved so far
    element.addEventListener('scroll', () => this.onScroll());
    element.addEventListener('keydown', (event) => this.onKey(event));
    element.addEventListener('wheel', (event) => this.onWheel(event), { passive: false });
    this.lines.addEventListener('click', (event) => {
      const link = event.target.closest && event.target.closest('a.pointer');
      if (!link) {
        const row = event.target.closest && event.target.closest('[data-line]');
        if (row) this.onLine(Number(row.dataset.line) - 1);
        return;
      }
      event.preventDefault();
      this.onPointer(Number(link.parentElement.dataset.line) - 1, link.textContent);
    });
    new ResizeObserver(() => this.layout()).observe(element);
  }

  show(report) {
    this.report = report;
    this.top = 0;
    this.marked = null;
    this.hit = null;
    // The gutter holds the longest line number.
    this.element.style.setProperty('--gutter', `${String(report.lineCount).length + 1}ch`);
    this.layout();
  }

  measure() {
    const probe = document.createElement('div');
    probe.textContent = 'X';
    this.lines.replaceChildren(probe);
    this.lineHeight = probe.getBoundingClientRect().height || 16;
  }

  visibleCount() {
    return Math.max(1, Math.floor(this.element.clientHeight / this.lineHeight));
  }

  maxTop() {
    return this.report ? Math.max(0, this.report.lineCount - this.visibleCount()) : 0;
  }

  // True when the scroll height no longer matches the lines one for one.
  scaled() {
    return this.report.lineCount * this.lineHeight > MAX_SCROLL_HEIGHT;
  }

  layout() {
    if (!this.report) return;
    this.measure();
    const height = Math.min(this.report.lineCount * this.lineHeight, MAX_SCROLL_HEIGHT);
    this.sizer.style.height = `${height}px`;
    this.scrollTo(this.top);
  }

  onScroll() {
    if (!this.report || this.settingScroll) {
      this.settingScroll = false;
      return;
    }
    const room = this.element.scrollHeight - this.element.clientHeight;
    const top = this.scaled()
      ? Math.round((this.element.scrollTop / Math.max(1, room)) * this.maxTop())
      : Math.floor(this.element.scrollTop / this.lineHeight);
    this.top = Math.min(top, this.maxTop());
    this.draw();
  }

  // Puts line `line` at the top of the view.
  scrollTo(line) {
    if (!this.report) return;
    this.top = Math.max(0, Math.min(Math.round(line), this.maxTop()));
    const room = this.element.scrollHeight - this.element.clientHeight;
    const scrollTop = this.scaled()
      ? (this.top / Math.max(1, this.maxTop())) * room
      : this.top * this.lineHeight;
    if (Math.abs(this.element.scrollTop - scrollTop) >= 1) {
      this.settingScroll = true;
      this.element.scrollTop = scrollTop;
    }
    this.draw();
  }

  // Shows the lines [first, end) marked, from the top of the view.
  reveal(first, end) {
    this.marked = [first, end];
    this.hit = null;
    this.scrollTo(first);
  }

  // Shows a match: columns [start, end) of `line`, a few lines into the view.
  showHit(line, start, end) {
    this.marked = [line, line + 1];
    this.hit = { line, start, end };
    this.scrollTo(line - Math.min(3, Math.floor(this.visibleCount() / 3)));
  }

  row(line) {
    const row = document.createElement('div');
    row.dataset.line = line + 1;
    const text = this.report.line(line);
    const pointer = POINTER_LINE.exec(text);
    if (this.hit && this.hit.line === line) {
      const mark = document.createElement('mark');
      mark.textContent = text.slice(this.hit.start, this.hit.end);
      row.append(text.slice(0, this.hit.start), mark, text.slice(this.hit.end));
    } else if (pointer && pointer[2] !== '0' && this.pointers) {
      const link = document.createElement('a');
      link.className = 'pointer';
      link.href = `#page=${pointer[2]}`;
      link.textContent = pointer[2];
      row.append(pointer[1], link);
    } else {
      row.textContent = text || '\u00a0';
    }
    return row;
  }

  draw() {
    const report = this.report;
    const count = this.visibleCount() + 1;
    const end = Math.min(report.lineCount, this.top + count);
    const rows = [];
    for (let line = this.top; line < end; line++) {
      const row = this.row(line);
      if (this.marked && line >= this.marked[0] && line < this.marked[1]) row.className = 'marked';
      rows.push(row);
    }
    this.lines.replaceChildren(...rows);
    this.lines.style.transform = `translateY(${this.element.scrollTop}px)`;
    this.element.setAttribute('aria-label',
      `Report, lines ${this.top + 1} to ${end} of ${report.lineCount}`);
    if (this.top !== this.toldTop) {
      this.toldTop = this.top;
      this.onTop(this.top);
    }
  }

  onKey(event) {
    if (!this.report) return;
    const page = Math.max(1, this.visibleCount() - 1);
    const moves = {
      ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page, ' ': page,
    };
    let target = null;
    if (event.key in moves) target = this.top + moves[event.key] * (event.shiftKey && event.key === ' ' ? -1 : 1);
    else if (event.key === 'Home') target = 0;
    else if (event.key === 'End') target = this.maxTop();
    if (target === null) return;
    event.preventDefault();
    this.scrollTo(target);
  }

  // In a scaled view the wheel would move thousands of lines a notch: it
  // moves lines instead.
  onWheel(event) {
    if (!this.report || !this.scaled() || event.ctrlKey) return;
    event.preventDefault();
    this.wheelLines += event.deltaMode === 1 ? event.deltaY : event.deltaY / this.lineHeight;
    const whole = Math.trunc(this.wheelLines);
    this.wheelLines -= whole;
    if (whole) this.scrollTo(this.top + whole);
  }
}
