#pragma once
// Sound from a MIDI file: fluidsynth plays it with a SoundFont, from tick 0 to the file's
// end and a release after it (songkit::MeasureSound), and the samples go out as a WAV
// file, made as loud as the gain says (songkit/sound.h).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "songkit/sink.h"

namespace sngtool {

// Debian's timgm6mb-soundfont: a small General MIDI SoundFont.
inline constexpr std::string_view kDefaultSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// fluidsynth with a SoundFont loaded and a MIDI file ready to play from tick 0.
struct MidiSynthesizer;
struct MidiSynthesizerDeleter {
  void operator()(MidiSynthesizer* synthesizer) const;
};
using MidiSynthesizerHandle = std::unique_ptr<MidiSynthesizer, MidiSynthesizerDeleter>;

enum class SynthesizerFault : std::uint8_t {
  None,
  SoundFontUnreadable,  // the file cannot be opened or read
  NotASoundFont,        // fluidsynth does not read the file as a SoundFont
  Fluidsynth,           // fluidsynth cannot start or take the MIDI file
};

// Loads the SoundFont at `path` into a new synthesizer at the WAV file's rate and hands
// it `midi`. Null when it cannot, with `fault` and the message `error`: "PATH: cannot
// open the SoundFont: REASON", "PATH: cannot load the SoundFont: ...", or "sngtool:
// fluidsynth cannot ...". fluidsynth's own log is silenced: its messages would not say
// which input failed.
MidiSynthesizerHandle PrepareSynthesizer(const std::string& path, std::span<const std::uint8_t> midi,
                                         SynthesizerFault* fault, std::string* error);

// Told after each block of frames: how many are made, of how many. A rendering in two
// passes counts the frames of both: `framesBefore` were made before this one, of
// `framesInAll` (0: the frames of this one alone).
struct RenderProgress {
  void* context = nullptr;
  void (*advance)(void* context, std::int64_t framesDone, std::int64_t frames) = nullptr;
  std::int64_t framesBefore = 0;
  std::int64_t framesInAll = 0;
};

// Plays the MIDI file through, timed by the samples the synthesizer makes, and gives
// the loudest sample of its first `frames` frames, either channel (full scale 1): what
// a normalized sound is scaled by. Nothing is kept: memory does not grow with the song.
float MeasurePeak(MidiSynthesizer& synthesizer, std::int64_t frames, RenderProgress progress);

struct WavWriting {
  int failure = 0;                // 0, or the errno value of the write that failed, where the writing stopped
  std::int64_t clippedSamples = 0;  // held to full scale
  float peak = 0;                   // the loudest sample, before the factor
};

// Plays the MIDI file, timed by the samples the synthesizer makes, and writes the WAV
// file of `frames` frames (at most songkit::kLargestWavFrames) to `output`, each sample
// multiplied by `factor` (songkit::WavSample), header first, block by block: its memory
// does not grow with the song.
WavWriting RenderWav(MidiSynthesizer& synthesizer, std::int64_t frames, double factor, songkit::ByteSink output,
                     RenderProgress progress);

}  // namespace sngtool
