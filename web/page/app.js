// The song workbench: open a song, its text or a MIDI file, see what songtest or songsim
// plays, hear it, check it and edit it. Every answer comes from the song library in a
// worker (worker.js, asked through song-worker.js), the same code as the command line.
import {createEditor} from './editor.js';
import {createPlayer, renderSound} from './audio.js';
import {createMidiPorts} from './midi-ports.js';
import {createMidiPlayer, secondsOfTick, tickOfSeconds} from './midi-out.js';
import {createRecorder, notesOfTake} from './recorder.js';
import {createWavMaker} from './wav.js';
import {createRollView} from './roll-view.js';
import {createTraceView} from './trace-view.js';
import {forgetWork, keepWork, keptWork, newestWork, recentWorks} from './storage.js';
import {linkOf, songOfLink} from './share.js';
import {startOffline} from './offline.js';
import {createSongWorker} from './song-worker.js';

const $ = (id) => document.getElementById(id);

// --- What the page holds and shows, all in one place.

const UNTITLED = 'untitled.txt';  // the name of a text typed into the empty page

const state = {
  held: null,         // {name, bytes, typed, hasSong, madeFor, work}: what the worker holds, to give a new one
  program: 'songtest',  // the program whose roll shows
  problems: [],       // of `check --json`, as the list shows them
  problemsJson: '',
  lastMidi: null,     // {name, bytes}: the MIDI file opened last, to import again
  rollVersions: new Map(),  // program -> the version of its roll the page shows
  // Actions: each says busy, then ready or failed; the latest has the last word.
  actions: 0,
  queue: Promise.resolve(),
  restoring: Promise.resolve(),  // a new worker given what the page held
  writingEdit: false,  // the editor takes a change the worker made (an edit of notes)
  filterOfImport: false,  // the problem filter was chosen by the page for an import
  clipboard: Promise.resolve([]),  // the notes copied: [{track, key, start, length, likeLine}]
  traceBytes: null,   // the trace shown, and its program
  traceProgram: '',
  playing: false,     // from a play asked until its stop, its end or its failure
  take: null,         // the take being recorded: {startTime, fromTick, list, bars, barLength, snap, track, newSong}
  // The work kept in this browser (see keepNow).
  keptLast: null,     // the work as written last
  keepTimer: null,
  prepareTimer: null,  // the other program's roll, drawn once the page is idle (prepareOtherRoll)
  keeping: Promise.resolve(),  // the last write
  keepRefused: false,
  openingKept: false,  // a kept work is being opened: the page is half the old, half the new
  partIds: new WeakMap(),  // value -> its part id
  partsWork: null,    // the work the parts are of
  partsKept: new Set(),
  nextPart: 0,
  recentReads: 0,     // the reads of the Recent list: only the last one shows
};

// The worker that holds the song library; a new one is given what the page held, if
// anything was good, and draws anew.
const worker = createSongWorker({
  onRestart() {
    roll.forget();
    state.rollVersions.clear();
    state.restoring = state.held ? openInWorker(state.held.name, state.held.bytes).then(() => {
      editor.takeChanges();
      return state.held.typed ? worker.setText(editor.text()) : null;
    }) : Promise.resolve();
    state.restoring = state.restoring.catch(() => {});
  },
});

function setState(phase, message) {
  document.body.dataset.state = phase;
  if (message !== undefined) $('status').textContent = message;
}

// Every action says busy, then ready or failed; only the latest one has the last word.
function act(work) {
  const number = ++state.actions;
  setState('busy');
  clearTimeout(state.prepareTimer);
  const run = state.queue.then(() => state.restoring).then(work);
  state.queue = run.catch(() => {});
  run.then(keepSoon, keepSoon);
  return run.then(
    (message) => {
      if (number === state.actions) setState('ready', message ?? $('status').textContent);
      prepareSoon();
      return 'ready';
    },
    (error) => {
      if (number === state.actions) setState('failed', error.message);
      prepareSoon();
      return 'failed';
    });
}

// Every change of the text is an action: typed ones after a pause, the page's own
// changes, undo and redo at once. A change the worker made itself (an edit of notes) is
// in its text already.
const editor = createEditor({
  host: $('text'),
  onTyping: () => {
    ++state.actions;
    setState('busy');
    keepSoon();
  },
  onChange: () => (state.writingEdit ? null : act(() => retype())),
});

// The lengths a note may be given, from the song library: the snap grid's choices.
const snapChoice = $('snap');
const trackChoice = $('track');
for (let track = 1; track <= 15; ++track) trackChoice.add(new Option(`track ${track}`, String(track), track === 2, track === 2));

// A click on the roll shows the line in the text and leaves the focus on the roll; an
// edit made there is written into the text.
const roll = createRollView({
  host: $('roll'),
  onLine: (line) => editor.showLine(line, {focus: false}),
  onEdit: (request) => editNotes(request),
  onChooseTick: (tick) => {
    $('start-bar').value = String(roll.barOfTick(tick));
  },
  onScale: () => {
    roll.forget();
    state.rollVersions.clear();
    if (state.held?.hasSong) act(async () => refresh(true));
  },
  noteTitle: (name, index) => worker.noteTitle(name, index),
  snap: () => Number(snapChoice.value) || 12,
  newTrack: () => Number(trackChoice.value) || 2,
});
const traces = createTraceView({host: $('trace-view')});
// What plays is songtest's playing: the cursor stands on its roll only, in its ticks.
const player = createPlayer({
  onTick: (tick) => roll.showCursor(state.program === 'songtest' ? tick : -1),
  onEnd: () => {
    state.playing = false;
    roll.showCursor(-1);
  },
});

// --- Problems, by program: each li of #problems is one problem of `check --json`, in its
// order; the filter hides those of the other program and never removes them, and the
// text marks the problems the pane shows.

function plural(count, word) {
  return `${count} ${word}${count === 1 ? '' : 's'}`;
}

// What `name` (songtest or songsim) meets: a problem of both programs counts for each.
function countsOf(name) {
  const met = state.problems.filter((p) => p.program === name || p.program === 'both');
  const errors = met.filter((p) => p.level === 'error').length;
  return {errors, warnings: met.length - errors};
}

// "songsim: 3 errors, 1 warning" (as sngtool check counts), "songtest: no problems", and
// for a song made for the other program alone, what that count is.
function countText(name) {
  const {errors, warnings} = countsOf(name);
  const met = errors + warnings === 0 ? 'no problems' : `${plural(errors, 'error')}, ${plural(warnings, 'warning')}`;
  const notFor = state.held?.madeFor && state.held.madeFor !== name ? ` (not made for ${name})` : '';
  return `${name}: ${met}${notFor}`;
}

