/*
 * Words the reasons for not drawing a roll, with the bars named as the layout counts them and the
 * verb agreeing with one bar or several.
 */
#include "roll/roll_faults.h"

#include <string>

namespace songkit {
namespace {

// "bar 2 holds", "bars 4 to the end hold", "bars 2 to 5 hold".
std::string BarsHold(const RollLayout& layout) {
  const std::string first = std::to_string(layout.firstBar);
  if (layout.lastBar == layout.firstBar) return "bar " + first + " holds";
  // A last bar of 0 stands for an open range: first 4 and last 0 give "bars 4 to the end hold".
  return "bars " + first + " to " + (layout.lastBar == 0 ? std::string("the end") : std::to_string(layout.lastBar)) +
         " hold";
}

}  // namespace

SongFault FirstBarPastEnd(std::int32_t barCount, const RollLayout& layout) {
  return SongFault{"the song has " + std::to_string(barCount) + " bars; --bars starts at bar " +
                   std::to_string(layout.firstBar)};
}

SongFault NoTimeToDraw(const RollLayout& layout, std::int32_t firstTick) {
  return SongFault{BarsHold(layout) + " no time in the song (tick " + std::to_string(firstTick) + "): nothing to draw"};
}

}  // namespace songkit
