#include <cstdint>
#include <vector>

#include "play/songsim_performance.h"
#include "play/songtest_performance.h"
#include "roll/roll_model.h"
#include "roll/roll_svg.h"
#include "songkit/check.h"
#include "songkit/roll.h"

namespace songkit {

RollDrawing DrawRoll(std::span<const std::uint8_t> song, SongProgram program, const RollLayout& layout) {
  RollModel model = program == SongProgram::Songtest ? RollOfSongtest(PerformSongtest(song))
                                                     : RollOfSongsim(PerformSongsim(song));
  MarkProblems(model, CheckSong(song, program == SongProgram::Songtest ? CheckProgram::Songtest : CheckProgram::Songsim));
  RollDrawing drawing;
  drawing.barCount = static_cast<std::int32_t>(model.bars.size());
  if (layout.firstBar > drawing.barCount) {
    drawing.fault = RollFault::FirstBarPastEnd;
    return drawing;
  }
  const TickRange range = RollTickRange(model, layout);
  drawing.firstTick = range.first;
  // A bar line at the next one's tick, or at the song's end, leaves its bar no time.
  if (range.end <= range.first) {
    drawing.fault = RollFault::NoTime;
    return drawing;
  }
  drawing.svg = DrawRollSvg(model, layout);
  return drawing;
}

}  // namespace songkit