// The program whose problems show: null for both.
function shownProgram() {
  const chosen = $('problem-filter').value;
  if (chosen === 'roll') return state.program;
  return chosen === 'both' ? null : chosen;
}

function showCounts() {
  const parts = ['songtest', 'songsim'].map((name) => {
    const part = document.createElement('span');
    const {errors, warnings} = countsOf(name);
    part.dataset.program = name;
    part.dataset.errors = String(errors);
    part.dataset.warnings = String(warnings);
    part.textContent = countText(name);
    return part;
  });
  $('problem-count').replaceChildren(parts[0], ' · ', parts[1]);
}

// Marks each li hidden or not, and the text's problems, as the filter says. The items are
// out of the list while they change: a list of thousands laid out again for each li that
// changes in it would take the browser a minute.
function applyFilter(items = [...$('problems').children]) {
  const shown = shownProgram();
  const visible = (problem) => !shown || problem.program === shown || problem.program === 'both';
  const list = $('problems');
  const changes = items.some((item, i) => item.hidden === visible(state.problems[i]));
  if (changes && items[0]?.parentNode === list) list.replaceChildren();
  let hidden = 0;
  items.forEach((item, i) => {
    item.hidden = !visible(state.problems[i]);
    if (item.hidden) ++hidden;
  });
  if (items[0] && items[0].parentNode !== list) {
    const fragment = document.createDocumentFragment();
    for (const item of items) fragment.appendChild(item);
    list.append(fragment);
  }
  $('problems-hidden').textContent = hidden ? `${hidden} hidden` : '';
  editor.setDiagnostics(state.problems.filter((p) => p.line !== null && visible(p)).map((p) => ({
    line: p.line, level: p.level, message: p.message, source: p.program === 'both' ? 'songtest and songsim' : p.program,
  })));
}

function showProblems(json) {
  state.problems = JSON.parse(json).problems;
  const items = state.problems.map((problem) => {
    const item = document.createElement('li');
    item.dataset.kind = problem.kind;
    item.dataset.level = problem.level;
    item.dataset.program = problem.program;
    item.dataset.offset = problem.offset ?? '';
    item.dataset.line = problem.line ?? '';
    item.textContent = `${problem.program}: ${problem.message}` + (problem.line !== null ? ` (line ${problem.line})` : '');
    return item;
  });
  $('problems').replaceChildren();
  showCounts();
  applyFilter(items);
}

$('problems').addEventListener('click', (event) => {
  const line = Number(event.target.closest('li')?.dataset.line);
  if (line > 0) editor.showLine(line);
});

// A filter the page chose for a song made for one program, given back for the next song.
$('problem-filter').addEventListener('change', () => {
  state.filterOfImport = false;
  applyFilter();
});

// A song made for one program shows that program's problems, unless another was chosen.
function filterFor(madeFor) {
  const filter = $('problem-filter');
  if (madeFor && filter.value === 'both') {
    filter.value = madeFor;
    state.filterOfImport = true;
  } else if (!madeFor && state.filterOfImport) {
    filter.value = 'both';
    state.filterOfImport = false;
  }
}

// The problems of what the page holds, and the roll of the last good song: drawn whole
// the first time, then by the notes that changed. `fresh`: a song newly opened.
async function refresh(hasSong, {fresh = false, early = null} = {}) {
  const shown = fresh ? 0 : (state.rollVersions.get(state.program) ?? 0);
  // A roll drawn whole is asked first: the page lays it out while the worker finds the
  // problems. An update comes after them: it marks the problems the worker found. A new
  // song's may have been asked already (`early`: {roll, problems}).
  const whole = fresh || !shown;
  const found = early?.problems ?? (whole ? null : worker.problems());
  const drawn = hasSong ? (early?.roll ?? worker.roll(state.program, roll.scale(), shown)) : null;
  const problemsFound = found ?? worker.problems();
  problemsFound.catch(() => {});
  if (drawn) {
    const view = await drawn;
    if (view.drawn) {
      roll.show(state.program, view, {fresh});
      state.rollVersions.set(state.program, view.version);
    }
  }
  const json = await problemsFound;
  // Thousands of problems take the browser seconds to lay out: the same list stays.
  if (json !== state.problemsJson) {
    state.problemsJson = json;
    showProblems(json);
  } else if ($('problem-filter').value === 'roll') {
    applyFilter();  // the roll's program may have changed
  }
}

function statusOf(faultMessage) {
  if (faultMessage) return state.held.hasSong ? `${faultMessage}\nThe last good song stays on screen.` : faultMessage;
  const made = state.held.madeFor ? `, imported for ${state.held.madeFor} alone` : '';
  return `${state.held.name}${made} — ${countText('songtest')} · ${countText('songsim')}`;
}

// `onImport`: told when the file is a MIDI file and its import starts.
async function openInWorker(name, bytes, onImport) {
  return worker.open(name, bytes, {target: $('import-target').value, grid: Number($('import-grid').value)}, {onImport});
}

// `kept`: a work kept in this browser (storage.js), opened as it was left.
async function openFile(name, bytes, kept = null) {
  keepNow();  // the work open until now, as it was left
  // A file larger than its name allows is refused before its bytes go to the worker.
  const refusal = await worker.sizeRefusal(name, bytes.length);
  if (refusal) throw new Error(refusal);
  await player.stop();
  const again = bytes === state.lastMidi?.bytes;  // Import again: the same work
  let opened;
  let early = null;
  try {
    const opening = openInWorker(name, bytes, () => {
      $('cancel').hidden = false;
    });
    // The new song's problems and roll, asked behind it: the worker finds them while the
    // page takes the text. The problems come first: the roll then marks the problems
    // found, with no check of its own, and the page shows both at once. A kept work is
    // typed over first, and asks afterwards.
    if (!kept) {
      const problems = worker.problems();
      early = {roll: worker.roll(state.program, roll.scale(), 0), problems};
      early.roll.catch(() => {});
      early.problems.catch(() => {});
    }
    opened = await opening;
  } finally {
    $('cancel').hidden = true;
  }
  // A kept work that was edited: its text typed again over what it opened.
  const typed = kept && (opened.ok || opened.line > 0) && kept.text !== opened.text ? await worker.setText(kept.text) : null;
  if (opened.kind === 'midi') {
    state.lastMidi = {name, bytes};
    $('import-panel').hidden = false;
    $('import-report').textContent = (opened.importMessages ?? []).join('\n');
  } else {
    $('import-panel').hidden = true;
  }
  // A text with a fault opens, at its fault; what cannot be read or imported does not
  // (a failed import has no line at all).
  if (!opened.ok && !(opened.line > 0)) throw new Error(opened.message);
  const songName = opened.songName ?? name;
  // An import made for one program alone says so; every other song is for both.
  const madeFor = kept ? kept.madeFor : opened.kind === 'midi' && opened.importTarget !== 'both' ? opened.importTarget : null;
  // An import is held as the song it made, to give a new worker.
  state.held = {name: songName, bytes: opened.song ?? bytes, typed: Boolean(typed), hasSong: opened.ok || Boolean(typed?.ok),
                madeFor, work: kept?.id ?? (again ? state.held?.work : null) ?? newWorkId()};
  $('file-name').textContent = songName;
  filterFor(madeFor);
  roll.clear();
  state.rollVersions.clear();
  // The worker draws the roll while the text goes into the editor.
  const refreshed = refresh(state.held.hasSong, {fresh: true, early});
  editor.setText(typed ? kept.text : opened.text);
  traces.clear();
  $('trace-info').textContent = '';
  $('trace-download').disabled = true;
  await refreshed;
  const result = typed ?? opened;
  return statusOf(result.ok ? '' : result.message);
}

