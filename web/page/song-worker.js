// The page's side of its worker (worker.js), which holds the song library: the worker
// started, and a new one when the old one is stopped or stops; each request sent as
// {id, op, args} and answered {id, result} or {id, error}; a request may tell the page of
// its progress on the way ({id, note}). Each of the worker's answers is a function here
// that returns a promise of it.

export function createSongWorker({onRestart}) {
  let worker = null;
  let nextId = 1;
  const pending = new Map();  // id -> {resolve, reject, onNote}

  function start() {
    worker = new Worker('worker.js', {type: 'module'});
    worker.onmessage = ({data}) => {
      const call = pending.get(data.id);
      if (data.note !== undefined) {
        call?.onNote?.(data.note);
        return;
      }
      pending.delete(data.id);
      if (!call) return;
      if (data.error) {
        if (data.dead) restart();
        call.reject(new Error(data.error));
      } else {
        call.resolve(data.result);
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      failAll(new Error(`the worker stopped: ${event.message || 'it could not start'}`));
      restart();
    };
  }

  function failAll(error) {
    for (const call of pending.values()) call.reject(error);
    pending.clear();
  }

  // A new worker holds nothing: the page gives it what it held (onRestart).
  function restart() {
    worker?.terminate();
    start();
    onRestart();
  }

  function ask(op, args, onNote = null) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, {resolve, reject, onNote});
      worker.postMessage({id, op, args});
    });
  }

  start();

  return {
    // Every request waiting fails with `message`, and a new worker starts.
    cancel(message) {
      failAll(new Error(message));
      restart();
    },
    // Why a file of `size` bytes named `name` is refused before its bytes are sent: the
    // command line's message, or '' when its size is within the limit its name tells.
    sizeRefusal: (name, size) => ask('sizeRefusal', [name, size]),
    // The library run once on an example song, so that the first song opened does not
    // wait for the browser to compile it.
    warmUp: () => ask('warmUp', []),
    // A file as the page was given it: {kind, ok, text, line, message}, and for an import
    // {importMessages, importTarget, songName, song}. `onImport` is told when the file turns out
    // to be a MIDI file and its import starts.
    open: (name, bytes, options, {onImport} = {}) => ask('open', [name, bytes, options], onImport),
    setText: (text) => ask('setText', [text]),
    changeLines: (changes) => ask('changeLines', [changes]),
    remove: (lines) => ask('remove', [lines]),
    move: (lines, keys, ticks) => ask('move', [lines, keys, ticks]),
    resize: (line, length) => ask('resize', [line, length]),
    add: (notes) => ask('add', [notes]),
    notes: (lines) => ask('notes', [lines]),
    roll: (program, scale, shown) => ask('roll', [program, scale, shown]),
    problems: () => ask('problems', []),
    noteTitle: (program, index) => ask('noteTitle', [program, index]),
    picture: (program) => ask('picture', [program]),
    lengths: () => ask('lengths', []),
    song: () => ask('song', []),
    midi: () => ask('midi', []),
    midiOfText: (text) => ask('midiOfText', [text]),
    trace: (program) => ask('trace', [program]),
    midiMessages: (midi) => ask('midiMessages', [midi]),
    soundOf: (midi) => ask('soundOf', [midi]),
    readGain: (text) => ask('readGain', [text]),
    gainFactor: (gain, peak) => ask('gainFactor', [gain, peak]),
  };
}
