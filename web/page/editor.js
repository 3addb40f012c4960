// The song text in a plain textarea: lines of one fixed height, so that a line's place
// is its number times that height. Marks the line of a fault, and shows a line asked for.
//
// Laying out a text takes the browser some 40 µs a line, seconds for the 100,000 lines of
// a large import: so the textarea holds a window of at most WINDOW lines, and paddings
// above and below it stand for the rest, which keeps the scroll bar and every line's
// place. The window moves as the view nears its edge; a text that fits in it (every
// hand-written one) is held whole, as in any textarea.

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
  let timer = 0;
  // The whole text is head + textarea.value + tail: head ends with the line end before
  // the window's first line, tail starts with the line end after its last.
  let head = '';
  let tail = '';
  let first = 0;      // the window's first line, from 0
  let after = 0;      // the lines after the window
  let padding = null; // the textarea's own top and bottom padding, without the window's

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
    const {top, bottom} = ownPadding();
    first = Math.max(0, Math.min(from, total - WINDOW));
    const last = Math.min(total, first + WINDOW);
    const start = first > 0 ? startOfLine(whole, first) : 0;
    const end = last < total ? startOfLine(whole, last - first, start) - 1 : whole.length;
    head = whole.slice(0, start);
    tail = whole.slice(end);
    after = total - last;
    textarea.value = whole.slice(start, end);
    textarea.style.paddingTop = `${top + first * lineHeight()}px`;
    textarea.style.paddingBottom = `${bottom + after * lineHeight()}px`;
  }

  // Moves the window to start at line `from`, keeping the view and the selection.
  function moveWindow(from) {
    const scrollTop = textarea.scrollTop;
    const scrollLeft = textarea.scrollLeft;
    const focused = document.activeElement === textarea;
    const selection = [head.length + textarea.selectionStart, head.length + textarea.selectionEnd];
    const direction = textarea.selectionDirection;
    const whole = text();
    hold(whole, first + linesIn(textarea.value) + after, from);
    const end = head.length + textarea.value.length;
    if (focused && selection[0] >= head.length && selection[1] <= end) {
      textarea.setSelectionRange(selection[0] - head.length, selection[1] - head.length, direction);
    }
    textarea.scrollTop = scrollTop;
    textarea.scrollLeft = scrollLeft;
  }

  // The lines in view, from 0.
  function viewLines() {
    const height = lineHeight();
    const top = Math.floor((textarea.scrollTop - ownPadding().top) / height);
    return [top, top + Math.ceil(textarea.clientHeight / height)];
  }

  function followView() {
    if (head === '' && tail === '') return;
    const [top, bottom] = viewLines();
    const last = first + linesIn(textarea.value);
    if ((first > 0 && top - first < MARGIN) || (after > 0 && last - bottom < MARGIN)) {
      moveWindow(Math.floor((top + bottom - WINDOW) / 2));
    }
  }

  // A marker follows its line as the text scrolls.
  function place(marker, line) {
    marker.style.top = `${ownPadding().top + (line - 1) * lineHeight() - textarea.scrollTop}px`;
  }
  let faultLine = 0;
  let shownLine = 0;
  function placeMarkers() {
    if (faultLine > 0) place(faultMarker, faultLine);
    if (shownLine > 0) place(lineMarker, shownLine);
  }
  textarea.addEventListener('scroll', () => {
    followView();
    placeMarkers();
  });

  textarea.addEventListener('input', () => {
    clearTimeout(timer);
    onTyping();
    timer = setTimeout(() => onPause(text()), PAUSE_MS);
  });

  return {
    text,
    setText(whole) {
      clearTimeout(timer);
      hold(whole, linesIn(whole), 0);
      textarea.scrollTop = 0;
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
      textarea.scrollTop = Math.max(0, (line - 1) * lineHeight() - textarea.clientHeight / 2);
      textarea.focus({preventScroll: true});
      textarea.setSelectionRange(start, end < 0 ? textarea.value.length : end);
      placeMarkers();
    },
    shownLine: () => shownLine,
  };
}