// The roll of the other program, drawn by the worker and made ready while the page is
// idle: switching to it then shows it at once. Not an action: the page stays ready. It
// waits for a pause after the last action, since the worker takes a while to draw a long
// song, and an edit asked meanwhile would wait for it.
const PREPARE_AFTER_MS = 1000;

function otherProgram() {
  return state.program === 'songtest' ? 'songsim' : 'songtest';
}

function prepareSoon() {
  clearTimeout(state.prepareTimer);
  if (state.held?.hasSong && !state.rollVersions.has(otherProgram())) {
    state.prepareTimer = setTimeout(prepareOtherRoll, PREPARE_AFTER_MS);
  }
}

function prepareOtherRoll() {
  if (document.body.dataset.state === 'busy' || !state.held?.hasSong) return;
  const other = otherProgram();
  if (state.rollVersions.has(other)) return;
  const song = state.held;
  worker.roll(other, roll.scale(), 0).then((view) => {
    if (state.held !== song || !view.drawn || state.rollVersions.has(other)) return;
    roll.prepare(other, view);
    state.rollVersions.set(other, view.version);
  }, () => {});
}

// The text as typed: the lines that changed go to the worker, which assembles and checks
// the text again; a fault keeps the last good song.
async function retype() {
  const changes = editor.takeChanges();
  if (!state.held) {
    // A text typed into the empty page is a song text of its own.
    const bytes = new TextEncoder().encode(editor.text());
    const opened = await openInWorker(UNTITLED, bytes);
    state.held = {name: UNTITLED, bytes, typed: true, hasSong: opened.ok, madeFor: null, work: newWorkId()};
    $('file-name').textContent = UNTITLED;
    await refresh(opened.ok, {fresh: true});
    return statusOf(opened.ok ? '' : opened.message);
  }
  const changed = worker.changeLines(changes);
  // With a song held, the roll and the problems are asked at once, behind the change.
  const refreshed = state.held.hasSong ? refresh(true) : null;
  refreshed?.catch(() => {});
  const result = await changed;
  state.held = {...state.held, typed: true, hasSong: state.held.hasSong || result.ok};
  await (refreshed ?? refresh(state.held.hasSong));
  return statusOf(result.ok ? '' : result.message);
}

// --- Edits on the roll: each is written into the text by the song library, which keeps
// every other note where it was or refuses with the reason; the text changes as one step
// of the history, and the notes written stay chosen.

const EDIT_WORDS = {remove: 'delete', move: 'move', resize: 'change the length of', add: 'add'};

function editNotes(request) {
  return act(async () => {
    if (!state.held?.hasSong) throw new Error('open a song first');
    // New notes may come from a copy still being made.
    const notes = await request.notes;
    if (notes && !notes.length) return $('status').textContent;
    const count = request.lines?.length ?? notes?.length ?? 1;
    const what = `${EDIT_WORDS[request.op]} ${count === 1 ? 'the note' : `${count} notes`}`;
    let asked;
    switch (request.op) {
      case 'remove': asked = worker.remove(request.lines); break;
      case 'move': asked = worker.move(request.lines, request.keys, request.ticks); break;
      case 'resize': asked = worker.resize(request.line, request.length); break;
      default: asked = worker.add(notes); break;
    }
    // The roll and the problems are asked at once, behind the edit: the worker finds them
    // while the text takes the edit (a refused edit changes nothing, and they stay so).
    const refreshed = refresh(true);
    refreshed.catch(() => {});
    const result = await asked;
    if (!result.ok) {
      await refreshed.catch(() => {});
      throw new Error(`Cannot ${what}: ${result.refusal}`);
    }
    writeEdit(result.changes);
    state.held = {...state.held, typed: true};
    await refreshed;
    roll.select(result.noteLines);
    return statusOf('');
  });
}

// The worker's text changes, made in the editor as one step of the history.
function writeEdit(changes) {
  const text = editor.view.state.doc;
  const specs = changes.map(({firstLine, lineCount, text: insert}) => {
    const from = firstLine <= text.lines ? text.line(firstLine).from : text.length;
    const end = firstLine + lineCount;
    const to = end <= text.lines ? text.line(end).from : text.length;
    return {from, to, insert};
  });
  state.writingEdit = true;
  try {
    editor.applyChange(specs);
  } finally {
    state.writingEdit = false;
  }
  editor.takeChanges();
}

// The notes chosen, to copy: where each starts from the first, as songtest plays them.
// The copy is the worker's answer: a paste waits for it.
async function copySelection() {
  const lines = roll.selection();
  if (!lines.length) return [];
  const notes = await worker.notes(lines);
  const first = Math.min(...notes.map((n) => n.start));
  return notes.map((n) => ({...n, start: n.start - first}));
}

// --- Downloads

function download(name, bytes, type) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], {type}));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10_000);
}

function baseName() {
  return (state.held?.name ?? 'song').replace(/\.[^.]*$/, '');
}

// The song the page holds, refused while there is none (a text that opened with a fault).
async function heldSong() {
  if (!state.held?.hasSong) throw new Error(`${state.held?.name ?? 'the page'}: no song yet: the text has a fault`);
  return worker.song();
}

