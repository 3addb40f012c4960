#pragma once
// A song's time as songtest plays it, for writing edits into its text: the calls of the
// interpreter that start notes (each takes the next group that starts notes, waits for
// its shortest note, and is played once per pass of a repeated passage), the note
// chains (a note and the tie-end pieces that continue it), and the roll of the notes.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "roll/roll_model.h"
#include "core/song_context.h"
#include "songkit/edit.h"

namespace songkit {

struct TimelineCall {
  std::int32_t terminatorOffset = 0;  // the group end or repeat end that ends its group of notes
  std::int32_t duration = 0;          // 0: the song ended in the group, which waits for nothing
  std::vector<std::int32_t> ticks;    // where each pass plays it
  std::vector<std::int32_t> takers;   // offsets of the notes and rests that took a slot
};

// A sounding note: the token that started it, and every token that continued it.
struct NoteChain {
  std::int32_t firstOffset = 0;
  std::vector<std::int32_t> pieces;  // the first included, in stream order, each once
};

struct SongtestTimeline {
  std::vector<TimelineCall> calls;  // in the order of their first play
  std::vector<NoteChain> chains;    // by first offset
  std::int32_t endTick = 0;         // where the song's end is read: the last call's tick and duration
  RollModel roll;                   // songtest's roll of the song
  std::array<core::TrackInfo, core::kTrackCount> tracks{};
};

SongtestTimeline TimelineOfSongtest(std::span<const std::uint8_t> song);

// The timeline of a song text: its own, or one worked out now when it was left for
// later; null when the text has a fault.
std::shared_ptr<const SongtestTimeline> TimelineOfText(const TextSong& song);

// The chain whose first token is at `offset`, or null.
const NoteChain* ChainAt(const SongtestTimeline& timeline, std::int32_t offset);

}  // namespace songkit
