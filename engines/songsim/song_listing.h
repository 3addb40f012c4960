#pragma once
// The listing of the parsed song: one line per event, group after group.
#include "core/song_context.h"

namespace songsim {

// Prints every event of ctx->groups; numbers the measure bars from 1 in barCount.
void PrintSong(core::SongContext* ctx);

// The listing stage of the driver.
void ListingStage(core::SongContext* ctx);

}  // namespace songsim
