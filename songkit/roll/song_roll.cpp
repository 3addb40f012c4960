#include <cstdint>
#include <vector>

#include "play/songsim_performance.h"
#include "play/songtest_performance.h"
#include "roll/roll_model.h"
#include "roll/roll_svg.h"
#include "songkit/check.h"
#include "songkit/roll.h"

namespace songkit {
namespace {

// The performance is let go once the model holds what it drew from it.
RollModel ModelOf(std::span<const std::uint8_t> song, SongProgram program) {
  if (program == SongProgram::Songtest) return RollOfSongtest(PerformSongtest(song));
  return RollOfSongsim(PerformSongsim(song));
}


}  // namespace

RollDrawing DrawRollTo(std::span<const std::uint8_t> song, SongProgram program, const RollLayout& layout,
                       ByteSink sink) {
  // The problems first: the check's own play is over before the performance starts.
  const SongCheck check =
      CheckSong(song, program == SongProgram::Songtest ? CheckProgram::Songtest : CheckProgram::Songsim);
  RollModel model = ModelOf(song, program);
  MarkProblems(model, check);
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
  drawing.writeError = DrawRollSvg(model, check, layout, sink);
  return drawing;
}

RollDrawing DrawRoll(std::span<const std::uint8_t> song, SongProgram program, const RollLayout& layout) {
  std::string svg;
  RollDrawing drawing = DrawRollTo(song, program, layout, TextSink(&svg));
  drawing.svg = std::move(svg);
  return drawing;
}

}  // namespace songkit
