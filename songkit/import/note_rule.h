#pragma once
// The notes of a MIDI file as the import takes them, by this rule:
// 1. A note-on of velocity > 0 starts a note; a note-off, or a note-on of velocity 0,
//    ends the sounding note of that channel and key in that track; a second note-on
//    of a sounding key ends it there and starts a new one; a note still sounding at
//    the end of its track ends there.
// 2. Start and end go to 48 ticks per quarter note and round to the nearest multiple
//    of the grid, halves up; a note that rounds to no length lasts one grid step.
// 3. Then, per channel and key, one note at a time: a note ends where the next one
//    of its channel and key starts, at the latest; one left with no length is left out.
// 4. Each channel's first program change gives its program.
#include <array>
#include <cstdint>
#include <vector>

#include "midi/midi_reader.h"

namespace songkit {

inline constexpr std::int32_t kMidiChannelCount = 16;
inline constexpr std::int32_t kNoProgram = -1;

// Song ticks are held to this: a note that reaches it is far past the longest song.
inline constexpr std::int64_t kLatestRuleTick = std::int64_t{1} << 30;

// Small, as a long file has many.
struct RuleNote {
  std::int32_t start;  // song ticks, 48 to the quarter note
  std::int32_t end;
  std::uint8_t channel;
  std::uint8_t key;
  std::uint8_t velocity;
  std::int32_t midiTrack;
};

struct RuleNotes {
  std::vector<RuleNote> notes;  // by start, then channel, then key
  std::array<std::int32_t, kMidiChannelCount> programs;  // kNoProgram when a channel has none
};

// Tick `tick` of a file of `division` ticks per quarter note, at 48 to the quarter
// and rounded to the nearest multiple of `grid`, halves up.
std::int64_t GridTick(std::int64_t tick, std::int32_t division, std::int32_t grid);

// Takes the notes and programs out of the tracks' events, which it leaves empty.
RuleNotes ApplyNoteRule(MidiFileReading& reading, std::int32_t grid);

}  // namespace songkit
