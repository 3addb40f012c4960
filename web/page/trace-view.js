// A trace of millions of lines in a pane that stays quick: the trace stays bytes, an index
// of its line starts tells where each line is, and only the lines in view are made.

const OVERSCAN = 20;  // lines made beyond each edge of the view, for smooth scrolling
// Browsers cap an element's height (some 33 million pixels); past it, rows scroll on a
// scale.
const TALLEST = 15_000_000;

export function createTraceView({host}) {
  const decoder = new TextDecoder('latin1');
  const spacer = document.createElement('div');
  const lines = document.createElement('div');
  lines.className = 'lines';
  host.append(spacer, lines);
  let bytes = new Uint8Array(0);
  let starts = new Uint32Array([0]);
  let count = 0;
  let drawn = '';

  const lineHeight = () => parseFloat(getComputedStyle(host).lineHeight) || 16;
  const scale = () => Math.max(1, (count * lineHeight()) / TALLEST);

  function lineText(i) {
    const end = i + 1 < starts.length ? starts[i + 1] - 1 : bytes.length;
    return decoder.decode(bytes.subarray(starts[i], Math.max(starts[i], end)));
  }

  function draw() {
    const height = lineHeight();
    const first = Math.max(0, Math.floor((host.scrollTop * scale()) / height) - OVERSCAN);
    const last = Math.min(count, first + Math.ceil(host.clientHeight / height) + 2 * OVERSCAN);
    const key = `${first}:${last}`;
    if (key === drawn) return;
    drawn = key;
    const text = [];
    for (let i = first; i < last; ++i) text.push(lineText(i));
    lines.textContent = text.join('\n');
    lines.style.top = `${(first * height) / scale()}px`;
  }
  host.addEventListener('scroll', draw);
  new ResizeObserver(draw).observe(host);

  return {
    show(trace) {
      bytes = trace;
      // Where each line starts: one pass over the bytes.
      let found = 1;
      for (let i = 0; i < bytes.length; ++i) if (bytes[i] === 10) ++found;
      starts = new Uint32Array(found);
      for (let i = 0, n = 1; i < bytes.length; ++i) if (bytes[i] === 10) starts[n++] = i + 1;
      count = bytes.length > 0 && bytes[bytes.length - 1] === 10 ? found - 1 : found;
      spacer.style.height = `${(count * lineHeight()) / scale()}px`;
      host.scrollTop = 0;
      drawn = '';
      draw();
      return count;
    },
    // No trace: nothing is measured, so clearing lays nothing out.
    clear() {
      bytes = new Uint8Array(0);
      starts = new Uint32Array([0]);
      count = 0;
      drawn = '';
      spacer.style.height = '0px';
      lines.textContent = '';
      lines.style.top = '0px';
    },
  };
}
