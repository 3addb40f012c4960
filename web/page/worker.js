// The page's work, off its main thread: the song library compiled to WebAssembly, the
// same code as the command line. The page sends {id, op, args} (song-worker.js); the
// worker answers {id, result} or {id, error}, and may tell of a request's progress on the
// way ({id, note}). A module that ran out of memory is dead: the worker says so, and the
// page starts a new one.
import createWorkbench from './workbench.mjs';

// The example song the library is warmed up on (see warmUp below).
const WARM_UP_SONG = 'examples/prelude.sng';

const ready = createWorkbench();
let dead = null;

const ops = {
  // What the page does with a song, done once on an example song and forgotten: the
  // browser compiles the library's code as it first runs it, and optimizes what runs
  // often, and a page that waits for its first song has the time for that. The memory a
  // long song needs is made ready too. A song that cannot be fetched leaves the library
  // as it is.
  async warmUp(lib) {
    const response = await fetch(WARM_UP_SONG).catch(() => null);
    if (response?.ok) lib.warmUp(new Uint8Array(await response.arrayBuffer()));
  },
  sizeRefusal: (lib, name, size) => lib.sizeRefusal(name, size),
  // A file as the page was given it: a song file, a song text, or a MIDI file imported
  // with `options` ({target: '' | 'both' | 'songtest' | 'songsim', grid}), the page told
  // as the import starts; an import tells the programs its song is made for
  // (importTarget), keeps the MIDI file's name for the song (songName), and gives the
  // song it made (song).
  open(lib, name, bytes, options, tell) {
    const kind = lib.kindOf(name, bytes);
    if (kind !== 'midi') return {kind, ...lib.openFile(name, bytes)};
    tell('importing');
    const imported = lib.importMidi(name, bytes, options.target, options.grid);
    if (!imported.ok) return {kind, ok: false, importMessages: imported.messages, message: imported.messages.at(-1)};
    return {kind, importMessages: imported.messages, importTarget: imported.target, songName: imported.songName,
            ...lib.openFile(imported.songName, imported.song), song: imported.song};
  },
  setText: (lib, text) => lib.setText(text),
  // Whole lines of the text changed: [{firstLine, lineCount, text}] ({ok, line, message}).
  changeLines: (lib, changes) => lib.changeLines(changes),
  // Edits of notes, written into the text ({ok, refusal, changes, noteLines}): the notes
  // starting at `lines` taken away, moved, given a length, or new notes written.
  remove: (lib, lines) => lib.edit({removeLines: lines, add: []}),
  move(lib, lines, keys, ticks) {
    const notes = lib.notesOfLines(lines);
    return lib.edit({removeLines: lines, add: notes.map((n) => ({...n, key: n.key + keys, start: n.start + ticks}))});
  },
  resize(lib, line, length) {
    const notes = lib.notesOfLines([line]);
    return lib.edit({removeLines: [line], add: notes.map((n) => ({...n, length}))});
  },
  add: (lib, notes) => lib.edit({removeLines: [], add: notes}),
  // The notes starting at `lines`, where songtest plays them first: what a copy takes.
  notes: (lib, lines) => lib.notesOfLines(lines),
  // The roll of one program drawn at `scale`, whole or as the notes that changed since
  // the one the page shows (the version `shown`), and the problems, asked apart: the
  // page lays the roll out while the problems are found.
  roll: (lib, program, scale, shown) => lib.view(program, scale, shown),
  problems: (lib) => lib.problems(),
  noteTitle: (lib, program, index) => lib.noteTitle(program, index),
  picture: (lib, program) => lib.picture(program),
  lengths: (lib) => lib.writableLengths(),
  song: (lib) => lib.song(),
  midi: (lib) => lib.midi(),
  // The MIDI file of a text the page made, the input held left as it is.
  midiOfText: (lib, text) => lib.midiOfText(text),
  trace: (lib, program) => lib.trace(program),
  // A MIDI file as a MIDI port is sent it, timed; the form of its sound, and the gain.
  midiMessages: (lib, midi) => lib.midiMessages(midi),
  soundOf: (lib, midi) => lib.soundOf(midi),
  readGain: (lib, text) => lib.readGain(text),
  gainFactor: (lib, gain, peak) => lib.gainFactor(gain.normalize, gain.decibels, peak),
};

function transferablesOf(result) {
  const found = [];
  for (const value of Object.values(result ?? {})) {
    if (ArrayBuffer.isView(value)) found.push(value.buffer);
    if (value && typeof value === 'object' && !ArrayBuffer.isView(value)) found.push(...transferablesOf(value));
  }
  if (ArrayBuffer.isView(result)) found.push(result.buffer);
  return found;
}

self.onmessage = async (event) => {
  const {id, op, args} = event.data;
  if (dead) {
    self.postMessage({id, error: dead});
    return;
  }
  try {
    const lib = await ready;
    // Open alone tells of its progress: an import the page can cancel.
    const tell = (note) => self.postMessage({id, note});
    const result = await (op === 'open' ? ops.open(lib, ...args, tell) : ops[op](lib, ...args));
    self.postMessage({id, result}, transferablesOf(result));
  } catch (error) {
    // An abort (memory ran out) leaves the module unusable.
    dead = `the song library stopped: ${error?.message ?? error}`;
    self.postMessage({id, error: dead, dead: true});
  }
};
