/*
 * Plays a MIDI file through fluidsynth and either measures its loudest sample or writes it as a
 * WAV file. PrepareSynthesizer tests the SoundFont's path, opens the library and builds settings,
 * synthesizer and player, owned by one handle. MeasurePeak and RenderWav both pull sound through
 * MakeBlocks and differ in what they do with a block. Pulling samples is what moves the player on
 * and nothing here rewinds it, so a pass that must begin at tick 0 needs a synthesizer that has
 * not been played from.
 */
#include "render/wav_render.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/fluidsynth_library.h"
#include "songkit/messages.h"
#include "songkit/sound.h"

namespace sngtool {

// A pointer stays null until its object is made, which tells the deleter how far the preparation
// came.
struct MidiSynthesizer {
  const FluidsynthLibrary* fluidsynth = nullptr;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
};

// Deletes in the reverse order of making, since the player uses the synthesizer and the
// synthesizer uses the settings. `fluidsynth` must be set even in a half-built object, because it
// is read without a test.
void MidiSynthesizerDeleter::operator()(MidiSynthesizer* synthesizer) const {
  const FluidsynthLibrary& fluidsynth = *synthesizer->fluidsynth;
  if (synthesizer->player != nullptr) fluidsynth.deletePlayer(synthesizer->player);
  if (synthesizer->synth != nullptr) fluidsynth.deleteSynth(synthesizer->synth);
  if (synthesizer->settings != nullptr) fluidsynth.deleteSettings(synthesizer->settings);
  delete synthesizer;
}

namespace {

// The synthesizer makes a block of frames at a time, and the block is written at once.
constexpr std::int64_t kBlockFrames = 4096;

void IgnoreLogMessage(int, const char*, void*) {}
void IgnoreGlibMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// fluidsynth logs through its own function, and the loaders under it (libinstpatch,
// for files that are no SoundFont 2) through glib's.
void SilenceFluidsynthLog(const FluidsynthLibrary& fluidsynth) {
  // fluidsynth keeps a log function for each level, so they are replaced one by one. Both handlers
  // hold for the whole process, not for one synthesizer.
  for (int level = 0; level < LAST_LOG_LEVEL; ++level) fluidsynth.setLogFunction(level, IgnoreLogMessage, nullptr);
  fluidsynth.setGlibLogHandler(IgnoreGlibMessage, nullptr);
}

// Why the file cannot be read as a SoundFont could be, or nothing. Only a regular file
// is handed on: fluidsynth would wait on a FIFO for ever.
std::string OpenFailure(const std::string& path) {
  // With O_NONBLOCK the opening of a FIFO returns at once instead of waiting for a writer, so that
  // fstat can turn it down.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat status {};
  std::string failure;
  if (::fstat(fd, &status) != 0) {
    // Copied into the string before close, which may change errno.
    failure = std::strerror(errno);
  } else if (S_ISDIR(status.st_mode)) {
    failure = std::strerror(EISDIR);
  } else if (!S_ISREG(status.st_mode)) {
    failure = "not a regular file";
  }
  ::close(fd);
  return failure;
}

// The samples as the file holds them: little-endian, left then right, each multiplied
// by `factor`.
void AppendWavSamples(std::span<const float> left, std::span<const float> right, double factor,
                      std::vector<std::uint8_t>* bytes, std::int64_t* clipped) {
  // `right` must be at least as long as `left`, whose size alone bounds the loop.
  for (std::size_t i = 0; i < left.size(); ++i) {
    for (const float sample : {left[i], right[i]}) {
      bool held = false;
      // The cast gives the two's complement bits: -2 becomes 0xFFFE and goes out as FE FF.
      const auto value = static_cast<std::uint16_t>(songkit::WavSample(sample, factor, &held));
      *clipped += held ? 1 : 0;
      bytes->push_back(static_cast<std::uint8_t>(value & 0xFF));
      bytes->push_back(static_cast<std::uint8_t>(value >> 8));
    }
  }
}

// Takes magnitudes, so a trough of -0.9 outweighs a crest of 0.8; empty channels give 0.
float PeakOf(std::span<const float> left, std::span<const float> right) {
  float peak = 0;
  for (const std::span<const float> channel : {left, right}) {
    for (const float sample : channel) peak = std::max(peak, std::fabs(sample));
  }
  return peak;
}

// Makes the sound block by block, each given to `take` as its left and right samples;
// the player goes on for a while past the file's end, so the frames are counted here.
template <typename Take>
void MakeBlocks(MidiSynthesizer& synthesizer, std::int64_t frames, RenderProgress progress, Take take) {
  std::vector<float> left(static_cast<std::size_t>(kBlockFrames));
  std::vector<float> right(static_cast<std::size_t>(kBlockFrames));
  const std::int64_t inAll = progress.framesInAll > 0 ? progress.framesInAll : frames;
  for (std::int64_t done = 0; done < frames;) {
    // The last block may be short: 10,000 frames are made as 4096, 4096 and 1808.
    const auto block = static_cast<int>(std::min(kBlockFrames, frames - done));
    synthesizer.fluidsynth->writeFloat(synthesizer.synth, block, left.data(), 0, 1, right.data(), 0, 1);
    // A false from `take` ends the pass, and no progress is told for that block.
    if (!take(std::span(left).first(static_cast<std::size_t>(block)), std::span(right).first(static_cast<std::size_t>(block)))) {
      return;
    }
    done += block;
    // In the second of two passes of 10,000 frames, with framesBefore 10,000 and framesInAll
    // 20,000, the first block reports 14,096 of 20,000.
    if (progress.advance != nullptr) progress.advance(progress.context, progress.framesBefore + done, inAll);
  }
}

}  // namespace

MidiSynthesizerHandle PrepareSynthesizer(const std::string& path, std::span<const std::uint8_t> midi,
                                         SynthesizerFault* fault, std::string* error) {
  // The escaped name is for messages only; the file is opened by `path` as given.
  const std::string name = songkit::EscapeForMessage(path);
  // Tested before the library is opened, so a wrong path costs no loading and is reported with the
  // system's own reason.
  if (const std::string failure = OpenFailure(path); !failure.empty()) {
    *fault = SynthesizerFault::SoundFontUnreadable;
    *error = name + ": cannot open the SoundFont: " + failure;
    return nullptr;
  }
  std::string missing;
  const FluidsynthLibrary* fluidsynth = OpenFluidsynth(&missing);
  if (fluidsynth == nullptr) {
    *fault = SynthesizerFault::Fluidsynth;
    *error = "sngtool: fluidsynth cannot start: " + missing;
    return nullptr;
  }
  // Comes before the first object is made, so that messages from starting up are silenced too.
  SilenceFluidsynthLog(*fluidsynth);
  MidiSynthesizerHandle synthesizer(new MidiSynthesizer);
  // Set before anything can fail: each early return below runs the deleter, which reads it.
  synthesizer->fluidsynth = fluidsynth;
  synthesizer->settings = fluidsynth->newSettings();
  if (synthesizer->settings != nullptr) {
    fluidsynth->setNumber(synthesizer->settings, "synth.sample-rate", songkit::kSoundSampleRate);
    // The player keeps time by the samples made, not by the clock: no audio driver.
    fluidsynth->setString(synthesizer->settings, "player.timing-source", "sample");
    synthesizer->synth = fluidsynth->newSynth(synthesizer->settings);
  }
  // Covers missing settings as well, since `synth` is then still null.
  if (synthesizer->synth == nullptr) {
    *fault = SynthesizerFault::Fluidsynth;
    *error = "sngtool: fluidsynth cannot start";
    return nullptr;
  }
  // The 1 resets the presets, so that the channels take their instruments from this SoundFont.
  if (fluidsynth->loadSoundFont(synthesizer->synth, path.c_str(), 1) == FLUID_FAILED) {
    *fault = SynthesizerFault::NotASoundFont;
    *error = name + ": cannot load the SoundFont: fluidsynth finds no SoundFont in it";
    return nullptr;
  }
  // Made after the SoundFont is loaded. Playing only starts the player here; the notes sound as
  // MakeBlocks asks for samples.
  synthesizer->player = fluidsynth->newPlayer(synthesizer->synth);
  if (synthesizer->player == nullptr ||
      fluidsynth->addMidiFile(synthesizer->player, midi.data(), midi.size()) != FLUID_OK ||
      fluidsynth->play(synthesizer->player) != FLUID_OK) {
    *fault = SynthesizerFault::Fluidsynth;
    *error = "sngtool: fluidsynth cannot play the MIDI file";
    return nullptr;
  }
  *fault = SynthesizerFault::None;
  return synthesizer;
}

float MeasurePeak(MidiSynthesizer& synthesizer, std::int64_t frames, RenderProgress progress) {
  float peak = 0;
  MakeBlocks(synthesizer, frames, progress, [&](std::span<const float> left, std::span<const float> right) {
    peak = std::max(peak, PeakOf(left, right));
    // Measuring has no reason to stop early, so the pass covers all the frames.
    return true;
  });
  return peak;
}

WavWriting RenderWav(MidiSynthesizer& synthesizer, std::int64_t frames, double factor, songkit::ByteSink output,
                     RenderProgress progress) {
  WavWriting writing;
  // The frame count is known beforehand, so the header goes out first with its final sizes and the
  // output need not be seekable.
  const auto header = songkit::WavHeader(frames);
  writing.failure = output.write(output.context, reinterpret_cast<const char*>(header.data()), header.size());
  if (writing.failure != 0) return writing;
  std::vector<std::uint8_t> bytes;
  // Room for a full block, 4096 * 4 = 16,384 bytes; clear keeps it, so later blocks allocate
  // nothing.
  bytes.reserve(static_cast<std::size_t>(kBlockFrames * songkit::kWavBytesPerFrame));
  MakeBlocks(synthesizer, frames, progress, [&](std::span<const float> left, std::span<const float> right) {
    writing.peak = std::max(writing.peak, PeakOf(left, right));
    bytes.clear();
    AppendWavSamples(left, right, factor, &bytes, &writing.clippedSamples);
    writing.failure = output.write(output.context, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A failed write ends MakeBlocks, and its errno value stays in `failure` beside the peak and
    // clipping counted so far.
    return writing.failure == 0;
  });
  return writing;
}

}  // namespace sngtool
