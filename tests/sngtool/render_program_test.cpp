// sngtool render run as a program: its WAV files read back with Python's wave module
// (read_wavs.py), timed against the song's MIDI file as mido reads it, and the sound
// found where the song's own notes are.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.h"
#include "song_builder.h"
#include "text_lines.h"

namespace {

using testing_support::Bytes;
using testing_support::FilesIn;
using testing_support::ReadFileBytes;
using testing_support::RunProgram;
using testing_support::TempDir;

constexpr double kRate = 44100;
constexpr double kReleaseSeconds = 5;
// Quieter than this is silence: a sound normalized from fluidsynth's floor stays under it.
constexpr double kSilentRms = 2;
// Louder than this is a note: one piano note of the default SoundFont is some 300 at
// fluidsynth's own level, and more once normalized.
constexpr double kSoundingRms = 50;
constexpr double kFullScale = 32767;

struct WavReading {
  std::string fault;
  int channels = 0;
  int sampleWidth = 0;
  int rate = 0;
  std::string compression;
  long long frames = 0;
  long long fileSize = 0;
  long long riffSize = 0;
  long long dataEnd = 0;
  double midiSeconds = 0;
  std::optional<double> firstNoteSeconds;
  double windowSeconds = 0;
  std::vector<double> rms;  // of each window, from the start
  int peak = 0;             // the largest sample, in steps

  // The peak in dB of full scale.
  double PeakDecibels() const { return 20 * std::log10(peak / kFullScale); }

  double Seconds() const { return static_cast<double>(frames) / kRate; }
  // The loudest window that lies wholly inside [from, to) seconds.
  double LoudestBetween(double from, double to) const {
    double loudest = 0;
    for (std::size_t i = 0; i < rms.size(); ++i) {
      const double start = static_cast<double>(i) * windowSeconds;
      if (start >= from && start + windowSeconds <= to) loudest = std::max(loudest, rms[i]);
    }
    return loudest;
  }
  double QuietestBetween(double from, double to) const {
    double quietest = 1e9;
    for (std::size_t i = 0; i < rms.size(); ++i) {
      const double start = static_cast<double>(i) * windowSeconds;
      if (start >= from && start + windowSeconds <= to) quietest = std::min(quietest, rms[i]);
    }
    return quietest;
  }
};

WavReading ReadWav(const TempDir& dir, const std::string& wav, const std::string& midi, double windowSeconds) {
  testing_support::RunOptions options;
  options.standardInput = wav + " " + midi + " " + std::to_string(windowSeconds) + "\n";
  const auto read = RunProgram(testing_support::kPython, {READ_WAVS_SCRIPT}, dir.Path(), options);
  EXPECT_EQ(read.err, "") << "install Debian's python3-mido";
  WavReading reading;
  reading.windowSeconds = windowSeconds;
  for (const std::string& line : testing_support::SplitLines(read.out)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "format") {
      words >> reading.channels >> reading.sampleWidth >> reading.rate >> reading.compression >> reading.frames;
    } else if (kind == "chunks") {
      words >> reading.fileSize >> reading.riffSize >> reading.dataEnd;
    } else if (kind == "midi") {
      std::string firstNote;
      words >> reading.midiSeconds >> firstNote;
      if (firstNote != "none") reading.firstNoteSeconds = std::stod(firstNote);
    } else if (kind == "rms") {
      for (double value = 0; words >> value;) reading.rms.push_back(value);
    } else if (kind == "peak") {
      words >> reading.peak;
    } else if (kind == "fault") {
      reading.fault = line;
    }
  }
  return reading;
}

// A WAV file as render promises it: 16-bit PCM stereo at 44.1 kHz, its chunk sizes
// adding up to the file, from tick 0 to the MIDI file's end and 5 s of release.
void ExpectWavOfTheMidiFile(const WavReading& reading) {
  EXPECT_EQ(reading.fault, "");
  EXPECT_EQ(reading.channels, 2);
  EXPECT_EQ(reading.sampleWidth, 2);
  EXPECT_EQ(reading.rate, 44100);
  EXPECT_EQ(reading.compression, "NONE");
  EXPECT_EQ(reading.riffSize + 8, reading.fileSize);
  EXPECT_EQ(reading.dataEnd, reading.fileSize);
  EXPECT_NEAR(reading.Seconds(), reading.midiSeconds + kReleaseSeconds, 0.001);
}

