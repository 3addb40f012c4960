/*
 * Runs a song on the simulator in a context made for that run, decodes a song's header without a
 * run, and keeps the stream offsets of parsed events in compact form. Offsets are recorded in
 * parse order; a group's events are then found by counting on from the groups entered before it.
 * This works only when every event is recorded and the groups are entered once each, in that same
 * order.
 */
#include "play/songsim_run.h"

#include <algorithm>

#include "core/song_context.h"

namespace songkit {

SongsimRun RunSongsim(std::span<const std::uint8_t> song, const songsim::SimulatorObserver* watcher) {
  SongsimRun run;
  // A song over the limit comes back as not loaded, with every other result at its default.
  if (song.size() > static_cast<std::size_t>(core::kLargestSongFile)) return run;
  // A context of its own, with no trace: the run shares nothing with any other.
  core::SongContext* ctx =
      core::LoadSongBytes(song.data(), static_cast<std::int32_t>(song.size()), songsim::kSlotCount);
  if (ctx != nullptr) {
    char text[songsim::kTextBufferSize];
    ctx->observer = watcher;
    run.outcome = songsim::RunLoadedSong(ctx, text);
    run.loaded = !run.outcome.outOfMemory;
    // The counters live in the context, so they are copied out before it is released.
    run.noteOnOff = ctx->noteOnOff;
    run.errorCount = ctx->errorCount;
    core::ReleaseSongContext(ctx);
  }
  return run;
}

SongHeader DecodeSongHeader(std::span<const std::uint8_t> song) {
  SongHeader header;
  // The zeroed buffer has the full header size, so the decoders below can read all of it even when
  // the song is shorter.
  std::array<std::uint8_t, core::kStreamOffset> bytes{};
  std::copy_n(song.begin(), std::min(song.size(), bytes.size()), bytes.begin());
  core::CopyTitle(bytes.data(), header.title);
  for (std::int32_t i = 0; i < core::kTrackCount; ++i) {
    core::DecodeTrack(bytes.data(), i, &header.tracks[static_cast<std::size_t>(i)]);
  }
  core::SetTrackFlags(header.tracks.data(), core::ReadHeaderWord(bytes.data(), core::kHeaderWordsOffset));
  return header;
}

// Offsets 1000, 1002 and 1300 at the start of a block give the steps 0 and 2; then 300 exceeds a
// byte, so 1000 and 1002 move to `wide` and 1300 joins them.
void RecordParsedEvent(EventOffsets& offsets, std::int32_t streamOffset) {
  // Event 130 falls in block 130 / 64 = 2 at position 130 % 64 = 2.
  const std::size_t block = offsets.count / kOffsetBlock;
  const std::size_t position = offsets.count % kOffsetBlock;
  ++offsets.count;
  if (position == 0) {
    offsets.blockStart.push_back(streamOffset);
    offsets.blockWide.push_back(-1);
    offsets.steps.resize(offsets.steps.size() + kOffsetBlock);
  }
  // Worked out in 64 bits, so that the difference of two 32-bit offsets cannot overflow.
  const std::int64_t step = std::int64_t{streamOffset} - offsets.blockStart[block];
  std::int32_t& wideIndex = offsets.blockWide[block];
  // A step back in the stream is negative and widens the block too. A wide block stays wide even
  // if later steps would fit.
  if (wideIndex < 0 && step >= 0 && step <= 0xFF) {
    offsets.steps[block * kOffsetBlock + position] = static_cast<std::uint8_t>(step);
    return;
  }
  if (wideIndex < 0) {
    // The block's steps leave a byte: its offsets so far move to the wide ones.
    wideIndex = static_cast<std::int32_t>(offsets.wide.size() / kOffsetBlock);
    offsets.wide.resize(offsets.wide.size() + kOffsetBlock);
    for (std::size_t i = 0; i < position; ++i) {
      offsets.wide[static_cast<std::size_t>(wideIndex) * kOffsetBlock + i] =
          offsets.blockStart[block] + offsets.steps[block * kOffsetBlock + i];
    }
  }
  offsets.wide[static_cast<std::size_t>(wideIndex) * kOffsetBlock + position] = streamOffset;
}

std::int32_t RecordedOffset(const EventOffsets& offsets, std::size_t index) {
  const std::size_t block = index / kOffsetBlock;
  const std::size_t position = index % kOffsetBlock;
  const std::int32_t wideIndex = offsets.blockWide[block];
  if (wideIndex >= 0) return offsets.wide[static_cast<std::size_t>(wideIndex) * kOffsetBlock + position];
  return offsets.blockStart[block] + offsets.steps[block * kOffsetBlock + position];
}

void EnterGroup(EventOffsets& offsets, const core::SEVENT& head) {
  offsets.groupIndex = offsets.nextGroupIndex;
  offsets.group = &head;
  offsets.lastFound = &head;
  offsets.lastFoundIndex = offsets.groupIndex;
  // After a first group of three events, the next group starts at index 3.
  for (const core::SEVENT* event = &head; event != nullptr; event = event->nextInGroup) ++offsets.nextGroupIndex;
}

std::int32_t OffsetOfEvent(const EventOffsets& offsets, const core::SEVENT& event) {
  const auto found = [&offsets](const core::SEVENT* at, std::size_t index) {
    offsets.lastFound = at;
    offsets.lastFoundIndex = index;
    // An event that is in the group but was not recorded has no offset either.
    return index < offsets.count ? RecordedOffset(offsets, index) : -1;
  };
  // From the event found last to the group's end, then from its start.
  std::size_t index = offsets.lastFoundIndex;
  for (const core::SEVENT* at = offsets.lastFound; at != nullptr; at = at->nextInGroup, ++index) {
    if (at == &event) return found(at, index);
  }
  index = offsets.groupIndex;
  // Stops at the event found last, as the first loop has covered everything from there on. A
  // failed search leaves that mark where it was.
  for (const core::SEVENT* at = offsets.group; at != nullptr && at != offsets.lastFound; at = at->nextInGroup, ++index) {
    if (at == &event) return found(at, index);
  }
  return -1;
}

}  // namespace songkit
