// The piano roll: the picture of `sngtool roll`, inline, every note in it also when it is
// scrolled out of view. It zooms by scaling the picture, tells the line of a note or
// problem clicked, and draws the play cursor at a tick.

const ZOOMS = [0.125, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 6];
const SVG_NS = 'http://www.w3.org/2000/svg';

export function createRollView({host, onLine}) {
  let svg = null;
  let width = 0;
  let height = 0;
  let zoom = 4;  // an index of ZOOMS: 1
  let noteLines = new Int32Array(0);
  let problemLines = new Int32Array(0);
  let toX = (tick) => tick;  // picture x of a tick, learnt from the notes
  let cursor = null;
  let bars = [];             // {number, tick}

  function applyZoom() {
    if (!svg) return;
    svg.setAttribute('width', String(width * ZOOMS[zoom]));
    svg.setAttribute('height', String(height * ZOOMS[zoom]));
  }

  // The picture's x of a tick: its notes stand at x = left + tick * scale. Their x are
  // written to a tenth of a pixel, so the scale comes from the two notes that start
  // farthest apart: from two close ones it would miss bars far along by many ticks.
  function learnScale() {
    let left = 44;
    let scale = 16 / 48;
    let first = null;
    let last = null;
    for (const note of svg.querySelectorAll('rect.note')) {
      const start = Number(note.dataset.start);
      if (!first || start < first.start) first = {start, x: Number(note.getAttribute('x'))};
      if (!last || start > last.start) last = {start, x: Number(note.getAttribute('x'))};
    }
    if (first && last.start > first.start) {
      scale = (last.x - first.x) / (last.start - first.start);
      left = first.x - first.start * scale;
    }
    toX = (tick) => left + tick * scale;
    bars = [...svg.querySelectorAll('g.bars text.barnumber')].map((label) => ({
      number: Number(label.textContent),
      tick: Math.round((Number(label.getAttribute('x')) - 2 - left) / scale),
    }));
  }

  host.addEventListener('click', (event) => {
    const note = event.target.closest('rect.note');
    const problem = event.target.closest('g.problem');
    if (note) {
      const index = [...svg.querySelectorAll('rect.note')].indexOf(note);
      svg.querySelectorAll('rect.note.chosen').forEach((chosen) => chosen.classList.remove('chosen'));
      note.classList.add('chosen');
      onLine(noteLines[index] ?? 0);
    } else if (problem) {
      const index = [...svg.querySelectorAll('g.problem')].indexOf(problem);
      onLine(problemLines[index] ?? 0);
    }
  });

  return {
    // The picture as `sngtool roll` writes it, and the lines of its notes and problems.
    show(text, lines) {
      const scrollLeft = host.scrollLeft;
      const scrollTop = host.scrollTop;
      // The XML declaration has no place inside an HTML page; the rest is the picture.
      host.innerHTML = text.replace(/^<\?xml[^>]*>\s*/, '');
      svg = host.querySelector('svg');
      noteLines = lines.noteLines;
      problemLines = lines.problemLines;
      cursor = null;
      if (!svg) return;
      width = Number(svg.getAttribute('width'));
      height = Number(svg.getAttribute('height'));
      learnScale();
      applyZoom();
      host.scrollLeft = scrollLeft;
      host.scrollTop = scrollTop;
    },
    clear() {
      host.innerHTML = '';
      svg = null;
    },
    zoomBy(steps) {
      const centre = (host.scrollLeft + host.clientWidth / 2) / ZOOMS[zoom];
      zoom = Math.min(ZOOMS.length - 1, Math.max(0, zoom + steps));
      applyZoom();
      host.scrollLeft = centre * ZOOMS[zoom] - host.clientWidth / 2;
    },
    // The tick where bar `number` starts, or null when the picture has no such bar.
    tickOfBar(number) {
      const bar = bars.find((b) => b.number === number);
      return bar ? bar.tick : null;
    },
    // The play cursor at `tick`, kept in view; none for a negative tick.
    showCursor(tick) {
      if (!svg) return;
      if (tick < 0) {
        cursor?.remove();
        cursor = null;
        return;
      }
      if (!cursor) {
        cursor = document.createElementNS(SVG_NS, 'line');
        cursor.setAttribute('class', 'cursor');
        cursor.setAttribute('y1', '0');
        cursor.setAttribute('y2', String(height));
        svg.appendChild(cursor);
      }
      const x = toX(tick);
      cursor.setAttribute('x1', String(x));
      cursor.setAttribute('x2', String(x));
      const shown = x * ZOOMS[zoom];
      if (shown < host.scrollLeft || shown > host.scrollLeft + host.clientWidth - 40) {
        host.scrollLeft = shown - host.clientWidth / 4;
      }
    },
    // The picture as it would be saved.
    hasPicture: () => svg !== null,
  };
}