async function midiFile() {
  if (!state.held?.hasSong) throw new Error(`${state.held?.name ?? 'the page'}: no song yet: the text has a fault`);
  const midi = await worker.midi();
  if (!midi.ok) throw new Error(`${state.held.name}: ${midi.error}`);
  return midi.file;
}

// --- Controls

$('open').addEventListener('change', () => {
  const file = $('open').files[0];
  if (!file) return;
  act(async () => openFile(file.name, new Uint8Array(await file.arrayBuffer())));
  $('open').value = '';
});

document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  const file = event.dataTransfer.files[0];
  if (file) act(async () => openFile(file.name, new Uint8Array(await file.arrayBuffer())));
});

for (const [button, name] of [['example-entertan', 'entertan.sng'], ['example-prelude', 'prelude.sng']]) {
  $(button).addEventListener('click', () => act(async () => {
    const response = await fetch(`examples/${name}`);
    if (!response.ok) throw new Error(`examples/${name}: ${response.status} ${response.statusText}`);
    return openFile(name, new Uint8Array(await response.arrayBuffer()));
  }));
}

function showRollOf(name) {
  return act(async () => {
    state.program = name;
    $('program').value = name;
    // A text that opened with a fault has no song to draw, for either program.
    if (state.held) await refresh(state.held.hasSong);
  });
}
$('program').addEventListener('change', () => showRollOf($('program').value));

$('reimport').addEventListener('click', () => {
  if (state.lastMidi) act(() => openFile(state.lastMidi.name, state.lastMidi.bytes));
});

$('cancel').addEventListener('click', () => {
  worker.cancel('the import was cancelled');
});

$('zoom-in').addEventListener('click', () => roll.zoomTime(1));
$('zoom-out').addEventListener('click', () => roll.zoomTime(-1));
$('keys-taller').addEventListener('click', () => roll.zoomKeys(1));
$('keys-shorter').addEventListener('click', () => roll.zoomKeys(-1));

// Where playing from bar `bar` starts: bar 1 is the start, with any pick-up before it.
// The bars are songtest's, whose playing is heard: the roll turns to it.
async function tickOfBar(bar) {
  if (state.program !== 'songtest' && (await showRollOf('songtest')) !== 'ready') throw new Error($('status').textContent);
  if (bar <= 1) return 0;
  const tick = roll.tickOfBar(bar);
  if (tick === null) throw new Error(`the song has no bar ${bar}`);
  return tick;
}

async function play() {
  if (!state.held) return;
  state.playing = true;
  try {
    // The player takes its turn at once: a stop asked while the file comes wins.
    await playerNow().play(midiFile(), tickOfBar(Number($('start-bar').value) || 1));
  } catch (error) {
    state.playing = false;
    setState(document.body.dataset.state, `Cannot play: ${error.message}`);
  }
}
function stop() {
  state.playing = false;
  midiPlayer.stop();
  if (recorder.isRecording()) endTake();
  return player.stop();
}
$('play').addEventListener('click', play);
$('stop').addEventListener('click', stop);

for (const name of ['songsim', 'songtest']) {
  $(`trace-${name}`).addEventListener('click', () => act(async () => {
    if (!state.held) throw new Error('open a song first');
    const run = await worker.trace(name);
    state.traceBytes = run.trace;
    state.traceProgram = name;
    const lines = traces.show(run.trace);
    $('trace-info').textContent = `${name}: ${lines.toLocaleString('en')} lines, exit status ${run.exitStatus}` +
        (run.standardError ? ` — ${run.standardError.trim()}` : '');
    $('trace-download').disabled = false;
  }));
}
$('trace-download').addEventListener('click', () => {
  if (state.traceBytes) download(`${baseName()}.${state.traceProgram}.trace`, state.traceBytes, 'text/plain');
});

// A save that cannot be made says why where the page says everything.
function save(make) {
  return async () => {
    try {
      await make();
    } catch (error) {
      setState(document.body.dataset.state, `Cannot save: ${error.message}`);
    }
  };
}
$('save-song').addEventListener('click', save(async () => {
  if (state.held) download(`${baseName()}.sng`, await heldSong(), 'application/octet-stream');
}));
$('save-text').addEventListener('click', () => {
  if (state.held) download(`${baseName()}.txt`, editor.text(), 'text/plain');
});
$('save-midi').addEventListener('click', save(async () => {
  if (state.held) download(`${baseName()}.mid`, await midiFile(), 'audio/midi');
}));
$('save-picture').addEventListener('click', save(async () => {
  if (!state.held?.hasSong) throw new Error(`${state.held?.name ?? 'the page'}: no song yet: the text has a fault`);
  download(`${baseName()}.${state.program}.svg`, await worker.picture(state.program), 'image/svg+xml');
}));

// --- MIDI ports: Play sends the song to the output chosen (midi-out.js), Record writes
// what the input chosen plays into the song (recorder.js); and the song's sound as a WAV
// file (wav.js).

const ports = createMidiPorts({
  output: $('midi-output'),
  input: $('midi-input'),
  onRefused: (message) => setState(document.body.dataset.state, message),
  onOutputGone: () => {
    if (state.playing) stop();
  },
});
const midiPlayer = createMidiPlayer({
  output: () => ports.output(),
  messagesOf: (midi) => worker.midiMessages(midi),
  onTick: (tick) => roll.showCursor(state.program === 'songtest' ? tick : -1),
  onEnd: () => {
    state.playing = recorder.isRecording();
    roll.showCursor(-1);
  },
  onError: (error) => setState(document.body.dataset.state, `Cannot play: ${error.message}`),
});
const playerNow = () => (ports.output() ? midiPlayer : player);
// Another output chosen while the song plays: it stops where it plays.
$('midi-output').addEventListener('change', () => {
  if (state.playing && !recorder.isRecording()) stop();
});

const recorder = createRecorder();
// A take with no song open makes a new song, at 120 beats a minute in bars of 4/4: its
// timing is its MIDI file's, as the song library makes it. A song with fewer than two bar
// lines has bars of four quarter notes past its last one.
const QUARTERS_A_BAR = 4;

// The bar lines of songtest's roll, in ticks.
function barTicks() {
  const ticks = [];
  for (let bar = 1, tick; (tick = roll.tickOfBar(bar)) !== null; ++bar) ticks.push(tick);
  return ticks;
}

// A new song for a take: each of the 15 tracks on, channel 10 (9 as the text counts) the
// drums, and bars of rests to hold the notes.
function newSongText(track, bars) {
  const lines = ['# A new song, recorded on the workbench.', 'title "New song"'];
  for (let n = 1; n <= 15; ++n) lines.push(`track ${n} "" channel ${n - 1} octave 3 patch 1 on`);
  lines.push('', 'tempo 120', `time ${QUARTERS_A_BAR}/4`);
  for (let bar = 0; bar < bars; ++bar) lines.push('bar', `rest whole track ${track - 1}`, '--');
  lines.push('song-end', '');
  return lines.join('\n');
}

