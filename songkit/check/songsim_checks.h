#pragma once
// What songsim meets while it plays a song: its Error lines, each with the note that
// causes it, its fatal endings, and tie-end notes that continue a free slot.
#include <cstdint>
#include <span>
#include <vector>

#include "songkit/check.h"

namespace songkit {

// How a tied note that songsim reported with Error:1 fared (SongProblem::detail).
enum class TieFate : std::int32_t {
  SongEnded = 0,  // the run ended while it waited
  Continued = 1,  // a tie-end note came later (SongProblem::value ticks after the Error:1)
  Cut = 2,        // Error:3 ended it
  Fatal = 3,      // it was no tie begin: the run ended there with status 1
};

// Why a slot was never released (SongProblem::detail of error-3).
enum class NeverReleasedCause : std::int32_t {
  TieNeverContinued = 0,
  NoTime = 1,  // its note lasts 0 ticks (SongProblem::value is the duration code)
};

// Plays `song` on the simulator, silently, and appends its problems with the program
// songsim. False when memory ran out before the song could be played.
bool CheckSongsim(std::span<const std::uint8_t> song, std::vector<SongProblem>* problems);

}  // namespace songkit
