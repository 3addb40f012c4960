#pragma once
// Takes the next event group of the song and applies all its events at once.
#include <cstdint>

#include "core/song_context.h"

namespace songsim {

// Starts the group's notes and rests in free slots, continues tied notes in their
// slots and applies its control events. With `setTicks` nonzero, sets tickCountdown
// to the remaining ticks of the longest note started or continued (0 when none).
// Once the song has ended it takes no group and prints the END line only.
void ScheduleGroup(core::SongContext* ctx, std::int32_t setTicks);

}  // namespace songsim
