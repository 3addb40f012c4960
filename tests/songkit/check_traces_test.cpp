// The problems `sngtool check` finds of the kinds the traces show, against the traces
// songsim and songtest print for the same songs: for each kind, as many problems of
// each program as trace lines (Error:n, ERROR, ERROR: track 15 does not exist), fatal
// endings and warnings about the missing song end.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "songkit/check.h"
#include "songsim/simulator.h"
#include "song_builder.h"
#include "song_generator.h"
#include "in_process.h"
#include "text_lines.h"

namespace {

using songkit::CheckProgram;
using songkit::ProblemKind;
using testing_support::Bytes;

// Problems per kind name and program name ("error-2/songsim").
using KindCounts = std::map<std::string, int>;

void CountLines(const std::string& trace, const std::map<std::string, std::string>& kindOfLine,
                const std::string& program, KindCounts* counts) {
  for (const std::string& line : testing_support::SplitLines(trace)) {
    const auto kind = kindOfLine.find(line);
    if (kind != kindOfLine.end()) ++(*counts)[kind->second + "/" + program];
  }
}

// What songsim's run of `song` shows: its Error lines, a fatal ending, the warning
// about the missing song end.
void CountSongsimTrace(const Bytes& song, KindCounts* counts) {
  const testing_support::SongsimTrace run = testing_support::RunSongsimInProcess(song);
  const songsim::RunOutcome& outcome = run.outcome;
  CountLines(run.text,
             {{"Error:1", "error-1"}, {"Error:2", "error-2"}, {"Error:3", "error-3"}, {"Error:4", "error-4"},
              {"Error:5", "error-5"}},
             "songsim", counts);
  if (outcome.exitStatus == 1) ++(*counts)["fatal/songsim"];
  if (outcome.dataEndedEarly) ++(*counts)["no-song-end/songsim"];
}

void CountSongtestTrace(const Bytes& song, KindCounts* counts) {
  const testing_support::SongtestTrace run = testing_support::RunSongtestInProcess(song);
  ASSERT_TRUE(run.loaded);
  CountLines(run.text, {{"ERROR", "slots-full"}, {"ERROR: track 15 does not exist", "no-track"}}, "songtest",
             counts);
  if (run.dataEndedEarly) ++(*counts)["no-song-end/songtest"];
}

bool IsTraceKind(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::Error1:
    case ProblemKind::Error2:
    case ProblemKind::Error3:
    case ProblemKind::Error4:
    case ProblemKind::Error5:
    case ProblemKind::SlotsFull:
    case ProblemKind::NoTrack:
    case ProblemKind::NoSongEnd:
    case ProblemKind::Fatal: return true;
    default: return false;
  }
}

// A problem of both programs stands for one trace line of each.
KindCounts CountProblems(const songkit::SongCheck& check) {
  KindCounts counts;
  for (const songkit::SongProblem& problem : check.problems) {
    if (!IsTraceKind(problem.kind)) continue;
    const std::string kind(songkit::InfoOf(problem.kind).name);
    for (const CheckProgram program : {CheckProgram::Songsim, CheckProgram::Songtest}) {
      CheckProgram common{};
      if (songkit::CommonPrograms(problem.program, program, &common)) {
        ++counts[kind + "/" + std::string(songkit::ProgramName(program))];
      }
    }
  }
  return counts;
}

TEST(CheckTraces, TraceKindsCountAsTheTracesOfBothProgramsOnGeneratedSongs) {
  testing_support::SongGenerator g{std::mt19937(20261217)};
  KindCounts seen;
  for (int i = 0; i < 3000; ++i) {
    const Bytes song = testing_support::GeneratedSong(g);
    KindCounts traced;
    CountSongsimTrace(song, &traced);
    CountSongtestTrace(song, &traced);
    const songkit::SongCheck check = songkit::CheckSong(song, CheckProgram::Both);
    ASSERT_FALSE(check.outOfMemory);
    ASSERT_EQ(CountProblems(check), traced) << "song " << i;
    for (const auto& [kind, count] : traced) seen[kind] += count;

    // Checking for one program finds that program's problems alone.
    for (const CheckProgram program : {CheckProgram::Songsim, CheckProgram::Songtest}) {
      KindCounts own;
      const std::string suffix = "/" + std::string(songkit::ProgramName(program));
      for (const auto& [kind, count] : traced) {
        if (kind.ends_with(suffix)) own[kind] = count;
      }
      ASSERT_EQ(CountProblems(songkit::CheckSong(song, program)), own) << "song " << i << suffix;
    }
  }
  // The songs bring out every kind the traces show.
  for (const std::string kind : {"error-1/songsim", "error-2/songsim", "error-3/songsim", "error-4/songsim",
                                 "error-5/songsim", "fatal/songsim", "no-song-end/songsim", "slots-full/songtest",
                                 "no-track/songtest", "no-song-end/songtest"}) {
    EXPECT_GT(seen[kind], 0) << kind;
  }
}

}  // namespace
