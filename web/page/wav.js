// The sound of the song as a WAV file, made in the page: a worker (wav-worker.js) plays
// the MIDI file on the page's synthesizer and SoundFont, and the song library, in the
// page's other worker, says how long the sound is (the song and its release), what its
// header holds and how loud it is made, as for `sngtool render`. The main thread only
// passes messages; one sound is made at a time, and a new one or a cancel ends the last.
import {loadFont} from './audio.js';

export function createWavMaker() {
  let current = null;  // {worker, reject} of the sound being made

  function end(error) {
    if (!current) return;
    current.worker.terminate();
    if (error) current.reject(error);
    current = null;
  }

  return {
    // Makes the WAV file of `midi`, whose sound the library measured as `sound` ({frames,
    // sampleRate, header}), multiplied by what `factorOf(peak)` answers ({factor,
    // peakText}). `onProgress` hears the fraction made. Resolves to {bytes, clipped,
    // peakText}.
    async make({midi, sound, factorOf, onProgress}) {
      end(new Error('another sound was asked for'));
      const soundFont = (await loadFont()).slice(0);  // the page keeps its own copy
      end(new Error('another sound was asked for'));
      const worker = new Worker('wav-worker.js');
      return new Promise((resolve, reject) => {
        const mine = {worker, reject};
        current = mine;
        let peakText = '';
        worker.onmessage = async ({data}) => {
          if (current !== mine) return;
          if (data.op === 'progress') {
            onProgress(data.done / sound.frames);
          } else if (data.op === 'peak') {
            try {
              const gain = await factorOf(data.peak);
              peakText = gain.peakText;
              if (current === mine) worker.postMessage({op: 'encode', factor: gain.factor, header: sound.header});
            } catch (error) {
              if (current === mine) end(error);
            }
          } else if (data.op === 'wav') {
            end(null);
            resolve({bytes: data.bytes, clipped: data.clipped, peakText});
          } else if (data.op === 'failed') {
            end(new Error(data.message));
          }
        };
        worker.onerror = (event) => {
          event.preventDefault();
          if (current === mine) end(new Error(event.message || 'the sound worker could not start'));
        };
        worker.postMessage({op: 'render', midi, soundFont, frames: sound.frames, sampleRate: sound.sampleRate}, [soundFont]);
      });
    },
    cancel: () => end(new Error('the sound was cancelled')),
    isMaking: () => current !== null,
  };
}
