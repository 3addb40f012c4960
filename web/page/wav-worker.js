// The sound of a song as a WAV file, made off the page's main thread by the page's own
// synthesizer (fluidsynth in WebAssembly, through js-synthesizer, with the page's
// SoundFont) as `sngtool render` makes it: the MIDI file played from tick 0, timed by the
// samples made, for the frames the song library measured (the song and its release).
//
// The page sends {op: 'render', midi, soundFont, frames, sampleRate}; the worker answers
// {op: 'progress', done} now and then and {op: 'peak', peak} at the end. Then {op:
// 'encode', factor, header} makes the WAV file: {op: 'wav', bytes, clipped}. A failure
// answers {op: 'failed', message}. The page ends the worker to cancel.
/* global JSSynth */
self.importScripts('vendor/libfluidsynth-2.4.6.js', 'vendor/js-synthesizer.min.js');

const BLOCK_FRAMES = 4096;
const PROGRESS_FRAMES = 44100;  // a progress message every second of sound
// fluidsynth's own default gain, as `sngtool render` plays: js-synthesizer starts at 0.5.
const FLUIDSYNTH_GAIN = 0.2;
const FULL_SCALE = 32767;

let left = null;
let right = null;

async function render({midi, soundFont, frames, sampleRate}) {
  await JSSynth.waitForReady();
  JSSynth.disableLogging();  // fluidsynth's log would land in the console
  const synth = new JSSynth.Synthesizer();
  synth.init(sampleRate, {initialGain: FLUIDSYNTH_GAIN});
  await synth.loadSFont(soundFont);
  await synth.addSMFDataToPlayer(midi);
  await synth.playPlayer();
  left = new Float32Array(frames);
  right = new Float32Array(frames);
  let peak = 0;
  let told = 0;
  for (let done = 0; done < frames;) {
    const end = Math.min(frames, done + BLOCK_FRAMES);
    synth.render([left.subarray(done, end), right.subarray(done, end)]);
    for (let i = done; i < end; ++i) peak = Math.max(peak, Math.abs(left[i]), Math.abs(right[i]));
    done = end;
    if (done - told >= PROGRESS_FRAMES) {
      told = done;
      self.postMessage({op: 'progress', done});
    }
  }
  synth.close();
  self.postMessage({op: 'peak', peak});
}

// The samples multiplied by `factor`, rounded, held to full scale, as songkit::WavSample
// makes them; left then right, little-endian, after the header.
function encode({factor, header}) {
  const frames = left.length;
  const bytes = new Uint8Array(header.length + frames * 4);
  bytes.set(header);
  const data = new DataView(bytes.buffer, header.length);
  let clipped = 0;
  const sample = (value) => {
    const scaled = value * factor * FULL_SCALE;
    const steps = Math.sign(scaled) * Math.round(Math.abs(scaled));  // halves away from 0, as C++ rounds
    if (Number.isNaN(steps)) return 0;
    if (steps > FULL_SCALE || steps < -FULL_SCALE) {
      ++clipped;
      return steps > 0 ? FULL_SCALE : -FULL_SCALE;
    }
    return steps;
  };
  for (let i = 0; i < frames; ++i) {
    data.setInt16(4 * i, sample(left[i]), true);
    data.setInt16(4 * i + 2, sample(right[i]), true);
  }
  left = right = null;
  self.postMessage({op: 'wav', bytes, clipped}, [bytes.buffer]);
}

self.onmessage = ({data}) => {
  const work = data.op === 'render' ? render(data) : Promise.resolve().then(() => encode(data));
  work.catch((error) => self.postMessage({op: 'failed', message: String(error?.message ?? error)}));
};
