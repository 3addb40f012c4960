// The piano roll: the picture the song library draws of one program's playing, inline,
// every note in it, and the place where notes are chosen and edited. The picture says
// where things stand on it (its svg element's data-origin-x, data-tick-width,
// data-grid-top, data-top-key, data-bottom-key and data-key-height, each bar line's
// data-tick); the roll reads that and copies no number of the library's. Each program's picture is kept once
// drawn, and brought up to date by the notes that changed.
//
// An edit made here is asked of the page (onEdit), which writes it into the text: the
// text is the one truth, and the picture follows it.
//
// A song of tens of thousands of notes takes the browser long to style and lay out: the
// picture draws its notes in runs (g.run, in time order), and the page shows each run in
// an svg of its own, in a box (div.run-box) over the picture that the browser renders
// only near the view (content-visibility: auto). The first svg in the pane is the
// picture itself, with its scale and bars, and its problems; an svg over the notes holds
// the play cursor and the box being dragged out. Each program's picture stays in a pane
// of its own (div.roll): the pane shown is #roll, the other is kept out of rendering
// (content-visibility: hidden), which keeps its styles and layout, so that switching
// programs does not style tens of thousands of notes again.

const SVG_NS = 'http://www.w3.org/2000/svg';
const QUARTER_WIDTHS = [2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128];  // pixels per quarter note
const KEY_HEIGHTS = [4, 5, 6, 8, 10, 12, 14, 17, 20, 24];                 // pixels per key
const EDGE = 4;            // the last pixels of a note that take its end, to lengthen it
const RESIZABLE = 12;      // notes this wide or wider have an end to take
const SNAP_PIXELS = 4;     // a note's start this near snaps to it
const DRAG_PIXELS = 3;     // a press that moves less is a click
const BOX_MARGIN = 3;      // pixels around a run's notes in its box: their outlines

// What a picture says of itself, and its notes in order, with the line of each: `root`
// holds the picture's svg, the boxes of its runs and the svg over them.
function readPicture(root, lines) {
  const svg = root.querySelector('svg');
  const data = svg.dataset;
  const bars = [...svg.querySelectorAll('line.bar')].map((line) => Number(line.dataset.tick));
  const numbers = [...svg.querySelectorAll('text.barnumber')].map((text) => Number(text.textContent));
  return {
    root,
    svg,
    over: root.querySelector('svg.over'),
    originX: Number(data.originX),
    tickWidth: Number(data.tickWidth),
    gridTop: Number(data.gridTop),
    topKey: Number(data.topKey),
    bottomKey: Number(data.bottomKey),
    keyHeight: Number(data.keyHeight),
    endTick: Number(data.endTick),
    bars: bars.map((tick, i) => ({tick, number: numbers[i] ?? i + 1})),
    notes: svg.querySelector('g.notes'),
    rects: [...root.querySelectorAll('rect.note')],
    lines: Array.from(lines),  // the data-line of each rect
    runs: [...root.querySelectorAll('g.run')],
    starts: null,   // the notes' starts, sorted, once asked
    byLine: null,   // line -> its rects, once asked
  };
}

function extentOf(rect) {
  const x = Number(rect.getAttribute('x'));
  return [x, x + Number(rect.getAttribute('width'))];
}

// Where the box of notes from `left` to `right` starts across the picture, and its width.
function boxExtent(left, right) {
  const from = Math.floor(left) - BOX_MARGIN;
  return {from, width: Math.ceil(right) + BOX_MARGIN - from};
}

// A run's box covers its notes, from the top of the grid down, in the picture's own
// units: its svg looks at that part. The problems' marks above the grid stay uncovered.
function fitBox(run, left, right) {
  const svg = run.parentNode;
  const box = svg.parentNode;
  const {from, width} = boxExtent(left, right);
  box.style.left = `${from}px`;
  box.style.width = `${width}px`;
  svg.setAttribute('width', String(width));
  svg.setAttribute('viewBox', `${from} ${box.dataset.top} ${width} ${svg.getAttribute('height')}`);
  run.dataset.left = String(left);
  run.dataset.right = String(right);
}

const RUN_START = '<g class="run">';

