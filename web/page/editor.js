// The song text in a plain textarea: lines of one fixed height, so that a line's place
// is its number times that height. Marks the line of a fault, and shows a line asked for.

const PAUSE_MS = 350;  // a pause in typing this long sends the text to be checked again

export function createEditor({textarea, faultMarker, lineMarker, faultLabel, onPause, onTyping}) {
  let timer = 0;
  const lineHeight = () => parseFloat(getComputedStyle(textarea).lineHeight) || 16;
  const paddingTop = () => parseFloat(getComputedStyle(textarea).paddingTop) || 0;

  // A marker follows its line as the text scrolls.
  function place(marker, line) {
    marker.style.top = `${paddingTop() + (line - 1) * lineHeight() - textarea.scrollTop}px`;
  }
  let faultLine = 0;
  let shownLine = 0;
  function placeMarkers() {
    if (faultLine > 0) place(faultMarker, faultLine);
    if (shownLine > 0) place(lineMarker, shownLine);
  }
  textarea.addEventListener('scroll', placeMarkers);

  textarea.addEventListener('input', () => {
    clearTimeout(timer);
    onTyping();
    timer = setTimeout(() => onPause(textarea.value), PAUSE_MS);
  });

  // The offset in the text where line `line` (from 1) starts, and where it ends.
  function lineSpan(line) {
    const text = textarea.value;
    let start = 0;
    for (let n = 1; n < line; ++n) {
      const next = text.indexOf('\n', start);
      if (next < 0) return null;
      start = next + 1;
    }
    const end = text.indexOf('\n', start);
    return [start, end < 0 ? text.length : end];
  }

  return {
    text: () => textarea.value,
    setText(text) {
      clearTimeout(timer);
      textarea.value = text;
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
      const span = line > 0 ? lineSpan(line) : null;
      if (!span) return;
      shownLine = line;
      lineMarker.hidden = false;
      textarea.scrollTop = Math.max(0, (line - 1) * lineHeight() - textarea.clientHeight / 2);
      textarea.focus({preventScroll: true});
      textarea.setSelectionRange(span[0], span[1]);
      placeMarkers();
    },
    shownLine: () => shownLine,
  };
}
