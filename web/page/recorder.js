// Recording from a MIDI input port: the notes played on it while Record runs, by the
// times the browser stamped them with, and then as notes of the song, quantised to the
// roll's snap grid (which counts from each bar line), for one edit of the text.

const NOTE_OFF = 0x80;
const NOTE_ON = 0x90;

export function createRecorder() {
  let take = null;  // {input, listener, sounding: Map key -> start, played: [{key, start, end}]}

  return {
    // Takes every note played on `input` from now on; the port is opened if it is not.
    async start(input) {
      if (take) throw new Error('a take is being recorded');
      await input.open?.();
      const sounding = new Map();
      const played = [];
      const listener = (event) => {
        const [status, key, velocity] = event.data;
        const kind = status & 0xF0;
        if (kind === NOTE_ON && velocity > 0) {
          // A key struck again before its release ends its note there.
          if (sounding.has(key)) played.push({key, start: sounding.get(key), end: event.timeStamp});
          sounding.set(key, event.timeStamp);
        } else if ((kind === NOTE_OFF || kind === NOTE_ON) && sounding.has(key)) {
          played.push({key, start: sounding.get(key), end: event.timeStamp});
          sounding.delete(key);
        }
      };
      input.addEventListener('midimessage', listener);
      take = {input, listener, sounding, played};
    },
    // Ends the take at `at` (keys still held end there) and gives what was played:
    // [{key, start, end}] in performance times, in the order the notes ended.
    stop(at = performance.now()) {
      if (!take) return [];
      const {input, listener, sounding, played} = take;
      take = null;
      input.removeEventListener('midimessage', listener);
      for (const [key, start] of sounding) played.push({key, start, end: at});
      return played;
    },
    isRecording: () => take !== null,
  };
}

// The grid point nearest `tick`: bar lines at `bars` (ticks, in order; past the last one
// bars go on as long as the last, or `barLength` ticks where the song has fewer than two),
// and a point every `snap` ticks from each; never past the next bar line.
function nearestGridPoint(tick, bars, barLength, snap) {
  let start = 0;
  let next = Infinity;
  for (const bar of bars) {
    if (bar > tick) {
      next = bar;
      break;
    }
    start = bar;
  }
  if (next === Infinity) {
    const length = bars.length >= 2 ? bars.at(-1) - bars.at(-2) : barLength;
    start += Math.floor((tick - start) / length) * length;
    next = start + length;
  }
  return Math.min(start + Math.round((tick - start) / snap) * snap, next);
}

// The notes of a take for the song: each played note's start at the nearest grid point
// (of `bars` and `barLength`, as nearestGridPoint takes them), its length the nearest
// whole number of snap steps (one at least), on `track`. `tickAt` gives the song's tick
// at a performance time; a note played before `fromTick` starts there, and one that
// ended before it is left out. Two notes of one key never overlap: the earlier ends
// where the later starts.
export function notesOfTake(played, {tickAt, fromTick, snap, bars, barLength, track}) {
  const notes = [];
  for (const {key, start, end} of played) {
    const [first, last] = [tickAt(start), tickAt(end)];
    if (last <= fromTick) continue;
    const at = Math.max(fromTick, nearestGridPoint(Math.max(first, fromTick), bars, barLength, snap));
    const length = Math.max(snap, Math.round((last - Math.max(first, fromTick)) / snap) * snap);
    notes.push({track, key, start: at, length});
  }
  notes.sort((a, b) => a.key - b.key || a.start - b.start);
  const kept = [];
  for (const note of notes) {
    const before = kept.at(-1);
    if (before?.key === note.key && before.start + before.length > note.start) {
      if (before.start === note.start) continue;
      before.length = note.start - before.start;
    }
    kept.push(note);
  }
  return kept.sort((a, b) => a.start - b.start || a.key - b.key);
}
