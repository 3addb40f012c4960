#pragma once
// Draws a piano roll as a self-contained SVG picture: time left to right in bars
// and beats, keys bottom to top, one colour per track, problems in red and orange.
#include <cstdint>
#include <string>

#include "roll/roll_model.h"
#include "songkit/roll.h"
#include "songkit/sink.h"

namespace songkit {

// Writes the picture to `sink`, with the words of the problems of `check` that the model
// marks; nothing when the bar range holds no time (see RollTickRange). Returns 0, or
// the sink's errno.
// `marks`, when given, gets the line of each note and problem drawn, from `lines`.
int DrawRollSvg(const RollModel& model, const SongCheck& check, const RollLayout& layout, ByteSink sink,
                const SourceLines* lines = nullptr, RollMarks* marks = nullptr);
// The picture as one text.
std::string DrawRollSvgText(const RollModel& model, const SongCheck& check, const RollLayout& layout);

struct TickRange {
  std::int32_t first;
  std::int32_t end;  // one past the last tick
};
// The ticks the layout's bar range covers: bar n runs from its measure bar to the next.
TickRange RollTickRange(const RollModel& model, const RollLayout& layout);
// A note the picture of `range` draws: one that sounds in it, or starts before its end
// and never ends.
bool IsDrawn(const RollNote& note, const TickRange& range);

}  // namespace songkit
