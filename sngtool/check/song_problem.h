#pragma once
// A problem of a song: what kind it is, which program meets it, the token that causes
// it and when it happens. The record is small (the checks of a long song may find
// millions); its words are made when it is shown (problem_messages.h).
#include <cstdint>
#include <span>
#include <string_view>

namespace sngtool {

// The programs a check plays a song on, and the programs a problem belongs to.
enum class CheckProgram : std::uint8_t {
  Songsim = 1,
  Songtest = 2,
  Both = 3,
};

// The programs in both `a` and `b`; false when there are none.
bool CommonPrograms(CheckProgram a, CheckProgram b, CheckProgram* common);
std::string_view ProgramName(CheckProgram program);
// "both", "songsim" or "songtest"; false for any other word.
bool ParseProgram(std::string_view word, CheckProgram* program);

enum class ProblemLevel : std::uint8_t {
  Warning,  // plays, but probably not as meant
  Error,    // drops or cuts notes, or ends a program with status 1; the input cannot be read
};

std::string_view LevelName(ProblemLevel level);

enum class ProblemKind : std::uint8_t {
  // What the traces show, one problem per trace line or fatal ending.
  Error1,
  Error2,
  Error3,
  Error4,
  Error5,
  SlotsFull,
  NoTrack,
  NoSongEnd,
  Fatal,
  // What else the programs meet while they play.
  TieToFreeSlot,
  TieContinuesNothing,
  TieNeverContinued,
  NoNoteOff,
  KeyRange,
  VelocityRange,
  PatchRange,
  RepeatEndWithoutStart,
  RepeatStackFull,
  // What a reader of the file can tell without playing it.
  TempoZero,
  UnknownDuration,
  ZeroDuration,
  UnknownKey,
  UnknownTime,
  OctaveCode,
  RepeatCount,
  BytesAfterEnd,
  // The input itself.
  Unreadable,
  Text,
};

struct ProblemKindInfo {
  ProblemKind kind;
  std::string_view name;  // kebab-case, as the JSON and the help give it
  ProblemLevel level;
};

// Every kind, in the order of ProblemKind.
std::span<const ProblemKindInfo> ProblemKinds();
const ProblemKindInfo& InfoOf(ProblemKind kind);

inline constexpr std::int32_t kNoOffset = -1;
inline constexpr std::int32_t kNoLine = 0;
inline constexpr std::int32_t kNoTick = -1;

struct SongProblem {
  std::int32_t offset = kNoOffset;  // file offset of the token that causes it
  std::int32_t line = kNoLine;      // its line in the song text
  // On the program's clock: songsim's tick (0 in the pre-roll, one more per PlayTick),
  // songtest's clock step less the 100 before the first group (the tick of `sngtool
  // midi`); kNoTick for what a reader of the file tells.
  std::int32_t tick = kNoTick;
  // What the message needs, by kind (problem_messages.cpp reads them).
  std::int32_t value = 0;
  std::int32_t detail = 0;
  ProblemKind kind = ProblemKind::Text;
  CheckProgram program = CheckProgram::Both;
  std::int8_t track = 0;     // the note's track nibble
  std::int16_t note = -1;    // the note as played (after an accidental); -1: none
  bool rest = false;
  bool onRepeat = false;     // songtest met it while reading a repeated passage again
};

inline ProblemLevel LevelOf(const SongProblem& problem) { return InfoOf(problem.kind).level; }

}  // namespace sngtool
