#pragma once
// Draws a piano roll as a self-contained SVG picture: time left to right in bars
// and beats, keys bottom to top, one colour per track, problems in red and orange.
#include <cstdint>
#include <string>
#include <vector>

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
  bool operator==(const TickRange&) const = default;
};
// The ticks the layout's bar range covers: bar n runs from its measure bar to the next.
TickRange RollTickRange(const RollModel& model, const RollLayout& layout);
// A note the picture of `range` draws: one that sounds in it, or starts before its end
// and never ends.
bool IsDrawn(const RollNote& note, const TickRange& range);

// One entry of the legend: its text, and where it stands (rows wrap at the picture's width).
struct LegendItem {
  std::string label;
  double x;
  std::int32_t row;
  bool operator==(const LegendItem&) const = default;
};

// Where everything stands in a picture.
struct RollFrame {
  TickRange range{};
  double quarterWidth = 0;
  double keyHeight = 0;
  std::int32_t lowKey = 0;
  std::int32_t highKey = 0;
  double gridWidth = 0;
  double width = 0;
  double height = 0;
  std::vector<LegendItem> legend;
  double changesY = 0;
  double barNumbersY = 0;
  double problemLaneTop = 0;
  double gridTop = 0;
  double gridBottom = 0;
  bool operator==(const RollFrame&) const = default;
};

RollFrame FrameOfRoll(const RollModel& model, const RollLayout& layout);

// Notes in runs of this many, each run (g.run) a group of its own in time order: a reader
// that shows a long picture in part can leave the runs out of view out of its layout.
inline constexpr std::int32_t kNotesPerRun = 256;

// Where a rect.note stands across the picture: a note that sounds too briefly to see
// is half a unit wide.
struct NoteSpan {
  double left = 0;
  double width = 0;
};
NoteSpan NoteSpanOf(const RollFrame& frame, const RollNote& note);
// The rect.note element of a note, as the picture has it.
std::string NoteElement(const RollModel& model, const RollFrame& frame, const RollNote& note, std::int32_t line,
                        bool titled);
// The words of a note's tooltip: its name, track, bar and beat and length.
std::string RollNoteTitle(const RollModel& model, const RollNote& note);
// The g.problems element, as the picture has it.
std::string ProblemsElement(const RollModel& model, const SongCheck& check, const RollFrame& frame);

}  // namespace songkit
