#pragma once
// Draws a piano roll as a self-contained SVG picture: time left to right in bars
// and beats, keys bottom to top, one colour per track, problems in red and orange.
#include <cstdint>
#include <string>

#include "roll/roll_model.h"
#include "songkit/roll.h"

namespace songkit {

// The picture, or an empty text when the bar range holds no time (see RollTickRange).
std::string DrawRollSvg(const RollModel& model, const RollLayout& layout);

struct TickRange {
  std::int32_t first;
  std::int32_t end;  // one past the last tick
};
// The ticks the layout's bar range covers: bar n runs from its measure bar to the next.
TickRange RollTickRange(const RollModel& model, const RollLayout& layout);

}  // namespace songkit