// The markup of a run of notes (its rects and its end tag) in a box of its own over the
// grid (`top`, `height`), as fitBox sizes it: the notes lie from `left` to `right`, as
// the library says. Parsed with its notes in one go: a box made around a run parsed
// first would read every note's place back from its attributes.
function boxMarkup(notes, left, right, {top, height}) {
  const {from, width} = boxExtent(left, right);
  return `<div class="run-box" data-top="${top}" style="top: ${top}px; height: ${height}px; left: ${from}px; ` +
    `width: ${width}px"><svg height="${height}" width="${width}" viewBox="${from} ${top} ${width} ${height}">` +
    `<g class="run" data-left="${left}" data-right="${right}">${notes}</svg></div>`;
}

// A note added to a run widens its box when it lies outside it.
function widenRun(rect) {
  const run = rect.parentNode;
  if (!run?.classList?.contains('run')) return;
  const [from, to] = extentOf(rect);
  const left = Number(run.dataset.left);
  const right = Number(run.dataset.right);
  if (from < left || to > right) fitBox(run, Math.min(left, from), Math.max(right, to));
}

function parseElements(markup) {
  const holder = document.createElementNS(SVG_NS, 'g');
  holder.innerHTML = markup;
  return [...holder.children];
}

function nearest(values, wanted) {
  return values.reduce((best, value) => (Math.abs(value - wanted) < Math.abs(best - wanted) ? value : best), values[0]);
}

