#pragma once
// What songtest meets while it plays a song: its ERROR lines, tie-end notes that
// continue nothing or a free slot, ties never continued, notes that never end,
// repeats that cannot work, and what MIDI cannot hold (keys, velocities, programs).
#include <cstdint>
#include <span>
#include <vector>

#include "play/songtest_performance.h"
#include "songkit/check.h"

namespace songkit {

// Plays `song` on the interpreter and its clock, silently, as `sngtool midi` does,
// and appends its problems with the program songtest. False when memory ran out.
// `also`, when given, watches the same run, and `played` gets what it played.
bool CheckSongtest(std::span<const std::uint8_t> song, std::vector<SongProblem>* problems,
                   const songtest::InterpreterObserver* also = nullptr, SongtestPerformance* played = nullptr);

}  // namespace songkit