async function record() {
  if (recorder.isRecording()) return;
  try {
    const input = ports.input();
    if (!input) throw new Error('choose the MIDI input to record from first ("record from")');
    if (state.held && !state.held.hasSong) throw new Error(`${state.held.name}: no song yet: the text has a fault`);
    const bar = Number($('start-bar').value) || 1;
    const track = Number(trackChoice.value) || 2;
    const snap = Number(snapChoice.value) || 12;
    const midi = state.held ? await midiFile() : null;
    const [list, songTick] = state.held ? await Promise.all([worker.midiMessages(midi), tickOfBar(bar)])
      : [await worker.midiMessages((await worker.midiOfText(newSongText(track, 1))).file), null];
    const barLength = QUARTERS_A_BAR * list.ticksPerQuarter;
    const fromTick = songTick ?? (bar - 1) * barLength;
    const bars = state.held ? barTicks() : [];
    await recorder.start(input);
    state.playing = true;
    $('record').setAttribute('aria-pressed', 'true');
    // The take's time runs from when its first tick sounds, with the song playing along.
    let startTime = performance.now();
    if (state.held) startTime = (await playerNow().play(midi, fromTick)) ?? performance.now();
    state.take = {startTime, fromTick, list, bars, barLength, snap, track, newSong: !state.held};
    $('take-info').textContent = `recording on track ${track} from bar ${bar}${state.held ? '' : ', a new song at 120 bpm'}: Stop ends the take`;
  } catch (error) {
    recorder.stop();
    state.take = null;
    state.playing = false;
    $('record').setAttribute('aria-pressed', 'false');
    setState(document.body.dataset.state, `Cannot record: ${error.message}`);
  }
}
$('record').addEventListener('click', record);

// Stop ends the take: its notes are written into the song as one edit, one step of the
// history, by the rule of every edit of the roll (no other note moves).
function endTake() {
  const played = recorder.stop();
  const ended = state.take;
  state.take = null;
  $('record').setAttribute('aria-pressed', 'false');
  $('take-info').textContent = '';
  if (!ended) return null;
  const {list, fromTick, startTime} = ended;
  const tickAt = (time) => tickOfSeconds(list, secondsOfTick(list, fromTick) + (time - startTime) / 1000);
  const notes = notesOfTake(played, {tickAt, fromTick, snap: ended.snap, bars: ended.bars, barLength: ended.barLength,
                                     track: ended.track});
  if (!notes.length) {
    setState(document.body.dataset.state, 'The take holds no notes: the song stays as it was.');
    return null;
  }
  if (ended.newSong) {
    const end = Math.max(...notes.map((n) => n.start + n.length));
    const bars = Math.max(1, Math.ceil(end / ended.barLength));
    act(() => openFile(UNTITLED, new TextEncoder().encode(newSongText(ended.track, bars))));
  }
  return editNotes({op: 'add', notes});
}

const wavMaker = createWavMaker();
$('wav-cancel').addEventListener('click', () => wavMaker.cancel());

async function makeWav(gainText = $('wav-gain').value) {
  if (!state.held?.hasSong) throw new Error(`${state.held?.name ?? 'the page'}: no song yet${state.held ? ': the text has a fault' : ''}`);
  const name = `${baseName()}.wav`;
  const [midi, gain] = await Promise.all([midiFile(), worker.readGain(gainText.trim())]);
  if (!gain.ok) throw new Error(`the gain ${gain.error}`);
  const sound = await worker.soundOf(midi);
  if (!sound.ok) throw new Error(`${state.held.name}: ${sound.error}`);
  const [progress, info] = [$('wav-progress'), $('wav-info')];
  progress.value = 0;
  progress.hidden = $('wav-cancel').hidden = false;
  info.textContent = `making ${name}…`;
  const started = performance.now();
  try {
    const made = await wavMaker.make({
      midi, sound,
      factorOf: (peak) => worker.gainFactor(gain, peak),
      onProgress: (fraction) => { progress.value = fraction; },
    });
    const seconds = (sound.frames / sound.sampleRate).toFixed(1);
    info.textContent = `${name}: ${seconds} s, peak ${made.peakText} dBFS` +
        (made.clipped ? `, ${made.clipped.toLocaleString('en')} samples clipped` : '') +
        `, made in ${((performance.now() - started) / 1000).toFixed(1)} s`;
    return made.bytes;
  } catch (error) {
    info.textContent = '';
    throw error;
  } finally {
    if (!wavMaker.isMaking()) progress.hidden = $('wav-cancel').hidden = true;
  }
}
$('save-wav').addEventListener('click', save(async () => {
  if (state.held) download(`${baseName()}.wav`, await makeWav(), 'audio/wav');
}));

// --- One history for every change of the text: undo and redo are actions like typing.

function undo() {
  return editor.undo() ?? act(async () => undefined);
}
function redo() {
  return editor.redo() ?? act(async () => undefined);
}

// How many characters `a` and `b` share at their start (or, `fromEnd`, at their end),
// at most `limit`: blocks compared whole first, as a text of megabytes changes in a line.
function sharedLength(a, b, limit, fromEnd = false) {
  const block = (at, length) => (fromEnd ? [a.length - at - length, b.length - at - length] : [at, at]);
  let shared = 0;
  for (const size of [65536, 1024, 32]) {
    while (shared + size <= limit) {
      const [inA, inB] = block(shared, size);
      if (a.substr(inA, size) !== b.substr(inB, size)) break;
      shared += size;
    }
  }
  const at = (string, i) => string.charCodeAt(fromEnd ? string.length - 1 - i : i);
  while (shared < limit && at(a, shared) === at(b, shared)) ++shared;
  return shared;
}

// The text set whole by a script: one change of the history, of the part that differs.
function replaceText(text) {
  const old = editor.text();
  const limit = Math.min(old.length, text.length);
  const start = sharedLength(old, text, limit);
  const end = sharedLength(old, text, limit - start, true);
  const change = {from: start, to: old.length - end, insert: text.slice(start, text.length - end)};
  return editor.applyChange(change) ?? act(() => retype());
}

// --- Keys: these act whenever the focus is not in the text editor (which has its own)
// nor in a field that takes typing. Roll edits add theirs (see the list in index.html).

