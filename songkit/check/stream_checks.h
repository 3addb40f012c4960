#pragma once
// What a reader of a song file can tell without playing it: codes with no table
// entry, durations of no time, repeat counts that do not repeat, the end of the
// stream.
#include <cstdint>
#include <span>
#include <vector>

#include "songkit/check.h"

namespace songkit {

inline constexpr std::int32_t kSongEndFound = -1;

// Appends the problems of `song` that belong to a program of `target`, each once,
// with the programs it concerns among those of `target`. Returns where the data ends
// without a song-end mark (the offset of a token cut short by the end, or the file's
// size), or kSongEndFound.
std::int32_t CheckStream(std::span<const std::uint8_t> song, CheckProgram target, std::vector<SongProblem>* problems);

// Appends `problem` with the programs of `concerns` that are among `target`, if any.
void AddProblem(std::vector<SongProblem>* problems, CheckProgram target, CheckProgram concerns, SongProblem problem);

}  // namespace songkit
