// sngtool trace against the programs themselves: the programs run in a folder that
// holds the song under their file name, and their output, standard error and exit
// status must be what the trace gives, byte for byte but for the line of the event
// buffer's address, which differs from run to run.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "program_runner.h"
#include "song_builder.h"
#include "song_generator.h"
#include "songkit/text.h"
#include "songkit/trace.h"

namespace {

using testing_support::Bytes;
using testing_support::ProgramResult;
using testing_support::RunProgram;
using testing_support::TempDir;

constexpr std::string_view kAddressLine = "Event Buffer Address = ";

// The trace with the address line's value taken out.
std::string WithoutAddress(std::string trace) {
  const std::size_t at = trace.find(kAddressLine);
  if (at != std::string::npos) trace.erase(at + kAddressLine.size(), trace.find('\n', at) - at - kAddressLine.size());
  return trace;
}

struct ProgramRun {
  std::string program;  // "songsim" or "songtest"
  std::optional<std::string> argument;
};

// The program itself, in a folder where `song` is its song file.
ProgramResult RunTheProgram(const ProgramRun& run, const Bytes& song) {
  TempDir dir;
  dir.Write(run.program == "songsim" ? "entertan.sng" : "prelude.sng", song);
  std::vector<std::string> args;
  if (run.argument) args.push_back(*run.argument);
  return RunProgram(run.program == "songsim" ? SONGSIM_PATH : SONGTEST_PATH, args, dir.Path());
}

void ExpectSameRun(const ProgramResult& traced, const ProgramResult& program, const std::string& what) {
  EXPECT_TRUE(WithoutAddress(traced.out) == WithoutAddress(program.out)) << what << ": the traces differ";
  EXPECT_EQ(traced.err, program.err) << what;
  EXPECT_EQ(traced.exitStatus, program.exitStatus) << what;
}

TEST(TraceProgram, TheExamplesTraceAsTheProgramsInTheirFolder) {
  const std::vector<ProgramRun> runs = {{"songsim", {}}, {"songtest", {}}, {"songtest", "prelude"}};
  for (const std::string example : {"entertan.sng", "prelude.sng"}) {
    const std::string path = std::string(EXAMPLES_DIR) + "/" + example;
    for (const ProgramRun& run : runs) {
      const std::string what = example + " for " + run.program + (run.argument ? " " + *run.argument : "");
      std::vector<std::string> args = {"trace", path, "--for", run.program};
      if (run.argument) args.insert(args.end(), {"--argument", *run.argument});
      TempDir dir;
      const ProgramResult traced = RunProgram(SNGTOOL_PATH, args, dir.Path());
      const ProgramResult program = RunTheProgram(run, testing_support::ReadFileBytes(path));
      ExpectSameRun(traced, program, what);
      EXPECT_EQ(program.exitStatus, 0) << what;

      // With -o the file holds the same trace and standard output nothing.
      args.insert(args.end(), {"-o", "trace.txt"});
      const ProgramResult toFile = RunProgram(SNGTOOL_PATH, args, dir.Path());
      EXPECT_EQ(toFile.out, "") << what;
      EXPECT_EQ(toFile.exitStatus, 0) << what;
      EXPECT_TRUE(WithoutAddress(testing_support::ReadFileText(dir.File("trace.txt"))) == WithoutAddress(program.out))
          << what;
    }
  }
}

// The library's trace against the programs on generated songs: clean ones, songs that
// end songsim with status 1, songs without an end, cut short or of random bytes.
TEST(TraceProgram, GeneratedSongsTraceAsTheProgramsDo) {
  testing_support::SongGenerator g{std::mt19937(20261217)};
  int fatal = 0, warned = 0;
  for (int i = 0; i < 1500; ++i) {
    const Bytes song = testing_support::GeneratedSong(g);
    for (const songkit::SongProgram program : {songkit::SongProgram::Songsim, songkit::SongProgram::Songtest}) {
      const ProgramRun run{std::string(songkit::ProgramName(program)), i % 3 == 0 ? std::optional<std::string>("x y")
                                                                                   : std::nullopt};
      ProgramResult traced;
      const songkit::TraceRun result = songkit::TraceSongToText(song, program, run.argument, &traced.out);
      traced.err = result.standardError;
      traced.exitStatus = result.exitStatus;
      EXPECT_EQ(result.writeError, 0);
      const ProgramResult own = RunTheProgram(run, song);
      ExpectSameRun(traced, own, "song " + std::to_string(i) + " for " + run.program);
      if (HasFailure()) return;
      fatal += own.exitStatus;
      warned += own.err.empty() ? 0 : 1;
    }
  }
  // The songs reach the programs' other endings too.
  EXPECT_GT(fatal, 50);
  EXPECT_GT(warned, 50);
}

TEST(TraceProgram, ASongTextTracesAsItsSongAndTheNameTellsTheKind) {
  TempDir dir;
  const std::string text = testing_support::ReadFileText(EXAMPLES_DIR "/prelude.txt");
  dir.WriteText("prelude.txt", text);
  // Bytes with no NUL, under a song's name: a song file, as the programs read it.
  dir.WriteText("words.sng", "tempo 120\n");
  dir.WriteText("words", "tempo 120\n");
  const songkit::AssembleResult song = songkit::Assemble(text);
  ASSERT_FALSE(song.fault);

  const ProgramResult fromText = RunProgram(SNGTOOL_PATH, {"trace", "prelude.txt", "--for", "songtest"}, dir.Path());
  ExpectSameRun(fromText, RunTheProgram({"songtest", {}}, song.bytes), "prelude.txt");

  const std::string words = "tempo 120\n";
  const ProgramResult named = RunProgram(SNGTOOL_PATH, {"trace", "words.sng", "--for", "songsim"}, dir.Path());
  ExpectSameRun(named, RunTheProgram({"songsim", {}}, Bytes(words.begin(), words.end())), "words.sng");

  // Without a telling name the bytes decide: a text, whose fault is at its line.
  const ProgramResult unnamed = RunProgram(SNGTOOL_PATH, {"trace", "words", "--for", "songsim"}, dir.Path());
  EXPECT_EQ(unnamed.out, "");
  EXPECT_EQ(unnamed.err, "words:1: the stream has no song-end: end it with song-end, or say no-song-end\n");
  EXPECT_EQ(unnamed.exitStatus, 1);
  testing_support::RunOptions fromStandardInput;
  fromStandardInput.standardInput = words;
  const ProgramResult piped = RunProgram(SNGTOOL_PATH, {"trace", "-", "--for", "songsim"}, dir.Path(), fromStandardInput);
  EXPECT_EQ(piped.err, "<stdin>:1: the stream has no song-end: end it with song-end, or say no-song-end\n");
}

TEST(TraceProgram, UsageNamesTheProgram) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"trace", "song.sng"}, std::vector<std::string>{"trace", "song.sng", "--for", "both"}}) {
    const ProgramResult result = RunProgram(SNGTOOL_PATH, args, dir.Path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("usage: sngtool trace SONG --for songsim|songtest"), std::string::npos) << result.err;
  }
}

}  // namespace