function showShortcuts() {
  $('shortcuts').showModal();
}
$('show-shortcuts').addEventListener('click', showShortcuts);
$('close-shortcuts').addEventListener('click', () => $('shortcuts').close());

const TYPING_FIELDS = 'textarea, [contenteditable], input:not([type=button], [type=checkbox], [type=radio], [type=file], [type=range])';

document.addEventListener('keydown', (event) => {
  if (event.defaultPrevented || editor.hasFocus() || $('shortcuts').open || event.target.closest?.(TYPING_FIELDS)) return;
  const control = event.ctrlKey || event.metaKey;
  const plain = !control && !event.altKey;
  if (plain && event.key === '?') {
    showShortcuts();
  } else if (plain && !event.shiftKey && event.key === ' ') {
    if (event.repeat) return event.preventDefault();
    if (state.playing || recorder.isRecording()) stop();
    else play();
  } else if (plain && !event.shiftKey && event.key === 'Home') {
    $('start-bar').value = '1';
    $('roll').scrollLeft = 0;
    if (state.playing) play();
  } else if (control && !event.altKey && event.key.toLowerCase() === 'z') {
    if (event.shiftKey) redo();
    else undo();
  } else if (control && !event.altKey && !event.shiftKey && event.key.toLowerCase() === 'y') {
    redo();
  } else if (!rollKey(event, control)) {
    return;
  }
  event.preventDefault();
});

// The roll's keys; true when the key was one of them.
function rollKey(event, control) {
  const key = event.key;
  const lines = roll.selection();
  if (control && !event.altKey && !event.shiftKey) {
    switch (key.toLowerCase()) {
      case 'a': roll.selectAll(); return true;
      case 'c':
      case 'x':
        if (lines.length) {
          const previous = state.clipboard;
          state.clipboard = copySelection().catch(() => previous);
          if (key.toLowerCase() === 'x') state.clipboard.then(() => editNotes({op: 'remove', lines}));
        }
        return true;
      case 'v': {
        const bar = Number($('start-bar').value) || 1;
        const at = bar <= 1 ? (roll.tickOfBar(1) ?? 0) : roll.tickOfBar(bar);
        if (at === null) {
          setState(document.body.dataset.state, `Cannot paste: the song has no bar ${bar}`);
        } else {
          editNotes({op: 'add', notes: state.clipboard.then((notes) => notes.map((n) => ({...n, start: n.start + at})))});
        }
        return true;
      }
      case 'd':
        // Right after itself: each copy later by the span of the notes chosen.
        if (lines.length) {
          editNotes({op: 'add', notes: worker.notes(lines).then((notes) => {
            const first = Math.min(...notes.map((n) => n.start));
            const end = Math.max(...notes.map((n) => n.start + n.length));
            return notes.map((n) => ({...n, start: n.start + end - first}));
          })});
        }
        return true;
      default: return false;
    }
  }
  if (control || event.altKey) return false;
  switch (key) {
    case 'Escape': roll.select([]); return true;
    case 'Delete':
    case 'Backspace':
      if (lines.length) editNotes({op: 'remove', lines});
      return true;
    case 'ArrowUp':
    case 'ArrowDown':
      if (lines.length) editNotes({op: 'move', lines, keys: (key === 'ArrowUp' ? 1 : -1) * (event.shiftKey ? 12 : 1), ticks: 0});
      return true;
    case 'ArrowLeft':
    case 'ArrowRight':
      if (lines.length && !event.shiftKey) {
        editNotes({op: 'move', lines, keys: 0, ticks: (key === 'ArrowRight' ? 1 : -1) * (Number(snapChoice.value) || 12)});
      }
      return true;
    default: return false;
  }
}

// --- Kept work, recent songs and share links. The work is kept in this browser as it
// changes (storage.js: the input as it opened, the text as edited, the roll's program,
// the import's options), and opens again on a reload or a new visit; each tab reopens its
// own on a reload. A link holds a song's text (share.js). The page's files are kept
// offline by its service worker (offline.js).

const START_MESSAGE = 'Open a song file, a song text or a MIDI file, or one of the examples.';
const KEEP_AFTER_MS = 300;  // a change is written this long after it, to gather a run of typing
const TAB_WORK = 'song-workbench-work';  // in sessionStorage: the work this tab shows


function newWorkId() {
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;
}

// What a new visit needs to open the work as it is now; null before any. `doc` is the
// editor's text (CodeMirror's tree: a change makes new nodes only where it is).
function workNow() {
  if (!state.held?.work || state.openingKept) return null;
  const imported = !$('import-panel').hidden && state.lastMidi;
  return {
    id: state.held.work, name: state.held.name, bytes: state.held.bytes, doc: editor.view.state.doc,
    program: state.program, madeFor: state.held.madeFor,
    importOptions: {target: $('import-target').value, grid: $('import-grid').value},
    import: imported ? {midiName: state.lastMidi.name, midi: state.lastMidi.bytes, report: $('import-report').textContent} : null,
  };
}

function sameWork(a, b) {
  return a && b && a.id === b.id && a.name === b.name && a.bytes === b.bytes && a.doc === b.doc &&
    a.program === b.program && a.madeFor === b.madeFor && a.importOptions.target === b.importOptions.target &&
    a.importOptions.grid === b.importOptions.grid && a.import?.midi === b.import?.midi &&
    a.import?.report === b.import?.report;
}

// The parts the work is kept in (storage.js): the text in blocks of its tree up to
// PART_LENGTH characters (or one line, when longer), the input and the MIDI file. Each
// value is written once, under an id of this page's own; the parts of the work written
// last are `state.partsKept`.
const PART_LENGTH = 32768;
const partPrefix = newWorkId();

function blocksOf(doc, blocks = []) {
  if (!doc.children || doc.length <= PART_LENGTH) blocks.push(doc);
  else for (const child of doc.children) blocksOf(child, blocks);
  return blocks;
}

function partsOf(work) {
  if (work.id !== state.partsWork) {
    state.partsWork = work.id;
    state.partIds = new WeakMap();
    state.partsKept = new Set();
  }
  const added = new Map();
  const partOf = (value, stored) => {
    let id = state.partIds.get(value);
    if (id === undefined) {
      id = `${partPrefix}-${(state.nextPart++).toString(36)}`;
      state.partIds.set(value, id);
      added.set(id, stored);
    }
    return id;
  };
  const parts = {
    text: blocksOf(work.doc).map((block) => partOf(block, block.toString())),
    bytes: partOf(work.bytes, work.bytes),
    midi: work.import ? partOf(work.import.midi, work.import.midi) : null,
  };
  const current = new Set([...parts.text, parts.bytes, parts.midi].filter(Boolean));
  const gone = [...state.partsKept].filter((id) => !current.has(id));
  return {parts, added, gone, current};
}

