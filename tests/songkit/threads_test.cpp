// The library called from many threads at once: traces of both programs, checks, rolls,
// MIDI exports and imports of different songs run side by side (the same song on two
// threads too), and each result must be the one the same call gives alone. make
// test-tsan runs this under ThreadSanitizer, which also reports any state they share.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_song.h"
#include "song_builder.h"
#include "song_generator.h"
#include "songkit/songkit.h"

namespace {

using testing_support::Bytes;

constexpr const char* kPackageMusic = "/usr/share/planetblupi/music";
constexpr int kThreads = 4;
constexpr int kCopies = 2;  // each call runs this often at once, on different threads

struct Call {
  std::string name;
  std::function<std::string()> run;  // the whole result, as text
};

// The trace as the program prints it, with its status and standard error; songtest's
// event buffer address is left out, as it differs from run to run.
std::string TraceResult(const Bytes& song, songkit::SongProgram program) {
  std::string trace;
  const songkit::TraceRun run = songkit::TraceSongToText(
      song, program, program == songkit::SongProgram::Songtest ? std::optional<std::string_view>("thread") : std::nullopt,
      &trace);
  std::string kept;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("Event Buffer Address = ")) kept += line + "\n";
  }
  return kept + "status " + std::to_string(run.exitStatus) + " write " + std::to_string(run.writeError) + "\n" +
         run.standardError;
}

std::string CheckResult(const Bytes& song) {
  const songkit::SongCheck check = songkit::CheckSong(song, songkit::CheckProgram::Both);
  std::ostringstream out;
  songkit::ProblemCounts counts;
  songkit::WriteJsonProblems(out, "song.sng", check, &counts);
  return out.str() + songkit::CountLine(counts);
}

std::string RollResult(const Bytes& song, songkit::SongProgram program) {
  const songkit::RollDrawing roll = songkit::DrawRoll(song, program, songkit::RollLayout{});
  return (roll.fault ? roll.fault->message : std::string()) + " " + std::to_string(roll.barCount) + "\n" + roll.svg;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string ExportResult(const Bytes& song) {
  const songkit::MidiExport midi = songkit::ExportMidi(song);
  return std::string(midi.file.begin(), midi.file.end()) + Lines(midi.warnings) + (midi.fault ? midi.fault->message : std::string());
}

std::string ImportResult(const Bytes& midi) {
  songkit::ImportSettings settings;
  settings.fileTitle = "thread";
  const songkit::MidiImport imported = songkit::ImportMidi(midi, settings);
  return std::string(imported.song.begin(), imported.song.end()) + Lines(imported.messages);
}

// A trace whose sink, given its first block, checks another song: a call of the library
// made inside another on the same thread.
std::string TraceWithCheckInside(const Bytes& song, const Bytes& other) {
  struct Inside {
    std::string trace;
    const Bytes* other;
    std::string check;
  } inside{{}, &other, {}};
  const songkit::ByteSink sink{&inside, [](void* context, const char* bytes, std::size_t size) {
                                 auto& in = *static_cast<Inside*>(context);
                                 if (in.check.empty()) in.check = CheckResult(*in.other);
                                 in.trace.append(bytes, size);
                                 return 0;
                               }};
  const songkit::TraceRun run = songkit::TraceSong(song, songkit::SongProgram::Songsim, std::nullopt, sink);
  return inside.trace + "status " + std::to_string(run.exitStatus) + "\n" + inside.check;
}

std::vector<Call> Calls() {
  std::vector<std::pair<std::string, Bytes>> songs;
  for (const char* name : {"entertan.sng", "prelude.sng"}) {
    songs.emplace_back(name, testing_support::ReadFileBytes(std::string(EXAMPLES_DIR) + "/" + name));
  }
  songs.emplace_back("bench song", bench::BenchSong(400));
  songs.emplace_back("problem song", bench::ProblemSong(100));
  testing_support::SongGenerator generator{std::mt19937(4242)};
  for (int i = 0; i < 12; ++i) songs.emplace_back("generated " + std::to_string(i), testing_support::GeneratedSong(generator));

  std::vector<Call> calls;
  for (const auto& [name, song] : songs) {
    const Bytes bytes = song;
    calls.push_back({"trace songsim " + name, [bytes] { return TraceResult(bytes, songkit::SongProgram::Songsim); }});
    calls.push_back({"trace songtest " + name, [bytes] { return TraceResult(bytes, songkit::SongProgram::Songtest); }});
    calls.push_back({"check " + name, [bytes] { return CheckResult(bytes); }});
    calls.push_back({"roll songtest " + name, [bytes] { return RollResult(bytes, songkit::SongProgram::Songtest); }});
    calls.push_back({"roll songsim " + name, [bytes] { return RollResult(bytes, songkit::SongProgram::Songsim); }});
    calls.push_back({"midi " + name, [bytes] { return ExportResult(bytes); }});
  }
  const Bytes first = songs[0].second, second = songs[1].second;
  calls.push_back({"trace with a check inside", [first, second] { return TraceWithCheckInside(first, second); }});
  // The shortest of the real files (Debian's planetblupi-music-midi): they take the longest
  // of all the calls.
  for (const char* name : {"music003.mid", "music004.mid"}) {
    const std::string path = std::string(kPackageMusic) + "/" + name;
    EXPECT_TRUE(std::filesystem::exists(path)) << "install Debian's planetblupi-music-midi for " << path;
    const Bytes midi = testing_support::ReadFileBytes(path);
    calls.push_back({std::string("import ") + name, [midi] { return ImportResult(midi); }});
  }
  return calls;
}

TEST(Threads, CallsAtOnceGiveWhatEachGivesAlone) {
  const std::vector<Call> calls = Calls();
  std::vector<std::string> alone;
  for (const Call& call : calls) alone.push_back(call.run());

  // Every call kCopies times, the copies apart in the list so that different calls meet;
  // the threads take the next one as they come free.
  const std::size_t total = calls.size() * kCopies;
  std::vector<std::string> together(total);
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (std::size_t i = next++; i < total; i = next++) together[i] = calls[i % calls.size()].run();
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (std::size_t i = 0; i < total; ++i) {
    const std::size_t call = i % calls.size();
    EXPECT_FALSE(alone[call].empty()) << calls[call].name;
    EXPECT_TRUE(together[i] == alone[call]) << calls[call].name << " differs when run beside the others";
  }
}

}  // namespace
