#pragma once
// Every problem of a song, with its place: what a reader of the file can tell, and what
// the programs meet while they play it silently; and the forms `sngtool check` shows
// them in.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "songkit/fault.h"
#include "songkit/input.h"
#include "songkit/program.h"
#include "songkit/text.h"

namespace songkit {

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
  ProblemKind kind = ProblemKind::Text;
  std::string_view name;  // kebab-case, as the JSON and the help give it
  ProblemLevel level = ProblemLevel::Error;
};

// Every kind, in the order of ProblemKind.
std::span<const ProblemKindInfo> ProblemKinds();
const ProblemKindInfo& InfoOf(ProblemKind kind);

inline constexpr std::int32_t kNoTick = -1;

// A problem: what kind it is, which program meets it, the token that causes it and when
// it happens. The record is small (the checks of a long song may find millions); its
// words are made when it is shown (ProblemMessage).
struct SongProblem {
  std::int32_t offset = kNoOffset;  // file offset of the token that causes it
  std::int32_t line = kNoLine;      // its line in the song text
  // On the program's clock: songsim's tick (0 in the pre-roll, one more per tick of
  // play), songtest's clock step less the 100 before the first group (the tick of
  // ExportMidi); kNoTick for what a reader of the file tells.
  std::int32_t tick = kNoTick;
  // What the message needs, by kind; 0 for a kind not named here.
  //   error-1: detail, what became of the tied note: 0 the song ended while songsim
  //     waited, 1 its tie-end note came `value` ticks past its end, 2 Error:3 cut it,
  //     3 it was no tied note and songsim stopped with status 1.
  //   error-2, tie-to-free-slot, tie-continues-nothing: value, the note's channel.
  //   error-3: detail 0 a tied note never continued, 1 a note of no time (value, its
  //     duration code).
  //   no-song-end: value, the offset where the data ends; detail, the bytes of a token
  //     cut short by the end (0: none).
  //   fatal: detail, why songsim stops with status 1: 0 not told, 1 it takes the song end
  //     while `value` notes or rests sound, 2 a slot that holds no tied note goes past
  //     its end, 3 its tick countdown runs below -1000.
  //   key-range: value, the key after transposition; velocity-range: the velocity;
  //   patch-range: the patch; unknown-duration, zero-duration: the duration code;
  //   unknown-key: the key code; unknown-time: the time signature code; octave-code: the
  //   octave code; repeat-count: the count; bytes-after-end: how many bytes follow.
  std::int32_t value = 0;
  std::int32_t detail = 0;
  ProblemKind kind = ProblemKind::Text;
  CheckProgram program = CheckProgram::Both;
  std::int8_t track = 0;   // the note's track nibble
  std::int16_t note = -1;  // the note as played (after an accidental); -1: none
  bool rest = false;
  bool onRepeat = false;  // songtest met it while reading a repeated passage again
};

inline ProblemLevel LevelOf(const SongProblem& problem) { return InfoOf(problem.kind).level; }

struct SongCheck {
  // Sorted by place: offset, then both programs before songsim before songtest, then tick.
  std::vector<SongProblem> problems;
  // Why the input cannot be read, as the reader or the assembler says it: the one
  // unreadable or text problem of `problems`, whose words it gives.
  std::optional<SongFault> fault;
  bool fromText = false;     // the input was a song text, and its lines are the text's own
  bool outOfMemory = false;  // a program ran out of memory: the problems are not all found
};

// The problems of the song file `song` on the programs of `target`, with the lines of
// its text as Disassemble writes it.
SongCheck CheckSong(std::span<const std::uint8_t> song, CheckProgram target);
// The same, on the lines of the text that `song` was assembled from.
SongCheck CheckSong(std::span<const std::uint8_t> song, CheckProgram target, const SourceLines& lines);

// The problems of `input` of the kind given: a song text is assembled first, and a fault
// in it is the one problem, at its line; else the lines are the text's own.
SongCheck CheckInput(std::span<const std::uint8_t> input, InputKind kind, CheckProgram target);

// CheckInput of a song text that is already assembled.
SongCheck CheckText(const AssembleResult& assembled, CheckProgram target);

// The check of one program, songsim or songtest, out of a check of both: what a check
// for that program alone finds.
SongCheck CheckOfProgram(const SongCheck& check, CheckProgram program);

// The one problem of an input that cannot be read: `reason` says why.
SongCheck UnreadableInput(std::string reason, CheckProgram target);

// The words of a problem: what the program does with the song there, and what would fix
// it. Only numbers, note names and fixed words: no byte of the input is quoted, but in
// the message of `inputFault` (SongCheck::fault), which is shown with its control bytes
// written as \xHH.
std::string ProblemMessage(const SongProblem& problem, const std::optional<SongFault>& inputFault = std::nullopt);

// A problem as `check --json` lists it: the fields of its object, in their order, none
// where the object has null.
struct ProblemFields {
  std::optional<std::int32_t> offset;
  std::optional<std::int32_t> line;
  std::string_view level;    // "error" or "warning"
  std::string_view program;  // "songsim", "songtest" or "both"
  std::string_view kind;     // the kind's name: "error-1", "slots-full", ...
  std::string message;       // ProblemMessage
};
ProblemFields FieldsOf(const SongProblem& problem, const std::optional<SongFault>& inputFault = std::nullopt);

struct ProblemCounts {
  std::int64_t errors = 0;
  std::int64_t warnings = 0;
};

// One line per problem: FILE:LINE: LEVEL: PROGRAM: MESSAGE (offset N). A problem with
// no line leaves out ":LINE", one with no offset leaves out " (offset N)". `file` is
// written as it stands: escape a file name with EscapeForMessage first.
void WritePlainProblems(std::ostream& out, std::string_view file, const SongCheck& check, ProblemCounts* counts);

// One line: {"file": FILE, "problems": [{"offset": N, "line": N, "level": ..., "program":
// ..., "kind": ..., "message": ...}, ...]}; offset and line are null when there is none.
void WriteJsonProblems(std::ostream& out, std::string_view file, const SongCheck& check, ProblemCounts* counts);

// "2 errors, 1 warning".
std::string CountLine(const ProblemCounts& counts);

// `text` as a JSON string, quotes included. The names and messages written are ASCII
// already (EscapeForMessage shows other bytes as \xHH); should a control byte or one
// past ASCII come, it is written \u00HH, so the line stays plain ASCII JSON.
std::string JsonString(std::string_view text);

}  // namespace songkit
