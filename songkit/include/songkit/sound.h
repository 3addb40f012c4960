#pragma once
// The sound of a song as the tools make it, from its MIDI file on a General MIDI
// synthesizer: `sngtool render` and the workbench page write the same WAV form, of the
// same length, made loud by the same rule. The synthesizer itself is the face's own
// (fluidsynth in both): this is what they agree on.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "songkit/fault.h"

namespace songkit {

// RIFF/WAVE, 16-bit PCM, 44.1 kHz, two channels.
inline constexpr std::int32_t kSoundSampleRate = 44100;
inline constexpr std::int32_t kSoundChannels = 2;
inline constexpr std::int32_t kWavBytesPerFrame = kSoundChannels * 2;
inline constexpr std::size_t kWavHeaderSize = 44;
// The RIFF chunk's size is a 32-bit count of what follows its first 8 bytes.
inline constexpr std::int64_t kLargestWavFrames = (std::int64_t{0xFFFFFFFF} - (kWavHeaderSize - 8)) / kWavBytesPerFrame;

// After the MIDI file's end the sound goes on this long, for the notes' release and reverb.
inline constexpr std::int32_t kReleaseSeconds = 5;

// The header of a file of `frames` frames (at most kLargestWavFrames), which follow it
// as interleaved little-endian samples, left then right.
std::array<std::uint8_t, kWavHeaderSize> WavHeader(std::int64_t frames);

// How long the sound of a MIDI file is: from its tick 0 to its end (TimeMidiFile), then
// the release. A fault when the file cannot be timed, or when the sound is longer than a
// WAV file holds: "the song plays for 6:48:14; with 5 s of release that is more than
// the 6:45:47 a WAV file holds" (the caller names the song before it).
struct SoundLength {
  double songSeconds = 0;
  std::int64_t frames = 0;
  std::optional<SongFault> fault;
};
SoundLength MeasureSound(std::span<const std::uint8_t> midi);

// How loud the sound is made. Normalized: the whole sound raised or lowered so that its
// loudest sample stands at kNormalPeakDecibels (a margin under full scale for the
// players and converters that overshoot between samples). Else the synthesizer's own
// level (fluidsynth's default gain, 0.2) raised or lowered by `decibels`, the same for
// every song, so that songs keep their loudness against each other.
inline constexpr double kNormalPeakDecibels = -1;
inline constexpr double kLargestGainDecibels = 60;
struct SoundGain {
  bool normalize = true;
  double decibels = 0;  // when not normalized
};

// Reads a gain as `sngtool render --gain` and the page take it: "normalize", or a number
// of decibels from -60 to +60 ("-6", "+3.5", "0", "-6 dB"), "dB" after it or not, in
// any letter case. A fault for anything else, whose message follows the option's name:
// "takes 'normalize' or a number of decibels from -60 to +60 (such as -6 or +3.5), not
// 'loud'".
struct GainReading {
  SoundGain gain;
  std::optional<SongFault> fault;
};
GainReading ReadGain(std::string_view text);

// What the synthesizer's samples (full scale 1) are multiplied by, for a sound whose
// loudest sample is `peak`: normalized, the factor that puts that peak at
// kNormalPeakDecibels; 1 for a sound whose peak is under one step of a 16-bit sample
// (silence, and the synthesizer's floor, stay as they are).
double GainFactor(const SoundGain& gain, double peak);

// A level as decibels of full scale, for messages: "-1.0", "+4.2"; "-inf" for silence.
std::string DecibelText(double level);

// The 16-bit sample of a synthesizer's sample multiplied by `factor`: rounded to the
// nearest step, held to full scale (32767 steps each way). `clipped` is set when it was held.
std::int16_t WavSample(float sample, double factor, bool* clipped);

}  // namespace songkit
