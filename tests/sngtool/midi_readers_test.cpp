// The example songs and many generated ones, exported by the sngtool program and read
// back by two readers written elsewhere (mido and midicsv, through read_midi_files.py):
// each reader must take every file without a complaint and find in it the notes,
// program changes and control events of the messages the interpreter sends, seen
// here in-process through its observer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "in_process.h"
#include "songkit/text.h"
#include "songtest/interpreter_clock.h"
#include "songtest/interpreter_context.h"
#include "program_runner.h"
#include "core/repeat_stack.h"
#include "song_builder.h"
#include "song_generator.h"
#include "core/stream_tokens.h"
#include "text_lines.h"

namespace {

using testing_support::Bytes;
using testing_support::RunProgram;
using testing_support::TempDir;

constexpr const char* kPython = "/usr/bin/python3";  // Debian's, which python3-mido is for

// The generated songs the built program exports too: each start of a sanitized program
// costs a tenth of a second, and the in-process export takes every song all the same.
#ifdef SNG_SANITIZED_BUILD
constexpr std::size_t kProgramEvery = 20;
#else
constexpr std::size_t kProgramEvery = 1;
#endif

// One message the interpreter sent, with the clock step of the ClockStep call that sent it.
struct Sent {
  std::int64_t step;
  bool noteOff;
  bool control;
  std::int32_t advance;  // a note-off's: the ticks its advance aged the slots by
  std::int32_t track;
  std::int32_t streamOffset;
  std::array<std::uint8_t, 3> bytes;
  core::TokenKind controlKind;
  std::int32_t controlValue;
};

struct Listener {
  std::int64_t step = 0;
  std::vector<Sent> sent;
};

struct Heard {
  std::vector<Sent> sent;
  std::int64_t firstCallStep = 0;
  std::int64_t lastStep = 0;
  std::string title;
  std::array<std::string, core::kTrackCount> names;
  std::array<std::int32_t, core::kTrackCount> patches{};
  std::int32_t fileSize = 0;
  bool dataEndedEarly = false;
};

// Plays the song as songtest does and keeps every message the interpreter sends.
Heard Listen(const Bytes& song) {
  songtest::SongContext* ctx =
      songtest::LoadSongBytes(song.data(), static_cast<std::int32_t>(song.size()), songtest::kSlotCount);
  Heard heard;
  if (ctx == nullptr) return heard;
  ctx->interpreter.repeatStack = core::CreateRepeatStack();
  songtest::GetSongParameters(ctx);
  songtest::InitTrackMask(ctx);
  Listener listener;
  songtest::InterpreterObserver observer;
  observer.user = &listener;
  observer.channelMessage = [](void* user, const songtest::ChannelMessage& message) {
    auto* l = static_cast<Listener*>(user);
    Sent sent{l->step, false, false, 0, message.track, message.streamOffset, {}, {}, 0};
    std::copy(message.bytes, message.bytes + message.length, sent.bytes.begin());
    l->sent.push_back(sent);
  };
  observer.noteOffs = [](void* user, const songtest::NoteOffBatch& batch) {
    auto* l = static_cast<Listener*>(user);
    for (std::int32_t i = 0; i < batch.count; ++i) {
      Sent sent{l->step, true, false, batch.elapsed, batch.tracks[i], -1, {}, {}, 0};
      std::copy(batch.bytes + 3 * i, batch.bytes + 3 * i + 3, sent.bytes.begin());
      l->sent.push_back(sent);
    }
  };
  observer.controlToken = [](void* user, const songtest::ControlToken& token) {
    auto* l = static_cast<Listener*>(user);
    l->sent.push_back(Sent{l->step, false, true, 0, -1, token.streamOffset, {}, token.kind, token.value});
  };
  ctx->interpreter.observer = &observer;
  const std::uint8_t* const streamStart = ctx->streamCursor;
  do {
    ++listener.step;
    const std::int32_t goesOn = songtest::ClockStep(ctx);
    // The first call reads at least a byte, or finds none and ends the song.
    if (heard.firstCallStep == 0 && (ctx->streamCursor != streamStart || ctx->interpreter.songEnded)) {
      heard.firstCallStep = listener.step;
    }
    if (goesOn == 0) break;
  } while (true);
  heard.sent = std::move(listener.sent);
  heard.lastStep = listener.step;
  heard.title = ctx->title;
  for (std::int32_t t = 0; t < core::kTrackCount; ++t) {
    heard.names[t] = ctx->tracks[t].name;
    heard.patches[t] = ctx->tracks[t].patch;
  }
  heard.fileSize = ctx->fileSize;
  heard.dataEndedEarly = ctx->interpreter.dataEndedEarly != 0;
  songtest::ReleaseSongContext(ctx);
  return heard;
}

std::string Hex(const std::string& text) {
  std::string hex;
  char digits[3];
  for (const char c : text) {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
    hex += digits;
  }
  return hex;
}

// Sharps (flats below 0) of the major keys by the names the key codes have.
const std::map<std::string, int> kKeySharps = {
    {"CbMAJ", -7}, {"GbMAJ", -6}, {"DbMAJ", -5}, {"AbMAJ", -4}, {"EbMAJ", -3}, {"BbMAJ", -2}, {"FMAJ", -1}, {"CMAJ", 0},
    {"GMAJ", 1},   {"DMAJ", 2},   {"AMAJ", 3},   {"EMAJ", 4},   {"BMAJ", 5},   {"F#MAJ", 6}, {"C#MAJ", 7},
};

// The control event a reader should find for a token, or "" for none.
std::string ControlLine(core::TokenKind kind, std::int32_t value, std::int64_t tick) {
  const std::string at = "0 " + std::to_string(tick) + " ";
  if (kind == core::TokenKind::Tempo) {
    if (value == 0) return "";
    const double microseconds = std::round(60'000'000.0 / value);
    return "tempo " + at + std::to_string(std::min<std::int64_t>(static_cast<std::int64_t>(microseconds), 0xFFFFFF));
  }
  if (kind == core::TokenKind::KeySignature) {
    const auto key = kKeySharps.find(core::KeySignatureName(value));
    return key == kKeySharps.end() ? "" : "key " + at + std::to_string(key->second);
  }
  if (kind != core::TokenKind::TimeSignature) return "";  // bars and loudness have no meta event
  const std::string name = core::TimeSignatureName(value);
  if (name == "NA") return "";
  const int numerator = name[0] - '0';
  const int denominator = name[2] - '0';
  const int power = denominator == 2 ? 1 : denominator == 4 ? 2 : 3;
  const int clocks = numerator == 6 && denominator == 8 ? 36 : 96 / denominator;  // 6/8 clicks dotted quarters
  return "time " + at + std::to_string(numerator) + " " + std::to_string(power) + " " + std::to_string(clocks) + " 8";
}

struct HeardNote {
  std::int64_t start;
  std::int64_t end;  // -1: never ends
  std::int32_t track;
  int channel;
  int key;
  int velocity;
};

struct Expected {
  std::string readout;  // as read_midi_files.py prints a file, without its first two lines
  std::string warnings;
};

// What the file must hold: the interpreter's messages at their ticks, as a MIDI
// instrument plays them, one sounding note per channel and key.
Expected Expect(const Heard& heard) {
  struct Placed {
    std::int64_t tick;
    int within;  // due note-offs, then the call's messages, then note-offs of a 0-tick advance
    const Sent* sent;
  };
  std::vector<Placed> placed;
  for (const Sent& sent : heard.sent) {
    const std::int64_t tick = sent.step - heard.firstCallStep + sent.advance;
    placed.push_back({tick, !sent.noteOff ? 1 : sent.advance > 0 ? 0 : 2, &sent});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.within < b.within;
  });

