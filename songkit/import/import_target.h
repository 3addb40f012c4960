#pragma once
// The programs an imported song is made for, and where its tracks go in the header.
// songsim plays a note's track nibble N on header track N-1, songtest on header track N;
// a plain note never has nibble 0 (its first byte would be the group end).
#include <cstdint>
#include <string_view>
#include <vector>

#include "songkit/midi.h"

namespace songkit {

// songtest: nibbles 1..14 on header tracks 1..14. songsim: nibbles 1..15 on header
// tracks 0..14. Both: nibbles 1, 3, ..., 13, each on the header pair (N-1, N), which
// carry the same channel and patch.
std::int32_t ChannelCapacity(ImportTarget target);
// The note nibble of song track `index` (0 for the first channel).
std::int32_t TrackNibble(ImportTarget target, std::int32_t index);
// The header tracks song track `index` fills.
std::vector<std::int32_t> HeaderTracks(ImportTarget target, std::int32_t index);

bool PlaysOnSongtest(ImportTarget target);
bool PlaysOnSongsim(ImportTarget target);

}  // namespace songkit
