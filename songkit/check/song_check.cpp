#include "songkit/check.h"

#include <algorithm>
#include <string_view>

#include "check/check_run.h"
#include "check/songsim_checks.h"
#include "check/songtest_checks.h"
#include "check/stream_checks.h"
#include "songkit/input.h"
#include "songkit/text.h"

namespace songkit {
namespace {

std::int32_t ProgramRank(CheckProgram program) {
  switch (program) {
    case CheckProgram::Both: return 0;
    case CheckProgram::Songsim: return 1;
    case CheckProgram::Songtest: return 2;
  }
  return 0;
}

// Sorts stably without a second copy of the problems (a song may have millions): their
// order is found on indexes, the index breaking ties as a stable sort keeps them, and the
// problems are then moved into it along the cycles of that order.
void SortByPlace(std::vector<SongProblem>* problems) {
  std::vector<SongProblem>& list = *problems;
  std::vector<std::uint32_t> order(list.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order.begin(), order.end(), [&list](std::uint32_t x, std::uint32_t y) {
    const SongProblem& a = list[x];
    const SongProblem& b = list[y];
    if (a.offset != b.offset) return a.offset < b.offset;
    if (a.program != b.program) return ProgramRank(a.program) < ProgramRank(b.program);
    if (a.tick != b.tick) return a.tick < b.tick;
    return x < y;
  });
  // Place i takes the problem at order[i]; a place done is marked by order[i] == i.
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    const SongProblem first = list[start];
    std::size_t at = start;
    while (order[at] != start) {
      const std::size_t from = order[at];
      list[at] = list[from];
      order[at] = static_cast<std::uint32_t>(at);
      at = from;
    }
    list[at] = first;
    order[at] = static_cast<std::uint32_t>(at);
  }
}

void PlaceOnLines(const SourceLines& lines, std::int32_t dataEnd, std::vector<SongProblem>* problems) {
  for (SongProblem& problem : *problems) {
    if (problem.kind == ProblemKind::OctaveCode) {
      const auto track = static_cast<std::size_t>(problem.track);
      problem.line = track < lines.trackLines.size() ? lines.trackLines[track] : kNoLine;
    } else if (problem.kind == ProblemKind::NoSongEnd || (dataEnd != kSongEndFound && problem.offset >= dataEnd)) {
      problem.line = lines.endLine;  // the no-song-end line: the song ends there
    } else {
      problem.line = LineOfOffset(lines, problem.offset);
    }
  }
}

// Plays the song on the programs of `target` and gathers what they and a reader meet;
// the lines come from `lines`, or from the song's disassembly when it is null. `also`
// and `played`: as CheckSongtest takes them.
SongCheck Check(std::span<const std::uint8_t> song, CheckProgram target, const SourceLines* lines,
                const songtest::InterpreterObserver* also = nullptr, SongtestPerformance* played = nullptr) {
  SongCheck check;
  const std::int32_t dataEnd = CheckStream(song, target, &check.problems);
  CheckProgram common{};
  if (CommonPrograms(target, CheckProgram::Songsim, &common) && !CheckSongsim(song, &check.problems)) {
    check.outOfMemory = true;
  }
  if (CommonPrograms(target, CheckProgram::Songtest, &common) && !CheckSongtest(song, &check.problems, also, played)) {
    check.outOfMemory = true;
  }
  SortByPlace(&check.problems);
  // The disassembly's lines are found last, when the programs have let go of their memory.
  if (lines != nullptr) {
    PlaceOnLines(*lines, dataEnd, &check.problems);
  } else {
    PlaceOnLines(DisassemblyLines(song), dataEnd, &check.problems);
  }
  return check;
}

SongCheck InputFault(ProblemKind kind, SongFault fault, CheckProgram target) {
  SongCheck check;
  SongProblem problem;
  problem.kind = kind;
  problem.line = fault.line;
  problem.program = target;
  check.problems.push_back(problem);
  check.fault = std::move(fault);
  return check;
}

}  // namespace

SongCheck CheckSong(std::span<const std::uint8_t> song, CheckProgram target) { return Check(song, target, nullptr); }

SongCheck CheckSong(std::span<const std::uint8_t> song, CheckProgram target, const SourceLines& lines) {
  return Check(song, target, &lines);
}

SongCheck CheckSongWatched(std::span<const std::uint8_t> song, CheckProgram target, const SourceLines& lines,
                           const songtest::InterpreterObserver& watcher, SongtestPerformance* played) {
  return Check(song, target, &lines, &watcher, played);
}

SongCheck CheckInput(std::span<const std::uint8_t> input, InputKind kind, CheckProgram target) {
  if (kind == InputKind::Song) return CheckSong(input, target);
  return CheckText(Assemble(std::string_view(reinterpret_cast<const char*>(input.data()), input.size())), target);
}

SongCheck CheckText(const AssembleResult& assembled, CheckProgram target) {
  SongCheck check = assembled.fault ? InputFault(ProblemKind::Text, *assembled.fault, target)
                                    : Check(assembled.bytes, target, &assembled.lines);
  check.fromText = true;
  return check;
}

SongCheck CheckOfProgram(const SongCheck& check, CheckProgram program) {
  SongCheck own;
  own.fault = check.fault;
  own.fromText = check.fromText;
  own.outOfMemory = check.outOfMemory;
  for (const SongProblem& problem : check.problems) {
    SongProblem kept = problem;
    if (CommonPrograms(program, problem.program, &kept.program)) own.problems.push_back(kept);
  }
  // Each kept problem keeps its place among those of its offset, program and tick.
  std::stable_sort(own.problems.begin(), own.problems.end(), [](const SongProblem& a, const SongProblem& b) {
    if (a.offset != b.offset) return a.offset < b.offset;
    if (a.program != b.program) return ProgramRank(a.program) < ProgramRank(b.program);
    return a.tick < b.tick;
  });
  return own;
}

SongCheck UnreadableInput(std::string reason, CheckProgram target) {
  return InputFault(ProblemKind::Unreadable, SongFault{std::move(reason)}, target);
}

}  // namespace songkit