testing_support::ProgramResult Sngtool(const TempDir& dir, const std::vector<std::string>& args) {
  return RunProgram(SNGTOOL_PATH, args, dir.Path());
}

TEST(Render, ThePreludeSoundsFromItsFirstNoteToItsEndAndThenFades) {
  TempDir dir;
  const std::string song = EXAMPLES_DIR "/prelude.sng";
  ASSERT_EQ(Sngtool(dir, {"midi", song, "-o", "prelude.mid"}).exitStatus, 0);
  const auto rendered = Sngtool(dir, {"render", song, "-o", "prelude.wav"});
  EXPECT_EQ(rendered.err, "");
  EXPECT_EQ(rendered.out, "");
  ASSERT_EQ(rendered.exitStatus, 0);
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"prelude.mid", "prelude.wav"}));

  const WavReading reading = ReadWav(dir, "prelude.wav", "prelude.mid", 0.25);
  ExpectWavOfTheMidiFile(reading);
  ASSERT_EQ(reading.firstNoteSeconds, 0.0);
  // The figure never rests: every quarter second of the song sounds, to its last.
  EXPECT_GT(reading.QuietestBetween(0, reading.midiSeconds), kSoundingRms);
  // Its last chord has ended with the file: the release dies away before the WAV ends.
  EXPECT_LT(reading.LoudestBetween(reading.Seconds() - 1, reading.Seconds()), kSilentRms);
  // Normalized: its loudest sample 1 dB under full scale.
  EXPECT_NEAR(reading.PeakDecibels(), -1, 0.01);
}

// --gain in decibels sets the synthesizer's own level higher or lower by as much, for
// every song alike; normalize (the default) puts each song's peak at -1 dBFS; a gain that
// takes the sound past full scale clips it and says so.
TEST(Render, TheGainSetsHowLoudTheSoundIs) {
  TempDir dir;
  const std::string song = EXAMPLES_DIR "/prelude.sng";
  ASSERT_EQ(Sngtool(dir, {"midi", song, "-o", "prelude.mid"}).exitStatus, 0);
  struct Case {
    std::string gain;
    std::string file;
  };
  const std::vector<Case> cases = {{"normalize", "normal.wav"}, {"0", "own.wav"},    {"-6dB", "lower.wav"},
                                   {"+3.5 dB", "higher.wav"},    {"+30", "loud.wav"}, {"NORMALIZE", "upper.wav"}};
  std::vector<WavReading> readings;
  for (const Case& c : cases) {
    const auto rendered = Sngtool(dir, {"render", song, "--gain", c.gain, "-o", c.file});
    ASSERT_EQ(rendered.exitStatus, 0) << c.gain << ": " << rendered.err;
    if (c.gain == "+30") {
      EXPECT_EQ(rendered.err.rfind("warning: " + song + ": at a gain of +30.0 dB the sound goes past full scale: ", 0), 0u)
          << rendered.err;
      EXPECT_NE(rendered.err.find(" samples are clipped (its peak would be +"), std::string::npos) << rendered.err;
      EXPECT_NE(rendered.err.find("; --gain normalize puts it at -1.0)\n"), std::string::npos) << rendered.err;
    } else {
      EXPECT_EQ(rendered.err, "") << c.gain;
    }
    readings.push_back(ReadWav(dir, c.file, "prelude.mid", 1.0));
    ExpectWavOfTheMidiFile(readings.back());
  }
  const auto& [normal, own, lower, higher, loud, upper] =
      std::tie(readings[0], readings[1], readings[2], readings[3], readings[4], readings[5]);
  EXPECT_NEAR(normal.PeakDecibels(), -1, 0.01);
  EXPECT_EQ(upper.peak, normal.peak);
  // fluidsynth's own level leaves the Prelude far under full scale: normalizing lifts it.
  EXPECT_LT(own.PeakDecibels(), -12);
  EXPECT_NEAR(lower.PeakDecibels() - own.PeakDecibels(), -6, 0.01);
  EXPECT_NEAR(higher.PeakDecibels() - own.PeakDecibels(), 3.5, 0.01);
  EXPECT_EQ(loud.peak, kFullScale);
  // The same sound at every gain: each window as loud against the others.
  for (std::size_t i = 0; i < own.rms.size(); ++i) {
    if (own.rms[i] < kSoundingRms) continue;
    EXPECT_NEAR(normal.rms[i] / own.rms[i], normal.peak / static_cast<double>(own.peak), 0.01) << "window " << i;
  }
}