  Expected expected;
  std::vector<std::string> controls;
  std::vector<std::pair<std::int32_t, std::string>> programs;  // song track, line without the track
  std::vector<HeardNote> notes;
  std::map<std::pair<int, int>, std::size_t> sounding;
  std::int64_t endTick = heard.lastStep - heard.firstCallStep;
  for (const Placed& p : placed) {
    const Sent& sent = *p.sent;
    endTick = std::max(endTick, p.tick);
    if (sent.control) {
      const std::string line = ControlLine(sent.controlKind, sent.controlValue, p.tick);
      if (!line.empty()) controls.push_back(line);
      continue;
    }
    const int channel = sent.bytes[0] & 0x0F;
    if ((sent.bytes[0] & 0xF0) == 0xC0) {
      const std::int32_t patch = heard.patches[sent.track];
      if (patch < 1 || patch > 128) {
        expected.warnings += "warning: the note at offset " + std::to_string(sent.streamOffset) + " asks for program " +
                             std::to_string(patch - 1) + " (patch " + std::to_string(patch) +
                             "), outside 0..127: its program change is left out\n";
      } else {
        programs.emplace_back(sent.track, std::to_string(p.tick) + " " + std::to_string(channel) + " " +
                                              std::to_string(patch - 1));
      }
      continue;
    }
    const int key = sent.bytes[1];
    const auto found = sounding.find({channel, key});
    if (sent.noteOff) {
      if (found != sounding.end()) {
        notes[found->second].end = p.tick;
        sounding.erase(found);
      }
      continue;
    }
    if (key > 127) {
      expected.warnings += "warning: the note at offset " + std::to_string(sent.streamOffset) +
                           " is outside the MIDI key range 0..127 after transposition: left out\n";
      continue;
    }
    if (found != sounding.end()) notes[found->second].end = p.tick;
    sounding[{channel, key}] = notes.size();
    notes.push_back({p.tick, -1, sent.track, channel, key,
                     std::clamp<int>(static_cast<std::int8_t>(sent.bytes[2]), 1, 127)});
  }
  std::erase_if(notes, [](const HeardNote& note) { return note.end == note.start; });
  if (heard.dataEndedEarly) {
    expected.warnings +=
        "warning: song data ends at offset " + std::to_string(heard.fileSize) + " without a song-end mark\n";
  }

