// The sngtool program's check command: the examples check clean, its JSON read back by
// python3's json module says what its lines say, and its exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "songkit/check.h"
#include "program_runner.h"
#include "song_builder.h"
#include "song_generator.h"
#include "text_lines.h"

namespace {

using testing_support::Bytes;
using testing_support::RunProgram;
using testing_support::TempDir;

const std::string kExamples = EXAMPLES_DIR;
constexpr const char* kPython = "/usr/bin/python3";

testing_support::RunOptions WithInput(const std::string& standardInput) {
  testing_support::RunOptions options;
  options.standardInput = standardInput;
  return options;
}

testing_support::ProgramResult Check(const std::vector<std::string>& args, const std::string& workDir = ".",
                                     const testing_support::RunOptions& options = {}) {
  std::vector<std::string> all = {"check"};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(SNGTOOL_PATH, all, workDir, options);
}

TEST(CheckProgram, TheExamplesCheckClean) {
  const std::vector<std::vector<std::string>> clean = {
      {kExamples + "/entertan.sng", kExamples + "/prelude.sng"},
      {kExamples + "/entertan.txt", kExamples + "/prelude.txt"},
      {"--for", "songsim", kExamples + "/entertan.sng", kExamples + "/prelude.sng"},
      {"--for", "songtest", kExamples + "/entertan.sng", kExamples + "/prelude.sng"},
  };
  for (const auto& args : clean) {
    const auto result = Check(args);
    EXPECT_EQ(result.out, "0 errors, 0 warnings\n") << args.back();
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
  }
}

TEST(CheckProgram, LinesCountsAndExitStatus) {
  TempDir dir;
  // A warning only: status 0.
  dir.WriteText("warning.txt", "tempo 0\nsong-end\n");
  auto result = Check({"--for", "songsim", "warning.txt"}, dir.Path());
  EXPECT_EQ(result.out,
            "warning.txt:1: warning: songsim: a tempo of 0 beats per minute means nothing: sngtool midi leaves it out "
            "and neither program's clock takes it; write a tempo from 1 to 255 (offset 520)\n"
            "0 errors, 1 warning\n");
  EXPECT_EQ(result.exitStatus, 0);

  // Errors of several inputs, standard input among them, and one count.
  dir.WriteText("tie.txt", "track 1 channel 0 octave 3 patch 1 on\nC5 quarter track 1 tie-end\n--\nsong-end\n");
  result = Check({"tie.txt", "-", "missing.sng"}, dir.Path(), WithInput("tempo 0\nsong-end\n"));
  EXPECT_EQ(result.out,
            "tie.txt:2: error: songsim: the tie-end note C5 (track 1) finds no C5 on channel 0 to continue: songsim "
            "reports Error:2 and drops it; start the note with tie-begin on the same channel before it, or drop "
            "tie-end (offset 520)\n"
            "tie.txt:2: error: songtest: the tie-end note C5 (track 1) finds no C5 on channel 15 to continue: "
            "songtest gives it a slot of its own and sends nothing, so it sounds like a rest; start the note with "
            "tie-begin on the same channel before it, or drop tie-end (offset 520)\n"
            "<stdin>:1: warning: both: a tempo of 0 beats per minute means nothing: sngtool midi leaves it out and "
            "neither program's clock takes it; write a tempo from 1 to 255 (offset 520)\n"
            "missing.sng: error: both: cannot open: No such file or directory\n"
            "3 errors, 1 warning\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 1);

  // An input that cannot be read is named once, as its escaped name or <stdin>.
  result = Check({"no\x01such.sng"}, dir.Path());
  EXPECT_EQ(result.out, "no\\x01such.sng: error: both: cannot open: No such file or directory\n1 error, 0 warnings\n");
  EXPECT_EQ(result.exitStatus, 1);
  result = Check({"--json", "no\x01such.sng"}, dir.Path());
  EXPECT_NE(result.out.find("\"message\": \"cannot open: No such file or directory\""), std::string::npos)
      << result.out;

  // A fault in a song text has its line and no offset.
  dir.WriteText("fault.txt", "tempo 0\nplay C5\n");
  result = Check({"--for", "songtest", "fault.txt"}, dir.Path());
  EXPECT_EQ(result.out, "fault.txt:2: error: songtest: unknown word 'play'\n1 error, 0 warnings\n");
  EXPECT_EQ(result.exitStatus, 1);
}

TEST(CheckProgram, BadUsage) {
  const std::vector<std::vector<std::string>> bad = {
      {}, {"--for", "nobody", "a.sng"}, {"--for"}, {"--bogus", "a.sng"}, {"--json", "--json", "a.sng"},
      {"-o", "out", "a.sng"},
  };
  for (const auto& args : bad) {
    const auto result = Check(args);
    EXPECT_EQ(result.exitStatus, 2) << testing::PrintToString(args);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("usage: sngtool check SONG..."), std::string::npos);
  }
}

TEST(CheckProgram, TheHelpListsEveryKind) {
  const auto result = RunProgram(SNGTOOL_PATH, {"help", "check"}, ".");
  EXPECT_EQ(result.exitStatus, 0);
  for (const songkit::ProblemKindInfo& kind : songkit::ProblemKinds()) {
    const std::string entry = "  " + std::string(kind.name) + " (" + std::string(songkit::LevelName(kind.level)) + ")";
    EXPECT_NE(result.out.find(entry), std::string::npos) << entry;
  }
}

// The JSON of many inputs, read by python3's json module and written back as lines,
// is the plain output; the file names hold bytes that are not UTF-8.
TEST(CheckProgram, JsonSaysWhatThePlainOutputSays) {
  TempDir dir;
  testing_support::SongGenerator g{std::mt19937(711)};
  std::vector<std::string> inputs;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "song " + std::to_string(i) + (i % 7 == 0 ? "\xff\xfe\"\\\t.sng" : "\xc3\xa9.sng");
    dir.Write(name, testing_support::GeneratedSong(g));
    inputs.push_back(name);
  }
  dir.WriteText("fault.txt", "title \"\\x01\"\nplay \"\x01\xff\"\n");
  inputs.push_back("fault.txt");
  inputs.push_back("missing\x01.sng");
  dir.Write("empty.sng", {});
  inputs.push_back("empty.sng");

