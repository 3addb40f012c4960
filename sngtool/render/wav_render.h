#pragma once
// Sound from a MIDI file: fluidsynth plays it with a SoundFont, from tick 0 to the file's
// end and a release after it, and the samples go out as a WAV file.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "songkit/sink.h"

namespace sngtool {

// Debian's timgm6mb-soundfont: a small General MIDI SoundFont.
inline constexpr std::string_view kDefaultSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// After the MIDI file's end the sound goes on this long, for the notes' release and reverb.
inline constexpr std::int32_t kReleaseSeconds = 5;

// The frames of a rendering of a MIDI file that plays for `songSeconds`: to its end,
// then the release.
std::int64_t WavFrames(double songSeconds);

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

// Told after each block of frames: how many are written, of how many.
struct RenderProgress {
  void* context = nullptr;
  void (*advance)(void* context, std::int64_t framesDone, std::int64_t frames) = nullptr;
};

// Plays the MIDI file, timed by the samples the synthesizer makes, and writes the WAV
// file of `frames` frames (at most kLargestWavFrames) to `output`, header first, block
// by block: its memory does not grow with the song. Returns 0, or the errno value of
// the write that failed, where the writing stopped.
int RenderWav(MidiSynthesizer& synthesizer, std::int64_t frames, songkit::ByteSink output, RenderProgress progress);

}  // namespace sngtool