export function createRollView({host: shownPane, onLine, onEdit, onChooseTick, onScale, noteTitle, snap, newTrack}) {
  const pictures = new Map();  // program -> picture, in its pane
  let picture = null;          // the one shown
  let shownProgram = null;
  let lengths = [];            // the lengths a note may be given, shortest first
  let quarterWidth = QUARTER_WIDTHS.indexOf(32);  // a sixteenth 8 pixels wide, lanes 10 high: room for a mouse
  let keyHeight = KEY_HEIGHTS.indexOf(10);
  let selection = new Set();   // the first lines of the notes chosen
  let marked = [];             // the rects marked chosen
  let lastTrack = null;        // the track of the note chosen last
  let cursor = null;
  let press = null;            // a press of the mouse on the picture, until it is let go
  let anchor = null;           // a tick to keep under the mouse when the scale changes

  // The panes, by program; `host` is the one shown (#roll), which the page scrolls and focuses.
  let host = shownPane;
  const keptPane = shownPane.cloneNode(false);
  keptPane.removeAttribute('id');
  shownPane.after(keptPane);
  const panes = new Map([['songtest', shownPane], ['songsim', keptPane]]);
  const paneOf = (program) => panes.get(program) ?? shownPane;
  const allPanes = [shownPane, keptPane];
  for (const pane of allPanes) pane.classList.add('roll');
  showPane(shownPane);

  const xOfTick = (tick) => picture.originX + tick * picture.tickWidth;
  const tickOfX = (x) => (x - picture.originX) / picture.tickWidth;
  const keyOfY = (y) => picture.topKey - Math.floor((y - picture.gridTop) / picture.keyHeight);

  function pointOf(event) {
    const box = picture.svg.getBoundingClientRect();
    return {x: event.clientX - box.left, y: event.clientY - box.top};
  }

  function rectsOfLine(line) {
    if (!picture.byLine) {
      picture.byLine = new Map();
      picture.rects.forEach((rect, i) => {
        const key = picture.lines[i];
        if (!picture.byLine.has(key)) picture.byLine.set(key, []);
        picture.byLine.get(key).push(rect);
      });
    }
    return picture.byLine.get(line) ?? [];
  }

  function noteStarts() {
    picture.starts ??= [...new Set(picture.rects.map((rect) => Number(rect.dataset.start)))].sort((a, b) => a - b);
    return picture.starts;
  }

  // The first pass of the note of `line`: where it sounds first.
  function firstPass(line) {
    return rectsOfLine(line).reduce((first, rect) => (!first || Number(rect.dataset.start) < Number(first.dataset.start) ? rect : first), null);
  }

  function markSelection() {
    for (const rect of marked) rect.removeAttribute('aria-selected');
    marked = [];
    if (!picture) return;
    for (const line of selection) {
      for (const rect of rectsOfLine(line)) {
        rect.setAttribute('aria-selected', 'true');
        marked.push(rect);
      }
    }
  }

  function select(lines, {add = false} = {}) {
    selection = new Set([...(add ? selection : []), ...lines]);
    const last = [...lines].at(-1);
    if (last !== undefined) {
      const rect = firstPass(last);
      if (rect) lastTrack = Number(rect.dataset.track);
    }
    markSelection();
  }

  // --- Where a start snaps: to a note's start on any lane within a few pixels, else to
  // the grid of the snap length counted from the bar lines.

  function barStartOf(tick) {
    let start = picture.bars.length ? picture.bars[0].tick : 0;
    for (const bar of picture.bars) {
      if (bar.tick <= tick) start = bar.tick;
    }
    return start;
  }

  function noteStartNear(tick, leave) {
    const starts = noteStarts();
    let best = null;
    // The starts are sorted: look only around the tick.
    let low = 0;
    let high = starts.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (starts[middle] < tick) low = middle + 1;
      else high = middle;
    }
    for (let i = Math.max(0, low - 8); i < Math.min(starts.length, low + 8); ++i) {
      const start = starts[i];
      if (leave.has(start)) continue;
      const distance = Math.abs(start - tick) * picture.tickWidth;
      if (distance <= SNAP_PIXELS && (best === null || distance < Math.abs(best - tick) * picture.tickWidth)) best = start;
    }
    return best;
  }

  function snapStart(tick, {leave = new Set(), down = false} = {}) {
    const near = noteStartNear(tick, leave);
    if (near !== null) return near;
    const step = snap();
    const origin = barStartOf(tick);
    const steps = (tick - origin) / step;
    return origin + (down ? Math.floor(steps) : Math.round(steps)) * step;
  }

  // --- The mouse.

  // Only the pane shown takes the mouse (the other takes no pointer events at all).
  function listen(kind, handler, options) {
    for (const pane of allPanes) pane.addEventListener(kind, handler, options);
  }

  function noteOf(target) {
    return target.closest?.('rect.note') ?? null;
  }

  listen('pointerdown', (event) => {
    if (!picture || event.button !== 0) return;
    host.focus({preventScroll: true});
    event.preventDefault();  // the text keeps no focus; the roll has it
    const point = pointOf(event);
    const rect = noteOf(event.target);
    const problem = event.target.closest?.('g.problem');
    if (problem) {
      const line = Number(problem.dataset.line);
      if (line > 0) onLine(line);
      return;
    }
    if (rect) {
      const line = Number(rect.dataset.line);
      const adding = event.shiftKey || event.ctrlKey || event.metaKey;
      if (adding) select([line], {add: true});
      else if (!selection.has(line)) select([line]);
      else lastTrack = Number(rect.dataset.track);
      onLine(line);
      const right = Number(rect.getAttribute('x')) + Number(rect.getAttribute('width'));
      const resizing = !adding && Number(rect.getAttribute('width')) >= RESIZABLE && point.x >= right - EDGE;
      press = {kind: resizing ? 'resize' : 'move', rect, line, point, moved: false,
               start: Number(rect.dataset.start), end: Number(rect.dataset.end), ticks: 0, keys: 0, length: 0};
    } else {
      press = {kind: 'box', point, moved: false, add: event.shiftKey || event.ctrlKey || event.metaKey, band: null};
    }
    host.setPointerCapture(event.pointerId);
  });

  function selectedRects() {
    return [...selection].flatMap((line) => rectsOfLine(line));
  }

  listen('pointermove', (event) => {
    if (!press) return;
    const point = pointOf(event);
    const dx = point.x - press.point.x;
    const dy = point.y - press.point.y;
    if (!press.moved && Math.hypot(dx, dy) < DRAG_PIXELS) return;
    press.moved = true;
    if (press.kind === 'move') {
      // A note dragged out of its run's box still shows: its box renders whole until it is let go.
      if (!press.boxes) {
        press.boxes = new Set(selectedRects().map((r) => r.closest('.run-box')).filter(Boolean));
        for (const box of press.boxes) box.classList.add('dragged');
      }
      const leave = new Set(selectedRects().map((r) => Number(r.dataset.start)));
      const start = snapStart(press.start + dx / picture.tickWidth, {leave});
      press.ticks = start - press.start;
      press.keys = -Math.round(dy / picture.keyHeight);
      for (const rect of selectedRects()) {
        rect.setAttribute('transform', `translate(${press.ticks * picture.tickWidth} ${-press.keys * picture.keyHeight})`);
      }
    } else if (press.kind === 'resize') {
      const wanted = press.end + dx / picture.tickWidth - press.start;
      press.length = nearest(lengths, Math.max(lengths[0], wanted));
      press.rect.setAttribute('width', String(Math.max(0.5, press.length * picture.tickWidth)));
    } else {
      if (!press.band) {
        press.band = document.createElementNS(SVG_NS, 'rect');
        press.band.setAttribute('class', 'band');
        picture.over.appendChild(press.band);
      }
      const x = Math.min(point.x, press.point.x);
      const y = Math.min(point.y, press.point.y);
      press.band.setAttribute('x', String(x));
      press.band.setAttribute('y', String(y));
      press.band.setAttribute('width', String(Math.abs(dx)));
      press.band.setAttribute('height', String(Math.abs(dy)));
    }
  });

  function endPress(event) {
    if (!press) return;
    const done = press;
    press = null;
    if (host.hasPointerCapture?.(event.pointerId)) host.releasePointerCapture(event.pointerId);
    if (done.kind === 'move') {
      for (const rect of selectedRects()) rect.removeAttribute('transform');
      for (const box of done.boxes ?? []) box.classList.remove('dragged');
      if (done.moved && (done.ticks || done.keys)) {
        onEdit({op: 'move', lines: [...selection], keys: done.keys, ticks: Math.round(done.ticks)});
      } else if (!done.moved) {
        onChooseTick(done.start);
      }
    } else if (done.kind === 'resize') {
      if (done.moved && done.length && done.length !== done.end - done.start) {
        onEdit({op: 'resize', line: done.line, length: done.length});
      } else {
        done.rect.setAttribute('width', String(Math.max(0.5, (done.end - done.start) * picture.tickWidth)));
      }
    } else {
      done.band?.remove();
      if (!done.moved) {
        if (!done.add) select([]);
        onChooseTick(Math.max(0, Math.round(tickOfX(done.point.x))));
        return;
      }
      const point = pointOf(event);
      const box = {
        left: Math.min(point.x, done.point.x), right: Math.max(point.x, done.point.x),
        top: Math.min(point.y, done.point.y), bottom: Math.max(point.y, done.point.y),
      };
      const lines = picture.rects.filter((rect) => {
        const x = Number(rect.getAttribute('x'));
        const y = Number(rect.getAttribute('y'));
        return x < box.right && x + Number(rect.getAttribute('width')) > box.left && y < box.bottom &&
          y + Number(rect.getAttribute('height')) > box.top;
      }).map((rect) => Number(rect.dataset.line));
      select(lines, {add: done.add});
    }
  }
  listen('pointerup', endPress);
  listen('pointercancel', (event) => {
    if (press?.kind === 'move') {
      for (const rect of selectedRects()) rect.removeAttribute('transform');
      for (const box of press.boxes ?? []) box.classList.remove('dragged');
    }
    press?.band?.remove();
    press = null;
    if (host.hasPointerCapture?.(event.pointerId)) host.releasePointerCapture(event.pointerId);
  });

  // A double click on an empty place writes a note there, one snap step long.
  listen('dblclick', (event) => {
    if (!picture || noteOf(event.target) || event.target.closest?.('g.problem')) return;
    const point = pointOf(event);
    if (point.y < picture.gridTop) return;
    const key = keyOfY(point.y);
    if (key < picture.bottomKey || key > picture.topKey) return;
    const start = Math.max(0, snapStart(tickOfX(point.x), {down: true}));
    onEdit({op: 'add', notes: [{track: lastTrack ?? newTrack(), key, start, length: snap()}]});
  });

  // The words of a note, asked when the mouse first comes over it.
  listen('pointerover', (event) => {
    const rect = noteOf(event.target);
    if (!rect || rect.firstElementChild || rect.dataset.asked) return;
    rect.dataset.asked = 'true';
    const program = shownProgram;
    noteTitle(program, picture.rects.indexOf(rect)).then((words) => {
      if (!words || rect.firstElementChild) return;
      const title = document.createElementNS(SVG_NS, 'title');
      title.textContent = words;
      rect.appendChild(title);
    }, () => {});
  });

  // Ctrl and the wheel zoom in time; with Shift, in key height.
  listen('wheel', (event) => {
    if (!picture || !(event.ctrlKey || event.metaKey)) return;
    event.preventDefault();
    const point = pointOf(event);
    anchor = {tick: tickOfX(point.x), key: keyOfY(point.y), x: event.clientX - host.getBoundingClientRect().left,
              y: event.clientY - host.getBoundingClientRect().top};
    const steps = event.deltaY < 0 ? 1 : -1;
    if (event.shiftKey) zoomKeys(steps);
    else zoomTime(steps);
  }, {passive: false});

  function scale() {
    return {quarterWidth: QUARTER_WIDTHS[quarterWidth], keyHeight: KEY_HEIGHTS[keyHeight]};
  }

  function zoomTime(steps) {
    const next = Math.min(QUARTER_WIDTHS.length - 1, Math.max(0, quarterWidth + steps));
    if (next === quarterWidth) return;
    quarterWidth = next;
    onScale(scale());
  }

  function zoomKeys(steps) {
    const next = Math.min(KEY_HEIGHTS.length - 1, Math.max(0, keyHeight + steps));
    if (next === keyHeight) return;
    keyHeight = next;
    onScale(scale());
  }

  // --- Pictures in and out.

  // Where the song's notes are: the first of them at the left (the notes come in time
  // order), the keys the picture draws (the octaves around those that sound) in the middle.
  function scrollToNotes() {
    if (!picture.rects.length) return;
    host.scrollLeft = Math.max(0, Number(picture.rects[0].getAttribute('x')) - 40);
    const keys = picture.topKey - picture.bottomKey + 1;
    host.scrollTop = Math.max(0, picture.gridTop + keys * picture.keyHeight / 2 - host.clientHeight / 2);
  }

  function keepAnchor() {
    if (!anchor) return;
    host.scrollLeft = Math.max(0, xOfTick(anchor.tick) - anchor.x);
    const y = picture.gridTop + (picture.topKey - anchor.key) * picture.keyHeight;
    host.scrollTop = Math.max(0, y - anchor.y);
    anchor = null;
  }

  // --- A picture made ready out of view, a run of notes at a time while the page is idle,
  // so that it shows at once when it is asked for.

  const preparing = new Map();  // program -> {root, chunks: [markup], noteLines, idle}

  // The picture of the library's SVG text, its runs still to come as markup, each in its
  // box: the picture's svg, and over it an svg for the cursor and the band. `spans`: the
  // left and right of each run in turn.
  function startPicture(text, spans) {
    const first = text.indexOf(RUN_START);
    const close = text.indexOf('</g>\n<g class="problems">');
    const runs = first >= 0 && close > first;
    const holder = document.createElement('div');
    // The XML declaration has no place inside an HTML page; the rest is the picture.
    holder.innerHTML = (runs ? text.slice(0, first) + text.slice(close) : text).replace(/^<\?xml[^>]*>\s*/, '');
    const svg = holder.querySelector('svg');
    if (!svg) return null;
    const root = document.createElement('div');
    root.className = 'picture';
    const over = document.createElementNS(SVG_NS, 'svg');
    over.setAttribute('class', 'over');
    for (const name of ['width', 'height']) over.setAttribute(name, svg.getAttribute(name));
    root.append(svg, over);
    const top = Math.max(0, Math.floor(Number(svg.dataset.gridTop) || 0));
    const grid = {top, height: Math.max(0, Number(svg.getAttribute('height')) - top)};
    // A chunk of markup for each run, in its box, without the line ends between its notes:
    // each would be a text node of its own, as many as the notes.
    const chunks = runs ? text.slice(first + RUN_START.length, close).split(RUN_START)
      .map((notes, i) => boxMarkup(notes.replaceAll('\n', ''), spans[2 * i] ?? 0, spans[2 * i + 1] ?? 0, grid)) : [];
    return {root, chunks};
  }

  // The runs of the chunks parsed in their boxes: a chunk at a time until the idle time
  // runs out, or all at once (one parse, the quickest) without a deadline.
  function parseChunks(job, deadline) {
    const over = job.root.lastChild;
    while (job.chunks.length && (!deadline || deadline.timeRemaining() > 4)) {
      over.insertAdjacentHTML('beforebegin', deadline ? job.chunks.shift() : job.chunks.splice(0).join(''));
    }
  }

  // The picture of a whole view, drawn: null when it is none.
  function pictureOf({svg: text, runSpans, noteLines}) {
    const job = startPicture(text, runSpans);
    if (!job) return null;
    parseChunks(job, null);
    return readPicture(job.root, noteLines);
  }

  function finishPreparing(program) {
    const job = preparing.get(program);
    if (!job) return;
    preparing.delete(program);
    cancelIdleCallback(job.idle);
    parseChunks(job, null);
    const kept = readPicture(job.root, job.noteLines);
    pictures.set(program, kept);
    // Into its pane, kept out of rendering until it is shown.
    if (paneOf(program) !== host) place(program, kept);
  }

  function prepare(program, view) {
    cancelPreparing(program);
    const job = startPicture(view.svg, view.runSpans);
    if (!job) return;
    job.noteLines = view.noteLines;
    job.idle = 0;
    preparing.set(program, job);
    const step = (deadline) => {
      parseChunks(job, deadline);
      if (job.chunks.length) job.idle = requestIdleCallback(step);
      else if (preparing.get(program) === job) finishPreparing(program);
    };
    job.idle = requestIdleCallback(step);
  }

  function cancelPreparing(program) {
    for (const [name, job] of preparing) {
      if (program !== undefined && name !== program) continue;
      cancelIdleCallback(job.idle);
      preparing.delete(name);
    }
  }

  // The pane shown becomes #roll, with the focus if the other had it; the other is kept.
  function showPane(pane) {
    const focused = host.contains(document.activeElement);
    for (const other of allPanes) {
      const shown = other === pane;
      other.classList.toggle('kept', !shown);
      other.tabIndex = shown ? 0 : -1;
      if (shown) other.removeAttribute('aria-hidden');
      else other.setAttribute('aria-hidden', 'true');
      if (!shown) other.removeAttribute('id');
    }
    pane.id = 'roll';
    host = pane;
    if (focused) host.focus({preventScroll: true});
  }

  // A picture into its program's pane, where it stays while it is kept.
  function place(program, kept) {
    const pane = paneOf(program);
    if (kept.root.parentNode !== pane) pane.replaceChildren(kept.root);
  }

  function setShown(program, next) {
    cursor?.remove();
    cursor = null;
    picture = next;
    shownProgram = program;
    if (picture) {
      place(program, picture);
      if (paneOf(program) !== host) showPane(paneOf(program));
    } else {
      host.replaceChildren();
    }
  }

  return {
    scale,
    setLengths(list) {
      lengths = list;
    },
    // Whether the roll of `program` is kept or being made ready, as the worker last drew it.
    has: (program) => pictures.has(program) || preparing.has(program),
    // The roll of `program` as the worker sends it: whole, or the notes that changed.
    // `fresh`: a song newly opened, whose notes the view goes to.
    show(program, view, {fresh = false} = {}) {
      const scrollLeft = host.scrollLeft;
      const scrollTop = host.scrollTop;
      if (view.whole) {
        cancelPreparing(program);
        const kept = pictureOf(view);
        if (!kept) return;
        pictures.set(program, kept);
      } else {
        finishPreparing(program);
        const kept = pictures.get(program);
        if (!kept) return;
        // The rects of each line, kept up to date when they are known: listing them anew
        // takes a walk over every note.
        const byLine = kept.byLine;
        const removed = view.removedNotes;
        for (let i = removed.length - 1; i >= 0; --i) {
          const rect = kept.rects[removed[i]];
          rect.remove();
          const passes = byLine?.get(kept.lines[removed[i]]);
          const pass = passes ? passes.indexOf(rect) : -1;
          if (pass >= 0) passes.splice(pass, 1);
          kept.rects.splice(removed[i], 1);
          kept.lines.splice(removed[i], 1);
        }
        const added = parseElements(view.addedMarkup);
        view.addedNotes.forEach((at, i) => {
          // Into the run of the note it comes before, or the last run.
          const next = kept.rects[at] ?? null;
          const run = next ? next.parentNode : (kept.runs.at(-1) ?? kept.notes);
          run.insertBefore(added[i], next);
          kept.rects.splice(at, 0, added[i]);
          kept.lines.splice(at, 0, view.noteLines[at]);
          if (byLine) {
            if (!byLine.has(view.noteLines[at])) byLine.set(view.noteLines[at], []);
            byLine.get(view.noteLines[at]).push(added[i]);
          }
          widenRun(added[i]);
        });
        if (view.problemsChanged) {
          const [problems] = parseElements(view.problemsMarkup);
          kept.svg.querySelector('g.problems').replaceWith(problems);
        }
        if (removed.length || added.length) kept.starts = null;
      }
      const kept = pictures.get(program);
      // Every note's line, set where it moved: lines after an edit move down or up.
      view.noteLines.forEach((line, i) => {
        if (kept.lines[i] === line) return;
        kept.lines[i] = line;
        kept.rects[i].setAttribute('data-line', String(line));
        kept.byLine = null;
      });
      const wasShown = picture === kept;
      setShown(program, kept);
      marked = marked.filter((rect) => rect.isConnected);
      markSelection();
      if (fresh) {
        scrollToNotes();
      } else if (anchor) {
        keepAnchor();
      } else if (view.whole || !wasShown) {
        host.scrollLeft = scrollLeft;
        host.scrollTop = scrollTop;
      }
    },
    // The roll of `program` drawn whole by the worker, made ready while the page is idle.
    prepare,
    forget(program) {
      cancelPreparing(program);
      if (program === undefined) {
        pictures.clear();
        setShown(null, null);
        for (const pane of allPanes) pane.replaceChildren();
      } else {
        pictures.delete(program);
        if (paneOf(program) !== host) paneOf(program).replaceChildren();
      }
    },
    clear() {
      cancelPreparing();
      pictures.clear();
      setShown(null, null);
      for (const pane of allPanes) pane.replaceChildren();
      selection = new Set();
      marked = [];
    },
    zoomTime,
    zoomKeys,
    // The notes chosen: the first line of each.
    selection: () => [...selection],
    select,
    selectAll() {
      if (picture) select(picture.lines);
    },
    lastTrack: () => lastTrack,
    // The tick where bar `number` starts, or null when the picture has no such bar.
    tickOfBar(number) {
      const bar = picture?.bars.find((b) => b.number === number);
      return bar ? bar.tick : null;
    },
    // The bar that holds `tick`: 1 before the first bar line.
    barOfTick(tick) {
      let number = 1;
      for (const bar of picture?.bars ?? []) {
        if (bar.tick <= tick) number = bar.number;
      }
      return number;
    },
    // The play cursor at `tick`, kept in view; none for a negative tick.
    showCursor(tick) {
      if (!picture) return;
      if (tick < 0) {
        cursor?.remove();
        cursor = null;
        return;
      }
      if (!cursor) {
        cursor = document.createElementNS(SVG_NS, 'line');
        cursor.setAttribute('class', 'cursor');
        cursor.setAttribute('y1', '0');
        cursor.setAttribute('y2', picture.svg.getAttribute('height'));
        picture.over.appendChild(cursor);
      }
      const x = xOfTick(tick);
      cursor.setAttribute('x1', String(x));
      cursor.setAttribute('x2', String(x));
      if (x < host.scrollLeft || x > host.scrollLeft + host.clientWidth - 40) {
        host.scrollLeft = x - host.clientWidth / 4;
      }
    },
    hasPicture: () => picture !== null,
    hasFocus: () => host.contains(document.activeElement),
  };
}
