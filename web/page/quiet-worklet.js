// Quiets fluidsynth in the audio worklet: its log would land in the console.
(globalThis.JSSynth || AudioWorkletGlobalScope.JSSynth).disableLogging();
