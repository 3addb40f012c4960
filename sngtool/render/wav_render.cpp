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
#include "render/wav_file.h"
#include "songkit/messages.h"

namespace sngtool {

struct MidiSynthesizer {
  const FluidsynthLibrary* fluidsynth = nullptr;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
};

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
  for (int level = 0; level < LAST_LOG_LEVEL; ++level) fluidsynth.setLogFunction(level, IgnoreLogMessage, nullptr);
  fluidsynth.setGlibLogHandler(IgnoreGlibMessage, nullptr);
}

// Why the file cannot be read as a SoundFont could be, or nothing. Only a regular file
// is handed on: fluidsynth would wait on a FIFO for ever.
std::string OpenFailure(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat status {};
  std::string failure;
  if (::fstat(fd, &status) != 0) {
    failure = std::strerror(errno);
  } else if (S_ISDIR(status.st_mode)) {
    failure = std::strerror(EISDIR);
  } else if (!S_ISREG(status.st_mode)) {
    failure = "not a regular file";
  }
  ::close(fd);
  return failure;
}

// The samples as the file holds them: little-endian, left then right.
void AppendLittleEndian(std::span<const std::int16_t> samples, std::vector<std::uint8_t>* bytes) {
  for (const std::int16_t sample : samples) {
    const auto value = static_cast<std::uint16_t>(sample);
    bytes->push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes->push_back(static_cast<std::uint8_t>(value >> 8));
  }
}

}  // namespace

std::int64_t WavFrames(double songSeconds) {
  return std::llround(songSeconds * kWavSampleRate) + std::int64_t{kReleaseSeconds} * kWavSampleRate;
}

MidiSynthesizerHandle PrepareSynthesizer(const std::string& path, std::span<const std::uint8_t> midi,
                                         SynthesizerFault* fault, std::string* error) {
  const std::string name = songkit::EscapeForMessage(path);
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
  SilenceFluidsynthLog(*fluidsynth);
  MidiSynthesizerHandle synthesizer(new MidiSynthesizer);
  synthesizer->fluidsynth = fluidsynth;
  synthesizer->settings = fluidsynth->newSettings();
  if (synthesizer->settings != nullptr) {
    fluidsynth->setNumber(synthesizer->settings, "synth.sample-rate", kWavSampleRate);
    // The player keeps time by the samples made, not by the clock: no audio driver.
    fluidsynth->setString(synthesizer->settings, "player.timing-source", "sample");
    synthesizer->synth = fluidsynth->newSynth(synthesizer->settings);
  }
  if (synthesizer->synth == nullptr) {
    *fault = SynthesizerFault::Fluidsynth;
    *error = "sngtool: fluidsynth cannot start";
    return nullptr;
  }
  if (fluidsynth->loadSoundFont(synthesizer->synth, path.c_str(), 1) == FLUID_FAILED) {
    *fault = SynthesizerFault::NotASoundFont;
    *error = name + ": cannot load the SoundFont: fluidsynth finds no SoundFont in it";
    return nullptr;
  }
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

int RenderWav(MidiSynthesizer& synthesizer, std::int64_t frames, songkit::ByteSink output, RenderProgress progress) {
  const auto header = WavHeader(frames);
  int failure = output.write(output.context, reinterpret_cast<const char*>(header.data()), header.size());
  std::vector<std::int16_t> samples(static_cast<std::size_t>(kBlockFrames * kWavChannels));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(samples.size() * 2);
  // The player goes on for a while past the file's end; the frames are counted here.
  for (std::int64_t done = 0; done < frames && failure == 0;) {
    const auto block = static_cast<int>(std::min(kBlockFrames, frames - done));
    synthesizer.fluidsynth->writeSamples(synthesizer.synth, block, samples.data(), 0, 2, samples.data(), 1, 2);
    bytes.clear();
    AppendLittleEndian(std::span(samples).first(static_cast<std::size_t>(block) * kWavChannels), &bytes);
    failure = output.write(output.context, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    done += block;
    if (progress.advance != nullptr) progress.advance(progress.context, done, frames);
  }
  return failure;
}

}  // namespace sngtool
