// Hearing a song: the MIDI file of `sngtool midi` (what songtest plays) played through Web
// Audio by fluidsynth compiled to WebAssembly (js-synthesizer), with Debian's General MIDI
// SoundFont: each track's instrument from its program change, drums on channel 10. The
// synthesizer runs in an AudioWorklet; it is loaded the first time a song is played.

const SOUNDFONT = 'soundfont/TimGM6mb.sf2';

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`cannot load ${src}`));
    document.head.append(script);
  });
}

export function createPlayer({onTick, onEnd}) {
  let started = null;  // the promise of {context, synth}
  let playing = false;
  let frame = 0;

  async function start() {
    // The main thread's js-synthesizer only talks to the worklet, and has no fluidsynth
    // of its own to quiet (calling it would throw): quiet-worklet.js quiets the worklet's.
    await loadScript('vendor/js-synthesizer.min.js');
    const context = new AudioContext();
    await context.audioWorklet.addModule('vendor/libfluidsynth-2.4.6.js');
    await context.audioWorklet.addModule('vendor/js-synthesizer.worklet.min.js');
    await context.audioWorklet.addModule('quiet-worklet.js');
    const synth = new globalThis.JSSynth.AudioWorkletNodeSynthesizer();
    synth.init(context.sampleRate);
    synth.createAudioNode(context).connect(context.destination);
    const font = await fetch(SOUNDFONT);
    if (!font.ok) throw new Error(`cannot load ${SOUNDFONT}: ${font.status}`);
    await synth.loadSFont(await font.arrayBuffer());
    return {context, synth};
  }

  async function follow(synth) {
    if (!playing) return;
    const tick = await synth.retrievePlayerCurrentTick();
    const total = await synth.retrievePlayerTotalTicks();
    if (!playing) return;
    onTick(tick);
    if (tick >= total && !(await synth.isPlayerPlaying())) {
      playing = false;
      onEnd();
      return;
    }
    frame = requestAnimationFrame(() => follow(synth));
  }

  return {
    // Plays `midi` (a Standard MIDI File at 48 ticks to the quarter note, the song's own
    // clock) from `tick`.
    async play(midi, tick) {
      started ??= start();
      const {context, synth} = await started;
      await this.stop();
      await context.resume();
      await synth.resetPlayer();
      await synth.addSMFDataToPlayer(midi.slice().buffer);
      await synth.playPlayer();
      if (tick > 0) await synth.seekPlayer(tick);
      playing = true;
      follow(synth);
    },
    async stop() {
      playing = false;
      cancelAnimationFrame(frame);
      if (!started) return;
      const {synth} = await started;
      synth.stopPlayer();
      // Notes that still ring are let go.
      for (let channel = 0; channel < 16; ++channel) synth.midiAllSoundsOff(channel);
      onTick(-1);
    },
    isPlaying: () => playing,
  };
}
