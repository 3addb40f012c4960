#pragma once
// The interpreter's state for the song that plays, and the results of its latest calls,
// which callers read back after each step. Each song context holds its own.
#include <array>
#include <cstdint>

#include "songtest/interpreter_observer.h"
#include "core/repeat_stack.h"

namespace songtest {

// songtest plays on 16 slots; the interpreter's message buffers and its table of
// programs per channel are sized for that many, so a context never holds more.
inline constexpr std::int32_t kSlotCount = 16;

inline constexpr std::int32_t kChannelCount = 16;
inline constexpr std::int32_t kNoProgram = -1;
// One call starts at most one note per slot, each with a program change (2) and a note-on (3).
inline constexpr std::int32_t kMessageBufferSize = 80;
inline constexpr std::int32_t kMaxMessages = 2 * kSlotCount;
inline constexpr std::int32_t kNoteOffBufferSize = 80;

// Where one message of messageBytes came from.
struct MessageSource {
  std::int32_t start;         // index of its first byte in messageBytes
  std::int32_t length;        // 2 for a program change, 3 for a note-on
  std::int32_t track;         // the song track whose note sent it
  std::int32_t streamOffset;  // file offset of that note's token
};

constexpr std::array<std::int32_t, kChannelCount> NoProgramsSent() {
  std::array<std::int32_t, kChannelCount> programs{};
  programs.fill(kNoProgram);
  return programs;
}

struct InterpreterState {
  std::int32_t songEnded = 0;
  std::int32_t groupHasNotes = 0;
  std::int32_t errorFlag = 0;
  // Per MIDI channel, the program last sent in a program change.
  std::array<std::int32_t, kChannelCount> lastProgram = NoProgramsSent();
  std::int32_t tempoPeriod = 0;
  std::int32_t keyCode = 0;
  std::int32_t timeCode = 0;
  std::int32_t clockCountdown = 0;
  std::int32_t songDrained = 0;
  std::int32_t dataEndedEarly = 0;  // the bytes ran out before a song-end mark
  std::int64_t stepCount = 0;       // clock steps run (by ClockStep or SkipQuietSteps), the running one included

  // Written by the latest InterpretGroup call.
  std::uint8_t messageBytes[kMessageBufferSize] = {};
  std::int32_t messageLength = 0;
  MessageSource messageSources[kMaxMessages] = {};
  std::int32_t messageCount = 0;

  // Written by the latest AdvanceSlots: note-off i is noteOffBytes[3i..3i+2].
  std::uint8_t noteOffBytes[kNoteOffBufferSize] = {};
  std::int32_t noteOffCount = 0;  // bytes written minus one: -1 for none, 2 for one, 5 for two
  std::int32_t noteOffTracks[kSlotCount] = {};
  std::int32_t noteOffSlots[kSlotCount] = {};
  std::int32_t noteOffElapsed = 0;

  const InterpreterObserver* observer = nullptr;
  // The repeat marks; null: the song plays without repeats. Its marks point into the
  // song, and the context releases them with it.
  core::RepeatStack* repeatStack = nullptr;
};

}  // namespace songtest