// Four seconds of rests, timed by two tempos, before the first notes; a third tempo after.
constexpr const char* kLateStartText =
    "title \"Late Start\"\n"
    "track 2 \"Piano\" channel 0 octave 3 patch 1 on\n"
    "tempo 120\n"
    "loudness 100\n"
    "rest whole track 1\n"
    "--\n"
    "tempo 60\n"
    "rest half track 1\n"
    "--\n"
    "C5 quarter track 1\n"
    "E5 quarter track 1\n"
    "--\n"
    "tempo 200\n"
    "G5 half track 1\n"
    "--\n"
    "song-end\n";

TEST(Render, SoundStartsWhereTheSongsFirstNoteStartsAndATextRendersAsItsSong) {
  TempDir dir;
  dir.WriteText("late.txt", kLateStartText);
  const auto rendered = Sngtool(dir, {"render", "late.txt", "-o", "late.wav"});
  EXPECT_EQ(rendered.err, "");
  ASSERT_EQ(rendered.exitStatus, 0);
  ASSERT_EQ(Sngtool(dir, {"asm", "late.txt", "-o", "late.sng"}).exitStatus, 0);
  ASSERT_EQ(Sngtool(dir, {"midi", "late.sng", "-o", "late.mid"}).exitStatus, 0);
  // The song file, to standard output, gives the same bytes: the text was rendered as its song.
  const auto fromSong = Sngtool(dir, {"render", "late.sng", "-o", "-"});
  ASSERT_EQ(fromSong.exitStatus, 0) << fromSong.err;
  const Bytes wav = ReadFileBytes(dir.File("late.wav"));
  EXPECT_TRUE(Bytes(fromSong.out.begin(), fromSong.out.end()) == wav);

  const WavReading reading = ReadWav(dir, "late.wav", "late.mid", 0.025);
  ExpectWavOfTheMidiFile(reading);
  // The song's own notes: 192 ticks at 120 and 96 at 60 before the chord, 48 at 60 and
  // 96 at 200 after it.
  ASSERT_EQ(reading.firstNoteSeconds, 4.0);
  EXPECT_NEAR(reading.midiSeconds, 5.6, 1e-6);
  // fluidsynth plays a MIDI event at the nearest tick: up to half a tick (10 ms at 60) early.
  EXPECT_LT(reading.LoudestBetween(0, 4.0 - 0.025), kSilentRms);
  EXPECT_GT(reading.LoudestBetween(4.0, 4.1), kSoundingRms);
  EXPECT_GT(reading.LoudestBetween(5.0, 5.5), kSoundingRms);
  EXPECT_LT(reading.LoudestBetween(reading.Seconds() - 1, reading.Seconds()), kSilentRms);
}

TEST(Render, ASongWithoutNotesIsSilence) {
  TempDir dir;
  dir.WriteText("empty.txt", "title \"Nothing\"\ntempo 90\nsong-end\n");
  ASSERT_EQ(Sngtool(dir, {"asm", "empty.txt", "-o", "empty.sng"}).exitStatus, 0);
  ASSERT_EQ(Sngtool(dir, {"midi", "empty.sng", "-o", "empty.mid"}).exitStatus, 0);
  const auto rendered = Sngtool(dir, {"render", "empty.sng", "-o", "empty.wav"});
  EXPECT_EQ(rendered.err, "");
  ASSERT_EQ(rendered.exitStatus, 0);
  const WavReading reading = ReadWav(dir, "empty.wav", "empty.mid", 0.5);
  ExpectWavOfTheMidiFile(reading);
  EXPECT_EQ(reading.midiSeconds, 0);
  EXPECT_FALSE(reading.firstNoteSeconds.has_value());
  EXPECT_LT(reading.LoudestBetween(0, reading.Seconds()), kSilentRms);
}

// A song text of `rests` whole rests at the slowest tempo a MIDI file holds (about 67 s each).
std::string SlowRests(int rests) {
  std::string text = "track 2 \"Piano\" channel 0 octave 3 patch 1 on\ntempo 1\n";
  for (int i = 0; i < rests; ++i) text += "rest whole track 1\n--\n";
  return text + "song-end\n";
}

