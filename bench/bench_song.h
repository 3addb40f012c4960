#pragma once
// Deterministic songs for the benchmarks: chords of one to four notes, ties, bars,
// tempo and loudness changes, written so that songsim and songtest both play them
// cleanly (every group's notes last equally long, and a note that sounds on is tied
// into the next group).
#include <cstdint>
#include <vector>

namespace bench {

// A song of `groups` event groups (and a last one with the song end).
std::vector<std::uint8_t> BenchSong(std::int32_t groups);

// The tokens of a song's stream (for the figures per token).
std::int64_t StreamTokens(const std::vector<std::uint8_t>& song);

}  // namespace bench