  // A song track gets a file track when something of it is written, in track order after the first.
  std::array<int, core::kTrackCount> fileTrack{};
  for (const auto& [track, line] : programs) fileTrack[track] = 1;
  for (const HeardNote& note : notes) fileTrack[note.track] = 1;
  int fileTracks = 1;
  for (int& index : fileTrack) index = index != 0 ? fileTracks++ : 0;

  std::vector<std::string> lines = {"tracks " + std::to_string(fileTracks)};
  if (!heard.title.empty()) lines.push_back("title 0 " + Hex(heard.title));
  lines.insert(lines.end(), controls.begin(), controls.end());
  lines.push_back("end 0 " + std::to_string(endTick));
  for (int t = 0; t < core::kTrackCount; ++t) {
    if (fileTrack[t] == 0) continue;
    if (!heard.names[t].empty()) lines.push_back("title " + std::to_string(fileTrack[t]) + " " + Hex(heard.names[t]));
    lines.push_back("end " + std::to_string(fileTrack[t]) + " " + std::to_string(endTick));
  }
  std::vector<std::string> sorted;
  for (const auto& [track, line] : programs) sorted.push_back("program " + std::to_string(fileTrack[track]) + " " + line);
  std::sort(sorted.begin(), sorted.end());
  lines.insert(lines.end(), sorted.begin(), sorted.end());
  sorted.clear();
  for (const HeardNote& note : notes) {
    sorted.push_back("note " + std::to_string(fileTrack[note.track]) + " " + std::to_string(note.start) + " " +
                     std::to_string(note.channel) + " " + std::to_string(note.key) + " " +
                     std::to_string(note.velocity) + " " +
                     (note.end < 0 ? std::string("open") : std::to_string(note.end - note.start)));
  }
  std::sort(sorted.begin(), sorted.end());
  lines.insert(lines.end(), sorted.begin(), sorted.end());
  for (const std::string& line : lines) expected.readout += line + "\n";
  return expected;
}