  const auto plain = Check(inputs, dir.Path());
  std::vector<std::string> jsonArgs = {"--json"};
  jsonArgs.insert(jsonArgs.end(), inputs.begin(), inputs.end());
  const auto json = Check(jsonArgs, dir.Path());
  EXPECT_EQ(json.exitStatus, plain.exitStatus);
  EXPECT_EQ(json.err, "");
  ASSERT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), static_cast<std::ptrdiff_t>(inputs.size()));

  const auto readBack =
      RunProgram(kPython, {READ_CHECK_JSON_SCRIPT}, dir.Path(), WithInput(json.out));
  ASSERT_EQ(readBack.exitStatus, 0) << readBack.err;
  EXPECT_EQ(readBack.out, plain.out);
}

// Problems per "kind/program", of the kinds that stand for trace lines and endings.
using KindCounts = std::map<std::string, int>;

// What the programs show when the song lies in their folder: their Error and ERROR lines,
// songsim's fatal ending, and the warning about a missing song end.
KindCounts WhatTheProgramsShow(const Bytes& song) {
  TempDir dir;
  dir.Write("entertan.sng", song);
  dir.Write("prelude.sng", song);
  const auto songsim = RunProgram(SONGSIM_PATH, {}, dir.Path());
  const auto songtest = RunProgram(SONGTEST_PATH, {}, dir.Path());
  KindCounts counts;
  for (const std::string& line : testing_support::SplitLines(songsim.out)) {
    if (line.size() == 7 && line.rfind("Error:", 0) == 0) ++counts["error-" + line.substr(6) + "/songsim"];
  }
  if (songsim.exitStatus == 1) ++counts["fatal/songsim"];
  if (songsim.err.find("without a song-end mark") != std::string::npos) ++counts["no-song-end/songsim"];
  for (const std::string& line : testing_support::SplitLines(songtest.out)) {
    if (line == "ERROR") ++counts["slots-full/songtest"];
    if (line == "ERROR: track 15 does not exist") ++counts["no-track/songtest"];
  }
  if (songtest.err.find("without a song-end mark") != std::string::npos) ++counts["no-song-end/songtest"];
  return counts;
}

// The trace kinds of one line of check --json; a problem of both stands for each program.
KindCounts TraceKindsOf(const std::string& json) {
  static const std::vector<std::string> kTraceKinds = {"error-1", "error-2", "error-3", "error-4",    "error-5",
                                                       "slots-full", "no-track", "no-song-end", "fatal"};
  KindCounts counts;
  for (std::size_t at = json.find("\"program\": \""); at != std::string::npos;
       at = json.find("\"program\": \"", at + 1)) {
    const std::size_t programStart = at + 12;
    const std::string program = json.substr(programStart, json.find('"', programStart) - programStart);
    const std::size_t kindStart = json.find("\"kind\": \"", at) + 9;
    const std::string kind = json.substr(kindStart, json.find('"', kindStart) - kindStart);
    if (std::find(kTraceKinds.begin(), kTraceKinds.end(), kind) == kTraceKinds.end()) continue;
    for (const std::string name : {"songsim", "songtest"}) {
      if (program == name || program == "both") ++counts[kind + "/" + name];
    }
  }
  return counts;
}

// A file named .sng is a song whatever its bytes, as the programs read it: also garbage
// without a NUL byte, which under another name would be taken for a song text.
TEST(CheckProgram, AnyBytesNamedSngCheckAsTheProgramsPlayThem) {
  testing_support::SongGenerator g{std::mt19937(2026)};
  TempDir dir;
  std::vector<Bytes> songs;
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    Bytes song;
    if (i % 3 == 0) {
      song = testing_support::GeneratedSong(g);
    } else {
      for (std::uint32_t n = 1 + g.Below(i % 3 == 1 ? 520 : 1200); n > 0; --n) song.push_back(1 + g.Below(255));
    }
    names.push_back("garbage" + std::to_string(i) + ".sng");
    dir.Write(names.back(), song);
    songs.push_back(song);
  }
  std::vector<std::string> args = {"--json"};
  args.insert(args.end(), names.begin(), names.end());
  const auto checked = Check(args, dir.Path());
  const std::vector<std::string> lines = testing_support::SplitLines(checked.out);
  ASSERT_EQ(lines.size(), songs.size()) << checked.err;
  int textFaults = 0;
  for (std::size_t i = 0; i < songs.size(); ++i) {
    textFaults += lines[i].find("\"kind\": \"text\"") != std::string::npos;
    ASSERT_EQ(TraceKindsOf(lines[i]), WhatTheProgramsShow(songs[i])) << names[i] << "\n" << lines[i];
  }
  EXPECT_EQ(textFaults, 0);
}

}  // namespace