TEST(Render, WhatCannotBePlayedIsBadInputAndWritesNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"render", "song.sng", "-o", "out.wav", "--soundfont", "missing.sf2"},
       "missing.sf2: cannot open the SoundFont: No such file or directory\n"},
      {{"render", "song.sng", "-o", "out.wav", "--soundfont", "."}, ".: cannot open the SoundFont: Is a directory\n"},
      // fluidsynth would wait for ever on a FIFO: only regular files go to it.
      {{"render", "song.sng", "-o", "out.wav", "--soundfont", "/dev/null"},
       "/dev/null: cannot open the SoundFont: not a regular file\n"},
      // fluidsynth and the loaders under it say nothing of their own.
      {{"render", "song.sng", "-o", "out.wav", "--soundfont", "song.sng"},
       "song.sng: cannot load the SoundFont: fluidsynth finds no SoundFont in it\n"},
      {{"render", "missing.sng", "-o", "out.wav"}, "missing.sng: cannot open: No such file or directory\n"},
      {{"render", "bad.txt", "-o", "out.wav"},
       "bad.txt:1: expected a duration such as quarter, or a code from 0 to 31, not 'quarte'\n"},
      // 365 rests play for 6:48:14; 362 would fit, but take minutes to render.
      {{"render", "long.txt", "-o", "out.wav"},
       "long.txt: the song plays for 6:48:14; with 5 s of release that is more than the 6:45:47 a WAV file "
       "holds\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("song.sng", ReadFileBytes(EXAMPLES_DIR "/prelude.sng"));
    dir.WriteText("bad.txt", "C5 quarte track 1\n");
    dir.WriteText("long.txt", SlowRests(365));
    dir.Write("out.wav", {1, 2, 3});
    const auto result = Sngtool(dir, c.args);
    EXPECT_EQ(result.err, c.err) << c.args[1];
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exitStatus, 1) << c.args[1];
    EXPECT_EQ(ReadFileBytes(dir.File("out.wav")), (Bytes{1, 2, 3})) << c.args[1];
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"song.sng", "bad.txt", "long.txt", "out.wav"})) << c.args[1];
  }
}

TEST(Render, BadUsageAndHelp) {
  TempDir dir;
  const std::string usage = "usage: sngtool render SONG -o OUT.wav [--soundfont FILE] [--gain normalize|DB]\n";
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {{"render", "song.sng"}, "no output file (-o)"},
      {{"render", "-o", "out.wav"}, "no input file"},
      {{"render", "song.sng", "-o", "out.wav", "--soundfont"}, "--soundfont needs FILE"},
      {{"render", "song.sng", "-o", "out.wav", "--soundfont", "a.sf2", "--soundfont", "b.sf2"},
       "--soundfont is given twice"},
      {{"render", "song.sng", "-o", "out.wav", "--gain"}, "--gain needs normalize|DB"},
      {{"render", "song.sng", "-o", "out.wav", "--volume", "2"}, "unknown option '--volume'"},
      {{"render", "a.sng", "b.sng", "-o", "out.wav"}, "one input file only, not also 'b.sng'"},
  };
  for (const Case& c : cases) {
    const auto result = Sngtool(dir, c.args);
    EXPECT_EQ(result.err, "sngtool: " + c.problem + "\n" + usage);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exitStatus, 2);
  }
  // A gain that is no word or number of the form, or out of range, is refused before the
  // song is read.
  for (const std::string gain : {"loud", "", "-61", "60.5", "1e1", "inf", "nan", "+", "dB", " 3", "0x10", "--6", "6dBFS", "1.2.3"}) {
    const auto result = Sngtool(dir, {"render", "missing.sng", "-o", "out.wav", "--gain", gain});
    EXPECT_EQ(result.err, "sngtool: --gain takes 'normalize' or a number of decibels from -60 to +60 (such as -6 or "
                          "+3.5), not '" + gain + "'\n" + usage) << gain;
    EXPECT_EQ(result.exitStatus, 2) << gain;
  }
  EXPECT_TRUE(FilesIn(dir).empty());

  const auto help = Sngtool(dir, {"help", "render"});
  EXPECT_EQ(help.out.rfind(usage, 0), 0u);
  EXPECT_NE(help.out.find("  --gain normalize|DB\n"), std::string::npos);
  // The default SoundFont is named where the option is.
  EXPECT_NE(help.out.find("/usr/share/sounds/sf2/TimGM6mb.sf2"), std::string::npos);
  EXPECT_EQ(help.exitStatus, 0);
}

}  // namespace