// The work of a record and its parts, as workNow gives it (with its text in place of doc).
function workOfKept({record, parts}) {
  const part = (id) => {
    if (!parts.has(id)) throw new Error(`${record.name}: what this browser kept of it is incomplete`);
    return parts.get(id);
  };
  return {
    ...record, text: record.parts.text.map(part).join('\n'), bytes: part(record.parts.bytes),
    import: record.import && {...record.import, midi: part(record.parts.midi)},
  };
}

// This tab shows the work `id`: a reload of the tab opens it.
function showingWork(id) {
  try {
    sessionStorage.setItem(TAB_WORK, id);
  } catch {
    // A tab without its own storage reopens the newest work.
  }
}

function keepSoon() {
  state.keepTimer ??= setTimeout(keepNow, KEEP_AFTER_MS);
}

// Writes the work if it changed since it was written last; resolves once it is kept.
function keepNow() {
  clearTimeout(state.keepTimer);
  state.keepTimer = null;
  const work = workNow();
  if (!work || sameWork(work, state.keptLast)) return state.keeping;
  state.keptLast = work;
  showingWork(work.id);
  const {parts, added, gone, current} = partsOf(work);
  const before = state.partsKept;
  state.partsKept = current;
  const record = {
    id: work.id, changed: Date.now(), name: work.name, program: work.program, importOptions: work.importOptions,
    madeFor: work.madeFor, import: work.import && {midiName: work.import.midiName, report: work.import.report}, parts,
  };
  // Not after the write before: the storage keeps the order of writes itself, and a
  // write asked as the page goes must start at once.
  state.keeping = keepWork(record, titleOf(work.doc.sliceString(0, 4096)), added, gone).then(() => {
    if ($('recent').open) showRecent();
  }, (error) => {
    // Tried again, whole, at the next change.
    state.keptLast = null;
    state.partIds = new WeakMap();
    state.partsKept = new Set([...before, ...current]);
    if (!state.keepRefused) setState(document.body.dataset.state, `This browser does not keep the work: ${error.message}`);
    state.keepRefused = true;
  });
  return state.keeping;
}

for (const id of ['import-target', 'import-grid']) $(id).addEventListener('change', keepSoon);
// A tab that goes writes what it holds at once.
addEventListener('pagehide', keepNow);
document.addEventListener('visibilitychange', () => document.visibilityState === 'hidden' && keepNow());

// A kept work (keptWork's answer), opened as it was left: its program and the import's
// options first. Opened again from the list, it is the work changed last; else it is kept
// as it was.
async function openKept(kept, {again = false} = {}) {
  const work = workOfKept(kept);
  keepNow();
  state.openingKept = true;
  const before = [state.program, $('import-target').value, $('import-grid').value];
  const choose = (rollProgram, target, grid) => {
    state.program = rollProgram === 'songsim' ? 'songsim' : 'songtest';
    $('program').value = state.program;
    $('import-target').value = target;
    $('import-grid').value = grid;
  };
  let message;
  try {
    choose(work.program, work.importOptions?.target ?? '', work.importOptions?.grid ?? '4');
    message = await openFile(work.name, work.bytes, work);
  } catch (error) {
    choose(...before);  // the work open stays as it was
    throw error;
  } finally {
    state.openingKept = false;
  }
  if (work.import) {
    state.lastMidi = {name: work.import.midiName, bytes: work.import.midi};
    $('import-report').textContent = work.import.report;
    $('import-panel').hidden = false;
  }
  // What is kept of it now: its parts go once it is written anew.
  state.partsWork = work.id;
  state.partIds = new WeakMap();
  state.partsKept = new Set([...kept.record.parts.text, kept.record.parts.bytes, kept.record.parts.midi].filter(Boolean));
  if (!again) state.keptLast = workNow();
  showingWork(work.id);
  return message;
}

// The work a page starts with: this tab's own after a reload, else the newest.
async function workToStartWith() {
  let id = null;
  try {
    id = sessionStorage.getItem(TAB_WORK);
  } catch {
    // no storage of the tab's own
  }
  try {
    return (id && await keptWork(id)) || await newestWork();
  } catch {
    return null;  // storage is off: the page starts empty
  }
}

// The text the editor is warmed up on: a few thousand lines of an example.
const WARM_UP_TEXT = 'examples/prelude.txt';
const WARM_UP_COPIES = 8;

async function warmUpEditor() {
  const response = await fetch(WARM_UP_TEXT).catch(() => null);
  const text = response?.ok ? await response.text().catch(() => '') : '';
  if (text) editor.warmUp(text.repeat(WARM_UP_COPIES));
}

// The song of the link the page was opened with, which the address then drops: a reload
// opens the work as kept. A link that holds no song says why, over the work kept.
async function openStartingWork() {
  const link = await openLinkOfAddress();
  if (link?.message) return link.message;
  const work = await workToStartWith();
  // A page that waits for its first song warms the library and the editor up meanwhile;
  // one that opens a song at once warms them up on that.
  if (!work) await Promise.all([worker.warmUp().catch(() => {}), warmUpEditor()]);
  const message = work ? await openKept(work) : START_MESSAGE;
  if (link?.fault) throw link.fault;
  return message;
}

// Opens the song of the link in the address: {message} once it is open, {fault} for a
// link that holds no song, null for an address without one. The address holds the song
// until the work is kept: a reload before that opens the link again, not the work before.
async function openLinkOfAddress() {
  const fragment = location.hash;
  if (fragment.length <= 1) return null;
  const dropLink = () => history.replaceState(history.state, '', location.pathname + location.search);
  let song;
  try {
    song = await songOfLink(fragment);
  } catch (fault) {
    dropLink();
    return {fault};
  }
  try {
    const message = `From a share link: ${await openFile(song.name, new TextEncoder().encode(song.text))}`;
    await keepNow();
    return {message};
  } finally {
    dropLink();
  }
}

// A link pasted into the address of an open page.
addEventListener('hashchange', () => {
  if (location.hash.length <= 1) return;
  act(async () => {
    const link = await openLinkOfAddress();
    if (link?.fault) throw link.fault;
    return link?.message;
  });
});

function shareLink() {
  if (!state.held) return Promise.reject(new Error('open a song first: there is nothing to share'));
  return linkOf(location.origin + location.pathname, state.held.name, editor.text());
}

async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    // The browser lets no page write the clipboard now: the link stays shown to copy.
    return false;
  }
}

