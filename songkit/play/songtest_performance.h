#pragma once
// How songtest plays a song, as a MIDI instrument sounds it: the stream interpreter
// and its clock run with no trace, and what they send becomes notes, program
// changes and control tokens at their ticks. `sngtool midi` writes this down as a
// file; other commands check or draw it.
//
// Tick 0 is the clock step of the first InterpretGroup call. Program changes and
// note-ons are at the step of the call that sends them; the note-offs of an advance
// by n ticks at step s are at s + n. One note sounds at a time per channel and key:
// a note-on of a sounding key ends that note there, and a note-off of a key that does
// not sound ends nothing.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "songtest/interpreter_observer.h"
#include "core/song_context.h"
#include "core/song_file.h"
#include "core/stream_tokens.h"

namespace songkit {

inline constexpr std::int32_t kStillSounding = -1;

struct PlayedNote {
  std::int32_t start;
  std::int32_t end;           // kStillSounding: no note-off came before the interpreter stopped
  std::int32_t sequence;      // order among the messages kept
  std::int32_t streamOffset;  // file offset of the note's token
  std::int8_t track;          // the song track (the token's nibble)
  std::uint8_t channel;
  std::uint8_t key;
  std::uint8_t velocity;      // held to 1..127
};

struct PlayedProgramChange {
  std::int32_t tick;
  std::int32_t sequence;
  std::int32_t streamOffset;  // of the note that sent it
  std::int8_t track;
  std::uint8_t channel;
  std::uint8_t program;
};

struct PlayedControl {
  std::int32_t tick;
  core::TokenKind kind;  // KeySignature, Tempo, TimeSignature, Loudness or MeasureBar
  std::int32_t value;
  std::int32_t streamOffset;
};

// What the interpreter sent that no MIDI file can hold as it stands.
enum class UnplayableKind : std::uint8_t {
  KeyOutOfRange,      // a note whose key is outside 0..127 after transposition: left out
  ProgramOutOfRange,  // a program change for a patch of 0 or below (or above 128): left out
  VelocityHeld,       // a note-on velocity outside 1..127: held to that range
};

struct Unplayable {
  UnplayableKind kind;
  std::int32_t tick;
  std::int32_t streamOffset;  // of the note
  std::int32_t value;         // the key, patch or velocity as the interpreter had it
};

struct SongtestPerformance {
  bool loaded = false;  // false when memory ran out
  std::vector<PlayedNote> notes;  // in the order they start
  std::vector<PlayedProgramChange> programChanges;
  std::vector<PlayedControl> controls;
  std::vector<Unplayable> unplayable;
  std::int32_t endTick = 0;  // the step that read the song's end, or the last note-off if later
  bool tooLong = false;      // played past the last tick a MIDI file can time; stopped there
  bool repeatsUnavailable = false;
  bool dataEndedEarly = false;
  std::int32_t fileSize = 0;
  char title[core::kTitleSize] = {};
  std::array<core::TrackInfo, core::kTrackCount> tracks{};
};

// The last tick a performance is played to (what a MIDI file's delta times can reach).
inline constexpr std::int32_t kLastPlayableTick = 0x0FFFFFFF;

// Plays `song`. `watcher`, when given, sees every hook of the interpreter as well; the
// tick of what a hook reports is SongtestTick(its step). The run has a context of its
// own, so any number may run at once.
SongtestPerformance PerformSongtest(std::span<const std::uint8_t> song,
                                    const songtest::InterpreterObserver* watcher = nullptr);

// Two watchers of one run: the observer whose every hook calls the first's, then the
// second's. It points at `pair`, which must outlive the run.
songtest::InterpreterObserver JoinedWatchers(const std::array<const songtest::InterpreterObserver*, 2>& pair);

// The step of the first InterpretGroup call: the clock's starting countdown.
inline constexpr std::int64_t kFirstCallStep = 100;

// The tick of clock step `step` (the interpreter's stepCount), step - kFirstCallStep, held
// to the int32 range.
std::int32_t SongtestTick(std::int64_t step);

// The warning `sngtool midi` prints for a message it leaves out; empty for a held velocity.
std::string UnplayableWarning(const Unplayable& unplayable);

}  // namespace songkit
