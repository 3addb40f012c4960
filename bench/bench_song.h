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

// A song of `groups` groups that meets a problem at every note: two notes a group, of no
// duration, one on no track of songtest's and one on no track of songsim's, each a tie's
// end with nothing to continue; `sngtool check` reports six problems a group.
std::vector<std::uint8_t> ProblemSong(std::int32_t groups);

// A MIDI file of 45 bytes: one note held for 2^27 ticks under a meter of 1/64, which
// once made the import write 268 MB of song.
std::vector<std::uint8_t> LongNoteMidi();

// The tokens of a song's stream (for the figures per token).
std::int64_t StreamTokens(const std::vector<std::uint8_t>& song);

}  // namespace bench
