#pragma once
// Draws a piano roll as a self-contained SVG picture: time left to right in bars
// and beats, keys bottom to top, one colour per track, problems in red and orange.
#include <cstdint>
#include <string>

#include "roll/roll_model.h"

namespace sngtool {

struct RollLayout {
  std::int32_t firstBar = 0;  // 0: from the start of the song
  std::int32_t lastBar = 0;   // 0: to its end
  double quarterWidth = 16;   // pixels per quarter note (48 ticks)
  double keyHeight = 6;       // pixels per key
};

// The picture, or an empty text when the bar range holds no time (see RollTickRange).
std::string DrawRollSvg(const RollModel& model, const RollLayout& layout);

struct TickRange {
  std::int32_t first;
  std::int32_t end;  // one past the last tick
};
// The ticks the layout's bar range covers: bar n runs from its measure bar to the next.
TickRange RollTickRange(const RollModel& model, const RollLayout& layout);

}  // namespace sngtool
