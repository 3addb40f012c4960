// The song text in a plain textarea: lines of one fixed height, so that a line's place
// is its number times that height. Marks the line of a fault, and shows a line asked for.
//
// Laying out a text takes the browser some 40 µs a line, seconds for the 100,000 lines of
// a large import: so the textarea holds a window of at most WINDOW lines, as tall as its
// lines, and sits at the window's place in the editor, which scrolls: an extent as tall
// as the whole text keeps the scroll bar and every line's place. The window moves as the
// view nears its edge; a text that fits in it (every hand-written one) is held whole.

const PAUSE_MS = 350;  // a pause in typing this long sends the text to be checked again
const WINDOW = 800;    // lines the textarea holds at most
const MARGIN = 200;    // lines kept beyond each edge of the view before the window moves

function linesIn(text) {
  let count = 1;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) ++count;
  return count;
}

// The offset in `text` where the line `count` lines after the one at `at` starts; `text`
// has that many more lines.
function startOfLine(text, count, at = 0) {
  for (let n = 0; n < count; ++n) at = text.indexOf('\n', at) + 1;
  return at;
}

export function createEditor({textarea, faultMarker, lineMarker, faultLabel, onPause, onTyping}) {
  const view = textarea.parentElement;  // scrolls; the textarea itself never does
  const extent = document.createElement('div');
  extent.className = 'extent';
  view.append(extent);
  let timer = 0;
  // The whole text is head + textarea.value + tail: head ends with the line end before
  // the window's first line, tail starts with the line end after its last.
  let head = '';
  let tail = '';
  let first = 0;      // the window's first line, from 0
  let after = 0;      // the lines after the window
  let padding = null; // the textarea's own top and bottom padding

  const lineHeight = () => parseFloat(getComputedStyle(textarea).lineHeight) || 16;
  const text = () => head + textarea.value + tail;

  function ownPadding() {
    if (!padding) {
      const style = getComputedStyle(textarea);
      padding = {top: parseFloat(style.paddingTop) || 0, bottom: parseFloat(style.paddingBottom) || 0};
    }
    return padding;
  }

  // Holds lines [from, from + WINDOW) of `whole` (of `total` lines) in the textarea.
  function hold(whole, total, from) {
    first = Math.max(0, Math.min(from, total - WINDOW));
    const last = Math.min(total, first + WINDOW);
    const start = first > 0 ? startOfLine(whole, first) : 0;
    const end = last < total ? startOfLine(whole, last - first, start) - 1 : whole.length;
    head = whole.slice(0, start);
    tail = whole.slice(end);
    after = total - last;
    textarea.value = whole.slice(start, end);
    textarea.style.top = `${first * lineHeight()}px`;
    fit();
  }

  // The textarea as tall and wide as its lines (and a line more, so that it never scrolls
  // to show the caret), the extent as tall as the whole text.
  function fit() {
    const {top, bottom} = ownPadding();
    const lines = linesIn(textarea.value);
    textarea.style.height = `${top + bottom + (lines + 1) * lineHeight()}px`;
    textarea.style.width = '';
    textarea.style.width = `${Math.max(view.clientWidth, textarea.scrollWidth)}px`;
    extent.style.height = `${top + bottom + (first + lines + after) * lineHeight()}px`;
  }

  // Moves the window to start at line `from`, keeping the selection.
  function moveWindow(from) {
    const focused = document.activeElement === textarea;
    const selection = [head.length + textarea.selectionStart, head.length + textarea.selectionEnd];
    const direction = textarea.selectionDirection;
    const whole = text();
    hold(whole, first + linesIn(textarea.value) + after, from);
    const end = head.length + textarea.value.length;
    if (focused && selection[0] >= head.length && selection[1] <= end) {
      textarea.setSelectionRange(selection[0] - head.length, selection[1] - head.length, direction);
    }
  }

  // The lines in view, from 0.
  function viewLines() {
    const height = lineHeight();
    const top = Math.floor((view.scrollTop - ownPadding().top) / height);
    return [top, top + Math.ceil(view.clientHeight / height)];
  }

  function followView() {
    if (head === '' && tail === '') return;
    const [top, bottom] = viewLines();
    const last = first + linesIn(textarea.value);
    if ((first > 0 && top - first < MARGIN) || (after > 0 && last - bottom < MARGIN)) {
      moveWindow(Math.floor((top + bottom - WINDOW) / 2));
    }
  }

  // A marker stands at its line in the view, and scrolls with it.
  function place(marker, line) {
    marker.style.top = `${ownPadding().top + (line - 1) * lineHeight()}px`;
  }
  let faultLine = 0;
  let shownLine = 0;
  function placeMarkers() {
    if (faultLine > 0) place(faultMarker, faultLine);
    if (shownLine > 0) place(lineMarker, shownLine);
  }
  view.addEventListener('scroll', followView);
  new ResizeObserver(fit).observe(view);

  textarea.addEventListener('input', () => {
    fit();
    clearTimeout(timer);
    onTyping();
    timer = setTimeout(() => onPause(text()), PAUSE_MS);
  });

  return {
    text,
    setText(whole) {
      clearTimeout(timer);
      hold(whole, linesIn(whole), 0);
      view.scrollTop = 0;
      view.scrollLeft = 0;
      shownLine = 0;
      lineMarker.hidden = true;
    },
    // A fault at `line` with its message, or none (line 0).
    showFault(line, message) {
      faultLine = line;
      faultMarker.hidden = line <= 0;
      faultLabel.hidden = line <= 0;
      faultLabel.textContent = line > 0 ? message : '';
      placeMarkers();
    },
    // Scrolls `line` into the middle of the view and selects it.
    showLine(line) {
      const total = first + linesIn(textarea.value) + after;
      if (!(line > 0 && line <= total)) return;
      shownLine = line;
      lineMarker.hidden = false;
      if (line - 1 < first || line > first + linesIn(textarea.value)) moveWindow(line - 1 - Math.floor(WINDOW / 2));
      const start = startOfLine(textarea.value, line - 1 - first);
      const end = textarea.value.indexOf('\n', start);
      view.scrollTop = Math.max(0, ownPadding().top + (line - 1) * lineHeight() - view.clientHeight / 2);
      textarea.focus({preventScroll: true});
      textarea.setSelectionRange(start, end < 0 ? textarea.value.length : end);
      placeMarkers();
    },
    shownLine: () => shownLine,
  };
}