// The readers' findings for each file, by path and then by reader.
std::map<std::string, std::map<std::string, std::string>> ReadBack(const TempDir& dir,
                                                                   const std::vector<std::string>& files) {
  testing_support::RunOptions options;
  for (const std::string& file : files) options.standardInput += file + "\n";
  options.timeoutSeconds = 600;
  const auto read = RunProgram(kPython, {MIDI_READER_SCRIPT}, dir.Path(), options);
  EXPECT_EQ(read.err, "") << "install Debian's python3-mido and midicsv";
  EXPECT_EQ(read.exitStatus, 0);
  std::map<std::string, std::map<std::string, std::string>> findings;
  std::string file, reader;
  for (const std::string& line : testing_support::SplitLines(read.out)) {
    if (line.rfind("file ", 0) == 0) {
      file = line.substr(5);
    } else if (line.rfind("reader ", 0) == 0) {
      reader = line.substr(7);
      findings[file][reader];
    } else {
      findings[file][reader] += line + "\n";
    }
  }
  return findings;
}

// Runs the midi command in this process, as the program's main does.
testing_support::ProgramResult ExportInProcess(const std::string& song, const std::string& file) {
  return testing_support::RunSngtoolInProcess({"midi", song, "-o", file});
}

// Exports every song with the midi command, checks its warnings, and has both readers
// read all the files at once. The built program exports every `programEvery`-th song
// too, and must write the same file.
void ExpectReadersFindWhatIsPlayed(const std::vector<Bytes>& songs, const std::vector<std::string>& names,
                                   std::size_t programEvery) {
  TempDir dir;
  std::vector<std::string> files;
  std::vector<Expected> expected;
  for (std::size_t i = 0; i < songs.size(); ++i) {
    const std::string& name = names[i];
    dir.Write(name + ".sng", songs[i]);
    expected.push_back(Expect(Listen(songs[i])));
    const auto exported = ExportInProcess(dir.File(name + ".sng"), dir.File(name + ".mid"));
    ASSERT_EQ(exported.exitStatus, 0) << name << ": " << exported.err;
    ASSERT_EQ(exported.err, expected.back().warnings) << name << "\n" << songkit::Disassemble(songs[i]);
    files.push_back(name + ".mid");
    if (i % programEvery != 0) continue;
    const auto run = RunProgram(SNGTOOL_PATH, {"midi", name + ".sng", "-o", name + ".program.mid"}, dir.Path());
    ASSERT_EQ(run.exitStatus, 0) << name << ": " << run.err;
    ASSERT_EQ(run.err, exported.err) << name;
    ASSERT_EQ(testing_support::ReadFileBytes(dir.File(name + ".program.mid")),
              testing_support::ReadFileBytes(dir.File(name + ".mid")))
        << name;
  }
  const auto findings = ReadBack(dir, files);
  int faults = 0;
  for (std::size_t i = 0; i < songs.size() && faults < 3; ++i) {
    const auto found = findings.find(files[i]);
    ASSERT_NE(found, findings.end()) << files[i] << " was not read";
    for (const char* reader : {"mido", "midicsv"}) {
      const auto readout = found->second.find(reader);
      ASSERT_NE(readout, found->second.end()) << files[i] << " was not read by " << reader;
      EXPECT_EQ(readout->second, expected[i].readout)
          << files[i] << " as " << reader << " reads it\n"
          << songkit::Disassemble(songs[i]);
      if (readout->second != expected[i].readout) ++faults;
    }
  }
}

TEST(MidiReaders, TheExampleSongs) {
  std::vector<Bytes> songs;
  const std::vector<std::string> names = {"prelude", "entertan"};
  for (const std::string& name : names) {
    songs.push_back(testing_support::ReadFileBytes(std::string(EXAMPLES_DIR) + "/" + name + ".sng"));
    ASSERT_FALSE(songs.back().empty()) << name;
    // Whole songs: hundreds of notes, none left sounding.
    const Expected expected = Expect(Listen(songs.back()));
    EXPECT_GT(std::count(expected.readout.begin(), expected.readout.end(), '\n'), 300) << name;
    EXPECT_EQ(expected.readout.find("open"), std::string::npos) << name;
  }
  ExpectReadersFindWhatIsPlayed(songs, names, 1);
}

TEST(MidiReaders, GeneratedSongs) {
  testing_support::SongGenerator generator{std::mt19937(20240707)};
  std::vector<Bytes> songs;
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) {
    songs.push_back(testing_support::GeneratedSong(generator));
    names.push_back("song" + std::to_string(i));
  }
  ExpectReadersFindWhatIsPlayed(songs, names, kProgramEvery);
}

}  // namespace
