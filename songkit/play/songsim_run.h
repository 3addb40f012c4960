#pragma once
// Plays a song on the simulator with no trace, for the commands that check or draw
// what it does, and tells where each event of the group list came from.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/event_record.h"
#include "songsim/simulator.h"
#include "songsim/simulator_observer.h"
#include "core/song_context.h"
#include "core/song_file.h"

namespace songkit {

struct SongsimRun {
  bool loaded = false;  // false when memory ran out before the song could play
  songsim::RunOutcome outcome{};
  std::int32_t noteOnOff = 0;   // NOTE ON lines minus NOTE OFF lines at the end
  std::int32_t errorCount = 0;  // Error lines
};

// The title and the 15 tracks of a song's header, as both programs decode them, from
// however many bytes the song holds (missing ones read as zero); the track flags too.
struct SongHeader {
  char title[core::kTitleSize] = {};
  std::array<core::TrackInfo, core::kTrackCount> tracks{};
};
SongHeader DecodeSongHeader(std::span<const std::uint8_t> song);

// Loads and plays `song` as songsim does, every stage but with no trace; `watcher`
// sees the simulator's hooks. The run has a context of its own, so any number may run
// at once.
SongsimRun RunSongsim(std::span<const std::uint8_t> song, const songsim::SimulatorObserver* watcher);

// The file offsets of the simulator's events, learned from the hooks: record every
// parsed event, and enter each group as it is started; then the offset of any event
// of the group being taken can be asked for.
// A song may have millions of events, so the offsets are kept in blocks of
// kOffsetBlock: the block's first offset, and for each event its step from there in a
// byte, or, in a block whose steps do not fit in bytes, the offsets themselves.
inline constexpr std::size_t kOffsetBlock = 64;
struct EventOffsets {
  std::size_t count = 0;                 // events recorded
  std::vector<std::int32_t> blockStart;  // per block: its first event's offset
  std::vector<std::int32_t> blockWide;   // per block: its index in `wide`, or -1
  std::vector<std::uint8_t> steps;       // kOffsetBlock per block
  std::vector<std::int32_t> wide;        // kOffsetBlock per wide block
  std::size_t nextGroupIndex = 0;     // index of the first event of the next group
  std::size_t groupIndex = 0;         // index of the first event of the group being taken
  const core::SEVENT* group = nullptr;
  // The event found last and its index: the simulator meets a group's events in
  // chain order, so each search goes on from there and a group is walked about once.
  mutable const core::SEVENT* lastFound = nullptr;
  mutable std::size_t lastFoundIndex = 0;
};

void RecordParsedEvent(EventOffsets& offsets, std::int32_t streamOffset);
// The offset of the `index`th event recorded (index < offsets.count).
std::int32_t RecordedOffset(const EventOffsets& offsets, std::size_t index);
void EnterGroup(EventOffsets& offsets, const core::SEVENT& head);
// -1 when `event` is not an event of the group being taken.
std::int32_t OffsetOfEvent(const EventOffsets& offsets, const core::SEVENT& event);

}  // namespace songkit