$('share').addEventListener('click', async () => {
  let link;
  try {
    link = await shareLink();
  } catch (error) {
    setState(document.body.dataset.state, `Cannot share: ${error.message}`);
    return;
  }
  const copied = await copyText(link);
  $('share-link').value = link;
  $('share-note').textContent = copied
    ? `The link to ${state.held.name} is copied (${link.length.toLocaleString('en')} characters): paste it where you send it.`
    : `Copy the link to ${state.held.name} (${link.length.toLocaleString('en')} characters) and paste it where you send it.`;
  $('share-dialog').dataset.copied = String(copied);
  $('share-dialog').showModal();
  $('share-link').select();
});
$('copy-share-link').addEventListener('click', async () => {
  const copied = await copyText($('share-link').value);
  if (!copied) {
    $('share-link').select();
    document.execCommand('copy');
  }
  $('share-note').textContent = 'The link is copied.';
});
$('close-share').addEventListener('click', () => $('share-dialog').close());

// --- The Recent list: the works kept here, newest first; one click opens one as it was
// left, and each can be removed (the one open is kept again at its next change).

// The title line, among the header lines at the text's start.
const SONG_TITLE = /^[ \t]*title[ \t]+"((?:[^"\\\n]|\\.)*)"/im;

function titleOf(text) {
  return SONG_TITLE.exec(text.slice(0, 4096))?.[1] ?? '';
}

function whenText(time) {
  const seconds = (Date.now() - time) / 1000;
  const words = new Intl.RelativeTimeFormat('en', {numeric: 'auto'});
  if (seconds < 60) return 'just now';
  if (seconds < 3600) return words.format(-Math.round(seconds / 60), 'minute');
  if (seconds < 86400) return words.format(-Math.round(seconds / 3600), 'hour');
  return new Date(time).toLocaleDateString('en', {day: 'numeric', month: 'short', year: 'numeric'});
}

function recentItem(work) {
  const item = document.createElement('li');
  item.dataset.work = work.id;
  item.dataset.name = work.name;
  const open = document.createElement('button');
  open.type = 'button';
  open.className = 'recent-open';
  const name = document.createElement('span');
  name.className = 'recent-name';
  name.textContent = work.name;
  const title = document.createElement('span');
  title.className = 'recent-title';
  title.textContent = work.title;
  const when = document.createElement('span');
  when.className = 'recent-when';
  when.textContent = whenText(work.changed);
  open.append(name, title, when);
  if (work.id === state.held?.work) {
    item.setAttribute('aria-current', 'true');
    open.title = 'The song open now';
  } else {
    open.title = `Open ${work.name} as it was left`;
  }
  const remove = document.createElement('button');
  remove.type = 'button';
  remove.className = 'recent-remove';
  remove.textContent = '×';
  remove.title = `Remove ${work.name} from the list and from this browser`;
  remove.setAttribute('aria-label', remove.title);
  item.append(open, remove);
  return item;
}

// The list as read last: a read that ends after a later one shows nothing.
async function showRecent() {
  const list = $('recent-list');
  const read = ++state.recentReads;
  try {
    const works = await recentWorks();
    if (read !== state.recentReads) return;
    list.replaceChildren(...works.map(recentItem));
    list.dataset.empty = String(!works.length);
  } catch (error) {
    list.replaceChildren();
    list.dataset.empty = 'true';
    $('recent-panel').querySelector('.hint').textContent = `This browser keeps no work: ${error.message}`;
  }
}

$('recent').addEventListener('toggle', () => {
  if ($('recent').open) showRecent();
});
$('recent-list').addEventListener('click', async (event) => {
  const item = event.target.closest('li');
  if (!item) return;
  const id = item.dataset.work;
  if (event.target.closest('.recent-remove')) {
    await forgetWork(id).catch(() => {});
    await showRecent();
  } else if (event.target.closest('.recent-open')) {
    $('recent').open = false;
    if (id === state.held?.work) return;
    act(async () => {
      await keepNow();
      const work = await keptWork(id);
      if (!work) throw new Error(`${item.dataset.name} is no longer kept in this browser`);
      return openKept(work, {again: true});
    });
  }
});
// The list closes as a menu does: a click elsewhere, or Escape.
document.addEventListener('click', (event) => {
  if ($('recent').open && !event.target.closest('#recent')) $('recent').open = false;
});
document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && $('recent').open) $('recent').open = false;
});
// Keys in the list and in the share dialog are theirs (Space presses a button there): the
// page's own keys stay out.
for (const id of ['recent', 'share-dialog']) {
  $(id).addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && $('recent').open) $('recent').open = false;
    event.stopPropagation();
  });
}

startOffline({note: $('update-ready'), reload: $('update-reload'), beforeReload: keepNow});

// --- For scripts and tests: the page as a program sees it.

window.songWorkbench = {
  open: (name, bytes) => act(() => openFile(name, new Uint8Array(bytes))),
  // An edit of the text, one step of the history, as if typed.
  setText: (text) => replaceText(text),
  text: () => editor.text(),
  undo: () => undo(),
  redo: () => redo(),
  song: () => heldSong(),
  midi: () => midiFile(),
  problems: () => state.problems,
  picture: () => (state.held?.hasSong ? worker.picture(state.program) : ''),
  trace: async (name) => (await worker.trace(name)).trace,
  // The first `seconds` of what Play plays from bar `bar`, rendered offline by the same
  // synthesizer: [left, right] at 44.1 kHz.
  renderSound: async (seconds, bar = 1) => renderSound(await midiFile(), seconds, await tickOfBar(bar)),
  // A link to this page that holds the song's text (see share.js).
  shareLink: () => shareLink(),
  // Keeps the work in this browser now, not within the second: resolves once it is kept.
  keep: () => keepNow(),
  // The WAV file of the song, made as `sngtool render` makes it, at the gain of
  // input#wav-gain or the one given ("normalize", or decibels).
  wav: (gain) => makeWav(gain),
  // The take being recorded: {start, tick}, the performance time at which its first tick
  // sounds and that tick; null when none is.
  recording: () => (state.take ? {start: state.take.startTime, tick: state.take.fromTick} : null),
};

const started = worker.lengths().then((lengths) => {
  roll.setLengths(lengths.map((length) => length.ticks));
  for (const {ticks, word} of lengths) snapChoice.add(new Option(`${word} (${ticks})`, String(ticks), ticks === 12, ticks === 12));
});
// The first action, before any other: the song of a link, or the work kept here.
act(async () => {
  await started;
  return openStartingWork();
});
