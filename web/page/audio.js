// Hearing a song: the MIDI file of `sngtool midi` (what songtest plays) played through Web
// Audio by fluidsynth compiled to WebAssembly (js-synthesizer), with Debian's General MIDI
// SoundFont: each track's instrument from its program change, drums on channel 10. The
// synthesizer runs in an AudioWorklet; it is loaded the first time a song is played.
//
// Why these two rather than a synthesizer of our own: fluidsynth is a long-kept General
// MIDI synthesizer (LGPL-2.1), and js-synthesizer (BSD-3-Clause) is its maintained
// WebAssembly build, which plays a MIDI file with its own player (seek, current tick)
// in an AudioWorklet, in real time or offline. Debian's timgm6mb-soundfont is a whole
// General MIDI set with a drum kit in 6 MB, small enough to serve with the page.
//
// Only the audio worklet holds fluidsynth: the page loads js-synthesizer's front half,
// which talks to it, and never the WebAssembly module itself. quiet-worklet.js turns
// fluidsynth's log off there (it would land in the console, as for an instrument that
// the SoundFont lacks and that fluidsynth replaces).

const SOUNDFONT = 'soundfont/TimGM6mb.sf2';
const WORKLET_SCRIPTS = ['vendor/libfluidsynth-2.4.6.js', 'vendor/js-synthesizer.worklet.min.js', 'quiet-worklet.js'];
const RENDER_RATE = 44100;

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`cannot load ${src}`));
    document.head.append(script);
  });
}

// Loaded once for every context; a failed load is tried again the next time.
let library = null;
let font = null;

function loadLibrary() {
  library ??= loadScript('vendor/js-synthesizer.min.js').then(() => globalThis.JSSynth);
  library.catch(() => { library = null; });
  return library;
}

// The SoundFont's bytes, fetched once: the player's synthesizer and the sound file's.
export function loadFont() {
  font ??= fetch(SOUNDFONT).then((response) => {
    if (!response.ok) throw new Error(`cannot load ${SOUNDFONT}: ${response.status}`);
    return response.arrayBuffer();
  });
  font.catch(() => { font = null; });
  return font;
}

// A synthesizer in the audio worklet of `context` (real time or offline), sounding into
// its output, with the SoundFont loaded.
async function synthesizerIn(context) {
  const [JSSynth, fontBytes] = await Promise.all([loadLibrary(), loadFont()]);
  for (const script of WORKLET_SCRIPTS) await context.audioWorklet.addModule(script);
  const synth = new JSSynth.AudioWorkletNodeSynthesizer();
  synth.init(context.sampleRate);
  synth.createAudioNode(context).connect(context.destination);
  await synth.loadSFont(fontBytes);  // copied to the worklet: the page keeps its bytes
  return synth;
}

// The player holds `midi` (a Standard MIDI File at 48 ticks to the quarter note, the song's
// own clock) and plays it from `tick`. The seek comes before play so that nothing before
// `tick` sounds; fluidsynth still sends the program changes it skips.
async function cue(synth, midi, tick) {
  await synth.resetPlayer();
  await synth.addSMFDataToPlayer(midi.slice().buffer);
  if (tick > 0) synth.seekPlayer(tick);
  await synth.playPlayer();
}

// The first `seconds` of what Play plays from `tick`, rendered offline by the same
// synthesizer: [left, right] at 44.1 kHz.
export async function renderSound(midi, seconds, tick = 0) {
  const context = new OfflineAudioContext(2, Math.max(1, Math.ceil(seconds * RENDER_RATE)), RENDER_RATE);
  const synth = await synthesizerIn(context);
  await cue(synth, midi, tick);
  const sound = await context.startRendering();
  return [sound.getChannelData(0), sound.getChannelData(1)];
}

export function createPlayer({onTick, onEnd}) {
  let started = null;  // the promise of {context, synth}
  let turn = 0;        // each play and stop takes the next turn; an older one gives way
  let following = 0;  // the turn whose playing the cursor follows, 0 for none
  // One play or stop at a time, in the order asked, so that the last one asked wins.
  let queue = Promise.resolve();

  function inTurn(work) {
    const run = queue.then(work);
    queue = run.catch(() => {});
    return run;
  }

  async function start() {
    const context = new AudioContext();
    try {
      return {context, synth: await synthesizerIn(context)};
    } catch (error) {
      started = null;  // tried again at the next play
      context.close();
      throw error;
    }
  }

  function silence(synth) {
    synth.stopPlayer();
    synth.midiAllSoundsOff();  // every channel, also notes that ring on
  }

  // The cursor follows the player from `from` until the player stops by itself (the last
  // notes rung out), or another turn comes.
  async function follow(synth, mine, from) {
    const [tick, total] = await Promise.all([synth.retrievePlayerCurrentTick(), synth.retrievePlayerTotalTicks()]);
    if (mine !== turn) return;
    if (!synth.isPlayerPlaying()) {
      following = 0;
      onEnd();
      return;
    }
    // The player loads the file (total 0 until then) and takes its seek as it first plays,
    // telling ticks from before; past the end it rings on.
    if (total > 0) onTick(Math.min(Math.max(tick, from), total));
    requestAnimationFrame(() => follow(synth, mine, from));
  }

  return {
    // Plays `midi` from `tick`, in place of what plays; either may be a promise. The turn
    // is taken at once, so that a stop asked while they come wins. When it cannot play,
    // nothing plays.
    play(midi, tick) {
      const mine = ++turn;
      following = 0;
      const asked = Promise.all([midi, tick]);
      asked.catch(() => {});  // answered in its turn
      return inTurn(async () => {
        try {
          const [file, from] = await asked;
          if (mine !== turn) return;
          started ??= start();
          const {context, synth} = await started;
          silence(synth);
          await context.resume();
          await cue(synth, file, from);
          // A stop or play asked meanwhile comes next, and silences this one.
          if (mine !== turn) return;
          following = mine;
          onTick(from);
          follow(synth, mine, from);
        } catch (error) {
          if (mine === turn) {
            onTick(-1);
            if (started) silence((await started).synth);
          }
          throw error;
        }
      });
    },
    stop() {
      ++turn;
      following = 0;
      onTick(-1);
      return inTurn(async () => {
        if (started) silence((await started).synth);
      });
    },
    isPlaying: () => following !== 0,
  };
}
