// Quiets fluidsynth in the audio worklet: its log would land in the console. Its
// WebAssembly may still be compiling when this module runs, so the log is turned off once
// it is ready: js-synthesizer makes its synthesizer on the same promise, after this.
const JSSynth = globalThis.JSSynth || AudioWorkletGlobalScope.JSSynth;
JSSynth.Synthesizer.waitForWasmInitialized().then(() => JSSynth.disableLogging());
