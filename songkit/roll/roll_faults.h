#pragma once
// Why a roll is not drawn, in the words the tools write: DrawRoll's and DrawScene's.
#include <cstdint>

#include "songkit/fault.h"
#include "songkit/roll.h"

namespace songkit {

// The layout's first bar is past the song's last: "the song has 20 bars; --bars starts at bar 99".
SongFault FirstBarPastEnd(std::int32_t barCount, const RollLayout& layout);

// The layout's bars hold no time, starting at `firstTick`: "bar 2 holds no time in the song
// (tick 48): nothing to draw".
SongFault NoTimeToDraw(const RollLayout& layout, std::int32_t firstTick);

}  // namespace songkit
