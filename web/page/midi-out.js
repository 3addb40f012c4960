// Playing a song on a MIDI output port (an arranger keyboard, a General MIDI module): the
// notes and program changes of the MIDI file that `sngtool midi` writes, as the song
// library lists them (the worker's midiMessages: each with its tick and time), sent with
// timestamps at the file's times.
//
// Chromium does not implement MIDIOutput.clear(): a message once sent with a later
// timestamp cannot be taken back. So messages go at most AHEAD_MS before their time, and
// Stop, which can only add messages, is heard at once: it stops sending and ends every
// note after the last message sent, on every channel the song used.

const AHEAD_MS = 100;  // how far ahead of its time a message is sent
const CLOCK_MS = 20;   // how often the scheduler looks ahead
const LEAD_MS = 30;    // from Play to the song's first messages, so that they are all on time

const NOTE_OFF = 0x80;
const NOTE_ON = 0x90;
const CONTROL = 0xB0;
const PROGRAM = 0xC0;
const ALL_NOTES_OFF = 123;

// Where a tempo point of `list` (the worker's midiMessages) holds `at` of `field`.
function tempoAt(list, field, at) {
  let point = list.tempos[0];
  for (const next of list.tempos) {
    if (next[field] > at) break;
    point = next;
  }
  return point;
}

// The time from tick 0 of `tick`, in seconds, by the file's tempo changes (after its end
// the last tempo goes on).
export function secondsOfTick(list, tick) {
  const point = tempoAt(list, 'tick', tick);
  return point.seconds + (tick - point.tick) * point.microsecondsPerQuarter / list.ticksPerQuarter / 1e6;
}

// The tick at `seconds` from tick 0, with its fraction.
export function tickOfSeconds(list, seconds) {
  const point = tempoAt(list, 'seconds', seconds);
  return point.tick + (seconds - point.seconds) * 1e6 * list.ticksPerQuarter / point.microsecondsPerQuarter;
}

export function createMidiPlayer({output, messagesOf, onTick, onEnd, onError}) {
  let run = null;  // what is being sent: see start()
  let turn = 0;    // each play and stop takes the next turn; an older one gives way
  let clock = null;  // the worker that ticks while a song is sent, made when first needed

  function tick() {
    try {
      pump();
    } catch (error) {
      // The port went away while the song played.
      run = null;
      clock.postMessage(0);
      onTick(-1);
      onEnd();
      onError(error);
    }
  }

  function startClock() {
    if (!clock) {
      clock = new Worker('midi-clock.js');
      clock.onmessage = tick;
    }
    clock.postMessage(CLOCK_MS);
  }

  // The performance time at which the song's `seconds` sound.
  const timeOf = (seconds) => run.startTime + (seconds - run.startSeconds) * 1000;

  function send(bytes, at) {
    run.port.send(bytes, at);
    run.lastSent = Math.max(run.lastSent, at);
    run.used.add(bytes[0] & 0x0F);
  }

  // A key sounds from its note-on to its note-off: an off of a key that does not sound
  // (a note begun before the bar played from) is not sent.
  function sendMessage(bytes, at) {
    const kind = bytes[0] & 0xF0;
    const key = `${bytes[0] & 0x0F} ${bytes[1]}`;
    if (kind === NOTE_OFF || (kind === NOTE_ON && bytes[2] === 0)) {
      if (!run.sounding.delete(key)) return;
    } else if (kind === NOTE_ON) {
      run.sounding.add(key);
    }
    send(bytes, at);
  }

  // Every note ends at `at`: its note-off, then All Notes Off on every channel used.
  function silence(at) {
    for (const key of run.sounding) {
      const [channel, note] = key.split(' ').map(Number);
      send([NOTE_OFF | channel, note, 0], at);
    }
    run.sounding.clear();
    for (const channel of [...run.used].sort((a, b) => a - b)) send([CONTROL | channel, ALL_NOTES_OFF, 0], at);
  }

  function pump() {
    if (!run) return;
    const {list} = run;
    const horizon = performance.now() + AHEAD_MS;
    const count = list.ticks.length;
    while (run.index < count && timeOf(list.seconds[run.index]) <= horizon) {
      const i = run.index++;
      const size = (list.bytes[3 * i] & 0xF0) === PROGRAM ? 2 : 3;
      sendMessage([...list.bytes.subarray(3 * i, 3 * i + size)], timeOf(list.seconds[i]));
    }
    // At the song's end the notes that never end (no note-off in the file) end too.
    const end = timeOf(list.endSeconds);
    if (run.index >= count && end <= horizon) finish(Math.max(end, run.lastSent));
  }

  function finish(at) {
    clock?.postMessage(0);
    silence(at);
    const ended = run.turn;
    run = null;
    setTimeout(() => {
      if (turn === ended) onEnd();
    }, Math.max(0, at - performance.now()));
  }

  // The cursor follows the song's time while it is sent.
  function follow(mine) {
    if (!run || run.turn !== mine) return;
    const now = performance.now();
    if (now >= run.startTime) onTick(Math.min(tickOfSeconds(run.list, run.startSeconds + (now - run.startTime) / 1000), run.list.endTick));
    requestAnimationFrame(() => follow(mine));
  }

  function stopRun() {
    if (!run) return;
    clock?.postMessage(0);
    silence(Math.max(performance.now(), run.lastSent + 1));
    run = null;
  }

  // Sends the song from `tick`: first the program each channel has there, then every
  // message from it on, in the list's order.
  function start(port, list, tick, mine) {
    const startTime = performance.now() + LEAD_MS;
    run = {
      port, list, turn: mine, startTime, startSeconds: secondsOfTick(list, tick),
      index: 0, lastSent: 0, sounding: new Set(), used: new Set(),
    };
    const programs = new Map();
    while (run.index < list.ticks.length && list.ticks[run.index] < tick) {
      const i = run.index++;
      if ((list.bytes[3 * i] & 0xF0) === PROGRAM) programs.set(list.bytes[3 * i] & 0x0F, list.bytes[3 * i + 1]);
    }
    for (const [channel, program] of programs) send([PROGRAM | channel, program], startTime);
    startClock();
    pump();
    follow(mine);
    return startTime;
  }

  return {
    // Plays `midi` (bytes, or a promise of them) from `tick` on the output chosen, in
    // place of what plays. Resolves to the performance time at which `tick` sounds.
    async play(midi, tick) {
      const mine = ++turn;
      stopRun();
      const [file, from] = await Promise.all([midi, tick]);
      const list = await messagesOf(file);
      if (mine !== turn) return null;
      if (!list.ok) throw new Error('the song\'s MIDI file cannot be read');
      const port = output();
      if (!port) throw new Error('the MIDI output chosen is not connected');
      return start(port, list, from, mine);
    },
    stop() {
      ++turn;
      onTick(-1);
      stopRun();
    },
    isPlaying: () => run !== null,
  };
}
